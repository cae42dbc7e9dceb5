// Lanterns hanging above every plane in the scene colours, and sparks
// drifting up over the first one.
fn build_scene(options) {
  let poses = [];
  for plane in options.planes {
    let c = plane.position;
    for k in 0..6 {
      let a = noise("lantern", plane.index, k) * 6.28;
      let at = pose(c[0] + cos_rad(a) * 2.5, c[1] + 1.2 + noise("lantern", plane.index, k + 6) * 0.6,
                    c[2] - 1.5 + sin_rad(a), 0.0, 0.0, 0.0);
      poses.push(sized(at, 0.08));
    }
  }
  let out = [emissive(instances("Lanterns", "icosphere", poses, options.colors, #{ subdivisions: 2 }), 2.5)];
  if options.planes.len() > 0 {
    let c = options.planes[0].position;
    out.push(particles("Sparks", #{ count: 300, centre: [c[0], c[1] + 1.0, c[2] - 1.0], extent: [6.0, 2.0, 6.0],
                                    velocity: [0.0, 0.05, 0.0], size: 0.015 }));
  }
  out
}
