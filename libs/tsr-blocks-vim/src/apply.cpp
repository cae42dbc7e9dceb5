// Carrying out the engine's text replacements on blocks: deletes and puts
// of whole blocks, opened lines as new blocks, joins that keep styles, case
// changes, and plain text replacement for everything else.
#include <algorithm>

#include "tsr_blocks_vim/adapter.hpp"

namespace tsr_blocks_vim {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Position;

// An empty text gives one empty line, and a trailing newline gives an empty last line: "a\n"
// becomes "a" and "". The views point into the caller's text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// One trailing newline is dropped first, so it ends the last line without starting another.
// "a\nb\n" with count 2 gives the paragraphs a, b, a, b, and a count of 0 works as 1.
std::vector<Block> paragraphs(std::string_view text, std::size_t count) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<Block> out;
  const auto lines = lines_of(text);
  for (std::size_t n = 0; n < std::max<std::size_t>(count, 1); ++n) {
    for (const auto line : lines) out.emplace_back(0, BlockKind::Paragraph, std::string(line));
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// When the caller allows it and block_register_ holds blocks, copies of them are repeated count
// times and the text is ignored, so their kinds survive the put. Otherwise the text is split into
// plain paragraphs.
std::vector<Block> VimAdapter::new_blocks(std::string_view text, std::size_t count,
                                          bool use_register) const {
  if (use_register && !block_register_.empty()) {
    std::vector<Block> out;
    for (std::size_t n = 0; n < std::max<std::size_t>(count, 1); ++n) {
      out.insert(out.end(), block_register_.begin(), block_register_.end());
    }
    return out;
  }
  return paragraphs(text, count);
}

// Whole-block deletes and puts are tried first, and what they don't take falls through to the
// replacement loop. The result is the index of the first block a put brought in, or nullopt when
// the edit was carried out another way. The projection must match the editor's blocks on entry,
// because its offsets are turned into block indices.
std::optional<std::size_t> VimAdapter::apply_edits(Editor& editor, const Projection& p,
                                                   const vim::Edit& e,
                                                   std::optional<BlockRange> line_blocks) {
  const std::size_t block_count = editor.blocks().size();
  // A delete over whole blocks removes them, kinds and all.
  if (e.action == vim::Action::Delete && line_blocks) {
    editor.replace_blocks(line_blocks->first, line_blocks->second, {});
    return std::nullopt;
  }
  if (e.action == vim::Action::Put && e.replacements.size() == 1 && e.register_name == '"') {
    const auto reg = engine_.registers().get('"');
    const vim::Replacement& r = e.replacements.front();
    const std::size_t count = std::max<std::size_t>(e.count, 1);
    // A put over a linewise highlight that covers whole blocks swaps those blocks out. A linewise
    // register goes through new_blocks; for other registers the engine's replacement text is
    // split, and the count isn't applied to it here.
    if (reg && highlight_ && highlight_->linewise() && line_blocks) {
      std::vector<Block> blocks;
      if (reg->linewise) {
        blocks = new_blocks(reg->text, count, true);
      } else {
        std::string_view text = r.text;
        if (line_blocks->second < block_count && !text.empty() && text.back() == '\n') {
          text.remove_suffix(1);
        }
        blocks = paragraphs(text, 1);
      }
      editor.replace_blocks(line_blocks->first, line_blocks->second, std::move(blocks));
      return line_blocks->first;
    }
    if (reg && reg->linewise && r.range.start == r.range.end && !highlight_) {
      const std::size_t at = r.range.start;
      const Position pos = p.position(at);
      const Block& b = editor.blocks()[pos.block];
      // Here the put lands on a line start inside a block that holds several lines. The block is
      // split only if block_register_ has blocks to place between the halves.
      if (pos.offset > 0 && !block_register_.empty() && at > 0 && p.text()[at - 1] == '\n' &&
          (cursor_before_ < at || e.before)) {
        // The newline before the insertion point, and a carriage return before that, go to neither
        // half, because the block boundary takes their place. "ab\ncd" with offset 3 gives
        // head_end 2, head "ab" and tail "cd".
        std::size_t head_end = pos.offset - 1;
        if (head_end > 0 && b.text[head_end - 1] == '\r') --head_end;
        Block head = b.fragment(0, head_end);
        Block tail = b.fragment(pos.offset, b.text.size());
        // Both halves come from one block, so the tail's ids are cleared to keep it from repeating
        // the original's.
        tail.id = 0;
        for (auto& embed : tail.embeds) embed.id = 0;
        std::vector<Block> blocks;
        blocks.push_back(std::move(head));
        for (Block& nb : new_blocks(reg->text, count, true)) blocks.push_back(std::move(nb));
        blocks.push_back(std::move(tail));
        editor.replace_blocks(pos.block, pos.block + 1, std::move(blocks));
        return pos.block + 1;
      }
      const std::size_t cursor_block = p.position(cursor_before_).block;
      // This test must come before the one for offset 0. If the last block is empty, the text's
      // end maps to offset 0 in it, and the next branch would put the blocks above it instead of
      // after it.
      if (!e.before && cursor_block + 1 == block_count && at == p.text().size()) {
        editor.replace_blocks(block_count, block_count, new_blocks(reg->text, count, true));
        return block_count;
      }
      if (pos.offset == 0) {
        editor.replace_blocks(pos.block, pos.block, new_blocks(reg->text, count, true));
        return pos.block;
      }
    }
  }
  // Replacements from the last to the first keep the earlier ranges valid.
  for (auto it = e.replacements.rbegin(); it != e.replacements.rend(); ++it) {
    const std::size_t start = std::min(it->range.start, p.text().size());
    const std::size_t end = std::clamp(it->range.end, start, p.text().size());
    if (std::string_view(p.text()).substr(start, end - start) == it->text) continue;
    const Position from = p.position(start);
    const Position to = p.position(end);
    switch (e.action) {
      case vim::Action::Lower:
      case vim::Action::Upper:
      case vim::Action::ToggleCase:
      case vim::Action::ToggleChar:
        // The engine's text isn't used here, just its range: change_case maps the characters
        // itself and can move spans and embeds along.
        change_case(editor, from, to,
                    e.action == vim::Action::Lower   ? CaseChange::Lower
                    : e.action == vim::Action::Upper ? CaseChange::Upper
                                                     : CaseChange::Toggle);
        continue;
      case vim::Action::OpenAbove:
      case vim::Action::OpenBelow: {
        const Block& b = editor.blocks()[from.block];
        const bool above = e.action == vim::Action::OpenAbove;
        // Only a bare newline at the block's own edge opens a new block. In a code block, or at a
        // line edge inside a block, the newline goes in as text through replace_range.
        if (it->text == "\n" && start == end && b.kind.tag != BlockKind::Code &&
            (above ? from.offset == 0 : from.offset == b.text.size())) {
          Block fresh(0, b.kind.continuation(), "");
          fresh.indent = b.indent;
          editor.insert_block(above ? from.block : from.block + 1, std::move(fresh));
          continue;
        }
        break;
      }
      case vim::Action::Join:
      case vim::Action::JoinNoSpaces: {
        if (from.block == to.block) break;
        const bool spaces = e.action == vim::Action::Join;
        const auto& blocks = editor.blocks();
        bool refused = false;
        for (std::size_t i = from.block; i <= to.block; ++i) {
          if (blocks[i].is_object() || blocks[i].is_separator()) refused = true;
        }
        // One object or separator block in the range is enough to drop this replacement and leave
        // its blocks as they are.
        if (refused) continue;
        const vim::View v = p.view(std::nullopt, 0, std::nullopt);
        // The result is pieced together from block fragments, and the engine's text is read just
        // to learn where it placed spaces.
        Block joined = blocks[from.block].fragment(0, from.offset);
        std::size_t j = 0;  // into the engine's joined text
        for (std::size_t ls = v.next_line_start(start); ls <= end && ls < p.text().size() + 1;) {
          const std::size_t le = std::min(v.line_end(ls), end);
          std::size_t cs = ls;
          if (spaces) {
            while (cs < le && is_blank(p.text()[cs])) ++cs;
          }
          if (!spaces || cs < le) {
            // For blocks "one" and "  two", range 3 to 9 and engine text " two", the blanks are
            // skipped to cs 6, the space at j 0 is added, then "two" is added and j becomes 4. A
            // line with no space at j is joined directly.
            if (spaces && j < it->text.size() && it->text[j] == ' ') {
              joined.append(Block(0, BlockKind::Paragraph, std::string(1, ' ')));
              ++j;
            }
            const Position a = p.position(cs);
            const Position b = p.position(le);
            const std::size_t bend = a.block == b.block ? b.offset : blocks[a.block].text.size();
            joined.append(blocks[a.block].fragment(a.offset, bend));
            j += le - cs;
          }
          if (le >= end || ls == v.next_line_start(ls)) break;
          ls = v.next_line_start(ls);
        }
        joined.append(blocks[to.block].fragment(to.offset, blocks[to.block].text.size()));
        joined.normalize_spans();
        editor.replace_blocks(from.block, to.block + 1, {std::move(joined)});
        continue;
      }
      default: break;
    }
    editor.replace_range(from, to, it->text);
  }
  return std::nullopt;
}

}  // namespace tsr_blocks_vim
