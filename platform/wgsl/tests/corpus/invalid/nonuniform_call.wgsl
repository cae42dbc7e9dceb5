// verdict: invalid 10:10
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
fn sample_it(uv: vec2<f32>) -> vec4<f32> {
  return textureSample(t, s, uv);
}
@fragment fn fs(@builtin(position) p: vec4<f32>) -> @location(0) vec4<f32> {
  var c = vec4<f32>(0.0);
  for (var i = 0; i < i32(p.x); i++) {
    c += sample_it(p.xy);
  }
  return c;
}
