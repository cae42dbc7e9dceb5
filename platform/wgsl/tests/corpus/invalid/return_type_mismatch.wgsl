// verdict: invalid 3:10
fn f() -> f32 {
  return vec2<f32>(1.0);
}
