struct Uniforms { transform: mat4x4<f32>, tint: vec4<f32>, }
@group(0) @binding(0) var<uniform> u: Uniforms;
@group(0) @binding(1) var t: texture_2d<f32>;
@group(0) @binding(2) var s: sampler;
struct Out { @builtin(position) position: vec4<f32>, @location(0) uv: vec2<f32>, }
@vertex fn vs(@builtin(vertex_index) i: u32) -> Out {
  var out: Out;
  let uv = vec2<f32>(f32(i & 1u), f32(i >> 1u));
  out.position = u.transform * vec4<f32>(uv * 2.0 - 1.0, 0.0, 1.0);
  out.uv = uv;
  return out;
}
@fragment fn fs(in: Out) -> @location(0) vec4<f32> {
  return textureSample(t, s, in.uv) * u.tint;
}
