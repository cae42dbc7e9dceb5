// verdict: invalid 3:10
fn f(m: mat3x3<f32>, v: vec4<f32>) -> vec3<f32> {
  return m * v;
}
