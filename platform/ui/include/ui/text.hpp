// Text nodes: a `Text` node holds a paragraph, its `TextSpan` children add
// runs with styles of their own (a component a span lacks is taken from its
// parent), and child nodes of a text with a fixed px size sit in the line as
// inline boxes. The paragraph is shaped and broken by richtext in physical
// px of the node's target; flexgrid measures it through `ContentSize`, and
// after layout `TextLayoutInfo` holds the lines broken at the node's content
// width with their glyph runs, and answers carets, range boxes and hit
// tests. Fonts come from the `UiFonts` resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "richtext/collection.hpp"
#include "richtext/layout.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace ui {

// A paragraph of text on a node.
struct Text {
  static constexpr const char* ecs_type_name = "ui::Text";
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};

// A run of text appended after its parent's (a `Text` or a `TextSpan`),
// children in order; spans are not nodes.
struct TextSpan {
  static constexpr const char* ecs_type_name = "ui::TextSpan";
  std::string text;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The font: `family` is a CSS family list ("Fira Sans, sans-serif"; empty:
// sans-serif), tried in order per character with the collection's fallback
// after it. `size` takes px, rem or viewport units. `features` and `axes`
// take the CSS syntax ("\"tnum\"", "\"wght\" 700, \"opsz\" 14").
struct TextFont {
  static constexpr const char* ecs_type_name = "ui::TextFont";
  std::string family;
  Val size = Val::px(20);
  float weight = 400;
  bool italic = false;
  std::string features;
  std::string axes;
  friend bool operator==(const TextFont&, const TextFont&) = default;
};

struct LineHeight {
  static constexpr const char* ecs_type_name = "ui::LineHeight";
  enum class Kind : std::uint8_t { RelativeToFont, Px };
  Kind kind = Kind::RelativeToFont;
  float value = 1.2f;
  static constexpr LineHeight relative(float v) { return {Kind::RelativeToFont, v}; }
  static constexpr LineHeight px(float v) { return {Kind::Px, v}; }
  friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

// Extra advance after every character, logical px (negative narrows).
struct LetterSpacing {
  static constexpr const char* ecs_type_name = "ui::LetterSpacing";
  float px = 0;
  friend bool operator==(const LetterSpacing&, const LetterSpacing&) = default;
};

struct TextColor {
  static constexpr const char* ecs_type_name = "ui::TextColor";
  Color color = Color::white();
  friend bool operator==(const TextColor&, const TextColor&) = default;
};

// Behind a span's text, over the line's height.
struct TextBackgroundColor {
  static constexpr const char* ecs_type_name = "ui::TextBackgroundColor";
  Color color = Color::none();
  friend bool operator==(const TextBackgroundColor&, const TextBackgroundColor&) = default;
};

// Lines under and through a span's text, in its text colour, at the
// positions and thicknesses its font declares.
struct Underline {
  static constexpr const char* ecs_type_name = "ui::Underline";
};
struct Strikethrough {
  static constexpr const char* ecs_type_name = "ui::Strikethrough";
};

enum class Justify : std::uint8_t { Left, Center, Right, Justified };

// Where lines may break: at words and inside a word wider than the line,
// at any character, or only at hard breaks.
enum class LineBreak : std::uint8_t { WordOrCharacter, AnyCharacter, NoWrap };

struct TextLayout {
  static constexpr const char* ecs_type_name = "ui::TextLayout";
  Justify justify = Justify::Left;
  LineBreak linebreak = LineBreak::WordOrCharacter;
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// The fonts of UI text. System fonts are found through fontconfig when a
// family is first asked for; `UiFonts(richtext::SystemFonts::Disabled)`
// keeps to the faces added from bytes.
class UiFonts {
 public:
  static constexpr const char* ecs_type_name = "ui::UiFonts";
  explicit UiFonts(richtext::SystemFonts system = richtext::SystemFonts::Enabled);
  UiFonts(UiFonts&&) noexcept;
  UiFonts& operator=(UiFonts&&) noexcept;
  ~UiFonts();

  // Adds the faces in the bytes under their own family names (or `family`);
  // the first family added becomes the default sans-serif when none is set.
  // Returns the families added; empty when the bytes hold no face.
  std::vector<richtext::FamilyId> add_font(richtext::FontData bytes,
                                           std::optional<std::string_view> family = std::nullopt);
  richtext::FontCollection& collection() { return *collection_; }
  richtext::LayoutContext& context() { return *context_; }
  // Bumped by every change to the faces; text is shaped again when it moves.
  std::uint64_t generation() const { return generation_; }

 private:
  std::unique_ptr<richtext::FontCollection> collection_;
  std::unique_ptr<richtext::LayoutContext> context_;
  std::uint64_t generation_ = 0;
  bool sans_set_ = false;
};

// A shaped piece of one line in one font and span, physical px relative to
// the content box's top-left corner.
struct PositionedGlyph {
  std::uint32_t id = 0;
  std::uint32_t byte = 0;  // the cluster's first byte in the paragraph text
  Vec2 position{};         // pen position on the baseline
};
struct GlyphRun {
  richtext::FontRef font;
  float size = 0;  // physical px
  std::vector<richtext::Variation> variations;
  std::size_t line = 0;
  std::size_t span = 0;  // 0 the text itself, then spans in tree order
  float baseline = 0;
  float left = 0, right = 0;        // the run's extent on its line
  float top = 0, bottom = 0;        // its line box
  float underline_y = 0, underline_size = 0;  // the top of each line, y down
  float strikeout_y = 0, strikeout_size = 0;
  std::vector<PositionedGlyph> glyphs;
};
struct TextLine {
  std::uint32_t start = 0, end = 0;  // byte range of the paragraph text
  float top = 0, baseline = 0, bottom = 0;
  float left = 0, right = 0;  // ink extent of the content, trailing spaces excluded
};
struct RangeBox {
  std::size_t line = 0;
  Rect rect{};
};

// The laid-out paragraph, physical px relative to the content box's
// top-left corner. Offsets are bytes of `text` (the text and its spans
// joined); caret stops are grapheme boundaries.
struct TextLayoutInfo {
  static constexpr const char* ecs_type_name = "ui::TextLayoutInfo";
  float scale_factor = 1;
  Vec2 size{};
  std::string text;
  std::vector<std::uint32_t> span_starts;  // per span, its first byte
  std::vector<TextLine> lines;
  std::vector<GlyphRun> runs;
  std::shared_ptr<const richtext::Layout> layout;

  // A zero-width rectangle spanning the caret's line.
  Rect caret(std::uint32_t offset, bool upstream = false) const;
  std::vector<RangeBox> range_boxes(std::uint32_t start, std::uint32_t end) const;
  // The caret stop nearest to a point: on the line under it (clamped to
  // the first and last lines), at the closer edge of the grapheme.
  std::uint32_t hit(Vec2 point) const;
  std::uint32_t next_stop(std::uint32_t offset) const;
  std::uint32_t previous_stop(std::uint32_t offset) const;
  std::size_t line_of(std::uint32_t offset) const;
};

// Grapheme boundaries of a UTF-8 text (UAX #29, ICU), 0 and the size
// included.
std::vector<std::uint32_t> grapheme_stops(std::string_view text);

// The colour of each span of a text (0 the text itself, then its spans in
// tree order), each span's own `TextColor` or its parent's.
std::vector<Color> text_span_colors(ecs::World& world, ecs::Entity text);

struct SpanPaint {
  Color color = Color::white();
  Color background = Color::none();
  bool underline = false, strikethrough = false;
};
// Each span's colour, background and decorations, inherited as colours are.
std::vector<SpanPaint> text_span_paint(ecs::World& world, ecs::Entity text);

// The systems, for callers that run them outside the plugin.
void update_text_content(ecs::World& world);
void update_text_layout(ecs::World& world);

}  // namespace ui
