// verdict: invalid 4:3
fn f() {
  let x = 1.0;
  x = 2.0;
}
