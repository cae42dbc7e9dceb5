/*
 * Reads the settings a look gives to quotes and tables and turns them into values ready for
 * layout. LookReader ties the properties, look name and element kind together, and both read
 * functions go through it, so a missing or unusable setting leaves a default in place. Author and
 * header sizes and letter spacings are written against the look's base size, and are scaled by the
 * ratio of the element's real size to that base. Quote::hanging then builds the block for a mark
 * from a Quote that has been read.
 */
#include "tsr_deck/quote_looks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "text.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;

// Holds references and a view, so it must not outlive the arguments it was built from. The typed
// readers build on value and answer nullopt both for a missing setting and for one of the wrong
// form.
struct LookReader {
  const Props& props;
  std::string_view look;
  const ElementKind& kind;

  std::optional<PropValue> value(std::string_view key) const {
    return look::element_value(props, look, kind, key);
  }
  std::optional<float> number(std::string_view key) const {
    const auto v = value(key);
    if (!v) return std::nullopt;
    const auto d = v->as_f64();
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return static_cast<float>(*d);
  }
  // Zero and negative numbers count as unset, which lets the caller's default apply and keeps
  // look_base_size fit to divide by.
  std::optional<float> positive(std::string_view key) const {
    const auto v = number(key);
    if (!v || *v <= 0.0F) return std::nullopt;
    return v;
  }
  std::optional<bool> flag(std::string_view key) const {
    const auto v = value(key);
    return v ? v->as_bool() : std::nullopt;
  }
  // As written, present when it holds more than white space.
  std::optional<std::string> text(std::string_view key) const {
    const auto v = value(key);
    if (!v) return std::nullopt;
    auto shown = v->display();
    if (text::trim(shown).empty()) return std::nullopt;
    return shown;
  }
  std::optional<deck_model::Color> color(std::string_view key) const {
    const auto t = text(key);
    return t ? look::parse_color(*t) : std::nullopt;
  }
};

std::optional<float> times(std::optional<float> v, float r) {
  if (v) *v *= r;
  return v;
}

}  // namespace

// A positive size in the look wins over the built-in sizes. The read functions divide by this
// result, so a new case must return a positive number too.
float look_base_size(const Props& props, std::string_view look_name, const ElementKind& kind) {
  if (const auto size = LookReader{props, look_name, kind}.positive("size")) return *size;
  switch (kind.tag) {
    case ElementKind::Headline: {
      static constexpr float kLevels[] = {104.0F, 72.0F, 56.0F, 46.0F, 40.0F};
      // Level 2 reads index 1 and gives 72. The check keeps levels outside 1 to 5 from indexing
      // past the table, and they get 34.
      return kind.level >= 1 && kind.level <= 5 ? kLevels[kind.level - 1] : 34.0F;
    }
    case ElementKind::Paragraph:
    case ElementKind::List: return 40.0F;
    case ElementKind::Quote: return 50.0F;
    case ElementKind::Code:
    case ElementKind::Table: return 30.0F;
    default: return 40.0F;
  }
}

Quote Quote::read(const Props& props, std::string_view look_name, const ElementKind& kind,
                  deck_model::Color default_marks, float size) {
  const LookReader read{props, look_name, kind};
  // A quote with no size of its own has base 50. Drawn at 75 the ratio is 1.5, so an author.size
  // of 20 becomes 30.
  const float r = size / look_base_size(props, look_name, kind);
  Quote q;
  if (const auto marks = read.text("marks"); marks && text::trim(*marks) != "none") {
    // The first word opens the quote and the second closes it, with further words ignored. A
    // single word leaves close empty.
    const auto words = text::split_whitespace(*marks);
    q.marks = Marks{std::string(words.at(0)), std::nullopt};
    if (words.size() > 1) q.marks->close = std::string(words[1]);
  }
  q.author_size = times(read.positive("author.size"), r);
  q.author_font = read.text("author.font");
  if (const auto w = read.positive("author.weight")) q.author_weight = std::clamp(*w, 1.0F, 1000.0F);
  q.author_italic = read.flag("author.italic");
  if (const auto c = read.value("author.case")) q.author_case = c->display();
  // Uses number instead of positive because letter spacing may be zero or negative.
  q.author_spacing = times(read.number("author.spacing"), r);
  q.author_features = read.text("author.font-features");
  // Read with value, not text, so a blank prefix still replaces the default one.
  if (const auto p = read.value("author.prefix")) q.author_prefix = p->display();
  q.author_color = read.color("author");
  // A negative gap is raised to zero before it is scaled.
  if (const auto g = read.number("author.gap")) q.author_gap = std::max(*g, 0.0F) * r;
  q.marks_color = read.color("marks.color").value_or(default_marks);
  q.size = size;
  if (const auto s = read.positive("marks.scale")) q.marks_scale = std::clamp(*s, 0.25F, 8.0F);
  return q;
}

// The mark keeps the font of the element but takes its own colour and size. Background, underline
// and strikethrough are cleared so they don't extend onto the mark. A quote size of 50 with a
// scale of 2 gives a mark of size 100 and a last value of 4.
Hanging Quote::hanging(const Quote& quote, std::string_view mark, const ElStyle& style) {
  auto text_style = style.text;
  const float size = quote.size * quote.marks_scale;
  text_style.color = quote.marks_color;
  text_style.size = size;
  text_style.background.reset();
  text_style.underline = false;
  text_style.strikethrough = false;
  return {plain(std::string(mark), text_style, deck_model::TextAlign::Start), size, 0.04F * size};
}

TableLook TableLook::read(const Props& props, std::string_view look_name, const ElementKind& kind, float size,
                          deck_model::Color text_color) {
  const LookReader read{props, look_name, kind};
  const float r = size / look_base_size(props, look_name, kind);
  TableLook t;
  if (auto rules = read.text("rules")) t.rules = std::move(*rules);
  // Without a colour of its own, a rule takes the text colour at an alpha of 0.28, so it follows
  // the text when that changes.
  t.rule_color = read.color("rule-color").value_or(look::with_alpha(text_color, 0.28F));
  if (const auto w = read.number("rule-width")) t.rule_width = std::clamp(*w, 0.0F, 40.0F);
  t.header_rule_color = read.color("header-rule-color");
  if (const auto w = read.number("header-rule-width")) t.header_rule_width = std::clamp(*w, 0.0F, 40.0F);
  // Either setting turns the header rule on, even a width of 0.
  t.header_rule = t.header_rule_color.has_value() || t.header_rule_width.has_value();
  if (const auto gap = read.value("cell-gap")) {
    auto numbers = finite_numbers(gap->display());
    for (auto& n : numbers) n = std::max(n, 0.0F);
    // One number serves for both gaps, and with more the first two are used. No number at all
    // leaves the gap unset. Unlike the header sizes, gaps are not scaled by r.
    if (numbers.size() == 1) t.cell_gap = std::pair{numbers[0], numbers[0]};
    if (numbers.size() >= 2) t.cell_gap = std::pair{numbers[0], numbers[1]};
  }
  t.header_color = read.color("header.color");
  if (const auto w = read.positive("header.weight")) t.header_weight = std::clamp(*w, 1.0F, 1000.0F);
  t.header_font = read.text("header.font");
  t.header_size = times(read.positive("header.size"), r);
  t.header_italic = read.flag("header.italic");
  t.header_case = read.text("header.case");
  t.header_spacing = times(read.number("header.spacing"), r);
  t.header_features = read.text("header.font-features");
  t.align_numbers = read.flag("align-numbers").value_or(false);
  // The look's own key is tried before the shared one. The fallback depends on the value being
  // present, not on it being usable, so a non-numeric look value leaves the default line height
  // and the shared key unread.
  auto line_height = tsr_model::resolve::deck_value(props, "theme." + std::string(look_name) + ".table.line-height");
  if (!line_height) line_height = tsr_model::resolve::deck_value(props, "theme.table.line-height");
  if (line_height) {
    if (const auto v = line_height->as_f64(); v && std::isfinite(*v) && *v > 0.0) {
      t.line_height = std::min(static_cast<float>(*v), 4.0F);
    }
  }
  return t;
}

}  // namespace tsr_deck::layout
