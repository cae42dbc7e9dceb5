// The adapter's key dispatch, its answers to the engine's requests and the
// synchronisation with selection changes made outside vim.
#include "tsr_blocks_vim/adapter.hpp"

#include <algorithm>

namespace tsr_blocks_vim {
namespace {

using tsr_blocks::Editor;
using tsr_blocks::Position;
using tsr_blocks::SelectionState;

// The two modes in which typed text enters the document. Several branches below depend on this
// split, because an undo group can stay open while typing.
bool typing_mode(vim::Mode m) { return m == vim::Mode::Insert || m == vim::Mode::Replace; }

// Tries whole names first, then a single character, then "Ctrl-" with one character. "Ctrl-" alone
// or with several characters gives no key.
std::optional<vim::Key> key_of(std::string_view name) {
  struct Named {
    std::string_view name;
    vim::Named key;
  };
  static constexpr Named names[] = {
      {"Escape", vim::Named::Escape}, {"Esc", vim::Named::Escape},
      {"Enter", vim::Named::Enter},   {"Backspace", vim::Named::Backspace},
      {"Delete", vim::Named::Delete}, {"Tab", vim::Named::Tab},
      {"Left", vim::Named::Left},     {"Right", vim::Named::Right},
      {"Up", vim::Named::Up},         {"Down", vim::Named::Down},
      {"Home", vim::Named::Home},     {"End", vim::Named::End},
  };
  for (const auto& n : names) {
    if (n.name == name) return vim::Key::of(n.key);
  }
  if (auto c = single_char(name)) return vim::Key::character(*c);
  if (name.starts_with("Ctrl-")) {
    if (auto c = single_char(name.substr(5))) {
      // Ctrl with a capital and with a small ASCII letter is the same key: 'D' is 68, and 68 + 32
      // is 'd'. Other characters pass unchanged.
      const char32_t ch = *c >= 'A' && *c <= 'Z' ? *c + 32 : *c;
      return vim::Key::character(ch, true);
    }
  }
  return std::nullopt;
}

std::optional<vim::Visual> visual_of(const std::optional<Highlight>& h) {
  if (!h) return std::nullopt;
  return vim::Visual{h->kind, h->start, h->end};
}

// Start holds the anchor and end holds the cursor, unsorted. A selection made backwards has start
// above end, so code that needs the lower offset must take the minimum itself.
std::optional<Highlight> highlight_of(const std::optional<vim::Visual>& v) {
  if (!v) return std::nullopt;
  return Highlight{v->kind, v->anchor, v->cursor};
}

}  // namespace

DisplayedSelection DisplayedSelection::capture(const Editor& editor) {
  return {editor.anchor(), editor.cursor(), editor.revision(), editor.selection_serial()};
}

bool editor_history(Editor& editor, bool redo) { return redo ? editor.redo() : editor.undo(); }

std::optional<std::uint64_t> version(std::uint64_t revision) { return revision; }

vim::Applied applied(std::vector<vim::AppliedEdit> edits, bool changed) {
  return vim::Applied{std::move(edits), changed};
}

VimAdapter::VimAdapter() {
  engine_.set_case_mapper([](std::string_view text, vim::CaseMode mode) {
    return map_case(text, mode == vim::CaseMode::Lower   ? CaseChange::Lower
                          : mode == vim::CaseMode::Upper ? CaseChange::Upper
                                                         : CaseChange::Toggle);
  });
  // Remembering the current version keeps the first key from looking like a register change.
  register_version_ = engine_.registers().version();
}

// Switching on or off drops pending keys, the highlight and any open undo group, and collapses the
// selection to the caret. Setting the state it already has changes nothing.
void VimAdapter::set_enabled(Editor& editor, bool on) {
  if (on == enabled_) return;
  editor.end_undo_group();
  engine_.reset();
  // Vim must not come back in a typing mode when it is switched on again.
  if (typing_mode(engine_.mode())) engine_.force_mode(vim::Mode::Normal);
  highlight_.reset();
  last_synced_.reset();
  editor.restore_selection(SelectionState{std::nullopt, editor.cursor(), false});
  enabled_ = on;
}

// The reference lasts only until the cache is rebuilt or moved out. A caller that changes the
// editor must ask again, as carry does after indenting.
const Projection& VimAdapter::projection(const Editor& editor) {
  // Rebuilding costs a pass over the whole document, so the projection is
  // kept while the editor's revision says nothing changed.
  if (!cached_ || cached_for_ != &editor || cached_->revision() != editor.revision() ||
      cached_->block_starts().size() != editor.blocks().size()) {
    cached_.emplace(editor);
    cached_for_ = &editor;
  }
  return *cached_;
}

std::size_t VimAdapter::cursor_offset(const Editor& editor, const Projection& p) const {
  std::size_t offset;
  // During a forward visual selection the editor's caret stands one character past vim's cursor
  // (see show_position), so the cursor is read from the highlight instead.
  if (highlight_) {
    offset = highlight_->end;
  } else {
    const Position caret = editor.cursor();
    // A caret before the first editable block counts as that block's start: with block 1 the first
    // editable, block 0 at offset 4 becomes block 1 at offset 0.
    const std::size_t block = std::clamp(caret.block, p.first_editable(), p.block_starts().size() - 1);
    offset = p.grapheme_boundary(p.offset(block, caret.block == block ? caret.offset : 0));
  }
  // The editor's caret may stand after the last character of a line, where vim's normal mode does
  // not rest. The view is built only for this adjustment, so its own cursor of 0 does not matter.
  if (engine_.mode() == vim::Mode::Normal) offset = p.view(std::nullopt, 0, std::nullopt).normal_cursor(offset);
  return offset;
}

vim::View VimAdapter::view(const Editor& editor) {
  const Projection& p = projection(editor);
  return p.view(version(editor.revision()), cursor_offset(editor, p), visual_of(highlight_));
}

bool VimAdapter::handle(Editor& editor, std::string_view key) {
  return handle_with_history(editor, key, false, editor_history);
}

bool VimAdapter::handle_at_boundary(Editor& editor, std::string_view key) {
  return handle_with_history(editor, key, true, editor_history);
}

bool VimAdapter::handle_with_history(Editor& editor, std::string_view key, bool boundary,
                                     const HistoryHandler& history) {
  // An unknown key returns before the synchronisation, so it leaves both engine and editor as they
  // were.
  auto parsed = key_of(key);
  if (!parsed) return false;
  if (!boundary) return handle_input(editor, *parsed, false, history);
  // Synchronising comes first because it can reset the engine, and the mode and pending state are
  // read right after it.
  sync_selection(editor);
  // The letter is replaced only when it starts a command. After a count, an operator or a key
  // still awaiting its character, as in "fo", it goes to the engine unchanged.
  if (engine_.mode() == vim::Mode::Normal && !engine_.count_pending() &&
      !engine_.operator_pending() && !engine_.awaiting_key() && (parsed->is('o') || parsed->is('O'))) {
    // At a slide separator no line is opened: insert mode is entered instead.
    parsed = vim::Key::character('i');
  }
  const vim::Mode before = engine_.mode();
  const std::uint64_t revision = editor.revision();
  const Position caret = editor.cursor();
  const bool handled = handle_input(editor, *parsed, true, history);
  const vim::Mode after = engine_.mode();
  // Entering or leaving a typing mode can move vim's cursor, as Escape does. If the text did not
  // change, the caret goes back to the separator and the new state is recorded, so the next key
  // does not take it for an outside change.
  if (before != after && (typing_mode(before) || typing_mode(after)) &&
      editor.revision() == revision) {
    editor.restore_selection(SelectionState{std::nullopt, caret, false});
    last_synced_ = DisplayedSelection::capture(editor);
  }
  return handled;
}

bool VimAdapter::insert_text(Editor& editor, std::string_view text) {
  if (!typing_mode(engine_.mode())) return false;
  std::string normalized;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
    // while a lone one stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized += text[i];
  }
  return handle_input(editor, vim::Text{std::move(normalized)}, false, editor_history);
}

SearchRequest VimAdapter::take_search_request() {
  // Reading clears the request, so it is reported once.
  const SearchRequest r = search_request_;
  search_request_ = SearchRequest::None;
  return r;
}

void VimAdapter::sync_selection(Editor& editor) {
  // Nothing has been recorded until a first key is handled, so there is nothing to compare with.
  if (!last_synced_) return;
  const DisplayedSelection now = DisplayedSelection::capture(editor);
  if (now == *last_synced_) return;
  const vim::Mode m = engine_.mode();
  const bool serial_changed = now.serial != last_synced_->serial;
  if (serial_changed && typing_mode(m)) {
    // The selection was moved while typing, so text typed from here on belongs to a new undo step.
    // The reset drops what the engine had collected, and the mode is set again so that the user
    // stays in insert or replace.
    editor.end_undo_group();
    engine_.reset();
    engine_.force_mode(m);
  } else if (!typing_mode(m)) {
    // Outside the typing modes any difference makes the highlight and half-typed commands stale,
    // so both go.
    highlight_.reset();
    engine_.reset();
  } else if (now.revision == last_synced_->revision || !editor.undo_group_is_open()) {
    // Reached while typing with an unchanged serial. If the text changed while the undo group is
    // still open, this branch is skipped and the typing goes on in the same group.
    editor.end_undo_group();
    engine_.reset();
    engine_.force_mode(m);
  }
  last_synced_ = now;
}

// Turns vim's cursor or visual selection into an editor selection. With a highlight set, the
// cursor argument does not decide the position; the highlight's two ends do.
void VimAdapter::show_position(Editor& editor, const Projection& p, std::size_t cursor) {
  const vim::View v = p.view(std::nullopt, cursor, std::nullopt);
  if (highlight_) {
    const std::size_t a = std::min(highlight_->start, highlight_->end);
    const std::size_t b = std::max(highlight_->start, highlight_->end);
    std::size_t from = a;
    // Vim's selection includes the character under its cursor, while the editor's end is
    // exclusive. In "hello" with ends 1 and 3, the range becomes 1 to 4 and shows "ell".
    std::size_t to = std::min(v.next_char(b), p.text().size());
    if (highlight_->linewise()) {
      // Whole lines run from the start of the first to the start of the line after the last.
      from = v.line_start(a);
      to = v.next_line_start(b);
    }
    // Keeps the caret on the side vim's cursor is on: with start 3 and end 1, the anchor goes to 4
    // and the caret to 1.
    const bool forward = highlight_->end >= highlight_->start;
    const Position anchor = p.position(forward ? from : to);
    const Position caret = p.position(forward ? to : from);
    // The first move drops the old selection and places the anchor; the second extends from it, so
    // their order matters.
    editor.move_cursor(anchor.block, anchor.offset, false);
    editor.move_cursor(caret.block, caret.offset, true);
    return;
  }
  const Position caret = p.position(cursor);
  editor.move_cursor(caret.block, caret.offset, false);
}

// Feeds one input and then serves the engine until it wants nothing more: a request is carried out
// and answered through resume, a returned input is fed again, and a replaying macro supplies the
// next one. The view is rebuilt before each step because the one before may have changed the
// document.
bool VimAdapter::handle_input(Editor& editor, vim::Input input, bool boundary,
                              const HistoryHandler& history) {
  if (!enabled_) return false;
  sync_selection(editor);
  // Lets carry notice a yank, which changes the registers without editing the text.
  key_register_version_ = engine_.registers().version();
  vim::View v = view(editor);
  // These Ctrl keys are translated only when they start a command; in typing modes, after an
  // operator or while a key is awaited, the engine gets them as they are.
  if (const auto* key = std::get_if<vim::Key>(&input);
      key != nullptr && !typing_mode(engine_.mode()) && !engine_.operator_pending() &&
      !engine_.awaiting_key()) {
    // With a count typed first the step is a single line, otherwise half a page. A half page set
    // to 0 still moves one line.
    const int amount = engine_.count_pending() ? 1 : static_cast<int>(std::max<std::size_t>(half_page_, 1));
    if (key->is_ctrl('u')) input = vim::MoveLines{-amount};
    else if (key->is_ctrl('d')) input = vim::MoveLines{amount};
    else if (key->is_ctrl('h')) input = vim::MoveChars{-1};
  }
  vim::Outcome outcome = engine_.feed(input, v);
  for (;;) {
    if (const auto* request = std::get_if<vim::Request>(&outcome)) {
      // Recorded before the request runs, since repeated searches, line operators and yanks need
      // the position from before the change.
      cursor_before_ = v.cursor;
      captured_.reset();
      const vim::Answer answer = carry(editor, *request, boundary, history);
      v = view(editor);
      outcome = engine_.resume(answer, v);
      // The registers changed during this request, so the blocks captured by carry_edit go with
      // them. If none were captured the block register is emptied, or a later paste could bring
      // back blocks from an older command.
      if (engine_.registers().version() != register_version_) {
        block_register_ = captured_.value_or(std::vector<tsr_blocks::Block>{});
        register_version_ = engine_.registers().version();
      }
      continue;
    }
    if (const auto* again = std::get_if<vim::FeedInput>(&outcome)) {
      v = view(editor);
      outcome = engine_.feed(again->input, v);
      continue;
    }
    if (engine_.replaying()) {
      v = view(editor);
      if (auto next = engine_.next_macro_input(v.version)) {
        outcome = engine_.feed(*next, v);
        continue;
      }
    }
    break;
  }
  // An unhandled input does not refresh the recorded selection.
  if (std::holds_alternative<vim::NotHandled>(outcome)) return false;
  last_synced_ = DisplayedSelection::capture(editor);
  return true;
}

vim::Answer VimAdapter::carry(Editor& editor, const vim::Request& request, bool boundary,
                              const HistoryHandler& history) {
  // The engine reasoned about a particular revision; if the editor has moved on, its offsets may
  // no longer fit the text.
  if (request.version != version(editor.revision())) return vim::Refused{};
  if (const auto* e = std::get_if<vim::Edit>(&request.what)) {
    return carry_edit(editor, *e, boundary, *request.version);
  }
  if (const auto* c = std::get_if<vim::CursorUpdate>(&request.what)) {
    // Saved before it is overwritten, because a yank from visual mode starts at the old
    // selection's lower end.
    const std::optional<Highlight> previous = highlight_;
    highlight_ = highlight_of(c->visual);
    const Projection& p = projection(editor);
    if (engine_.registers().version() != key_register_version_) {
      const auto reg = engine_.registers().get('"');
      if (reg && reg->linewise) {
        const std::size_t from = previous ? std::min(previous->start, previous->end) : cursor_before_;
        block_register_ = p.yanked_blocks(editor, from, reg->text).value_or(std::vector<tsr_blocks::Block>{});
      } else {
        block_register_.clear();
      }
      // Marks the change as dealt with, so that the check after resume in handle_input does not
      // replace the blocks just stored.
      register_version_ = engine_.registers().version();
    }
    show_position(editor, p, c->cursor);
    return applied({}, false);
  }
  if (const auto* s = std::get_if<vim::Search>(&request.what)) {
    // A new search needs a query from the user, so the direction is left for take_search_request
    // and the engine gets no motion.
    if (!s->repeat) {
      search_request_ = s->forward ? SearchRequest::Forward : SearchRequest::Backward;
      return vim::Refused{};
    }
    if (!stored_search_ || stored_search_->query.empty()) return vim::Refused{};
    const auto matches = editor.find_all(
        stored_search_->query, {stored_search_->match_case, stored_search_->whole_words});
    if (matches.empty()) return vim::Refused{};
    const Projection& p = projection(editor);
    const auto direction = s->forward ? tsr_blocks::Direction::Forward : tsr_blocks::Direction::Backward;
    Position from = p.position(cursor_before_);
    // A forward search starts one position further on, so a match at the cursor is not found
    // again. The loop does the same after each match when a count is given.
    if (s->forward) from = editor.next_position(from.block, from.offset);
    std::optional<std::size_t> found;
    for (std::size_t n = 0; n < std::max<std::size_t>(s->count, 1); ++n) {
      found = tsr_blocks::find::step(matches, from, direction);
      if (!found) return vim::Refused{};
      from = matches[*found].start();
      if (s->forward) from = editor.next_position(from.block, from.offset);
    }
    const auto& m = matches[*found];
    const std::size_t at = p.offset(m.block, m.range.start);
    return vim::MotionRange{{std::min(at, cursor_before_), at}};
  }
  if (const auto* h = std::get_if<vim::History>(&request.what)) {
    const std::uint64_t before = editor.revision();
    // An open group is closed first so that the latest typing forms a complete undo step. The loop
    // then stops at the first step that cannot be applied.
    editor.end_undo_group();
    for (std::size_t n = 0; n < std::max<std::size_t>(h->count, 1); ++n) {
      if (!history(editor, h->redo)) break;
    }
    highlight_.reset();
    return applied({}, editor.revision() != before);
  }
  if (const auto* indent = std::get_if<vim::IndentLines>(&request.what)) {
    if (boundary) return vim::Refused{};
    const Projection& p = projection(editor);
    const std::size_t first = p.position(indent->range.start).block;
    std::size_t last = p.position(indent->range.end).block;
    // A range that ends exactly at a block's start does not include that block. With starts 0, 4
    // and 8, the range 0 to 8 covers blocks 0 and 1. The first block always stays in.
    if (last > first && p.block_starts()[last] == indent->range.end) --last;
    // One group around all rounds makes an indent with a count undo as a single step.
    editor.begin_undo_group();
    for (std::size_t n = 0; n < std::max<std::size_t>(indent->count, 1); ++n) {
      editor.indent_blocks(first, last + 1, indent->outdent ? -1 : 1);
    }
    editor.end_undo_group();
    highlight_.reset();
    // Indenting may have changed the revision, so the projection is fetched again. The highlight
    // is cleared before it is shown, or a selection would appear instead of a caret.
    const Projection& fresh = projection(editor);
    show_position(editor, fresh, fresh.block_starts()[first]);
    return applied({}, false);
  }
  return vim::Refused{};
}

vim::Answer VimAdapter::carry_edit(Editor& editor, const vim::Edit& e, bool boundary,
                                   std::uint64_t version) {
  // On a separator only edits that replace nothing pass, such as a mere change of cursor.
  if (boundary && !e.replacements.empty()) return vim::Refused{};
  std::vector<vim::AppliedEdit> edits;
  std::optional<std::size_t> first_non_blank;
  {
    // Taken out of the cache: the edits below change the editor under it.
    projection(editor);
    const Projection p = std::move(*cached_);
    cached_.reset();
    std::optional<BlockRange> line_blocks;
    // An operator that covers whole lines is matched to whole blocks, using the cursor from before
    // the edit.
    if (const auto pending = engine_.pending_operator()) {
      const vim::View v = p.view(version, cursor_before_, visual_of(highlight_));
      line_blocks = p.line_operator(*pending, pending->count, v);
      if (line_blocks) {
        // Copied before the edit removes them. Once the registers change, handle_input keeps these
        // copies, so a later paste can restore kinds and styles as well as text.
        captured_.emplace(editor.blocks().begin() + static_cast<std::ptrdiff_t>(line_blocks->first),
                          editor.blocks().begin() + static_cast<std::ptrdiff_t>(line_blocks->second));
      }
    }
    // Hint 0 opens and closes a group around this edit, 1 only opens it and 3 only closes it.
    // Other values leave the group alone, so several edits can share one undo step.
    if (e.undo_hint == 0 || e.undo_hint == 1) editor.begin_undo_group();
    for (const auto& r : e.replacements) {
      // The replaced text is read from the old projection with the range cut to its length: in a
      // text of 10, the range 8 to 12 yields offsets 8 to 10. The reported range stays as it was
      // requested.
      const std::size_t start = std::min(r.range.start, p.text().size());
      const std::size_t end = std::clamp(r.range.end, start, p.text().size());
      edits.push_back({r.range, r.text, p.text().substr(start, end - start)});
    }
    if (!boundary) first_non_blank = apply_edits(editor, p, e, line_blocks);
  }
  const Projection& fresh = projection(editor);
  std::size_t cursor = e.cursor;
  // A block edit may ask for the cursor on a block's first non-blank character. The index is
  // checked against the new projection because the edit can leave fewer blocks.
  if (first_non_blank && *first_non_blank < fresh.block_starts().size()) {
    const vim::View v = fresh.view(std::nullopt, 0, std::nullopt);
    cursor = v.first_non_blank(fresh.block_starts()[*first_non_blank]);
  }
  highlight_ = highlight_of(e.visual);
  // The engine's cursor may lie past the end of the shortened text, so it is capped.
  show_position(editor, fresh, std::min(cursor, fresh.text().size()));
  if (e.undo_hint == 0 || e.undo_hint == 3) editor.end_undo_group();
  return applied(std::move(edits), editor.revision() != version);
}

}  // namespace tsr_blocks_vim
