// Glyph extrusion: laid-out text turned into closed, lit 3D solids. Glyph
// outlines are read from their fonts, flattened to polygons, given a bevelled
// side wall and tessellated front and back caps. All geometry here is in a
// y-up plane with z the extrusion axis and the front face towards +z.
// `extrude_text` makes a stand-alone mesh centred on the origin; the layer
// meshes of `deck_text/extrude_layers.hpp` reuse `positioned_contours` and
// `append_contours`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "deck_text/draw.hpp"
#include "deck_text/flow.hpp"
#include "geometry/path.hpp"
#include "geometry/tessellate.hpp"

namespace deck_model {
struct TextBlock;
}

namespace deck_text {
class Fonts;
}

namespace deck_text::extrude {

using Point2 = std::array<float, 2>;
using Contour = std::vector<Point2>;  // closed; the last point does not repeat the first

struct Text3dParams {
  std::optional<float> wrap_width;  // absent: unbounded
  float depth = 0.4F;
  float bevel = 0.02F;
  std::uint32_t bevel_segments = 3;
  float tolerance = 0.005F;  // curve flattening and cap tessellation
  bool curved = true;        // quarter-circle bevel; false: a straight chamfer

  static Text3dParams default_() { return {}; }
};

struct TextMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::uint32_t> indices;
  std::vector<std::uint8_t> front;  // 1 on front-cap vertices
  std::array<float, 3> min{}, max{};
};

struct GlyphOutline {
  std::vector<Contour> contours;
  std::array<float, 4> color{};
  std::uint64_t letter = 0;  // glyphs sharing a key form one letter
};

// The glyph outlines of a layout walk, in layout order.
class PositionedContours {
 public:
  PositionedContours();
  PositionedContours(PositionedContours&&) noexcept;
  PositionedContours& operator=(PositionedContours&&) noexcept;
  ~PositionedContours();

  std::vector<GlyphOutline> outlines;
  bool unsupported = false;  // a colour or bitmap glyph met in per-letter mode

  void add(const op::Glyphs& glyphs, bool per_letter, float scale, float tolerance);
  void add(const op::Upright& upright, bool per_letter, float scale, float tolerance);

 private:
  struct Faces;
  std::unique_ptr<Faces> faces_;
};

TextMesh extrude_text(Fonts& fonts, const deck_model::TextBlock& block, const Text3dParams& params);
std::vector<std::vector<Contour>> glyph_contours(Fonts& fonts, const deck_model::TextBlock& block,
                                                 std::optional<float> wrap_width, float tolerance);
// Output coordinates are layout units divided by `scale`, y negated (y up).
PositionedContours positioned_contours(const flow::TextLayout& layout, bool per_letter, float scale,
                                       float tolerance);
// Appends the solid of one glyph; a cap tessellation failure drops the
// glyph whole.
void append_contours(TextMesh& mesh, geometry::FillTessellator& tessellator,
                     const std::vector<Contour>& contours, const Text3dParams& params);

std::vector<Contour> flatten(const geometry::BezPath& path, float tolerance);
float signed_area(const Contour& points);  // positive counter-clockwise (y up)
float fill_side(const std::vector<Contour>& contours, std::size_t k);
std::vector<Point2> edge_normals(const Contour& points, float sign);
std::vector<Point2> miters(const std::vector<Point2>& normals);
std::vector<Contour> without_repeats(std::vector<Contour> contours);

}  // namespace deck_text::extrude
