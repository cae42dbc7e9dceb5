/*
 * Turns typed text into formatting. InputRules::insert() looks for a block marker before the caret
 * and converts the block; what is left goes to insert_inline(), which looks for a delimiter pair
 * that the new text closes. Text that no rule takes ends in plain(), which picks the vim adapter
 * or the editor. A block conversion leaves a reversal behind, which backspace() uses while neither
 * the revision nor the caret has changed; insert() and enter() discard it.
 */
#include "tsr_editor_ui/input_rules.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tsr_editor_ui::input_rules {

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Style;
using tsr_blocks::structure::Numbering;

bool vim_on(const tsr_blocks_vim::VimAdapter& vim) { return vim.enabled(); }

// The adapter gets the text when vim is enabled and nothing is selected; otherwise it goes to the
// editor as typing.
void plain(Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text) {
  if (vim_on(vim) && !editor.selection()) {
    (void)vim.insert_text(editor, text);
    return;
  }
  insert_literal(editor, text);
}

// The kinds in which typed markers and delimiters stay literal.
bool plain_kind(const BlockKind& kind) {
  return kind.tag == BlockKind::Code || kind.tag == BlockKind::Image || kind.tag == BlockKind::Table;
}

// The code point before `at` and after `end` in the text; none at the edges.
std::optional<UChar32> before(std::string_view s, std::size_t at) {
  if (at == 0) return std::nullopt;
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, i, c);
  return c;
}
std::optional<UChar32> after(std::string_view s, std::size_t end) {
  if (end >= s.size()) return std::nullopt;
  std::int32_t i = static_cast<std::int32_t>(end);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  return c;
}
// A missing neighbour counts as white space.
bool white(std::optional<UChar32> c) { return !c || (*c >= 0 && u_hasBinaryProperty(*c, UCHAR_WHITE_SPACE)); }
// A missing neighbour is not alphanumeric, and the ICU macros give a negative value for malformed
// bytes, which must not reach the property lookups.
bool alnum(std::optional<UChar32> c) {
  return c && *c >= 0 &&
         (u_hasBinaryProperty(*c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(*c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
}

bool delimiter(char c) { return c == '*' || c == '_' || c == '`'; }

// A run of one delimiter character that may open a span; pos is a byte position in the scanned
// line, not in the block.
struct OpenRun {
  std::size_t pos = 0, len = 0;
  char ch = 0;
};

// The opening and closing runs as half-open byte ranges in the scanned line.
struct Pair {
  std::size_t open_start, open_end, close_start, close_end;
  Style style;
};

// Whether a Code span holds the block offset.
bool in_code_span(const Block& b, std::size_t offset) {
  return std::any_of(b.spans.begin(), b.spans.end(), [&](const tsr_blocks::Span& s) {
    return s.style.tag == Style::Code && s.range.start <= offset && offset < s.range.end;
  });
}

}  // namespace

void insert_literal(Editor& editor, std::string_view text) {
  editor.as_typing([&](Editor& e) { e.insert_text(text); });
}

// Makes the replacement one undo step. If the caller already has a group open, the work joins it,
// because ending it here would cut the caller's group short.
void grouped(Editor& editor, const std::function<void(Editor&)>& replacement) {
  if (editor.undo_group_is_open()) {
    replacement(editor);
    return;
  }
  editor.begin_undo_group();
  replacement(editor);
  editor.end_undo_group();
}

// The text must be the whole marker with its closing space; anything more or less gives none.
std::optional<BlockKind> marker_kind(std::string_view c) {
  if (c == "# ") return BlockKind::heading(1);
  if (c == "## ") return BlockKind::heading(2);
  if (c == "### ") return BlockKind::heading(3);
  if (c == "- " || c == "* " || c == "+ ") return BlockKind(BlockKind::ListItem);
  if (c == "a. ") return BlockKind::numbered_list(1, Numbering::Alphabetic);
  if (c == "i. ") return BlockKind::numbered_list(1, Numbering::Roman);
  if (c == "[] " || c == "[ ] ") return BlockKind::task(false);
  if (c == "[x] " || c == "[X] ") return BlockKind::task(true);
  if (c == "\" ") return BlockKind(BlockKind::Quote);
  if (c == "> ") return BlockKind::toggle(true);
  if (c == "``` ") return BlockKind(BlockKind::Code);
  // 1 to 9 digits, a full stop and a space.
  if (c.size() >= 3 && c.size() <= 11 && c.substr(c.size() - 2) == ". ") {
    const std::string_view digits = c.substr(0, c.size() - 2);
    if (std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; })) {
      // Nine digits at most fit easily in 64 bits. "12. " gives 1, then 1 * 10 + 2 = 12, as the
      // start of the list.
      std::uint64_t n = 0;
      for (char d : digits) n = n * 10 + static_cast<std::uint64_t>(d - '0');
      return BlockKind::numbered_list(n, Numbering::Decimal);
    }
  }
  return std::nullopt;
}

// Gives the text that stands for a kind once the kind is taken away. None means that backspace has
// no rule here, while an empty string means the kind goes and no text replaces it, as for a Roman
// list that starts at 3.
std::optional<std::string> backspace_marker(const BlockKind& kind) {
  switch (kind.tag) {
    case BlockKind::Heading:
      if (kind.level >= 1 && kind.level <= 3) return std::string(kind.level, '#') + " ";
      return std::string();
    case BlockKind::Quote: return std::string("\" ");
    case BlockKind::ListItem: return std::string("- ");
    case BlockKind::NumberedList:
      switch (kind.numbering) {
        case Numbering::Decimal: return std::to_string(kind.start) + ". ";
        case Numbering::Alphabetic: return kind.start == 1 ? std::string("a. ") : std::string();
        case Numbering::Roman: return kind.start == 1 ? std::string("i. ") : std::string();
      }
      return std::string();
    case BlockKind::Task: return std::string(kind.checked ? "[x] " : "[] ");
    case BlockKind::Toggle: return std::string("> ");
    case BlockKind::Paragraph:
    case BlockKind::Code:
    case BlockKind::Image:
    case BlockKind::Table: return std::nullopt;
  }
  return std::nullopt;
}

void InputRules::insert(Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text) {
  insert(editor, vim, text, std::chrono::steady_clock::now());
}

void InputRules::insert(Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text, Instant now) {
  reversal.reset();
  // The first insertion, or one after a pause of more than a second, starts a new undo run.
  if (!last_insert || now - *last_insert > std::chrono::seconds(1)) editor.break_undo_run();
  last_insert = now;

  const tsr_blocks::Position caret = editor.cursor();
  if (caret.block >= editor.blocks().size()) return insert_inline(editor, vim, text);
  const Block& block = editor.blocks()[caret.block];
  const std::string_view before_caret = std::string_view(block.text).substr(0, std::min(caret.offset, block.text.size()));
  // Line breaks at the start of the block are skipped, so a marker after them still counts. With
  // "\n#" before the caret and a typed space, leading is 1, the candidate is "# " and the
  // converted prefix is 3 bytes long.
  const std::size_t leading = before_caret.find_first_not_of('\n') == std::string_view::npos
                                  ? before_caret.size()
                                  : before_caret.find_first_not_of('\n');
  const std::string prefix(before_caret.substr(leading));
  const bool vim_not_inserting = vim_on(vim) && std::string_view(vim.mode()) != "INSERT";
  // The longest marker is nine digits, a full stop and a space, 11 bytes; without the final space
  // that leaves 10, so a longer prefix cannot match.
  if (editor.selection() || plain_kind(block.kind) || vim_not_inserting || prefix.size() > 10)
    return insert_inline(editor, vim, text);

  std::size_t from = 0;
  // Two spaces are tried because "[ ] " holds one of its own: the candidate "[ " fails and the
  // second round finds the task marker.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t space = text.find(' ', from);
    if (space == std::string_view::npos) break;
    from = space + 1;
    const std::string candidate = prefix + std::string(text.substr(0, space + 1));
    const std::optional<BlockKind> kind = marker_kind(candidate);
    // A block that already has the kind keeps the marker as text.
    if (!kind || (kind->tag != BlockKind::Code && block.kind == *kind)) continue;

    // The marker is typed into the block first, because the conversion works on text already
    // there. The copy is taken between the two steps, so that backspace can bring back the marker
    // as typed.
    plain(editor, vim, text.substr(0, space + 1));
    const tsr_blocks::Position typed = editor.cursor();
    Block copy = editor.blocks()[typed.block];
    editor.convert_prefix(leading + candidate.size(), *kind);
    const std::string_view rest = text.substr(space + 1);
    // Text after the marker still gets the inline rules, and no reversal is stored, as the caret
    // will have moved on.
    if (!rest.empty()) {
      insert_inline(editor, vim, rest);
      return;
    }
    const tsr_blocks::Position now_caret = editor.cursor();
    reversal = Reversal{std::move(copy), editor.revision(), now_caret.block, now_caret.offset, typed.offset};
    return;
  }
  insert_inline(editor, vim, text);
}

// Handles one pair per call. With "*hi" before the caret and "* x" typed, the scanned line is
// "*hi* x": one byte is inserted to complete the pair, the word becomes italic, and " x" goes
// through a further call.
void insert_inline(Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text) {
  if (text.empty()) return;
  const tsr_blocks::Position caret = editor.cursor();
  if (caret.block >= editor.blocks().size() || editor.selection()) return plain(editor, vim, text);
  const Block& block = editor.blocks()[caret.block];
  const std::size_t offset = std::min(caret.offset, block.text.size());
  // Both comparisons are strict, so at either edge of a code span the rules still apply.
  const bool inside_code = std::any_of(block.spans.begin(), block.spans.end(), [&](const tsr_blocks::Span& s) {
    return s.style.tag == Style::Code && s.range.start < offset && offset < s.range.end;
  });
  if (plain_kind(block.kind) || inside_code || std::none_of(text.begin(), text.end(), delimiter) ||
      text.find_first_of("\n\r") != std::string_view::npos)
    return plain(editor, vim, text);

  const std::size_t line_start = [&] {
    const std::size_t lf = std::string_view(block.text).substr(0, offset).rfind('\n');
    return lf == std::string_view::npos ? std::size_t{0} : lf + 1;
  }();
  const std::string scan = block.text.substr(line_start, offset - line_start) + std::string(text);
  const std::size_t caret_at = offset - line_start;  // the caret in scan positions

  std::vector<OpenRun> stack;
  bool backtick = false;
  OpenRun tick{};
  std::optional<Pair> found;
  for (std::size_t i = 0; i < scan.size() && !found;) {
    const char ch = scan[i];
    if (!delimiter(ch)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < scan.size() && scan[j] == ch) ++j;
    const std::size_t pos = i, len = j - i;
    i = j;
    // Delimiters already inside a code span are literal. Spans cover just the stored text, so the
    // test is limited to runs before the caret.
    if (pos < caret_at && in_code_span(block, line_start + pos)) continue;
    if (!backtick) {
      // An odd number of backslashes escapes the run; an even number is escaped backslashes
      // followed by a live delimiter. Within an open backtick run, backslashes do not count.
      std::size_t slashes = 0;
      while (slashes < pos && scan[pos - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 1) continue;
    }
    // A code span closes at a backtick run of the same length as the one that opened it; runs of
    // other lengths in between are content.
    if (ch == '`') {
      if (!backtick) {
        backtick = true;
        tick = OpenRun{pos, len, ch};
      } else if (tick.len == len && pos > tick.pos + tick.len) {
        found = Pair{tick.pos, tick.pos + tick.len, pos, j, Style::Code};
        backtick = false;
      }
    } else {
      // Inside open backticks the other delimiters are content, and runs of three or more have no
      // style here.
      if (backtick || len > 2) continue;
      const auto prev = before(scan, pos);
      const auto next = after(scan, j);
      // An underscore between letters or digits is part of a word, so snake_case stays as typed.
      if (ch == '_' && alnum(prev) && alnum(next)) continue;
      bool closed = false;
      if (!white(prev)) {
        // The nearest opener with the same character and length wins. Cutting the stack at k also
        // drops the openers after it, so pairs cannot cross.
        for (std::size_t k = stack.size(); k-- > 0;) {
          if (stack[k].ch != ch || stack[k].len != len) continue;
          const OpenRun opener = stack[k];
          stack.resize(k);
          found = Pair{opener.pos, opener.pos + opener.len, pos, j, len == 2 ? Style(Style::Bold) : Style(Style::Italic)};
          closed = true;
          break;
        }
      }
      // A run that closed nothing can open a span if text follows it directly.
      if (!closed && !white(next)) stack.push_back({pos, len, ch});
    }
    // A pair wholly before the caret stays as it is; the scan goes on.
    if (found && found->close_end <= caret_at) found.reset();
  }
  if (!found) return plain(editor, vim, text);

  // The closer ends after the caret, so this is at least 1. Each further call therefore gets a
  // shorter text, and the recursion ends.
  const std::size_t typed_through = found->close_end - caret_at;
  plain(editor, vim, text.substr(0, typed_through));
  editor.format_delimiters(line_start + found->open_start, line_start + found->open_end,
                           line_start + found->close_start, line_start + found->close_end, found->style);
  if (typed_through < text.size()) insert_inline(editor, vim, text.substr(typed_through));
}

// Returns false when no rule applies, which leaves the ordinary deletion to the caller.
bool InputRules::backspace(Editor& editor) {
  // The reversal is taken out before it is tested, so it can serve one key press at most.
  const std::optional<Reversal> pending = std::move(reversal);
  reversal.reset();
  const tsr_blocks::Position caret = editor.cursor();
  if (pending && !editor.selection() && editor.revision() == pending->revision &&
      caret.block == pending->caret_block && caret.offset == pending->caret_offset) {
    const std::size_t index = pending->caret_block;
    Block restored = pending->block;
    const std::size_t at = pending->restore_offset;
    grouped(editor, [&](Editor& e) { e.replace_block(index, std::move(restored), at); });
    return true;
  }
  if (editor.selection() || caret.offset != 0 || caret.block >= editor.blocks().size()) return false;
  const Block& block = editor.blocks()[caret.block];
  // An indented block goes to the editor first; its marker is considered only once the indent is
  // zero.
  if (block.indent > 0) {
    editor.backspace();
    return true;
  }
  const std::optional<std::string> marker = backspace_marker(block.kind);
  if (!marker) return false;
  Block rebuilt = block;
  rebuilt.kind = BlockKind(BlockKind::Paragraph);
  rebuilt.text = *marker + block.text;
  // The marker pushes the text along, so spans and embeds must move with it: with "- " a span 0 to
  // 4 becomes 2 to 6. The caret goes right after the marker.
  for (auto& s : rebuilt.spans) {
    s.range.start += marker->size();
    s.range.end += marker->size();
  }
  for (auto& e : rebuilt.embeds) e.offset += marker->size();
  const std::size_t index = caret.block;
  const std::size_t at = marker->size();
  grouped(editor, [&](Editor& e) { e.replace_block(index, std::move(rebuilt), at); });
  return true;
}

void InputRules::enter(Editor& editor, bool soft) {
  reversal.reset();
  if (soft) {
    editor.insert_soft_break();
    return;
  }
  const tsr_blocks::Position caret = editor.cursor();
  if (!editor.selection() && caret.block < editor.blocks().size()) {
    const Block& block = editor.blocks()[caret.block];
    // An empty list item ends the list instead of making another item. This test comes before the
    // indent test, so an indented empty item changes its kind first.
    if (block.kind.is_list() && block.text.empty()) {
      editor.set_kind(BlockKind(BlockKind::Paragraph));
      return;
    }
    if (block.text.empty() && block.indent > 0) {
      (void)editor.indent(-1);
      return;
    }
  }
  editor.split();
}

}  // namespace tsr_editor_ui::input_rules
