// verdict: invalid 4:3
fn f() {
  var v = vec2f();
  v.xx = vec2f(1);
}
