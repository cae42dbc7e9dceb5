// verdict: invalid 2:16
var<workgroup> w: array<f32, 4>;
@fragment fn fs() -> @location(0) vec4<f32> {
  return vec4<f32>(w[0]);
}
