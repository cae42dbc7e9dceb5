// verdict: invalid 3:12
fn f(v: vec4<f32>) -> f32 {
  return v[4];
}
