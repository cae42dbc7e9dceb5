// verdict: invalid 4:10
fn g(a: f32, b: f32) -> f32 { return a + b; }
fn f() -> f32 {
  return g(1.0);
}
