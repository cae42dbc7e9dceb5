// verdict: invalid 3:3
fn f() {
  loop {
    let a = 1;
  }
}
