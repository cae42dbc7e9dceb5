// A shaped, not yet line-broken paragraph: the text split into runs of one
// bidi level, script, style and font, each shaped with HarfBuzz, plus the
// inline boxes that take the place of object characters. Positions are in
// layout units (font size times the builder's scale), never rounded.
//
// The ranged builder collects style properties over byte ranges of the text
// and builds the paragraph; `LineBreaker` (richtext/lines.hpp) breaks it into
// the `lines` it carries.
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

// Why a line ended.
enum class BreakReason {
  None,       // the end of the text
  Regular,    // a soft break opportunity
  Explicit,   // a hard break (line feed, paragraph separator, ...)
  Emergency,  // inside a word wider than the line
};

// A piece of one item on a line: a run's clusters [first, last) in logical
// order, or an inline box. `x` is its visual start in layout coordinates.
struct LineItem {
  Item::Kind kind = Item::Kind::Run;
  std::uint32_t index = 0;  // into runs or boxes
  std::uint32_t first = 0, last = 0;
  std::uint8_t level = 0;
  float x = 0.0F, advance = 0.0F;
};

// One broken line. Vertical metrics come from each run's line height split
// around its baseline by half-leading; the line box spans the union.
struct Line {
  std::uint32_t start = 0, end = 0;  // byte range of the text
  std::uint32_t content_end = 0;     // where its trailing whitespace starts
  BreakReason reason = BreakReason::None;
  float x = 0.0F;                       // where the line starts
  float max_advance = 0.0F;             // the width it was broken at
  float align_width = 0.0F;             // alignment happens within [0, align_width)
  float advance = 0.0F;                 // trailing whitespace included
  float trailing_whitespace = 0.0F;
  float offset = 0.0F;                  // the alignment shift from `x`
  float justify = 0.0F;                 // extra advance of each inner space
  float top = 0.0F, baseline = 0.0F, bottom = 0.0F;
  std::vector<LineItem> items;          // visual order

  float content() const { return advance - trailing_whitespace; }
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
  // Every character boundary offers a soft break (CSS word-break: break-all
  // without its script rules); hard breaks stay.
  bool break_anywhere = false;
  // Removes a soft break opportunity between two characters when it returns
  // true; hard breaks stay.
  bool (*break_override)(char32_t before, char32_t after) = nullptr;
  float scale = 1.0F;
  std::vector<Line> lines;  // empty until broken

  float advance() const;  // the width of the paragraph on one line
  float width() const;    // the widest line, its start included
  float height() const;   // the bottom of the last line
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
