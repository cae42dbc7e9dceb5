// A test material: red follows the node's UV across, green is the texture's
// green times the uniform's, blue the uniform's.
struct Tint {
  value: vec4<f32>,
}

@group(1) @binding(0) var<uniform> tint: Tint;
@group(1) @binding(1) var picture: texture_2d<f32>;
@group(1) @binding(2) var picture_sampler: sampler;

@fragment
fn fragment(@location(9) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let texel = textureSample(picture, picture_sampler, uv);
  return vec4<f32>(clamp(uv.x, 0.0, 1.0) * tint.value.x, texel.g * tint.value.y, tint.value.z, 1.0);
}
