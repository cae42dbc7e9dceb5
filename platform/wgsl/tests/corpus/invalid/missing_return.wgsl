// verdict: invalid 2:4
fn f(a: f32) -> f32 {
  if (a > 0.0) {
    return a;
  }
}
