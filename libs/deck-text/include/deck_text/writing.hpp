// Vertical writing: the projection of horizontal line space onto the page for
// each writing mode, and the clusters that vertical text keeps upright
// (Unicode Vertical_Orientation other than R), shaped a second time with
// vertical metrics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "deck_model/text.hpp"
#include "deck_text/shape.hpp"

namespace deck_text {

class Fonts;

// A 2D affine map: (x, y) -> (a x + c y + e, b x + d y + f).
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  static Affine translate(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
  std::pair<double, double> apply(double x, double y) const {
    return {a * x + c * y + e, b * x + d * y + f};
  }
  // this after other
  Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  std::optional<Affine> inverse() const;
  friend bool operator==(const Affine&, const Affine&) = default;
};

namespace writing {

struct Axes {
  float inline_extent = 0.0F;
  float block_extent = 0.0F;
  deck_model::WritingMode writing_mode = deck_model::WritingMode::HorizontalTb;

  // Line space (x along the line, y across it, downwards) to layout space;
  // `a` and `b` are the top and bottom of the line, used by vertical-lr.
  Affine project(double a, double b) const;
};

struct UprightGlyph {
  double x = 0.0, y = 0.0;  // from the cluster's origin on the column's centre line
  std::uint32_t id = 0;
  friend bool operator==(const UprightGlyph&, const UprightGlyph&) = default;
};

struct UprightCluster {
  std::vector<UprightGlyph> glyphs;
  std::uint32_t start = 0, end = 0;  // byte range in the shaped text
  float advance_adjust = 0.0F;       // vertical minus horizontal advance, plus 2 × spacing
};

class UprightClusters {
 public:
  void insert(UprightCluster cluster) { map_[cluster.start] = std::move(cluster); }
  const UprightCluster* get(std::uint32_t start) const;
  std::vector<const UprightCluster*> in_run(std::uint32_t start, std::uint32_t end) const;
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }
  // The clusters as the shaping entry takes them.
  std::vector<UprightRange> ranges() const;

 private:
  std::map<std::uint32_t, UprightCluster> map_;
};

// The Unicode Vertical_Orientation of a character.
enum class Orientation { R, U, Tr, Tu };
Orientation vertical_orientation(char32_t c);

// An upright glyph placed by the walk of laid-out text.
struct PositionedUprightGlyph {
  double x = 0.0, y = 0.0;
  std::uint32_t start = 0, end = 0;  // source byte range
  std::uint32_t id = 0;
};

// Where an upright glyph sits: on the column's centre line at `u` along the
// line whose placement is `p`, moved by the glyph's offset.
std::pair<double, double> glyph_origin(std::pair<double, double> offset, const Affine& p, double u,
                                       double top, double bottom);
// The ink bounds (x0, y0, x1, y1) of upright glyphs of a run; zeros when no
// glyph has any.
std::array<float, 4> upright_ink(const richtext::Run& run,
                                 std::span<const PositionedUprightGlyph> glyphs,
                                 const std::optional<Affine>& glyph_transform = std::nullopt);

// Shapes the block; in the vertical modes, also finds and shapes its upright
// clusters and shapes again with them.
std::pair<Shaped, UprightClusters> shape(Fonts& fonts, const deck_model::TextBlock& block);

}  // namespace writing
}  // namespace deck_text
