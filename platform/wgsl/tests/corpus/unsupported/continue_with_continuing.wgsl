// verdict: unsupported
fn f() -> i32 {
  var i = 0;
  loop {
    let next = i + 1;
    if (next % 2 == 0) { i = next + 1; continue; }
    continuing {
      i = next;
      break if i > 10;
    }
  }
  return i;
}
