// verdict: invalid 3:3
fn f(x: i32) {
  switch x {
    case 1: {}
  }
}
