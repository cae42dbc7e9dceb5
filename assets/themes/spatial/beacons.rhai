// Beside every slide plane: a point light above it and a glowing marker at
// its right edge, in the plane's palette colour.
fn build_plane(index, width, height) {
  let light = point_light("Beacon light", pose(0.0, height * 0.5 + 0.3, 0.4, 0.0, 0.0, 0.0), 6.0, 40.0, index);
  let marker = shape("Beacon", "octahedron", pose(width * 0.5 + 0.35, 0.0, -0.2, 0.0, 0.0, 0.0), 0.12);
  marker = emissive(color(marker, index), 3.0);
  marker = bob(spin(marker, 0.0, 1.0, 0.0, 0.6), 0.03, 3.0, noise("beacon", index, 0) * 6.28);
  [light, marker]
}
