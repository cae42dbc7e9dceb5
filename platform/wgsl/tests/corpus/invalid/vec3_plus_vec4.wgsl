// verdict: invalid 3:11
fn f(a: vec3<f32>, b: vec4<f32>) -> vec4<f32> {
  let c = a + b;
  return b;
}
