// Extruded text meshes for the 3D scenes.
#include "deck_runtime/text3d.hpp"

namespace deck_runtime::text3d {

render3d::Mesh text_mesh(const deck_text::extrude::TextMesh& mesh) {
  render3d::Mesh out;
  out.positions.reserve(mesh.positions.size());
  for (const auto& p : mesh.positions) out.positions.push_back({p[0], p[1], p[2]});
  out.normals.reserve(mesh.normals.size());
  for (const auto& n : mesh.normals) out.normals.push_back({n[0], n[1], n[2]});
  out.indices = mesh.indices;
  return out;
}

render3d::Mesh extruded_text(deck_text::Fonts& fonts, const deck_model::TextBlock& text,
                             const deck_text::extrude::Text3dParams& params) {
  return text_mesh(deck_text::extrude::extrude_text(fonts, text, params));
}

}  // namespace deck_runtime::text3d
