// Line breaking of a shaped paragraph and the geometry of its lines: break
// opportunities follow UAX #14 (ICU's line break iterator), lines are filled
// greedily one at a time with their own width, then positioned (vertical
// metrics, bidi reordering, alignment). The geometry queries answer carets,
// selection rectangles and cluster hit tests in layout coordinates.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "richtext/layout.hpp"

namespace richtext {

class LineBreaker {
 public:
  // Starts breaking `layout` from its first byte; its lines are cleared.
  explicit LineBreaker(Layout& layout);
  LineBreaker(LineBreaker&&) noexcept;
  ~LineBreaker();

  // Breaks the next line at most `max_advance` wide (whitespace at its end
  // may hang beyond). Returns the line, whose `x` and `align_width` the
  // caller may still set, or null at the end of the text.
  Line* next(float max_advance);
  // Positions every line: vertical metrics, visual order and alignment. A
  // line whose alignment width was left unset (NaN) aligns within the
  // widest line.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Breaks every line at one width (infinity: only at hard breaks) and
// finishes the layout.
void break_lines(Layout& layout, float max_advance = std::numeric_limits<float>::infinity());

// A cluster placed on a line, in visual order.
struct PlacedCluster {
  std::uint32_t run = 0, cluster = 0;
  float x = 0.0F, advance = 0.0F;  // justification included
};
std::vector<PlacedCluster> placed_clusters(const Layout& layout, const Line& line);

// The line holding a byte offset: the last line starting at or before it.
std::size_t line_of(const Layout& layout, std::uint32_t offset);

enum class Affinity { Downstream, Upstream };
struct Rect {
  float x0 = 0.0F, y0 = 0.0F, x1 = 0.0F, y1 = 0.0F;
};
// The caret at a byte offset: a zero-width rectangle spanning its line. An
// upstream caret at a line's start sits at the previous line's end.
Rect caret(const Layout& layout, std::uint32_t offset, Affinity affinity);
struct LineRect {
  std::size_t line = 0;
  Rect rect;
};
// One rectangle per line piece covering the byte range [start, end).
std::vector<LineRect> selection_rects(const Layout& layout, std::uint32_t start,
                                      std::uint32_t end);
// The cluster (or inline box) under a point exactly: its text start.
std::optional<std::uint32_t> hit_cluster(const Layout& layout, float x, float y);
std::optional<std::uint32_t> hit_cluster_on_line(const Layout& layout, std::size_t line, float x);

}  // namespace richtext
