/*
 * Builds a small sample deck as a flat list of blocks and prints any block list as a text outline.
 * Nesting comes from the blocks' own indent and kind rather than from a tree, so structure_listing
 * has levels and list markers worked out for the whole span first and then writes a line per
 * block. Separator blocks become numbered slide headings.
 */
#include "tessarine/example_deck.hpp"

#include "tsr_blocks/ids.hpp"
#include "tsr_blocks/structure.hpp"

namespace tessarine::example {

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::structure::Numbering;

std::string kind_name(const BlockKind& kind) {
  switch (kind.tag) {
    case BlockKind::Paragraph:
      return "paragraph";
    case BlockKind::Heading:
      return "heading " + std::to_string(kind.level);
    case BlockKind::Quote:
      return "quote";
    case BlockKind::Code:
      return "code";
    case BlockKind::ListItem:
      return "bullet";
    case BlockKind::NumberedList:
      return "numbered";
    case BlockKind::Task:
      return "task";
    case BlockKind::Toggle:
      return "toggle";
    case BlockKind::Image:
      return "image";
    case BlockKind::Table:
      return "table";
  }
  return "block";
}

// An object block holding a table shows a summary in place of its text. The sample table gives 3
// rows and 2 columns, followed by its merges if the formatting has valid ones.
std::string shown_text(const Block& block) {
  for (const auto& embed : block.embeds) {
    if (const auto* rows = embed.kind.rows(); rows && block.is_object()) {
      // Rows may differ in length, so the widest one sets the column count.
      std::size_t columns = 0;
      for (const auto& row : *rows) columns = std::max(columns, row.size());
      std::string text = "[table: " + std::to_string(rows->size()) + " rows, " +
                         std::to_string(columns) + " columns";
      if (const auto* formatting = embed.kind.table_formatting()) {
        for (const auto& merge : formatting->valid_merges(*rows)) {
          text += ", merged " + merge.display();
        }
      }
      return text + "]";
    }
  }
  return block.text;
}

}  // namespace

std::vector<Block> example_deck() {
  tsr_blocks::IdAllocator ids;
  std::vector<Block> deck;
  auto add = [&](BlockKind kind, std::string text, std::uint8_t indent = 0) -> Block& {
    Block& b = deck.emplace_back(ids.allocate_id(), kind, std::move(text));
    b.indent = indent;
    return b;
  };
  add(BlockKind::Paragraph, "---");
  add(BlockKind::heading(1), "Tessarine");
  add(BlockKind::Paragraph, "A deck written as blocks.");
  add(BlockKind::Paragraph, "---");
  add(BlockKind::heading(2), "Plan");
  add(BlockKind::numbered_list(1), "Block model");
  add(BlockKind::numbered_list(1, Numbering::Alphabetic), "Spans and styles", 1);
  add(BlockKind::numbered_list(1, Numbering::Alphabetic), "Embeds and tables", 1);
  add(BlockKind::numbered_list(1, Numbering::Roman), "Grapheme clusters", 2);
  add(BlockKind::numbered_list(1), "Edit engine");
  add(BlockKind::heading(3), "Principles");
  add(BlockKind::ListItem, "Nothing throws");
  add(BlockKind::ListItem, "Ids stay stable", 1);
  add(BlockKind::task(true), "Tests beside the code");
  // add returns a reference into deck, which a later add could leave dangling when the vector
  // grows. Keeping this one works because no block is added after it.
  Block& table = add(BlockKind::Table, std::string(tsr_blocks::kPlaceholder));
  tsr_blocks::EmbedKind::Table grid{{{"Part", "State"}, {"Blocks", "built"}, {"Editor", "next"}},
                                    {}};
  (void)grid.formatting.set_merges(grid.rows, {{0, 0, 1, 2}});
  tsr_blocks::Embed embed;
  embed.id = ids.allocate_id();
  embed.kind = std::move(grid);
  table.embeds.push_back(std::move(embed));
  return deck;
}

std::string structure_listing(std::span<const Block> blocks) {
  const auto levels = tsr_blocks::list_levels(blocks);
  const auto markers = tsr_blocks::structure::block_markers(blocks);
  std::string out;
  std::size_t slide = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.is_separator()) {
      // Counts up before printing, so the first separator reads slide 1; blocks ahead of it get no
      // heading.
      out += "--- slide " + std::to_string(++slide) + "\n";
      continue;
    }
    std::string line = "  " + kind_name(b.kind);
    // Pads the kind to 14 characters so the levels line up: "heading 1" with its two leading
    // spaces is 11 long and gets 3 more. Taking the maximum keeps a longer name from being cut.
    line.resize(std::max<std::size_t>(line.size(), 14), ' ');
    line += "level " + std::to_string(levels[i]) + "  ";
    line += std::string(2 * levels[i], ' ');
    if (!markers[i].empty()) line += markers[i] + " ";
    out += line + shown_text(b) + "\n";
  }
  return out;
}

}  // namespace tessarine::example
