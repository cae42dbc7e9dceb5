#include "tessarine/editor/inline_format.hpp"

#include <algorithm>
#include <array>

namespace tessarine::editor::inline_format {

using tsr_blocks::InlineProperty;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;

std::vector<SelectedRange> selected_spans(const tsr_blocks::Editor& editor) {
  std::vector<SelectedRange> out;
  const auto selection = editor.selection();
  if (!selection) return out;
  const auto [start, end] = *selection;
  const auto& blocks = editor.blocks();
  for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
    const std::size_t from = i == start.block ? start.offset : 0;
    const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
    if (from < to && blocks[i].supports_inline_properties()) out.push_back({i, from, to});
  }
  return out;
}

namespace {

std::string value_text(const tsr_blocks::Style& style) {
  if (style.inline_property() == InlineProperty::FontSize) return std::to_string(style.size);
  return style.color.hex();
}

}  // namespace

Shown shown(InlineProperty property, const tsr_blocks::Block& block, std::size_t start,
            std::size_t end) {
  for (const auto& span : block.spans) {
    if (span.style.inline_property() != property) continue;
    if (!(span.range.start < end && start < span.range.end)) continue;
    if (span.range.start > start || span.range.end < end) return Shown::make_mixed();
    return Shown::own(Value::Text(value_text(span.style)));
  }
  if (property == InlineProperty::FontSize) return Shown::of_inherited(Value::Text("100"));
  Shown none;
  none.inherited = true;
  return none;
}

Shown shown_over(InlineProperty property, const tsr_blocks::Editor& editor) {
  std::vector<Shown> items;
  for (const auto& range : selected_spans(editor))
    items.push_back(shown(property, editor.blocks()[range.block], range.start, range.end));
  return Shown::shared(items);
}

const char* field_name(InlineProperty property) {
  switch (property) {
    case InlineProperty::Foreground:
      return "inline.foreground";
    case InlineProperty::Background:
      return "inline.background";
    case InlineProperty::FontSize:
      break;
  }
  return "inline.font-size";
}

std::vector<tsr_design::form::spec::Choice> font_size_choices() {
  constexpr std::array<int, 9> kSizes = {50, 75, 90, 100, 110, 125, 150, 200, 300};
  std::vector<tsr_design::form::spec::Choice> out;
  for (const int size : kSizes) {
    const std::string value = std::to_string(size);
    out.push_back(tsr_design::form::spec::Choice::new_(
        value, size == 100 ? std::string("Default (100%)") : value + "%"));
  }
  return out;
}

std::optional<std::optional<tsr_blocks::Style>> style_for(InlineProperty property,
                                                          std::optional<std::string_view> value) {
  using Result = std::optional<std::optional<tsr_blocks::Style>>;
  if (!value) return Result(std::in_place, std::nullopt);
  const std::string_view text = *value;
  if (property == InlineProperty::FontSize) {
    if (text == "100") return Result(std::in_place, std::nullopt);
    std::string_view digits = text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    int size = 0;
    for (const char c : digits) size = std::min(size * 10 + (c - '0'), 1000);  // saturates past 400
    if (size < 10 || size > 400) return std::nullopt;
    return Result(std::in_place, tsr_blocks::Style::font_size(static_cast<std::uint16_t>(size)));
  }
  if (text == "none") return Result(std::in_place, std::nullopt);
  const auto color = tsr_blocks::InlineColor::from_hex(text);
  if (!color) return std::nullopt;
  return Result(std::in_place, property == InlineProperty::Foreground
                                   ? tsr_blocks::Style::foreground(*color)
                                   : tsr_blocks::Style::background(*color));
}

}  // namespace tessarine::editor::inline_format
