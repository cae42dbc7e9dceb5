// verdict: invalid 3:16
fn f(a: i32) -> bool {
  return 1 < a < 3;
}
