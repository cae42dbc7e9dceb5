// verdict: invalid 3:10
fn f(a: f32) -> f32 {
  return a & 1.0;
}
