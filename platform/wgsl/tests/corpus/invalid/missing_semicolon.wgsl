// verdict: invalid 4:3
fn f() {
  let a = 1.0
  let b = 2.0;
}
