// verdict: unsupported
fn f(x: f32) -> f32 {
  let r = modf(x);
  return r.fract;
}
