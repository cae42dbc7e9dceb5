// verdict: invalid 3:17
fn f(a: bool, b: bool, c: bool) -> bool {
  return a && b || c;
}
