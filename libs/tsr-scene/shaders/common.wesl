// Helpers the scene's field and particle shaders share: colour conversion,
// the output encoding of the view and a smoothstep that also runs from a
// higher edge to a lower one.
#import render3d::view

fn scene_linear(c: vec3<f32>) -> vec3<f32> {
  let lo = c / 12.92;
  let hi = pow((max(c, vec3<f32>(0.0)) + vec3<f32>(0.055)) / 1.055, vec3<f32>(2.4));
  return select(hi, lo, c <= vec3<f32>(0.04045));
}

fn scene_encode(c: vec3<f32>) -> vec3<f32> {
  let lo = c * 12.92;
  let hi = 1.055 * pow(c, vec3<f32>(1.0 / 2.4)) - vec3<f32>(0.055);
  return select(hi, lo, c <= vec3<f32>(0.0031308));
}

// Linear light in, the target's encoding out.
fn scene_out(linear: vec3<f32>, alpha: f32) -> vec4<f32> {
  var rgb = max(linear, vec3<f32>(0.0));
  if (view.fog.w > 0.5) {
    rgb = scene_encode(rgb);
  }
  return vec4<f32>(rgb, alpha);
}

fn scene_smoothstep(e0: f32, e1: f32, x: f32) -> f32 {
  let u = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

// The camera's right and up directions in the world, from the rows of the
// view's projection (a centred frustum).
fn scene_right() -> vec3<f32> {
  return normalize(view.clip_x.xyz);
}
fn scene_up() -> vec3<f32> {
  return normalize(view.clip_y.xyz);
}
