// verdict: unsupported
@group(0) @binding(0) var shadow_map: texture_depth_2d;
@group(0) @binding(1) var cmp: sampler_comparison;
@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
  return vec4<f32>(textureSampleCompare(shadow_map, cmp, uv, 0.5));
}
