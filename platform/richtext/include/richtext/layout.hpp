// A shaped, not yet line-broken paragraph: the text split into runs of one
// bidi level, script, style and font, each shaped with HarfBuzz, plus the
// inline boxes that take the place of object characters. Positions are in
// layout units (font size times the builder's scale), never rounded.
//
// The ranged builder collects style properties over byte ranges of the text
// and builds the paragraph; line breaking works on the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/collection.hpp"
#include "richtext/font.hpp"
#include "richtext/style.hpp"

namespace richtext {

struct Glyph {
  std::uint32_t id = 0;
  std::uint32_t cluster = 0;  // byte offset of the cluster's first character
  float x = 0.0F, y = 0.0F;   // offset from the pen position (y upwards)
  float advance = 0.0F;
};

// One cluster in logical order: the bytes it covers and its glyphs, which are
// contiguous in the run's glyph list (visual order).
struct Cluster {
  std::uint32_t start = 0, end = 0;
  std::uint32_t glyph_start = 0, glyph_count = 0;
  float advance = 0.0F;  // letter and word spacing included
  bool whitespace = false;
};

struct RunMetrics {
  float ascent = 0.0F, descent = 0.0F, leading = 0.0F;  // descent positive downwards
  float line_height = 0.0F;                             // the style's line height times the size
  float underline_offset = 0.0F, underline_size = 0.0F;
  float strikeout_offset = 0.0F, strikeout_size = 0.0F;
};

struct Run {
  std::uint32_t start = 0, end = 0;  // byte range
  std::uint32_t style = 0;           // index into Layout::styles
  FontRef font;
  float size = 0.0F;  // font size in layout units
  std::vector<Variation> variations;
  std::uint8_t level = 0;  // bidi embedding level; odd is right to left
  ScriptTag script{};
  std::vector<Glyph> glyphs;      // visual order
  std::vector<Cluster> clusters;  // logical order
  float advance = 0.0F;
  RunMetrics metrics;

  bool rtl() const { return (level & 1) != 0; }
};

struct InlineBox {
  std::uint64_t id = 0;
  std::uint32_t index = 0;  // byte offset; an object character there is replaced
  float width = 0.0F, height = 0.0F;
};

enum class Alignment { Start, Center, End, Justified };

// A paragraph item in logical order: a shaped run or an inline box.
struct Item {
  enum class Kind { Run, Box } kind = Kind::Run;
  std::uint32_t index = 0;  // into runs or boxes
  std::uint8_t level = 0;
};

struct Layout {
  std::string text;
  std::vector<Style> styles;
  std::vector<Run> runs;
  std::vector<InlineBox> boxes;
  std::vector<Item> items;
  std::uint8_t base_level = 0;  // the paragraph direction
  Alignment alignment = Alignment::Start;
  bool soft_hyphen_breaks = true;  // whether U+00AD offers a line break
  float scale = 1.0F;

  float advance() const;  // the width of the paragraph on one line
};

// Scratch state reused by every build: shaping buffers and working lists.
// Never shared between threads.
class LayoutContext {
 public:
  LayoutContext();
  LayoutContext(LayoutContext&&) noexcept;
  LayoutContext& operator=(LayoutContext&&) noexcept;
  ~LayoutContext();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class RangedBuilder {
 public:
  RangedBuilder(LayoutContext& context, FontCollection& fonts, std::string_view text,
                float scale = 1.0F);

  void push_default(StyleProperty property);
  // Applies over [start, end); later pushes win over earlier ones.
  void push(StyleProperty property, std::size_t start, std::size_t end);
  void push_inline_box(InlineBox box);
  void set_soft_hyphen_breaks(bool breaks) { soft_hyphen_breaks_ = breaks; }

  Layout build();

 private:
  struct Span {
    StyleProperty property;
    std::size_t start, end;
  };
  LayoutContext& context_;
  FontCollection& fonts_;
  std::string text_;
  float scale_;
  Style defaults_;
  std::vector<Span> spans_;
  std::vector<InlineBox> boxes_;
  bool soft_hyphen_breaks_ = true;
};

}  // namespace richtext
