// verdict: invalid 3:6
fn f(x: i32) {
  if (x) {
  }
}
