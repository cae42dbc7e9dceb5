// Hyphenation: automatic insertion of break characters by language
// (libhyphen patterns), the map from offsets in the shaped text back to the
// block's text, the detection of lines that end at a soft hyphen and the
// hyphen glyph drawn there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/text.hpp"
#include "deck_text/shape.hpp"
#include "richtext/glyphs.hpp"

namespace deck_text {

// A 2D Bézier path in f64.
struct PathCommand {
  enum class Verb { Move, Line, Quad, Cubic, Close } verb = Verb::Move;
  std::array<double, 6> p{};  // up to three points, x then y
};
struct BezPath {
  std::vector<PathCommand> commands;
  void translate(double dx, double dy);
};

namespace hyphens {

struct Insertion {
  std::size_t source = 0;  // offset in the block's text the character precedes
  std::size_t shaped = 0;  // offset of the character in the shaped text
  char32_t ch = 0;
};

struct TextSource {
  std::vector<Insertion> insertions;
  std::size_t base = 0;

  static TextSource from_start(std::size_t base) { return {{}, base}; }
  std::size_t index(std::size_t shaped_offset) const;
  std::pair<std::size_t, std::size_t> range(std::size_t start, std::size_t end) const {
    return {index(start), index(end)};
  }
  std::size_t shaped(std::size_t source_offset) const;
  bool is_plain() const { return insertions.empty(); }
};

// The automatic insertion for `auto`: a hyphenated copy of the block (none
// when nothing was inserted or the mode is not `auto`) and the source map.
std::pair<std::optional<deck_model::TextBlock>, TextSource> prepare(
    const deck_model::TextBlock& block, std::string_view text, std::size_t base);

// The character inserted for a language tag, and whether patterns exist.
std::optional<char32_t> inserted_character(std::string_view language);

struct Mark {
  BezPath path;
  std::array<float, 4> color{};
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  std::size_t source_index = 0;
};

struct LineHyphen {
  std::size_t line = 0;
  std::uint32_t run = 0;      // the run of the cluster before the soft hyphen
  std::uint32_t cluster = 0;  // that cluster, within the run
  std::uint32_t glyph = 0;
  float advance = 0.0F;

  // The drawable hyphen with its line placed at (x, y).
  std::optional<Mark> mark(const Shaped& shaped, const TextSource& source, double x,
                           double y) const;
};

// The hyphen that belongs at the end of the line, when it ends at a soft
// hyphen.
std::optional<LineHyphen> at_break(const Shaped& shaped, std::size_t line);

// Whether a break opportunity between the two characters is removed when
// hyphenation is off.
inline bool suppress(char32_t before, char32_t after) {
  return before == 0xAD || after == 0xAD;
}

// Appends outline commands to a path, negating y (font outlines are y-up).
class Pen : public richtext::OutlineSink {
 public:
  explicit Pen(BezPath& path) : path_(path) {}
  void move_to(float x, float y) override;
  void line_to(float x, float y) override;
  void quad_to(float cx, float cy, float x, float y) override;
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
  void close() override;

 private:
  BezPath& path_;
};

}  // namespace hyphens
}  // namespace deck_text
