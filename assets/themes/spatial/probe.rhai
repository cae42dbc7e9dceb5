// A small probe hovering behind the right half of the first slide, low
// down, swaying to and fro and turning as its clip "drift" plays.
fn build_scene(options) {
  if options.planes.len() == 0 {
    return [];
  }
  let plane = options.planes[0];
  let c = plane.position;
  let r = plane.right;
  let u = plane.up;
  let n = plane.normal;
  let side = plane.width * 0.5 - 0.45;
  let lift = -plane.height * 0.2;
  let back = -0.6;
  let at = [];
  for k in 0..3 {
    at.push(c[k] + r[k] * side + u[k] * lift + n[k] * back);
  }
  let probe = model("Probe", "themes/spatial/models/probe.glb", pose(at[0], at[1], at[2], 0.0, 0.0, 0.0), 1.0);
  [animation(probe, "drift", 1.0, true)]
}
