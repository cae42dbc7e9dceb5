// verdict: invalid 3:15
fn f() -> i32 {
  return 1 << 40u;
}
