// Helix: the slides face outwards round a column, each turned a little
// further and standing a little higher than the one before. The column is
// wide enough that neighbours keep the deck's gap between their edges.
//
// Parameters: "turn", the degrees between neighbours; "rise", the climb
// from one slide to the next in percent of a plane's height.

fn place(index, width, height, spacing, parameters) {
  let step = clamp(parameters.turn, 10.0, 90.0) * PI() / 180.0;
  // The chord between neighbouring centres is a plane width and the gap.
  let radius = (width + spacing) / (2.0 * sin_rad(step / 2.0));
  let angle = index.to_float() * step;
  let x = radius * sin_rad(angle);
  let z = radius * (1.0 - cos_rad(angle));
  let y = index.to_float() * height * parameters.rise / 100.0;
  // Facing outwards: the plane's normal points away from the column's axis.
  pose(x, y, -z, angle, 0.0, 0.0)
}
