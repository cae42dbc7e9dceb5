// verdict: invalid 3:16
fn f() -> f32 {
  let x: f32 = 1e40;
  return x;
}
