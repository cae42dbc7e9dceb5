// Text runs: a row's text is cut at every place where its look may change
// (span and embed edges, code tokens), and each run becomes one styled span
// of the row's text node. Code blocks are coloured by a small tokenizer of
// keywords, calls and strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::render {

// The text font for a family name: "Public Sans" is the design system's UI
// font at that size, any other name that family alone; and the line height
// in px.
std::pair<ui::TextFont, ui::LineHeight> font(std::string_view family, float size, float line_height);

enum class TokenClass : std::uint8_t { Keyword = 0, Call = 1, String = 2 };
struct CodeToken {
  std::size_t start = 0, end = 0;
  TokenClass cls = TokenClass::Keyword;
  friend bool operator==(const CodeToken&, const CodeToken&) = default;
};
std::vector<CodeToken> code_tokens(std::string_view text);

// A run of the displayed text; `embed` is set when it starts at an embed.
struct TextRun {
  std::size_t start = 0, end = 0;
  std::optional<std::size_t> embed;  // index into the block's embeds
  std::optional<TokenClass> token;   // code blocks: the covering token's class
  friend bool operator==(const TextRun&, const TextRun&) = default;
};
// The runs of a block, in order; runs not on character boundaries are left out.
std::vector<TextRun> cut_runs(const tsr_blocks::Block& block);

// What a run looks like, computed from the block's spans.
struct RunLook {
  ui::TextFont font;
  ui::LineHeight line_height;
  ui::Color color;
  std::optional<ui::Color> background;
  bool underline = false, strikethrough = false;
  friend bool operator==(const RunLook&, const RunLook&) = default;
};
RunLook run_look(const tsr_blocks::Block& block, std::size_t start, std::size_t end, ui::TextFont font,
                 ui::LineHeight line_height, ui::Color color, float block_font_size, float block_line_height,
                 const style::EditorStyle& style);

// Spawns one span of the block text start..end as the last child of `text`
// (placeholders become zero-width spaces). Nothing for bounds that are not
// character boundaries.
void spawn_styled_text_span(ecs::World& world, ecs::Entity text, const tsr_blocks::Block& block, std::size_t start,
                            std::size_t end, const ui::TextFont& font, ui::LineHeight line_height, ui::Color color,
                            float block_font_size, float block_line_height, const style::EditorStyle& style);

}  // namespace tsr_editor_ui::render
