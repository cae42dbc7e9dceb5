// verdict: invalid 2:12
@vertex fn vs() -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
