#pragma once
// A vector scene: the fills and strokes of one raster, recorded in drawing
// order, and the CPU renderer that turns it into straight-alpha RGBA8 pixels.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "geometry/affine.hpp"
#include "geometry/path.hpp"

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

struct Scene {
  std::vector<std::variant<FillCmd, StrokeCmd>> commands;

  void reset() { commands.clear(); }
  void fill(FillCmd cmd) { commands.emplace_back(std::move(cmd)); }
  void stroke(StrokeCmd cmd) { commands.emplace_back(std::move(cmd)); }
};

// Straight-alpha RGBA8, rows top to bottom, four bytes a pixel.
struct Pixels {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Draws the scene over a fully transparent width x height canvas with area
// antialiasing. None when the canvas cannot be created (zero or oversized).
std::optional<Pixels> render_scene(const Scene& scene, uint32_t width, uint32_t height);

}  // namespace deck_text
