// verdict: unsupported
fn f() -> i32 {
  var i = 0;
  var n = 0;
  loop {
    i++;
    if (i % 2 == 0) { continue; }
    n += i;
    continuing {
      break if i > 10;
    }
  }
  return n;
}
