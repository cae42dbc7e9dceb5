// The synthetic demo document: a fixed cycle of 24 block patterns.
#include <string>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

namespace {

constexpr std::size_t kCycle = 24;

// "Résumé · 東京 · café · 👩🏽‍💻 · عربي": 32 characters, the woman technologist
// joined by U+200D.
constexpr std::string_view kScripts =
    "R\u00e9sum\u00e9 \u00b7 \u6771\u4eac \u00b7 caf\u00e9 \u00b7 "
    "\U0001F469\U0001F3FD\u200D\U0001F4BB \u00b7 \u0639\u0631\u0628\u064a";

struct Pattern {
  BlockKind kind;
  std::string text;
  std::vector<Span> spans;
  std::vector<EmbedKind> embeds;
};

Pattern pattern(std::size_t i) {
  const std::string placeholder(kPlaceholder);
  switch (i % kCycle) {
    case 0:
      return {BlockKind::heading(1), i == 0 ? "Block editor" : "Section " + std::to_string(i / kCycle + 1), {}, {}};
    case 1:
      return {BlockKind::Paragraph,
              "A document is made of blocks. Select text across blocks, or drag a block by its handle to move it.",
              {Span{{0, 10}, Style::Bold}, Span{{21, 27}, Style::Italic}},
              {}};
    case 2: {
      embeds::Attachment brief;
      brief.name = "brief.md";
      return {BlockKind::Paragraph, "Inline widgets live inside the text. " + placeholder + " " + placeholder, {},
              {embeds::Like{3}, brief}};
    }
    case 3: return {BlockKind::Quote, "Typography and inline widgets share the same document flow.", {}, {}};
    case 4: return {BlockKind::ListItem, "Try slash commands to change the block type.", {}, {}};
    case 5: return {BlockKind::Code, "fn main() { println!(\"Hello, blocks!\"); }", {}, {}};
    case 6: {
      embeds::Table table;
      table.rows = {{"Block", "Status"}, {"Table", "Editable"}};
      return {BlockKind::Table, placeholder, {}, {table}};
    }
    case 7: return {BlockKind::Paragraph, std::string(kScripts), {}, {}};
    case 8: {
      embeds::Image image;
      image.path = "landscape.png";
      return {BlockKind::Paragraph, "A little space between ideas. " + placeholder, {}, {image}};
    }
    default:
      return {BlockKind::Paragraph,
              "Block " + std::to_string(i + 1) +
                  ". The editor keeps text, formatting, and embedded objects together as you edit.",
              {},
              {}};
  }
}

}  // namespace

Editor Editor::demo(std::size_t n) {
  std::vector<Block> blocks;
  blocks.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Pattern p = pattern(i);
    Block block(i + 1, p.kind, std::move(p.text));
    block.spans = std::move(p.spans);
    std::size_t search = 0;
    for (std::size_t e = 0; e < p.embeds.size(); ++e) {
      const std::size_t at = block.text.find(kPlaceholder, search);
      if (at == std::string::npos) break;
      Embed embed;
      embed.id = n + 2 * (i + 1) + e;
      embed.offset = at;
      embed.kind = std::move(p.embeds[e]);
      block.embeds.push_back(std::move(embed));
      search = at + kPlaceholder.size();
    }
    blocks.push_back(std::move(block));
  }
  return create(std::move(blocks));
}

}  // namespace tsr_blocks
