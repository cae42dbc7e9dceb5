// Key bindings of the block editor: a key press (its key name and the four
// modifiers) resolves to a named editing command, and the ranges those
// commands need are computed here: word and paragraph edges inside a block,
// the document position of a word or paragraph move, word deletion,
// killing to the end of the line and the unit under a double or triple
// click. Each key profile has its resolver: `resolve_macos` in the manner of
// macOS text fields with the Emacs control keys, `resolve_linux` in the
// manner of Linux text fields, with no Control-letter table.
//
// Key names are the host's logical names ("Up", "PageDown", "Backspace",
// ...) or the typed character. Commands are names with static storage:
// "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown",
// "ScrollStart", "ScrollEnd", "DocumentStart", "DocumentEnd", "WordLeft",
// "WordRight", "ParagraphStart", "ParagraphEnd", "Delete", "Backspace",
// "DeleteWordLeft", "DeleteWordRight", "KillLine", "Yank", "OpenLine",
// "Transpose", "CenterCaret", "Underline".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tsr_blocks/editor.hpp"

namespace tsr_editor_ui::bindings {


using Command = std::optional<std::string_view>;

// The first of resolve_editing, resolve_navigation and (without Option and
// Shift) resolve_emacs.
Command resolve_macos(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled,
                      bool inserting);
Command resolve_editing(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled,
                        bool inserting);
Command resolve_navigation(std::string_view key, bool control, bool option, bool command, bool shift, bool enabled);
Command resolve_emacs(std::string_view key, bool control, bool command, bool enabled, bool inserting);

// Linux: Control moves by words and paragraphs and deletes words; Home and
// End go to the line's ends, with Control to the document's; Shift never
// blocks a move (the host extends the selection). Alt and Super give nothing.
Command resolve_linux(std::string_view key, bool control, bool alt, bool shift, bool enabled, bool inserting);

// The resolver of the key profile: macOS's where `is_mac`, else Linux's,
// which reads Command as Control (Ctrl acts as Command on Linux).
Command resolve(bool is_mac, std::string_view key, bool control, bool option, bool command, bool shift,
                bool enabled, bool inserting);

// Edges of words (UAX #29 segments holding a letter or digit) and of
// paragraphs (text between line feeds) inside one block's text.
std::size_t word_edge(std::string_view text, std::size_t offset, bool forward);
std::size_t paragraph_edge(std::string_view text, std::size_t offset, bool forward);

// Where a word, paragraph or document move goes from the caret; none for
// other commands.
std::optional<tsr_blocks::Position> document_target(const tsr_blocks::Editor& editor, std::string_view command);
// Deletes the selection, or to the word edge (joining blocks at their edges).
void delete_word(tsr_blocks::Editor& editor, bool forward);
// Cuts to the end of the line (the line break itself when nothing is left)
// and returns the text; none at the end of the document.
std::optional<std::string> kill(tsr_blocks::Editor& editor);

// The byte range under a click: a word segment (double click), else a line
// (by line) or the whole text.
std::pair<std::size_t, std::size_t> unit_range(std::string_view text, std::size_t offset, bool leading,
                                               bool beyond_word, bool by_line);
// (anchor, head) while dragging after a double or triple click.
std::pair<tsr_blocks::Position, tsr_blocks::Position> extend_by_unit(
    std::pair<tsr_blocks::Position, tsr_blocks::Position> anchor,
    std::pair<tsr_blocks::Position, tsr_blocks::Position> unit);

}  // namespace tsr_editor_ui::bindings
