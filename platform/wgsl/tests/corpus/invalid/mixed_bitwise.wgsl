// verdict: invalid 3:16
fn f(a: u32, b: u32) -> u32 {
  return a * b ^ 3u;
}
