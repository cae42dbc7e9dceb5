// verdict: invalid 2:57
@fragment fn fs(@location(0) a: vec4<f32>, @location(0) b: vec4<f32>) -> @location(0) vec4<f32> {
  return a + b;
}
