// verdict: invalid 3:16
fn f() -> f32 {
  return 1.0 + undeclared;
}
