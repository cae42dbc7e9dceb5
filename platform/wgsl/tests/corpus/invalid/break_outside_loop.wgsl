// verdict: invalid 3:3
fn f() {
  break;
}
