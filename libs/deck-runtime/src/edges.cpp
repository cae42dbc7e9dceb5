// The bevelled rim behind a slide with an edge: four rings of 36 vertices
// (nine steps round each corner) joined by quads.
#include <cmath>
#include <numbers>

#include "deck_runtime/slides.hpp"

namespace deck_runtime::slides {

// Builds the geometry and material of the rim behind a slide. slide_edge_fading turns away sizes
// and depths that allow no rim, then pairs the mesh from rim_mesh with an unlit material. The
// shading is therefore baked into the vertex colours. Lengths are divided by 1000 to reach world
// units, and rim_mesh relies on its caller for finite, positive ones.
render3d::Mesh rim_mesh(const deck_model::SlideEdge& edge, float width, float height) {
  const float hw = width / 1000 / 2, hh = height / 1000 / 2;
  const float m = std::min(hw, hh);
  const float d = edge.depth / 1000;
  // A NaN radius means as round as the shorter side allows; other values are held between 0 and
  // that limit.
  const float r = std::isnan(edge.radius) ? m : std::min(std::max(edge.radius / 1000, 0.0F), m);
  // An edge depth of 20 gives d = 0.02 and a bevel of 0.004, unless the slide is so small that a
  // quarter of m is less.
  const float b = std::min({d * 0.2F, 0.008F, m * 0.25F});
  const auto c = edge.color.to_linear_premul();
  struct Ring {
    float z, inset, shade;
  };
  const Ring rings[4] = {
      {-0.015F * b, 0.5F * b, 0.32F}, {-b, 0, 0.53F}, {b - d, 0, 0.17F}, {-d, 0.65F * b, 0.09F}};
  const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  render3d::Mesh mesh;
  for (const Ring& ring : rings) {
    // Where the inset exceeds the radius, the corner shrinks to a point instead of turning inside
    // out.
    const float rho = std::max(r - ring.inset, 0.0F);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j <= 8; ++j) {
        const float theta =
            (static_cast<float>(k) + static_cast<float>(j) / 8) * std::numbers::pi_v<float> / 2;
        const float ct = std::cos(theta), st = std::sin(theta);
        mesh.positions.push_back(
            {(hw - r) * signs[k][0] + rho * ct, (hh - r) * signs[k][1] + rho * st, ring.z});
        mesh.normals.push_back({ct, st, 0});
        // The bracket stays within -1 and 1, so the factor runs from 0.5 to 1. The top edge gets
        // 0.95 and the right edge 0.6, as if lit from the upper left.
        const float s = ring.shade * (0.75F + 0.25F * (0.8F * st - 0.6F * ct));
        mesh.colors.push_back({c[0] * s, c[1] * s, c[2] * s, 1});
      }
  }
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint32_t a = 36 * i, a2 = 36 * (i + 1);
    for (std::uint32_t n = 0; n < 36; ++n) {
      // The wrap joins the last vertex to the first and closes the ring. Quads between
      // neighbouring corners form the straight sides.
      const std::uint32_t n2 = (n + 1) % 36;
      mesh.indices.insert(mesh.indices.end(), {a + n, a2 + n, a + n2, a + n2, a2 + n, a2 + n2});
    }
  }
  return mesh;
}

std::optional<Rim> slide_edge_fading(const deck_model::SlideEdge& edge, bool fades,
                                     render3d::Assets<render3d::Mesh>& meshes,
                                     render3d::Assets<render3d::StandardMaterial>& materials,
                                     float width, float height) {
  const float hw = width / 1000 / 2, hh = height / 1000 / 2;
  if (!std::isfinite(hw) || !std::isfinite(hh)) return std::nullopt;
  const float m = std::min(hw, hh), d = edge.depth / 1000;
  // The negated comparisons also turn away NaN.
  if (!(m > 0) || !(d > 0) || !std::isfinite(d)) return std::nullopt;
  render3d::StandardMaterial mat;
  mat.base_color = render3d::Color::linear(1, 1, 1, 1);
  mat.unlit = true;
  mat.double_sided = false;
  mat.cull_mode = std::nullopt;
  mat.fog_enabled = false;
  // Blending is chosen only for a rim that fades; otherwise the default alpha mode stays.
  mat.alpha_mode =
      fades ? render3d::AlphaMode{render3d::AlphaModeKind::Blend} : render3d::AlphaMode{};
  return Rim{meshes.add(rim_mesh(edge, width, height)), materials.add(mat), render3d::Transform{},
             FadingEdge{fades}};
}

}  // namespace deck_runtime::slides
