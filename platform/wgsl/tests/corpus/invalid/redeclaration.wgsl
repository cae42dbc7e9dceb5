// verdict: invalid 4:7
fn f() {
  let a = 1;
  let a = 2;
}
