// verdict: invalid 3:10
fn f(a: vec3<f32>) -> f32 {
  return dot(a, 1.0);
}
