// verdict: invalid 11:10
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
fn gated(c: f32, uv: vec2f) -> vec4f {
  if (c > 0.0) {
    return textureSample(t, s, uv);
  }
  return vec4f(0);
}
@fragment fn fs(@location(0) uv: vec2f) -> @location(0) vec4f {
  return gated(uv.x, uv);
}
