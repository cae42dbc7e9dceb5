// Solid text in 3D scenes: the text engine's extruded glyph geometry as an
// engine mesh (positions and normals, 32-bit indices, a triangle list).
#pragma once

#include "deck_text/extrude.hpp"
#include "render3d/assets.hpp"

namespace deck_runtime::text3d {

// The engine mesh of that geometry; the input is left as it is.
render3d::Mesh text_mesh(const deck_text::extrude::TextMesh& mesh);

// Extrudes `text` with `params` and returns its mesh.
render3d::Mesh extruded_text(deck_text::Fonts& fonts, const deck_model::TextBlock& text,
                             const deck_text::extrude::Text3dParams& params);

}  // namespace deck_runtime::text3d
