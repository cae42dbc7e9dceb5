/*
 * Turns a block of styled runs into one laid-out text object. Fonts::shape walks the runs in
 * order, keeps a running byte offset into the joined text, and pushes font, spacing and language
 * settings over each run's byte range. Colours and decorations travel separately: they go into a
 * brush table in the result, and the builder receives only indices into it. Alignment and
 * hyphenation are set once for the whole block.
 */
#include <algorithm>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/hyphens.hpp"

namespace deck_text {

namespace {

// U+FFFC in UTF-8, three bytes long. Each occurrence in a run reserves room for an inline box.
constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

std::array<float, 4> rgba(const deck_model::Color& c) { return {c.r, c.g, c.b, c.a}; }

// Returns the index of an equal brush if the table has one, so runs that look alike share an
// entry. Entries are only appended, which keeps indices already handed to the builder valid.
std::uint32_t brush_index(std::vector<TextBrush>& brushes, const TextBrush& brush) {
  const auto it = std::find(brushes.begin(), brushes.end(), brush);
  if (it != brushes.end()) return static_cast<std::uint32_t>(it - brushes.begin());
  brushes.push_back(brush);
  return static_cast<std::uint32_t>(brushes.size() - 1);
}

richtext::Alignment alignment(deck_model::TextAlign align) {
  switch (align) {
    case deck_model::TextAlign::Start:
      return richtext::Alignment::Start;
    case deck_model::TextAlign::Center:
      return richtext::Alignment::Center;
    case deck_model::TextAlign::End:
      return richtext::Alignment::End;
    case deck_model::TextAlign::Justify:
      return richtext::Alignment::Justified;
  }
  return richtext::Alignment::Start;
}

}  // namespace

Shaped Fonts::shape(const deck_model::TextBlock& block, std::span<const UprightRange> upright) {
  using namespace richtext::prop;
  const std::string text = block.text();
  Shaped shaped;
  richtext::RangedBuilder builder(*layout_cx_, font_cx_, text, 1.0F);
  builder.push_default(LineHeight{block.line_height});
  // Soft hyphens offer breaks unless hyphenation is off altogether.
  builder.set_soft_hyphen_breaks(block.flow.hyphens != deck_model::Hyphens::None);
  const bool vertical = deck_model::is_vertical(block.flow.writing_mode);

  // Offsets count bytes, not characters. They match the builder's text only as long as
  // block.text() joins the runs with nothing in between.
  std::size_t start = 0;
  for (const auto& run : block.runs) {
    const std::size_t end = start + run.text.size();
    const auto& style = run.style;
    const auto& family = style.family;
    // A family string that looks like a list but is itself a registered
    // family's whole name is that one family.
    const bool literal = (family.find(',') != std::string::npos || family.starts_with('"') ||
                          family.starts_with('\'')) &&
                         font_cx_.family_by_name(family).has_value();
    std::vector<richtext::FamilyEntry> families;
    if (literal) {
      families.emplace_back(family);
    } else {
      families = richtext::parse_family_list(family).entries;
    }
    builder.push(Families{std::move(families)}, start, end);
    builder.push(Size{style.size}, start, end);
    builder.push(Weight{style.weight}, start, end);
    builder.push(Italic{style.italic}, start, end);
    if (style.letter_spacing != 0.0F) builder.push(LetterSpacing{style.letter_spacing}, start, end);
    const auto& typo = style.typography;
    // A feature or variation string that does not parse pushes nothing; the rest of the run's
    // style still applies.
    if (!typo.features.empty()) {
      if (auto features = richtext::parse_features(typo.features))
        builder.push(Features{std::move(*features)}, start, end);
    }
    if (!typo.variations.empty()) {
      if (auto variations = richtext::parse_variations(typo.variations))
        builder.push(Variations{std::move(*variations)}, start, end);
    }
    if (typo.word_spacing != 0.0F) builder.push(WordSpacing{typo.word_spacing}, start, end);
    if (richtext::is_language_tag(typo.language)) builder.push(Locale{typo.language}, start, end);

    for (std::size_t at = run.text.find(kObjectReplacement); at != std::string::npos;
         at = run.text.find(kObjectReplacement, at + kObjectReplacement.size())) {
      const auto offset = static_cast<std::uint32_t>(start + at);
      // The box is longer along the line than across it: at size 20 a horizontal block passes 32
      // and 20, a vertical one 20 and 32.
      const float along = 1.6F * style.size;
      builder.push_inline_box(
          {offset, offset, vertical ? style.size : along, vertical ? along : style.size});
    }

    TextBrush brush;
    if (style.background_shape) {
      const auto& s = *style.background_shape;
      brush.shape = std::array<float, 4>{s.padding.x, s.padding.y, s.radius, s.skew_degrees};
    }
    brush.color = rgba(style.color);
    // Zero alpha stands for no background; run_background returns nothing for it.
    brush.background = style.background ? rgba(*style.background) : std::array<float, 4>{};
    brush.underline = style.underline;
    brush.strikethrough = style.strikethrough;
    builder.push(Brush{brush_index(shaped.brushes, brush)}, start, end);
    for (const auto& range : upright) {
      // Ranges are offsets into the whole block, so a run takes those that start inside it. Their
      // brush and spacing are pushed after the run's own, over the same bytes.
      if (range.start < start || range.start >= end) continue;
      TextBrush up = brush;
      up.upright = true;
      const std::size_t up_end = std::min<std::size_t>(range.end, end);
      builder.push(Brush{brush_index(shaped.brushes, up)}, range.start, up_end);
      builder.push(LetterSpacing{range.letter_spacing}, range.start, up_end);
    }
    start = end;
  }
  // A block without runs still gets one default brush, so index 0 exists.
  if (shaped.brushes.empty()) shaped.brushes.push_back({});
  shaped.layout = builder.build();
  shaped.layout.alignment = alignment(block.align);
  if (block.flow.hyphens == deck_model::Hyphens::None) shaped.layout.break_override = hyphens::suppress;
  return shaped;
}

}  // namespace deck_text
