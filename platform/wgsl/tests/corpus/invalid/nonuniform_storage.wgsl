// verdict: invalid 7:12
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@group(0) @binding(2) var<storage, read_write> rw: array<f32, 4>;
@fragment fn fs(@location(0) uv: vec2f) -> @location(0) vec4f {
  if (rw[0] > 0.0) {
    return textureSample(t, s, uv);
  }
  return vec4f(0);
}
