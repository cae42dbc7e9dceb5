// The code panel of a code element with a walkthrough or a chain: every
// version any state shows laid out in one panel cell (so the panel is as
// large as the largest), a gutter for line numbers, a margin for marks and
// a band for labels below; the per-state row geometry once the slide is
// laid out; the token runs that keep their identity from state to state;
// the state cameras; and the drawing into layers with the walkthrough
// record code motion plays. Nothing here fails.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_deck/code_chain.hpp"
#include "tsr_deck/code_motion.hpp"
#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_deck/syntax/language.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {
class Builder;
struct Acc;
}  // namespace tsr_deck::layout

namespace tsr_deck::layout::code {

namespace marks {
struct MarkLayer;
}

using Rect = std::array<float, 4>;
using ByteRange = std::pair<std::size_t, std::size_t>;

struct Row {
  deck_model::TextBlock block;
  flexgrid::NodeId node = 0;
  std::size_t start = 0, end = 0;  // in the version text, line feed excluded
  friend bool operator==(const Row&, const Row&) = default;
};

struct VersionRows {
  std::optional<std::uint64_t> version;  // none: the element's own text
  std::string text;
  std::vector<Row> rows;
  friend bool operator==(const VersionRows&, const VersionRows&) = default;
};

struct RowAt {
  std::vector<std::pair<ByteRange, Rect>> boxes;  // non-blank tokens
  Rect rect{};
  std::size_t start = 0, end = 0;
  std::size_t row = 0;
  std::optional<std::pair<float, float>> ink;  // left and right of the visible text
  friend bool operator==(const RowAt&, const RowAt&) = default;
};

struct StateAt {
  std::vector<RowAt> rows;
  std::size_t version = 0;
  friend bool operator==(const StateAt&, const StateAt&) = default;
};

struct Label {
  std::uint64_t mark = 0;
  flexgrid::NodeId node = 0;
  deck_model::TextBlock block;
  friend bool operator==(const Label&, const Label&) = default;
};

using NodeRects = std::map<flexgrid::NodeId, Rect>;

// What the element builder hands over of the element's resolved look.
struct CodeLook {
  deck_model::TextStyle text;
  std::optional<float> width, height;
  float padding_left = 0.0F, padding_right = 0.0F;
  bool boxed = false;
  float line_height = 1.2F;
};

struct Layout {
  tsr_model::walkthrough::Walkthrough walkthrough;
  std::vector<VersionRows> versions;
  std::vector<std::size_t> state_versions;
  std::vector<Label> labels;
  deck_model::TextStyle label_style;
  std::optional<Chain> chain;
  std::optional<deck_model::TextStyle> number_style;
  syntax::CodeTheme theme;
  flexgrid::NodeId panel = 0;
  deck_model::Color readable_ink{}, ink{}, tint{};
  std::array<float, 4> mark_metrics{};
  std::array<std::uint8_t, 2> mark_styles{};
  float gutter = 0.0F, margin = 0.0F, unit = 0.0F, line_height = 1.2F, inset = 0.0F;

  // The root node (to add to the element's children) and the layout.
  static std::pair<flexgrid::NodeId, Layout> build(Builder& builder, std::string_view text,
                                                   syntax::Language language, const CodeLook& look,
                                                   const syntax::CodeTheme& theme, bool numbers,
                                                   tsr_model::walkthrough::Walkthrough walkthrough,
                                                   std::optional<Chain> chain);
  // Where the element's box ends when a label band hangs below the panel.
  std::optional<float> panel_bottom(const NodeRects& rects) const;
  // Per state, its version's rows laid out on the slide, keep-space applied.
  std::vector<StateAt> states(const NodeRects& rects, deck_text::Fonts& fonts) const;
  // The rows of the state overlapping [start, end).
  static std::vector<const RowAt*> rows_of(const StateAt& state, std::size_t start,
                                           std::size_t end);
  // One box per row of the state around the range's text, trimmed of white
  // space and padded sideways.
  std::vector<Rect> text_boxes(deck_text::Fonts& fonts, const StateAt& state, std::size_t start,
                               std::size_t end) const;
  // The range's text boxes, or (always with `whole_lines`) one box over its
  // whole lines from the gutter to x + w.
  std::vector<Rect> anchor_boxes(deck_text::Fonts& fonts, const StateAt& state, ByteRange range,
                                 bool whole_lines, float x, float w) const;
  // The layers of the panel, posed at the last state, and their record.
  code_motion::WalkthroughLayers draw(Acc& acc, const NodeRects& rects,
                                      deck_text::Fonts& fonts) const;
  std::string code_family() const;
  // The layer records of every mark over the states it shows in, with its
  // handles.
  std::vector<marks::MarkLayer> mark_pass(const std::vector<StateAt>& states, const Rect& panel,
                                          const NodeRects& rects,
                                          tsr_model::walkthrough::Resolver& resolver,
                                          deck_text::Fonts& fonts,
                                          std::vector<code_motion::MarkHandle>& handles) const;

  std::size_t state_count() const { return state_versions.size(); }
  // Walkthroughs compare by what the layout drew from them.
  friend bool operator==(const Layout& a, const Layout& b);
};

// An empty range counts as one byte wide.
bool overlaps(ByteRange a, ByteRange b);
std::optional<deck_model::Color> color_at(const deck_model::TextBlock& block, std::size_t offset);
Rect union_rect(const std::optional<Rect>& a, const Rect& b);
code_motion::Cam focus_cam(const Rect& target, const Rect& content, const Rect& panel, float zoom);
// The ink mixed towards white or black until it reads on the background.
deck_model::Color readable(deck_model::Color ink, deck_model::Color background);
float relative_luminance(deck_model::Color color);

// The camera of every state and whether they all stay put.
struct CameraInput {
  Rect panel{};
  const std::vector<StateAt>* states = nullptr;
  std::vector<std::optional<ByteRange>> focus;  // per state
  std::vector<std::optional<Rect>> new_text;    // per state: union of the runs new in it
  const std::vector<tsr_model::walkthrough::CodeStep>* steps = nullptr;
};
std::pair<std::vector<code_motion::Cam>, bool> cameras(const CameraInput& input);

// Token runs across states.
struct Uf {
  std::vector<std::size_t> parent;
  explicit Uf(std::size_t n);
  std::size_t find(std::size_t i);
  void join(std::size_t a, std::size_t b);
};

struct SegToken {
  std::size_t line = 0;
  ByteRange range;
  friend bool operator==(const SegToken&, const SegToken&) = default;
};
struct Seg {
  std::vector<std::vector<SegToken>> tokens;                     // per text
  std::vector<std::vector<std::optional<std::size_t>>> classes;  // per class, per text
  std::vector<std::pair<std::size_t, std::size_t>> runs;         // first and last class
  std::vector<std::string> names;                                // per run
};
Seg segment(std::span<const std::string> texts);

namespace marks {

enum class InlineKind : std::uint8_t { Plain, Italic, Bold, Code };
struct Inline {
  InlineKind kind = InlineKind::Plain;
  std::string text;
  friend bool operator==(const Inline&, const Inline&) = default;
};
std::vector<Inline> inline_markdown(std::string_view text);
deck_model::TextBlock label_block(std::string_view code_family, std::string_view text,
                                  const deck_model::TextStyle& style, bool hand);

}  // namespace marks

}  // namespace tsr_deck::layout::code
