// Ribbon: the slides stand in a row from left to right, each the width of a
// plane and the deck's gap beyond the last, swaying gently towards and away
// from the audience so the row reads as a ribbon rather than a wall.

fn place(index, width, height, spacing) {
  let i = index.to_float();
  let x = i * (width + spacing);
  let sway = sin_rad(i * 0.9);
  let z = -0.12 * width * sway;
  let yaw = 0.1 * cos_rad(i * 0.9);
  pose(x, 0.0, z, yaw, 0.0, 0.0)
}
