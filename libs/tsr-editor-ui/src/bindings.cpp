#include "tsr_editor_ui/bindings.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tsr_editor_ui::bindings {

namespace {

bool one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// The arrow's own command name, for moves that extend the selection.
Command arrow(std::string_view key) {
  for (std::string_view name : {"Up", "Down", "Left", "Right"})
    if (key == name) return name;
  return std::nullopt;
}

// The UAX #29 word-boundary segments of a UTF-8 text, as byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> segments(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    out.emplace_back(0, text.size());
    return out;
  }
  it->setText(ut, status);
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
    out.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
  it.reset();
  utext_close(ut);
  return out;
}

bool has_letter_or_digit(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::int32_t n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE))
      return true;
  }
  return false;
}

}  // namespace

Command resolve_editing(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled,
                        bool inserting) {
  if (control || !enabled) return std::nullopt;
  if (option && !command && !shift) {
    if (key == "Delete") return inserting ? Command("DeleteWordRight") : std::nullopt;
    if (key == "Backspace") return inserting ? Command("DeleteWordLeft") : std::nullopt;
  }
  if (command && !option && !shift && (key == "u" || key == "U")) return "Underline";
  if (!option && !command && !shift) {
    if (key == "End") return "ScrollEnd";
    if (key == "Home") return "ScrollStart";
    if (key == "Delete") return inserting ? Command("Delete") : std::nullopt;
    if (key == "PageUp") return "PageUp";
    if (key == "PageDown") return "PageDown";
  }
  return std::nullopt;
}

Command resolve_navigation(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled) {
  if (control || !enabled) return std::nullopt;
  if (option && !command) {
    if (one_of(key, {"Left", "b", "B"})) return "WordLeft";
    if (one_of(key, {"Right", "f", "F"})) return "WordRight";
    if (key == "Up") return "ParagraphStart";
    if (key == "Down") return "ParagraphEnd";
  }
  if (command && !option) {
    if (key == "Up") return "DocumentStart";
    if (key == "Down") return "DocumentEnd";
    if (key == "Left") return "Home";
    if (key == "Right") return "End";
  }
  if (shift && !option && !command) return arrow(key);
  return std::nullopt;
}

Command resolve_emacs(std::string_view key, bool control, bool command, bool enabled, bool inserting) {
  if (!control || command || !enabled || !inserting || key.size() != 1) return std::nullopt;
  switch (std::toupper(static_cast<unsigned char>(key[0]))) {
    case 'A': return "Home";
    case 'B': return "Left";
    case 'D': return "Delete";
    case 'E': return "End";
    case 'F': return "Right";
    case 'H': return "Backspace";
    case 'K': return "KillLine";
    case 'L': return "CenterCaret";
    case 'N': return "Down";
    case 'O': return "OpenLine";
    case 'P': return "Up";
    case 'T': return "Transpose";
    case 'V': return "PageDown";
    case 'Y': return "Yank";
    default: return std::nullopt;
  }
}

Command resolve_macos(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled,
                      bool inserting) {
  if (Command c = resolve_editing(key, control, option, command, shift, enabled, inserting)) return c;
  if (Command c = resolve_navigation(key, control, option, command, shift, enabled)) return c;
  if (!option && !shift) return resolve_emacs(key, control, command, enabled, inserting);
  return std::nullopt;
}

Command resolve_linux(std::string_view key, bool control, bool alt, bool shift, bool enabled, bool inserting) {
  if (!enabled || alt) return std::nullopt;
  if (control) {
    // Moves: Shift only extends them.
    if (key == "Left") return "WordLeft";
    if (key == "Right") return "WordRight";
    if (key == "Up") return "ParagraphStart";
    if (key == "Down") return "ParagraphEnd";
    if (key == "Home") return "DocumentStart";
    if (key == "End") return "DocumentEnd";
    if (shift) return std::nullopt;
    if (key == "Backspace") return inserting ? Command("DeleteWordLeft") : std::nullopt;
    if (key == "Delete") return inserting ? Command("DeleteWordRight") : std::nullopt;
    if (key == "u" || key == "U") return "Underline";
    return std::nullopt;
  }
  if (key == "Home") return "Home";
  if (key == "End") return "End";
  if (key == "PageUp") return "PageUp";
  if (key == "PageDown") return "PageDown";
  if (shift && arrow(key)) return arrow(key);
  if (!shift && key == "Delete") return inserting ? Command("Delete") : std::nullopt;
  return std::nullopt;
}

Command resolve(bool is_mac, std::string_view key, bool control, bool option, bool command, bool shift, bool enabled,
                bool inserting) {
  if (is_mac) return resolve_macos(key, control, option, command, shift, enabled, inserting);
  return resolve_linux(key, control || command, option, shift, enabled, inserting);
}

std::size_t word_edge(std::string_view text, std::size_t offset, bool forward) {
  offset = std::min(offset, text.size());
  const auto segs = segments(text);
  if (forward) {
    for (const auto& [s, e] : segs)
      if (e > offset && has_letter_or_digit(text.substr(s, e - s))) return e;
    return text.size();
  }
  std::size_t found = 0;
  for (const auto& [s, e] : segs) {
    if (s >= offset) break;
    if (has_letter_or_digit(text.substr(s, e - s))) found = s;
  }
  return found;
}

std::size_t paragraph_edge(std::string_view text, std::size_t offset, bool forward) {
  offset = std::min(offset, text.size());
  if (forward) {
    std::size_t from = offset;
    if (from < text.size() && text[from] == '\n') ++from;
    const std::size_t lf = text.find('\n', from);
    return lf == std::string_view::npos ? text.size() : lf;
  }
  std::size_t from = offset;
  if (from > 0 && text[from - 1] == '\n') --from;
  const std::size_t lf = from == 0 ? std::string_view::npos : text.rfind('\n', from - 1);
  return lf == std::string_view::npos ? 0 : lf + 1;
}

std::optional<tsr_blocks::Position> document_target(const tsr_blocks::Editor& editor, std::string_view command) {
  const auto& blocks = editor.blocks();
  if (blocks.empty()) return std::nullopt;
  if (command == "DocumentEnd") return tsr_blocks::Position{blocks.size() - 1, blocks.back().text.size()};
  if (command == "DocumentStart") return tsr_blocks::Position{editor.first_editable_block(), 0};
  const bool forward = command == "WordRight" || command == "ParagraphEnd";
  const bool backward = command == "WordLeft" || command == "ParagraphStart";
  if (!forward && !backward) return std::nullopt;
  tsr_blocks::Position at = editor.cursor();
  at.block = std::min(at.block, blocks.size() - 1);
  at.offset = std::min(at.offset, blocks[at.block].text.size());
  if (forward && at.offset == blocks[at.block].text.size()) {
    if (auto next = editor.visible_neighbor(at.block, true)) at = {*next, 0};
  } else if (backward && at.offset == 0) {
    if (auto prev = editor.visible_neighbor(at.block, false)) at = {*prev, blocks[*prev].text.size()};
  }
  const std::string_view text = blocks[at.block].text;
  const bool word = command.starts_with("Word");
  at.offset = word ? word_edge(text, at.offset, forward) : paragraph_edge(text, at.offset, forward);
  return at;
}

void delete_word(tsr_blocks::Editor& editor, bool forward) {
  if (const auto sel = editor.selection()) {
    editor.replace_range(sel->first, sel->second, "");
    return;
  }
  const tsr_blocks::Position c = editor.cursor();
  if (c.block >= editor.blocks().size()) return;
  const std::string_view text = editor.blocks()[c.block].text;
  if (forward) {
    const tsr_blocks::Position to = c.offset >= text.size() ? editor.next_position(c.block, c.offset)
                                                            : tsr_blocks::Position{c.block, word_edge(text, c.offset, true)};
    editor.replace_range(c, to, "");
  } else {
    const tsr_blocks::Position from = c.offset == 0 ? editor.previous_position(c.block, c.offset)
                                                    : tsr_blocks::Position{c.block, word_edge(text, c.offset, false)};
    editor.replace_range(from, c, "");
  }
}

std::optional<std::string> kill(tsr_blocks::Editor& editor) {
  if (const auto sel = editor.selection()) {
    std::string text = editor.selected_text();
    editor.replace_range(sel->first, sel->second, "");
    return text;
  }
  const tsr_blocks::Position c = editor.cursor();
  if (c.block >= editor.blocks().size()) return std::nullopt;
  const std::string_view text = editor.blocks()[c.block].text;
  const std::size_t lf = text.find('\n', std::min(c.offset, text.size()));
  tsr_blocks::Position end{c.block, lf == std::string_view::npos ? text.size() : lf};
  if (end.offset <= c.offset) end = editor.next_position(c.block, c.offset);
  if (end <= c) return std::nullopt;
  editor.move_cursor(c.block, c.offset, false);
  editor.move_cursor(end.block, end.offset, true);
  std::string killed = editor.selected_text();
  editor.move_cursor(c.block, c.offset, false);
  editor.replace_range(c, end, "");
  return killed;
}

std::pair<std::size_t, std::size_t> unit_range(std::string_view text, std::size_t offset, bool leading,
                                               bool beyond_word, bool by_line) {
  offset = std::min(offset, text.size());
  if (!beyond_word) {
    const auto segs = segments(text);
    if (segs.empty()) return {0, 0};
    for (const auto& [s, e] : segs) {
      const bool inside = leading && offset != 0 ? (s < offset && offset <= e) : (s <= offset && offset < e);
      if (inside) return {s, e};
    }
    return segs.back();
  }
  if (by_line) {
    const std::size_t before = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t lf = text.find('\n', offset);
    return {start, lf == std::string_view::npos ? text.size() : lf};
  }
  return {0, text.size()};
}

std::pair<tsr_blocks::Position, tsr_blocks::Position> extend_by_unit(
    std::pair<tsr_blocks::Position, tsr_blocks::Position> anchor,
    std::pair<tsr_blocks::Position, tsr_blocks::Position> unit) {
  if (unit.first < anchor.first) return {anchor.second, unit.first};
  return {anchor.first, std::max(anchor.second, unit.second)};
}

}  // namespace tsr_editor_ui::bindings
