// verdict: invalid 4:7
fn f() {
  var x: f32 = 1.0;
  x = 1u;
}
