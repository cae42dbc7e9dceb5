// verdict: invalid 3:16
struct O {
  @location(0) id: u32,
  @builtin(position) p: vec4<f32>,
};
@vertex fn vs() -> O {
  return O(1u, vec4<f32>(0.0));
}
