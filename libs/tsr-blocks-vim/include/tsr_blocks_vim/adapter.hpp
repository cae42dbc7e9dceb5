// The vim adapter: drives a block editor with vim keys. The modal engine
// does the modal editing over a projection of the document; the adapter
// carries out what it asks for as block edits with undo groups, maps
// whole-line operations onto whole blocks (kinds, styles and embeds
// survive), answers searches with the document's find, runs undo and redo
// through a history handler, indents blocks, and mirrors the engine's
// cursor and visual selection into the editor's selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks_vim/projection.hpp"
#include "vim/engine.hpp"

namespace tsr_blocks_vim {

// What the user sees selected, to notice changes made outside vim.
struct DisplayedSelection {
  std::optional<tsr_blocks::Position> anchor;
  tsr_blocks::Position cursor;
  std::uint64_t revision = 0;
  std::uint64_t serial = 0;

  static DisplayedSelection capture(const tsr_blocks::Editor& editor);
  friend bool operator==(const DisplayedSelection&, const DisplayedSelection&) = default;
};

enum class SearchRequest : std::uint8_t { None, Forward, Backward };

struct StoredSearch {
  std::string query;
  bool match_case = false;
  bool whole_words = false;
};

// The visual selection to show, as offsets in the projected text.
struct Highlight {
  vim::VisualKind kind = vim::VisualKind::Char;
  std::size_t start = 0;
  std::size_t end = 0;
  bool linewise() const { return kind == vim::VisualKind::Line; }
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

// Performs one undo (false) or redo (true) step; true when one was applied.
using HistoryHandler = std::function<bool(tsr_blocks::Editor&, bool redo)>;
bool editor_history(tsr_blocks::Editor& editor, bool redo);

enum class CaseChange : std::uint8_t { Lower, Upper, Toggle };

class VimAdapter {
 public:
  VimAdapter();

  void set_enabled(tsr_blocks::Editor& editor, bool on);
  bool enabled() const { return enabled_; }
  // "NORMAL", "INSERT", "REPLACE", "VISUAL", "VISUAL LINE" or "VISUAL BLOCK".
  const char* mode() const { return vim::mode_name(engine_.mode()); }

  // Key names: "Escape" or "Esc", "Enter", "Backspace", "Delete", "Tab",
  // "Left", "Right", "Up", "Down", "Home", "End", one character, or "Ctrl-"
  // and one character. True when vim consumed the key.
  bool handle(tsr_blocks::Editor& editor, std::string_view key);
  // The same for a caret on a slide separator: no edits, o and O insert.
  bool handle_at_boundary(tsr_blocks::Editor& editor, std::string_view key);
  bool handle_with_history(tsr_blocks::Editor& editor, std::string_view key, bool boundary,
                           const HistoryHandler& history);
  // Typed text in insert or replace mode; false in the other modes.
  bool insert_text(tsr_blocks::Editor& editor, std::string_view text);
  // Tells the engine about selection or text changes made outside it.
  void sync_selection(tsr_blocks::Editor& editor);
  SearchRequest take_search_request();
  void show_position(tsr_blocks::Editor& editor, const Projection& projection, std::size_t cursor);

  void set_stored_search(std::optional<StoredSearch> search) { stored_search_ = std::move(search); }
  void set_half_page(std::size_t lines) { half_page_ = lines; }
  const std::optional<Highlight>& highlight() const { return highlight_; }
  const std::vector<tsr_blocks::Block>& block_register() const { return block_register_; }
  const vim::Engine& engine() const { return engine_; }

 private:
  bool handle_input(tsr_blocks::Editor& editor, vim::Input input, bool boundary,
                    const HistoryHandler& history);
  vim::Answer carry(tsr_blocks::Editor& editor, const vim::Request& request, bool boundary,
                    const HistoryHandler& history);
  vim::Answer carry_edit(tsr_blocks::Editor& editor, const vim::Edit& edit, bool boundary,
                         std::uint64_t version);
  // Applies the edits; may name a block whose first non-blank the cursor takes.
  std::optional<std::size_t> apply_edits(tsr_blocks::Editor& editor, const Projection& projection,
                                         const vim::Edit& edit,
                                         std::optional<BlockRange> line_blocks);
  const Projection& projection(const tsr_blocks::Editor& editor);
  vim::View view(const tsr_blocks::Editor& editor);
  std::size_t cursor_offset(const tsr_blocks::Editor& editor, const Projection& projection) const;
  std::vector<tsr_blocks::Block> new_blocks(std::string_view text, std::size_t count,
                                            bool use_register) const;

  vim::Engine engine_;
  bool enabled_ = false;
  std::optional<DisplayedSelection> last_synced_;
  std::optional<Highlight> highlight_;
  std::vector<tsr_blocks::Block> block_register_;
  std::uint64_t register_version_ = 0;
  std::optional<StoredSearch> stored_search_;
  SearchRequest search_request_ = SearchRequest::None;
  std::size_t half_page_ = 1;
  // Per key: the registers' version when it began, the blocks captured for
  // the current request.
  std::uint64_t key_register_version_ = 0;
  std::optional<std::vector<tsr_blocks::Block>> captured_;
  std::size_t cursor_before_ = 0;
  // The projection between keys, valid while the editor's revision holds.
  std::optional<Projection> cached_;
  const tsr_blocks::Editor* cached_for_ = nullptr;
};

// Rewrites the letters between two positions; spans and embeds follow
// changed byte lengths.
void change_case(tsr_blocks::Editor& editor, tsr_blocks::Position start, tsr_blocks::Position end,
                 CaseChange mode);
// The text mapped by full Unicode case rules, one character at a time.
std::string map_case(std::string_view text, CaseChange mode);
// The only character of a text; none for an empty text or several.
std::optional<char32_t> single_char(std::string_view text);
std::optional<std::uint64_t> version(std::uint64_t revision);
vim::Applied applied(std::vector<vim::AppliedEdit> edits, bool changed);

}  // namespace tsr_blocks_vim
