// The block editor: the authored text of one deck. Every local change goes
// through one private splice that keeps the document's structural rules (a
// leading separator, at least one editable block, slide and list identity),
// records an undoable transaction, merges consecutive typing into one undo
// step, journals the change for collaboration and raises the revision the
// application watches. Editing never fails: indexes are clamped, an edit that
// changes nothing records nothing, a read-only editor ignores local edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_blocks/find.hpp"
#include "tsr_blocks/ids.hpp"
#include "tsr_blocks/journal.hpp"
#include "tsr_blocks/selection.hpp"
#include "tsr_blocks/transaction.hpp"

namespace json_text {
class Value;
}  // namespace json_text

namespace tsr_blocks {

// Tags the next splice for undo merging.
enum class RunKind : std::uint8_t {
  Typing = 0,
  DeleteBackward = 1,
  DeleteForward = 2,
  None = 255,
};

// Whether line feeds in inserted text start new blocks.
enum class Split : bool { Off, On };

// Which of the blocks a replacement produces carries the edited block's id
// and kind.
enum class Identity : bool { First, Last };

// The blocks built for one replacement and where the caret goes in them.
struct Composed {
  std::vector<Block> blocks;
  std::size_t caret_block = 0;  // index into blocks
  std::size_t caret_offset = 0;
};

class Editor {
 public:
  // A separator and one empty paragraph, the caret in the paragraph.
  Editor();
  // The blocks behind a leading separator.
  static Editor create(std::vector<Block> blocks);
  // The plain editor over exactly these blocks, without a leading separator.
  static Editor fragment(std::vector<Block> blocks);
  // A synthetic document of n blocks cycling through 24 patterns (headings,
  // styled text, embeds, a table, a picture, several scripts). The same n
  // always gives the same document.
  static Editor demo(std::size_t n);

  // The document as indented JSON: blocks (the leading separator included),
  // the leading-separator flag and the id counter.
  std::string to_json() const;
  // Reads a document written by `to_json` (any layout or key order). The
  // error is the reader's message with its position, or "invalid leading
  // slide separator".
  static std::expected<Editor, std::string> from_json(std::string_view text);
  // The same over a document object already parsed (a member of a larger
  // file). Errors are placed by the value's own positions.
  static std::expected<Editor, std::string> from_json(const json_text::Value& document);

  // Every block as Markdown, the leading separator left out; blocks are
  // separated by one blank line, with no newline at the end.
  std::string to_markdown() const;

  // --- Document
  const std::vector<Block>& blocks() const { return blocks_; }
  bool has_leading_separator() const { return leading_separator_; }
  // Inserts the leading separator when there is none; returns block 0's id.
  std::uint64_t ensure_leading_separator();
  std::size_t first_editable_block() const { return leading_separator_ ? 1 : 0; }
  std::pair<std::size_t, std::size_t> subtree_range(std::size_t index) const;
  std::uint64_t revision() const { return revision_; }
  // Moves the revision up (never down): a document installed into a window
  // takes a revision past the window's, so every cache keyed by it sees a
  // change.
  void raise_revision(std::uint64_t revision) {
    if (revision > revision_) revision_ = revision;
  }

  // --- Ids
  std::uint64_t allocate_id() { return ids_.allocate_id(); }
  void reserve_id(std::uint64_t id) { ids_.reserve_id(id); }
  void set_id_lane(std::uint32_t index) { ids_.set_id_lane(index); }
  const IdAllocator& ids() const { return ids_; }
  // Gives new blocks (about to replace start..end) valid, unique ids.
  void prepare_blocks(std::size_t start, std::size_t end, std::vector<Block>& blocks);

  // --- Edits
  void replace_blocks(std::size_t start, std::size_t end, std::vector<Block> blocks);
  // Replaces one editable block; the caret goes to the offset in it.
  void replace_block(std::size_t index, Block block, std::size_t caret_offset);
  // As above; none keeps the current selection state.
  void replace_block(std::size_t index, Block block, std::optional<std::size_t> caret_offset);
  // Runs an action with the typing run kind, so typed text merges into
  // typing undo steps.
  template <typename Action>
  decltype(auto) as_typing(Action&& action) {
    struct Reset {
      Editor& editor;
      ~Reset() { editor.run_kind_ = RunKind::None; }
    } reset{*this};
    run_kind_ = RunKind::Typing;
    return std::forward<Action>(action)(*this);
  }
  // Deletes from..to with the given run kind.
  void with_run(RunKind kind, Position from, Position to);

  // --- Text replacement (replace.cpp)
  // Replaces from..to (clamped, snapped back to caret places, ordered) by the
  // text. A given embed's placeholder is the text; its offset counts from the
  // start of the inserted text.
  void replace_text(Position from, Position to, std::string_view text, std::optional<Embed> embed,
                    Split split);
  void replace_range(Position from, Position to, std::string_view text);
  // Replaces the edit range; line feeds stay in the block as soft breaks.
  void insert_within_block(std::string_view text);
  // As replace_text over positions already clamped, snapped and ordered.
  void replace_text_at(Position start, Position end, std::string_view text,
                       std::optional<Embed> embed, Split split);
  // The blocks of one replacement: head, the text (one span per carried style
  // over each piece) and tail. Fresh blocks draw fresh ids.
  Composed compose(Block head, std::string_view text, const Block& tail,
                   std::span<const Style> styles, std::optional<Embed> embed, Split split,
                   Identity identity);
  // Shrinks a range that only touches a whole block at its edge.
  std::pair<Position, Position> keep_whole(Position start, Position end) const;
  // Deleting across the boundary between neighbours a and b = a + 1 when one
  // of them is whole; the caret's block is b backwards, a forwards. False
  // when the rule does not apply and the caller joins the blocks itself.
  bool join_whole(std::size_t a, std::size_t b, Direction direction);

  // --- Text editing commands (commands.cpp)
  // Replaces the edit range; line feeds start blocks (except in code).
  void insert_text(std::string_view text);
  void insert_soft_break();
  void backspace();
  void delete_forward();
  void transpose_characters();
  // Enter: breaks the block at the caret.
  void split();
  // An empty paragraph after the block and everything nested under it.
  std::size_t insert_paragraph_after(std::size_t index);
  void insert_block(std::size_t index, Block block);
  void set_kind(BlockKind kind);
  void set_kind_where(BlockKind kind, const std::function<bool(const Block&)>& condition);
  // Drops a typed prefix of the caret's block and gives it the kind.
  void convert_prefix(std::size_t prefix_length, BlockKind kind);
  // step: +1 indents, -1 outdents. True when an indentation splice was made.
  bool indent(std::int8_t step);
  bool indent_blocks(std::size_t first, std::size_t end, std::int8_t step);
  void move_block(std::size_t from, std::size_t to);
  void paste_blocks(std::vector<Block> blocks);
  std::string selected_text() const;
  std::vector<Block> selected_blocks() const;

  // --- Inline styles and links (inline_styles.cpp)
  // Adds the style over the selection, or removes it where it covers all of
  // the selection already. Does nothing without a selection.
  void toggle_style(Style style);
  // Sets (or with none clears) one inline property over the selection.
  void set_inline_style(InlineProperty property, std::optional<Style> style);
  // Sets or with none removes a link over start..end, selection or not.
  void set_link(Position start, Position end, std::optional<std::string> target);
  // Over start..end: drops the spans the span test picks in the blocks the
  // block test picks, then adds the style there.
  void replace_span_style(Position start, Position end, std::optional<Style> style,
                          const std::function<bool(const Style&)>& span_test,
                          const std::function<bool(const Block&)>& block_test);
  // Turns delimited text in the caret's block into styled text without the
  // delimiters; the next typed character is not styled.
  void format_delimiters(std::size_t open_start, std::size_t inner_start, std::size_t inner_end,
                         std::size_t close_end, Style style);

  // --- Embed editing (embed_edit.cpp)
  // Replaces the edit range by one placeholder of a new embed.
  void insert_embed(EmbedKind kind);
  void update_embed(std::size_t block, std::uint64_t embed_id, EmbedKind kind);
  // Inline: an Image block becomes a paragraph with an inline picture; not
  // inline: an inline picture becomes an Image block of its own.
  void image_inline(std::size_t block, std::uint64_t embed_id, bool inline_);
  // Moves an inline picture's placeholder, as one undo step.
  void move_inline_image(std::size_t block, std::uint64_t embed_id, std::size_t target_block,
                         std::size_t target_offset);

  // --- Find and replace (find.cpp)
  // Matches in every block after the leading separator, indexed into blocks().
  std::vector<find::Match> find_all(std::string_view query, find::Options options) const;
  // Replaces every still-valid match as one undo step; the number replaced.
  std::size_t replace_matches(std::span<const find::Match> matches, std::string_view replacement);

  // --- History
  bool undo();
  bool redo();
  // Undoes the latest step and forgets it (it goes to no redo stack): for a
  // command whose later half could not be made, so no half edit remains.
  bool drop_last_step();
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  std::optional<std::uint64_t> undo_top() const;
  std::optional<std::uint64_t> redo_top() const;
  void begin_undo_group();
  void end_undo_group();
  bool undo_group_is_open() const { return open_group_.has_value(); }
  void break_undo_run() { reset_run(); }
  void set_history_enabled(bool on);
  bool history_enabled() const { return history_enabled_; }
  void set_read_only(bool on);
  bool is_read_only() const { return read_only_; }
  // A copy for tentative edits, without history or journal.
  Editor scratch() const;
  // Brings a scratch copy's changes in as one undo step.
  std::optional<std::uint64_t> commit_scratch(const Editor& scratch);
  // Heap bytes held by the undo and redo history.
  std::size_t history_bytes() const;

  // --- Journal
  void set_journal_enabled(bool on);
  bool journal_enabled() const { return journal_.has_value(); }
  std::vector<journal::Splice> drain_journal();
  // An origin of none clears the context.
  void set_journal_context(std::uint8_t flag, std::optional<std::uint64_t> origin,
                           std::uint64_t group);
  std::optional<journal::Stamp> latest_splice_stamp() const;
  std::optional<std::uint64_t> last_edit_serial() const;
  std::optional<bool> step_applied(std::uint64_t step) const;
  bool is_projected_revision() const { return projected_revision_ == revision_; }
  // Replaces the whole block list by a peer's, keeping the selection on its
  // blocks. Refuses (false) lists that would break the document's rules.
  bool apply_remote(std::vector<Block> blocks);

  // --- Positions and selection
  Position cursor() const { return cursor_; }
  std::optional<Position> anchor() const { return anchor_; }
  std::optional<Position> style_mark() const { return style_mark_; }
  std::uint64_t selection_serial() const { return selection_serial_; }
  Position clamp_position(std::size_t block, std::size_t offset) const;
  std::optional<std::pair<Position, Position>> selection() const;
  std::pair<Position, Position> edit_range() const;
  Position selection_focus(std::size_t block, std::size_t offset,
                           std::optional<std::pair<Position, Position>> selection) const;
  SelectionState selection_state() const;
  void restore_selection(const SelectionState& state);
  std::size_t move_cursor(std::size_t block, std::size_t offset, bool extend);
  Position next_position(std::size_t block, std::size_t offset) const;
  Position previous_position(std::size_t block, std::size_t offset) const;
  // Opens the closed toggles that hide the position (not an undo step).
  void reveal_position(std::size_t block, std::size_t offset);
  std::optional<std::size_t> visible_neighbor(std::size_t block, bool forward) const;
  // Flips a task's check box or a toggle's disclosure.
  bool activate_block(std::size_t index);

 private:
  friend struct Transaction;
  friend struct selection::SelectionBookmark;

  struct Empty {};
  explicit Editor(Empty) {}

  struct Run {
    Position cursor;
    std::uint64_t revision = 0;
    std::uint64_t selection_serial = 0;
    std::uint64_t block = 0;
    RunKind kind = RunKind::None;
    std::uint8_t cls = 2;  // 0: text not ending in white space, 1: ending in it, 2: no run
  };

  // How often each block and embed id occurs in blocks_. Every change of
  // the blocks keeps it, so the id check of a splice looks only at the
  // blocks the splice touches.
  class IdCounts {
   public:
    void add(const Block& block);
    void remove(const Block& block);
    void rebuild(std::span<const Block> blocks);
    std::size_t count(std::uint64_t id) const;

   private:
    std::unordered_map<std::uint64_t, std::uint32_t> counts_;
  };

  void splice(std::size_t start, std::size_t end, std::vector<Block> blocks, SelectionState after);
  void reset_run() { run_ = Run{}; }
  // Stores whole every block the history keeps shared; needed before the
  // blocks change outside the history.
  void make_history_whole();
  journal::Stamp stamp_for(std::uint64_t origin, std::uint64_t group) const;
  journal::Ends ends() const { return {cursor_, anchor_}; }

  std::vector<Block> blocks_;
  IdCounts id_counts_;
  bool leading_separator_ = false;
  IdAllocator ids_;
  Position cursor_;
  std::optional<Position> anchor_;
  std::optional<Position> style_mark_;
  std::uint64_t selection_serial_ = 0;
  std::uint64_t revision_ = 0;
  std::optional<std::uint64_t> projected_revision_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  std::optional<Step> open_group_;
  std::optional<std::uint64_t> group_step_;
  std::optional<std::uint64_t> last_step_;
  std::uint64_t next_serial_ = 1;
  RunKind run_kind_ = RunKind::None;
  Run run_;
  std::optional<std::vector<journal::Splice>> journal_;
  std::uint8_t context_flag_ = 0;
  std::optional<std::uint64_t> context_origin_;
  std::uint64_t context_group_ = 0;
  bool read_only_ = false;
  bool history_enabled_ = true;
};

}  // namespace tsr_blocks
