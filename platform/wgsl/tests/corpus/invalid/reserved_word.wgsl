// verdict: invalid 3:7
fn f() {
  let filter = 1.0;
}
