// Markdown input rules: every character typed into a block passes here on
// its way into the block document. A marker typed at the start of a block
// ("# ", "- ", "1. ", "[x] ", ...) converts the block; a run typed between
// delimiters (*, **, _, __, backticks) becomes an inline style; typing is
// grouped into undo steps broken by pauses of more than a second; the very
// next Backspace after a conversion turns the block back into its Markdown
// text, and Backspace at the start of a converted block does the same with
// the kind's marker. Enter is list-aware. Each editor view owns one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks_vim/adapter.hpp"

namespace tsr_editor_ui::input_rules {

using Instant = std::chrono::steady_clock::time_point;

// How Backspace undoes the last conversion.
struct Reversal {
  tsr_blocks::Block block;  // after the marker was typed, before the conversion
  std::uint64_t revision = 0;
  std::size_t caret_block = 0, caret_offset = 0;
  std::size_t restore_offset = 0;
  friend bool operator==(const Reversal&, const Reversal&) = default;
};

class InputRules {
 public:
  std::optional<Reversal> reversal;
  std::optional<Instant> last_insert;

  // Types the text at the caret at the instant given (now by default).
  void insert(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text);
  void insert(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text, Instant now);
  // True when Backspace was handled here; false leaves the ordinary deletion
  // to the caller.
  bool backspace(tsr_blocks::Editor& editor);
  void enter(tsr_blocks::Editor& editor, bool soft);
  void clear() { reversal.reset(); }
};

// Inline-style rules and plain insertion.
void insert_inline(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim, std::string_view text);
// The block document's typing insertion.
void insert_literal(tsr_blocks::Editor& editor, std::string_view text);
// Runs the replacement as one undo step, joining a group already open.
void grouped(tsr_blocks::Editor& editor, const std::function<void(tsr_blocks::Editor&)>& replacement);

// The block kind a whole typed marker stands for ("# " and so on), if any.
std::optional<tsr_blocks::BlockKind> marker_kind(std::string_view candidate);
// The Markdown marker that Backspace puts back for a kind: none when the
// kind has no conversion back; an empty text when it only becomes a
// paragraph.
std::optional<std::string> backspace_marker(const tsr_blocks::BlockKind& kind);

}  // namespace tsr_editor_ui::input_rules
