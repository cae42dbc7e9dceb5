#pragma once
// A vector scene: the fills, strokes and glyph runs of one raster, recorded
// in drawing order, and the CPU renderer that turns it into straight-alpha
// RGBA8 pixels.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "geometry/affine.hpp"
#include "geometry/path.hpp"
#include "richtext/font.hpp"
#include "richtext/style.hpp"

namespace deck_text {

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };

struct StrokeStyle {
  double width = 1.0;
  Cap cap = Cap::Round;  // both ends
  Join join = Join::Round;
  double miter_limit = 4.0;
  std::vector<double> dashes;  // empty: solid
  double dash_offset = 0.0;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

struct FillCmd {
  geometry::BezPath path;
  bool even_odd = false;
  geometry::Affine transform;
  deck_model::Color color;
};

struct StrokeCmd {
  geometry::BezPath path;
  StrokeStyle style;
  geometry::Affine transform;
  deck_model::Color color;
};

// A glyph placed in the run's own space (y down), origin on its baseline.
struct PlacedGlyph {
  std::uint32_t id = 0;
  float x = 0.0F, y = 0.0F;
  friend bool operator==(const PlacedGlyph&, const PlacedGlyph&) = default;
};

// Glyphs of one face at one size and variation location, filled non-zero
// and unhinted. Colour bitmap glyphs are drawn as their images.
struct GlyphsCmd {
  richtext::FontRef font;
  float size = 0.0F;
  std::vector<richtext::Variation> variations;  // design coordinates by axis tag
  std::vector<PlacedGlyph> glyphs;
  geometry::Affine transform;
  std::optional<geometry::Affine> glyph_transform;  // about each glyph's origin
  deck_model::Color color;
};

using SceneCmd = std::variant<FillCmd, StrokeCmd, GlyphsCmd>;

struct Scene {
  std::vector<SceneCmd> commands;

  void reset() { commands.clear(); }
  void fill(FillCmd cmd) { commands.emplace_back(std::move(cmd)); }
  void stroke(StrokeCmd cmd) { commands.emplace_back(std::move(cmd)); }
  void glyphs(GlyphsCmd cmd) { commands.emplace_back(std::move(cmd)); }
};

// Straight-alpha RGBA8, rows top to bottom, four bytes a pixel.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Draws scenes on the CPU. It keeps the faces of the fonts it has drawn
// with, so one renderer serves every raster of its owner; one thread at a
// time.
class SceneRenderer {
 public:
  SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  ~SceneRenderer();

  // Draws the scene over a fully transparent width x height canvas with area
  // antialiasing. None when the canvas cannot be created (zero or oversized)
  // or drawing fails.
  std::optional<Pixels> render(const Scene& scene, uint32_t width, uint32_t height);
  // Whether the last render met glyphs made of colour layers, which it draws
  // in the run's colour.
  bool drew_uncoloured_layers() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One render with a renderer of its own.
std::optional<Pixels> render_scene(const Scene& scene, uint32_t width, uint32_t height);

}  // namespace deck_text
