// verdict: invalid 3:10
fn g() -> i32 {
  return 5 % 0;
}
