/*
 * Builds the layout nodes and drawing pieces for a code element, block by block. The first block
 * becomes an animated code panel if it has a walkthrough or belongs to a chain of slides. Other
 * blocks become a row of highlighted text, with a column of line numbers before it if asked for.
 * Nodes go into `children` and their pieces into `record`, and the pieces carry the node they
 * belong to so that the two can be matched after layout.
 */
#include <algorithm>
#include <string>

#include "text.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/code_chain.hpp"
#include "tsr_deck/code_panel.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_deck/syntax/language.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Length;
using flexgrid::NodeId;

// Tries the language property, then the label, then a guess from the code. An unknown name in the
// property is no error and falls through to the label, so a label that names a language also sets
// the highlighting.
syntax::Language language_of(const Props& props, const Element& element, std::string_view label,
                             std::string_view code) {
  const auto target = tsr_model::props::Target::element(element.id);
  if (const auto value = tsr_model::resolve::effective(props, target, "language", "code").value) {
    if (const auto named = syntax::language_named(value->display())) return *named;
  }
  if (const auto named = syntax::language_named(label)) return *named;
  return syntax::guess(code);
}

}  // namespace

// A final line feed ends the last line and does not open another: "a\nb\n" and "a\nb" both count
// 2. Empty code counts 1, so it still gets a number.
std::size_t code_line_count(std::string_view code) {
  const auto feeds = static_cast<std::size_t>(std::ranges::count(code, '\n'));
  const bool final_feed = !code.empty() && code.back() == '\n';
  return std::max<std::size_t>(final_feed ? feeds : feeds + 1, 1);
}

KindBox code_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                     std::vector<NodeId>& children) {
  const auto& props = builder.props;
  const auto& look = builder.look;
  const auto warn = [&](std::string text) {
    builder.warnings.emplace_back(element.id, std::move(text));
  };

  const auto numbers_value = ev(props, element.id, "numbers");
  const bool numbers = numbers_value && numbers_value->as_bool().value_or(false);
  const auto label_value = kv(props, element, "label");
  const std::string label_text = label_value ? label_value->display() : std::string();
  // The trimmed label is copied into a string of its own, and a blank one counts as none.
  const std::string label(text::trim(label_text));
  const auto theme = style.code_theme.value_or(syntax::code_theme(""));

  if (!label.empty()) {
    auto s = style.text;
    s.size *= 0.6F;
    s.background.reset();
    s.background_shape.reset();
    record.code_label = plain(label, s, deck_model::TextAlign::Start);
  }

  const std::size_t first = element.blocks.start;
  // The element's range may reach past the available blocks, so its end is cut to keep the
  // indexing below in bounds.
  const std::size_t end = std::min(element.blocks.end, builder.blocks.size());
  for (std::size_t i = first; i < end; ++i) {
    const std::size_t k = i - first;
    const std::string_view code = builder.blocks[i].text;
    const auto language = language_of(props, element, label, code);

    deck_model::TextBlock block;
    block.runs = code_runs(code, language, style.text, theme);
    // Empty code still gets one empty run, so the leaf has a text style to be measured with.
    if (block.runs.empty()) block.runs.push_back({"", style.text});
    block.align = deck_model::TextAlign::Start;
    block.line_height = style.line_height;

    if (k == 0) {
      const tsr_model::walkthrough::Motion::Lookup motion = [&](std::string_view key) {
        return look::code_theme_value(props, look.master, key);
      };
      // Theme values override the built-in motion defaults, and the result is the base on which
      // the element's own walkthrough is read.
      const auto base = tsr_model::walkthrough::Motion{}.overridden(motion);
      auto walkthrough = tsr_model::walkthrough::read(props, element, base, warn);
      auto chained = code::chain(props, builder.blocks, builder.slide_id, element,
                                 builder.context.reduce_motion);
      // A block without steps or marks still becomes a panel when it is in a chain, since its text
      // is one of the chain's states.
      if (chained || !walkthrough.is_empty()) {
        code::CodeLook code_look;
        code_look.text = style.text;
        // Size is passed on only when it was set, so the panel can tell a chosen size from a
        // default.
        if (style.width_set) code_look.width = style.width;
        if (style.height_set) code_look.height = style.height;
        code_look.padding_left = style.box_padding.left;
        code_look.padding_right = style.box_padding.right;
        code_look.boxed = style.boxed;
        code_look.line_height = style.line_height;
        // The walkthrough and the chain are moved away here, so neither may be read afterwards.
        // The `continue` below keeps the block from being added again as a plain row.
        auto [node, layout] = code::Layout::build(builder, code, language, code_look, theme, numbers,
                                                  std::move(walkthrough), std::move(chained));
        children.push_back(node);
        record.pieces.push_back({Piece::Code{std::move(layout)}});
        continue;
      }
    }

    flexgrid::Style code_style;
    // A zero minimum lets the code shrink below its natural width, so long lines do not force the
    // row wider than its parent.
    code_style.min_size.width = Length::zero();
    code_style.flex_grow = 1.0F;
    code_style.flex_shrink = 1.0F;
    const auto code_node = builder.text_leaf(block, std::move(code_style));

    std::vector<NodeId> row_children;
    if (numbers) {
      // The numbers form one text block joined by line feeds, with the same font size and line
      // height as the code, so the two columns advance together.
      const auto count = code_line_count(code);
      std::string shown;
      for (std::size_t n = 1; n <= count; ++n) {
        if (n > 1) shown += '\n';
        shown += std::to_string(n);
      }
      auto s = style.text;
      s.color = theme.color(syntax::Token::Comment);
      s.background.reset();
      s.background_shape.reset();
      auto number_block = plain(std::move(shown), s, deck_model::TextAlign::End);
      number_block.line_height = style.line_height;
      flexgrid::Style number_style;
      // The number column neither grows nor shrinks, which leaves changes in width to the code
      // beside it.
      number_style.flex_grow = 0.0F;
      number_style.flex_shrink = 0.0F;
      const auto number_node = builder.text_leaf(number_block, std::move(number_style));
      row_children.push_back(number_node);
      record.pieces.push_back(
          {Piece::Line{std::move(number_block), "n" + std::to_string(k), number_node, k}});
    }
    row_children.push_back(code_node);

    flexgrid::Style row;
    row.flex_direction = flexgrid::FlexDirection::Row;
    row.size = full_w();
    row.flex_shrink = 1.0F;
    row.gap = gap(0.8F * style.text.size, 0.0F);
    children.push_back(
        builder.tree.new_node(std::move(row), std::span<const NodeId>(row_children)));
    // The names combine a letter with the block index, so block 0 gives "n0" for its numbers and
    // "l0" for its code.
    record.pieces.push_back({Piece::Line{std::move(block), "l" + std::to_string(k), code_node, k}});
  }
  return {};
}

}  // namespace tsr_deck::layout
