// Keys of the active editor view: editing commands with the key profile's
// bindings, caret motion over laid-out rows, and typed text through the
// Markdown input rules. Undo and Redo are the dispatcher's.
#include <algorithm>
#include <cmath>

#include "tessarine/document/paste_assets.hpp"
#include "tessarine/editor/empty_slide.hpp"
#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/bindings.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::editor::input {

namespace {

namespace doc = tsr_document_session::document;
namespace r = tsr_editor_ui::render;

// Key names of the window layer on the left, the names command() compares with on the right. A
// named key that isn't listed gets no name and its press is skipped. Space becomes " ", which
// keyboard() treats as typed text.
const std::pair<std::string_view, std::string_view> kNamed[] = {
    {"Enter", "Enter"},       {"Tab", "Tab"},        {"Space", " "},
    {"ArrowDown", "Down"},    {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"ArrowUp", "Up"},        {"End", "End"},        {"Home", "Home"},
    {"PageDown", "PageDown"}, {"PageUp", "PageUp"},  {"Backspace", "Backspace"},
    {"Delete", "Delete"},     {"Escape", "Esc"},     {"F2", "F2"},
};

using window::KeyCode;

// Finds a letter by the key's place on the keyboard, for Control chords that bring no printable
// text. Letters outside the table give nothing, and the caller goes on to the logical key.
std::optional<char> physical_letter(KeyCode code) {
  static const std::pair<KeyCode, char> letters[] = {
      {KeyCode::KeyA, 'a'}, {KeyCode::KeyB, 'b'}, {KeyCode::KeyD, 'd'}, {KeyCode::KeyE, 'e'},
      {KeyCode::KeyF, 'f'}, {KeyCode::KeyH, 'h'}, {KeyCode::KeyK, 'k'}, {KeyCode::KeyL, 'l'},
      {KeyCode::KeyN, 'n'}, {KeyCode::KeyO, 'o'}, {KeyCode::KeyP, 'p'}, {KeyCode::KeyT, 't'},
      {KeyCode::KeyV, 'v'}, {KeyCode::KeyY, 'y'}};
  for (const auto& [c, l] : letters)
    if (c == code) return l;
  return std::nullopt;
}

bool has_control_character(std::string_view text) {
  // Code points below 32, 127 and the C1 range 128-159 (as UTF-8: C2 80..C2 9F).
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return true;
    // Checks the second byte, because C2 also begins ordinary characters: the no-break space is C2
    // A0 and passes, since A0 lies above 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return true;
    }
  }
  return false;
}

// True where typed text would otherwise land in a separator: at the start of the first editable
// block, or at the end of a separator that is followed by another one or by nothing. insert() and
// at_slide() then add a paragraph to hold the text.
bool at_separator_boundary(const tsr_blocks::Editor& editor) {
  if (editor.selection()) return false;
  const auto caret = editor.cursor();
  const auto& blocks = editor.blocks();
  if (caret.block >= blocks.size() || !tsr_editor_ui::is_separator(blocks[caret.block]))
    return false;
  if (caret.offset == 0 && caret.block == editor.first_editable_block()) return true;
  return caret.offset == blocks[caret.block].text.size() &&
         (caret.block + 1 == blocks.size() || tsr_editor_ui::is_separator(blocks[caret.block + 1]));
}

// The mounted row of a block and its laid-out text, when the row was
// shaped for the block's current text.
struct Shaped {
  ecs::Entity row;
  // Points at the world's own component, so use it before the world or the row changes.
  const ui::TextLayoutInfo* layout;
  ui::Vec2 origin;  // logical window px
};
std::optional<Shaped> shaped_block(const ecs::World& world, const View& view,
                                   const tsr_blocks::Block& block) {
  const auto found = view.rows.find(block.id);
  if (found == view.rows.end() || !world.is_alive(found->second)) return std::nullopt;
  const auto* row = world.get<r::Row>(found->second);
  // A row can lag behind an edit made earlier in the same run. Both the row's copy and the
  // layout's text must equal the block's text, or caret offsets would be looked up in a layout of
  // other text; callers then fall back to moves without layout.
  if (!row || row->block.text != block.text) return std::nullopt;
  const auto* layout = world.get<ui::TextLayoutInfo>(row->text);
  const auto* node = world.get<ui::ComputedNode>(row->text);
  const auto* transform = world.get<ui::UiGlobalTransform>(row->text);
  if (!layout || !layout->layout || !node || !transform || layout->text != block.text)
    return std::nullopt;
  return Shaped{found->second, layout,
                r::text_origin(node->size, transform->translation()) * node->inverse_scale_factor};
}

// The lower bound of 0.1 keeps divisions by the scale finite when a layout reports zero.
float scale_of(const ui::TextLayoutInfo& layout) { return std::max(layout.scale_factor, 0.1f); }

// The view's visual memories as the layout navigation keeps them.
CaretAffinity affinity_of(const View& view, const tsr_blocks::Editor& editor) {
  CaretAffinity memory;
  // Offsets mean something for one revision only, so a memory from before an edit is ignored and
  // the affinity falls back to its default.
  if (view.caret_memory && view.caret_memory->revision == editor.revision()) {
    memory.caret = tsr_blocks::Position{view.caret_memory->block, view.caret_memory->offset};
    memory.affinity = view.caret_memory->upstream ? Affinity::Upstream : Affinity::Downstream;
  }
  if (view.anchor_memory && view.anchor_memory->revision == editor.revision())
    memory.anchor = view.anchor_memory->upstream ? Affinity::Upstream : Affinity::Downstream;
  return memory;
}
void remember(View& view, const tsr_blocks::Editor& editor, const CaretAffinity& memory) {
  const auto caret = editor.cursor();
  // Stamped with the present revision, so the next edit makes it stale by itself. Upstream is
  // stored only if the memory was recorded for the very position the cursor has now.
  view.caret_memory = VisualMemory{caret.block, caret.offset, editor.revision(),
                                   memory.caret == caret && memory.affinity == Affinity::Upstream};
  if (memory.anchor && editor.anchor())
    view.anchor_memory = VisualMemory{editor.anchor()->block, editor.anchor()->offset,
                                      editor.revision(), *memory.anchor == Affinity::Upstream};
  else
    view.anchor_memory.reset();
}

void visual_motion(ecs::World& world, View& view, tsr_blocks::Editor& editor, std::string_view name,
                   bool shift) {
  const auto& blocks = editor.blocks();
  const auto caret = editor.cursor();
  if (caret.block >= blocks.size()) return;
  const auto selection = editor.selection();
  // Without Shift, Left or Right over a selection collapses it to one of its ends and takes no
  // further step.
  if ((name == "Left" || name == "Right") && !shift && selection &&
      selection->first != selection->second) {
    const auto to = name == "Left" ? selection->first : selection->second;
    view.move_visual(editor, to.block, to.offset, false, false);
    return;
  }
  const bool pinned = view.one_block.has_value();
  // With an up-to-date layout navigate_layout has the last word, even when it reports no move. The
  // code below serves rows that aren't mounted or whose shaping is behind the text; it moves in
  // text order and knows hard line breaks but no soft wraps.
  if (const auto shaped = shaped_block(world, view, blocks[caret.block])) {
    CaretAffinity memory = affinity_of(view, editor);
    if (navigate_layout(editor, memory, *shaped->layout, name, shift, pinned))
      remember(view, editor, memory);
    return;
  }
  const std::string& text = blocks[caret.block].text;
  std::optional<tsr_blocks::Position> to;
  if (name == "Left") {
    to = editor.previous_position(caret.block, caret.offset);
  } else if (name == "Right") {
    to = editor.next_position(caret.block, caret.offset);
  } else if (name == "Home") {
    // At offset 0 the search is skipped, since 0 - 1 would wrap round and rfind would scan the
    // whole text. In "ab\ncd" at offset 4, rfind starts at 3, finds the newline at 2, and Home
    // goes to 3.
    const auto nl = caret.offset == 0 ? std::string::npos : text.rfind('\n', caret.offset - 1);
    to = tsr_blocks::Position{caret.block, nl == std::string::npos ? 0 : nl + 1};
  } else {
    const auto nl = text.find('\n', caret.offset);
    to = tsr_blocks::Position{caret.block, nl == std::string::npos ? text.size() : nl};
  }
  if (to && to->block == caret.block && *to != caret) {
    view.move_visual(editor, to->block, to->offset, false, shift);
    return;
  }
  if (pinned) return;
  if (const auto next = editor.visible_neighbor(caret.block, name == "Right")) {
    const std::size_t offset = name == "Right" ? 0 : blocks[*next].text.size();
    view.move_visual(editor, *next, offset, false, shift);
  }
}

void move_vertical(ecs::World& world, View& view, tsr_blocks::Editor& editor, bool down,
                   bool extend) {
  const auto& blocks = editor.blocks();
  const auto caret = editor.cursor();
  if (caret.block >= blocks.size()) return;
  std::optional<float> goal;
  // The goal is the x that a run of Up and Down steers for. It counts only while the caret is
  // exactly where the last vertical move left it and the text is unchanged.
  if (view.vertical_goal && view.vertical_goal->block == caret.block &&
      view.vertical_goal->offset == caret.offset &&
      view.vertical_goal->revision == editor.revision())
    goal = view.vertical_goal->x;
  std::optional<tsr_blocks::Position> target;
  bool upstream = false;
  const auto shaped = shaped_block(world, view, blocks[caret.block]);
  if (shaped) {
    const float s = scale_of(*shaped->layout);
    const ui::Rect c =
        shaped->layout->caret(static_cast<std::uint32_t>(caret.offset),
                              view.affinity(caret.block, caret.offset, editor.revision()));
    // An existing goal is kept, so passing through a short line doesn't lose the column. It is
    // stored in logical window pixels, which stay comparable between blocks: origin 100, caret x
    // 60 at scale 2 gives 130, and (130 - 100) * 2 leads back to 60.
    if (!goal) goal = shaped->origin.x + c.min.x / s;
    // One pixel beyond the caret's rectangle falls on the adjacent line. If that lies outside the
    // layout, the caret was on the first or last line, no target is set, and the neighbouring
    // block is tried.
    const float y = down ? c.max.y + 1 : c.min.y - 1;
    if (y >= 0 && y < shaped->layout->size.y) {
      const float x = (*goal - shaped->origin.x) * s;
      target = tsr_blocks::Position{
          caret.block,
          std::min<std::size_t>(shaped->layout->hit({x, y}), blocks[caret.block].text.size())};
    }
  }
  if (!target) {
    const auto next = view.one_block ? std::nullopt : editor.visible_neighbor(caret.block, down);
    if (!next) {
      // With no block to go to, Down runs to the end of the text and Up to its start.
      target = tsr_blocks::Position{caret.block, down ? blocks[caret.block].text.size() : 0};
    } else if (const auto there = shaped_block(world, view, blocks[*next]); there && goal) {
      const float s = scale_of(*there->layout);
      // Going down enters the next block on its top line, going up on its bottom line. The bound
      // of 0 covers a layout less than one pixel high.
      const float y = down ? 0 : std::max(there->layout->size.y - 1, 0.0f);
      const float x = (*goal - there->origin.x) * s;
      target = tsr_blocks::Position{
          *next, std::min<std::size_t>(there->layout->hit({x, y}), blocks[*next].text.size())};
    } else {
      // Without a layout for the neighbour, or without a goal, the caret takes the edge it meets
      // first: the start going down, the end going up.
      target = tsr_blocks::Position{*next, down ? 0 : blocks[*next].text.size()};
    }
  }
  view.move_visual(editor, target->block, target->offset, upstream, extend);
  const auto now = editor.cursor();
  // Stored with the position read back after the move, because the next Up or Down compares the
  // goal with the caret before it uses it.
  if (goal)
    view.vertical_goal = VerticalGoal{now.block, now.offset, editor.revision(), *goal};
  else
    view.vertical_goal.reset();
}

void scroll_by(View& view, float delta) {
  // The upper limit is itself held at 0, so content shorter than the viewport can't scroll: total
  // 500 and viewport 600 give a limit of 0.
  view.scroll = std::min(std::max(view.scroll + delta, 0.0f),
                         std::max(view.heights.total() - view.viewport_height, 0.0f));
  // Drops a reveal requested earlier for this key, so that the caret doesn't call the view back
  // from where it was scrolled. keyboard() sets the flag before it runs the command, which makes
  // this the later word.
  view.reveal_pending = false;
}

// Scrolls so that the caret's line sits in the middle of the viewport: the
// line as drawn when the caret's row is laid out, else its block's first.
void center_caret(const ecs::World& world, View& view, const tsr_blocks::Editor& editor) {
  const auto caret = editor.cursor();
  // The heights are checked apart from the blocks, since the two lists may differ in length after
  // an edit.
  if (caret.block >= view.heights.len() || caret.block >= editor.blocks().size()) return;
  float line = 0;  // the middle of the caret's line below the block's top
  if (const auto found = view.rows.find(editor.blocks()[caret.block].id);
      found != view.rows.end()) {
    if (const auto* row = world.get<tsr_editor_ui::render::Row>(found->second)) {
      line = row->block_box.first_line();
      const auto* node = world.get<ui::ComputedNode>(row->text);
      const auto* transform = world.get<ui::UiGlobalTransform>(row->text);
      if (node && transform && view.caret_rect) {
        const ui::Vec2 origin =
            tsr_editor_ui::render::text_origin(node->size, transform->translation()) *
            node->inverse_scale_factor;
        // Caret rectangle and origin are both in logical window pixels, so their difference is the
        // place within the text, and text_y makes it relative to the block: caret 310 to 330,
        // origin 300, text_y 6 gives 26.
        line = row->block_box.text_y + 0.5f * (view.caret_rect->min.y + view.caret_rect->max.y) -
               origin.y;
      }
    }
  }
  scroll_by(view, view.heights.top(caret.block) + line - 0.5f * view.viewport_height - view.scroll);
}

const tsr_editor_ui::table::TableEditor* table_of(const ecs::World& world, ecs::Entity v) {
  return world.get<tsr_editor_ui::table::TableEditor>(v);
}

// One vim key. In a synchronised document the block editor keeps no
// history of its own, so vim's undo and redo go through the document's.
bool vim_key(tsr_blocks_vim::VimAdapter& vim, tsr_blocks::Editor& editor, std::string_view key,
             state::Studio* studio) {
  if (!studio || !sync::history_available(*studio)) return vim.handle(editor, key);
  return vim.handle_with_history(editor, key, false, [studio](tsr_blocks::Editor& e, bool redo) {
    // The result has two layers. An empty outer one makes the editor's own undo or redo run
    // instead; a failed or false inner one is reported as nothing done, without that fallback.
    const auto result = sync::undo(*studio, e, redo);
    return result ? (*result && **result) : (redo ? e.redo() : e.undo());
  });
}

// A null editor means there is nothing to edit and callers stop. A null studio is allowed
// alongside an editor: vim then uses its own history and a paste gets no assets.
struct Target {
  tsr_blocks::Editor* editor = nullptr;
  state::Studio* studio = nullptr;
};
Target target_of(ecs::World& world, ecs::Entity view_entity) {
  Target t;
  const auto* of = world.get<ViewDocument>(view_entity);
  // A view without a document, or whose document has been despawned, yields the empty target.
  if (!of || !world.is_alive(of->document)) return t;
  t.editor = editor_of(world, view_entity);
  if (auto studio = world.get_mut<state::Studio>(of->document)) t.studio = &studio->get();
  return t;
}

}  // namespace

std::optional<std::string> key_name(const tsr_design::keyboard::KeyedEvent& press) {
  const auto& e = press.event;
  const auto& m = press.modifiers;
  if (e.logical_key.kind == window::Key::Kind::Character) {
    // Comes before the Control branch, so a Control chord on a character key whose text is "\r" is
    // named Enter; further down its code 13 would have made it "m". The same holds for "\n" and,
    // on the next check, for "\t".
    if (e.text == "\n" || e.text == "\r" || e.logical_key.value == "\n" ||
        e.logical_key.value == "\r")
      return "Enter";
    if (e.text == "\t" || e.logical_key.value == "\t") return "Tab";
  }
  if (m.control() && !m.command() && !m.alt()) {
    const std::string text = e.text.value_or(
        e.logical_key.kind == window::Key::Kind::Character ? e.logical_key.value : "");
    if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0])))
      return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))));
    // Control chords may arrive as the control codes 1 to 26, which stand for a to z: code 23
    // gives 'a' + 22, which is "w".
    if (text.size() == 1 && text[0] >= 1 && text[0] <= 26)
      return std::string(1, static_cast<char>('a' + text[0] - 1));
    // Printable text that isn't a single ASCII letter keeps its own meaning, such as a digit or a
    // sign. The physical key is consulted when the text is empty or a control character.
    const bool printable = !text.empty() && !has_control_character(text);
    if (!printable)
      if (const auto letter = physical_letter(e.key_code)) return std::string(1, *letter);
  }
  // Read from the physical key, because Alt can turn the letter into another character on some
  // platforms. keyboard() sends exactly these two on as commands; other Alt characters are typed.
  if (m.alt() && !m.control() && !m.command()) {
    if (e.key_code == KeyCode::KeyB) return "b";
    if (e.key_code == KeyCode::KeyF) return "f";
  }
  if (e.logical_key.kind == window::Key::Kind::Character) return e.logical_key.value;
  if (e.logical_key.kind == window::Key::Kind::Named) {
    for (const auto& [named, name] : kNamed)
      if (e.logical_key.value == named) return std::string(name);
  }
  return std::nullopt;
}

void insert(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim, View& view,
            std::string_view text, tsr_editor_ui::table::TableEditor* table, state::Studio* studio) {
  // Brings the adapter in line with the editor's selection before its mode is read below.
  vim.sync_selection(editor);
  if (view.one_block) {
    const auto caret = editor.cursor();
    const auto anchor = editor.anchor();
    // Both ends of a selection must lie in the shown block. Otherwise the text is dropped, since
    // replacing the selection would change blocks this view doesn't show. Tables, vim and the
    // input rules are bypassed either way.
    if (caret.block == *view.one_block && (!anchor || anchor->block == *view.one_block))
      editor.insert_within_block(text);
    return;
  }
  // A table that declines the text lets it go on as ordinary typing.
  if (table && table->active() && table->insert(editor, text)) {
    view.input_rules.clear();
    return;
  }
  if (vim.enabled() && std::string_view(vim.mode()) != "INSERT") {
    view.input_rules.clear();
    // REPLACE takes the whole text in one call, while the other modes outside INSERT read it as a
    // series of keys, one per code point.
    if (std::string_view(vim.mode()) == "REPLACE") {
      if (!text.empty())
        empty_slide::edit(editor, [&](tsr_blocks::Editor& e) { (void)vim.handle(e, text); });
      return;
    }
    for (std::size_t i = 0; i < text.size();) {
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so "é" (C3 A9) gives n = 2 and
      // reaches vim as one key.
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      (void)vim_key(vim, editor, text.substr(i, n), studio);
      i += n;
    }
    return;
  }
  if (text.empty()) return;
  if (at_separator_boundary(editor)) {
    // The new paragraph and what is typed into it are one undo step.
    const bool open = editor.undo_group_is_open();
    // A group is opened here only if none is open, and closed below only in that case, so a
    // caller's larger undo step isn't cut short.
    if (!open) editor.begin_undo_group();
    const auto caret = editor.cursor();
    // At the very start the paragraph goes in front of the separator, at its index; otherwise it
    // goes behind. With the caret at the end of block 4 it becomes block 5.
    const bool before = caret.offset == 0 && caret.block == editor.first_editable_block();
    const std::size_t at = before ? caret.block : caret.block + 1;
    tsr_blocks::Block paragraph(0, tsr_blocks::BlockKind{}, "");
    editor.insert_block(at, std::move(paragraph));
    editor.move_cursor(at, 0, false);
    view.input_rules.insert(editor, vim, text);
    if (!open) editor.end_undo_group();
    view.autocomplete.typed(editor);
    return;
  }
  // Completion is told about typing only if the text really changed, which the revision shows.
  const std::uint64_t before = editor.revision();
  view.input_rules.insert(editor, vim, text);
  if (editor.revision() != before) view.autocomplete.typed(editor);
}

namespace {

// Text on the stage stays on one line: each line break becomes one space.
std::string one_line(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In a "\r\n" pair the "\r" is skipped and the "\n" gives the space, so "a\r\nb" becomes "a b"
    // and not "a  b". A lone "\r" also becomes a space.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line += text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
  }
  return line;
}

// Runs `edit` with a new empty paragraph first when the caret stands at a
// slide's empty end, all in one undo step.
template <typename Edit>
void at_slide(tsr_blocks::Editor& editor, Edit&& edit) {
  // Placement and undo grouping follow the separator case of insert(); here the edit is passed in,
  // so that plain and rich pastes can share it.
  if (!at_separator_boundary(editor)) {
    edit();
    return;
  }
  const bool open = editor.undo_group_is_open();
  if (!open) editor.begin_undo_group();
  const auto caret = editor.cursor();
  const bool before = caret.offset == 0 && caret.block == editor.first_editable_block();
  const std::size_t at = before ? caret.block : caret.block + 1;
  editor.insert_block(at, tsr_blocks::Block(0, tsr_blocks::BlockKind{}, ""));
  editor.move_cursor(at, 0, false);
  edit();
  if (!open) editor.end_undo_group();
}

// Starts a clipboard operation of the view and settles it at once when its
// transfer is already done.
void start_clipboard(ecs::World& world, ecs::Entity view_entity, clipboard::Clipboard& board,
                     clipboard::PendingKind kind, bool rich, const state::Studio* studio,
                     bool with_session) {
  Target t = target_of(world, view_entity);
  auto table = world.get<tsr_editor_ui::table::TableEditor>(view_entity);
  if (!t.editor) return;
  // One operation at a time: a second request is ignored until the first has settled. The view is
  // used unchecked here, as command() has already made sure that it exists.
  if (world.get<View>(view_entity)->pending_clipboard) return;
  clipboard::Pending pending;
  pending.kind = kind;
  // Records what the request was made for. settle_clipboard compares this with the state at
  // completion, so it has to be captured before the transfer begins.
  pending.target = clipboard::Target::capture(*t.editor, table ? table->selection : std::nullopt);
  // A cut only writes here. The text is removed in settle_clipboard once the write has succeeded,
  // so a failing clipboard loses nothing.
  if (kind == clipboard::PendingKind::Copy || kind == clipboard::PendingKind::Cut) {
    const auto* assets = with_session && studio ? &(*studio)->assets : nullptr;
    pending.transfer = board.write(world, clipboard::Contents::selection(*t.editor, assets));
  } else {
    pending.transfer = board.read(world, rich);
  }
  world.get_mut<View>(view_entity)->get().pending_clipboard = std::move(pending);
  // A transfer that isn't done yet stays in pending_clipboard, and keyboard() tries again on its
  // later runs.
  settle_clipboard(world, view_entity);
}

}  // namespace

void paste(tsr_blocks::Editor& editor, tsr_blocks_vim::VimAdapter& vim,
           tsr_editor_ui::table::TableEditor& table, View& view, std::string_view text) {
  vim.sync_selection(editor);
  if (text.empty()) return;
  view.input_rules.clear();
  // insert() does the checks that keep the text within the one block.
  if (view.one_block) {
    insert(editor, vim, view, text);
    return;
  }
  if (view.on_stage) {
    editor.insert_text(one_line(text));
    return;
  }
  // An active cell is offered the text first; if it declines, the paste goes into the document.
  if (table.active() && table.insert(editor, text)) return;
  at_slide(editor, [&] {
    const std::string_view mode = vim.mode();
    // With a selection the editor does the insertion even in INSERT or REPLACE, and so it does in
    // the other modes, where the text must not be read as vim keys.
    if (vim.enabled() && (mode == "INSERT" || mode == "REPLACE") && !editor.selection())
      vim.insert_text(editor, text);
    else
      editor.insert_text(text);
  });
}

void settle_clipboard(ecs::World& world, ecs::Entity view_entity) {
  auto view_mut = world.get_mut<View>(view_entity);
  if (!view_mut || !view_mut->read().pending_clipboard) return;
  auto result = view_mut->get().pending_clipboard->transfer.poll();
  // Empty means still under way: the pending operation stays in place for the next call.
  if (!result) return;
  View& view = view_mut->get();
  // Moved out and cleared before any of the exits below, since a leftover entry would block every
  // later clipboard request of this view.
  const clipboard::Pending pending = std::move(*view.pending_clipboard);
  view.pending_clipboard.reset();
  if (!*result) {
    view.hint = "Clipboard: " + result->error();
    return;
  }
  Target t = target_of(world, view_entity);
  auto table_mut = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity);
  auto vim_mut = world.get_mut<tsr_editor_ui::EditorVim>(view_entity);
  if (!t.editor || !table_mut || !vim_mut) return;
  tsr_blocks::Editor& editor = *t.editor;
  auto& table = table_mut->get();
  auto& vim = vim_mut->get().adapter;
  // Work asked for another caret, text or cell is dropped.
  if (!(clipboard::Target::capture(editor, table.selection) == pending.target)) return;
  View& v = world.get_mut<View>(view_entity)->get();
  const clipboard::Contents& contents = **result;
  switch (pending.kind) {
    case clipboard::PendingKind::Copy:
      return;
    case clipboard::PendingKind::Cut:
      // Inserting an empty text replaces the selection with nothing. The cell goes first, and the
      // editor follows if the cell declines.
      if (!(table.active() && table.insert(editor, ""))) editor.insert_text("");
      return;
    case clipboard::PendingKind::Paste: {
      vim.sync_selection(editor);
      // A cell is offered the blocks without any assets. If there are none, or the table refuses
      // them, the plain text is pasted below.
      if (table.active()) {
        if (auto blocks = contents.blocks(nullptr); blocks && table.paste_rich(editor, *blocks)) {
          v.input_rules.clear();
          v.reveal_pending = true;
          return;
        }
      } else if (!v.on_stage && !v.one_block) {
        // Declared outside the call because blocks() gets a pointer to it. Without a studio the
        // pointer is null.
        std::optional<clipboard::PasteAssets> assets;
        if (t.studio) assets = tessarine::document::paste_assets(*t.studio);
        if (auto blocks = contents.blocks(assets ? &*assets : nullptr)) {
          v.input_rules.clear();
          at_slide(editor, [&] { editor.paste_blocks(std::move(*blocks)); });
          v.reveal_pending = true;
          return;
        }
      }
      // Reached on the stage, in a view of one block, and wherever the clipboard had no usable
      // blocks.
      paste(editor, vim, table, v, contents.text);
      v.reveal_pending = true;
      return;
    }
    case clipboard::PendingKind::PastePlain:
      vim.sync_selection(editor);
      paste(editor, vim, table, v, contents.text);
      v.reveal_pending = true;
      return;
  }
}

// The numbered stages are in order of precedence: each either consumes the key and returns or lets
// it through to the next. Moving one changes who wins a key, for instance an open slash menu over
// vim.
void command(ecs::World& world, ecs::Entity view_entity, std::string_view name, Mods mods,
             clipboard::Clipboard& board) {
  namespace bindings = tsr_editor_ui::bindings;
  Target t = target_of(world, view_entity);
  auto view_mut = world.get_mut<View>(view_entity);
  auto vim_mut = world.get_mut<tsr_editor_ui::EditorVim>(view_entity);
  if (!t.editor || !view_mut || !vim_mut) return;
  tsr_blocks::Editor& editor = *t.editor;
  View& view = view_mut->get();
  auto& vim = vim_mut->get().adapter;

  // 1, 2.
  vim.sync_selection(editor);
  const bool plain = !mods.control && !mods.alt && !mods.command && !mods.shift;
  // A plain Backspace leaves the rules' state alone, because input_rules.backspace needs it
  // further down to act on what was just typed. Any other key ends that chance.
  if (!(name == "Backspace" && plain)) view.input_rules.clear();

  // 3. On the stage, Enter applies the draft and Escape cancels it.
  if (view.on_stage) {
    if (name == "F2") return;
    if (name == "Enter") {
      // Enter with a modifier is consumed without effect. Once finish is set, keyboard() skips the
      // remaining presses.
      if (plain) view.finish = stage_text::Finish::Apply;
      return;
    }
    if (name == "Esc") {
      view.finish = stage_text::Finish::Cancel;
      return;
    }
  }

  // 4. The key profile's binding.
  const std::string_view mode = vim.mode();
  const bool in_cell = table_of(world, view_entity) && table_of(world, view_entity)->active();
  // Whether keys type text here rather than act as vim commands. A view of one block and an edited
  // cell count as typing whatever mode vim is in; the flag goes into the binding lookup and later
  // decides about Enter, Tab and Alt.
  const bool inserting =
      view.one_block || in_cell || !vim.enabled() || mode == "INSERT" || mode == "REPLACE";
  const bindings::Command bound =
      bindings::resolve(tsr_design::keyboard::is_mac(world), name, mods.control, mods.alt,
                        mods.command, mods.shift, true, inserting);
  // An unbound key keeps its own name, so the branches below serve both bound commands and raw
  // keys; `bound` tells them apart where it matters.
  const std::string_view command_name = bound ? *bound : name;
  if (command_name != "Up" && command_name != "Down") view.vertical_goal.reset();
  const auto caret = editor.cursor();

  // 6. A view of one block never leaves it.
  if (view.one_block) {
    const std::size_t only = *view.one_block;
    const auto anchor = editor.anchor();
    // A caret or anchor outside the block means an edit could reach text that isn't shown, so the
    // key does nothing.
    if (caret.block != only || (anchor && anchor->block != only)) return;
    const std::size_t length = editor.blocks()[only].text.size();
    if (!bound) {
      if (mods.control || (mods.command && mods.alt)) return;
      if (mods.command) {
        if (name == "a" || name == "A") {
          // The first move sets the anchor at 0 and the second extends to the end; the order
          // leaves the caret at the end.
          editor.move_cursor(only, 0, false);
          editor.move_cursor(only, length, true);
        } else if (name == "v" || name == "V") {
          // Clipboard work here asks for plain text and passes no session, so no assets are
          // involved.
          start_clipboard(world, view_entity, board, clipboard::PendingKind::PastePlain, false,
                          t.studio, false);
        } else if ((name == "c" || name == "C" || name == "x" || name == "X") &&
                   editor.selection()) {
          const bool cut = name == "x" || name == "X";
          start_clipboard(world, view_entity, board,
                          cut ? clipboard::PendingKind::Cut : clipboard::PendingKind::Copy, false,
                          t.studio, false);
        }
        return;
      }
    }
    const bool selection = editor.selection().has_value();
    if (command_name == "Delete") {
      // Delete at the end of the text, like Backspace at offset 0, would reach into the
      // neighbouring block, so it runs only with a selection or with text left on that side.
      if (caret.offset < length || selection) editor.delete_forward();
    } else if (command_name == "Backspace") {
      if (caret.offset > 0 || selection) editor.backspace();
    } else if (command_name == "PageUp" || command_name == "PageDown") {
      scroll_by(view, (command_name == "PageUp" ? -0.9f : 0.9f) * view.viewport_height);
    } else if (command_name == "Up" || command_name == "Down") {
      move_vertical(world, view, editor, command_name == "Down", mods.shift);
    } else if (command_name == "Tab" && !mods.shift) {
      editor.insert_within_block("    ");
    } else if (command_name == "Enter") {
      // A real split would put the rest of the text into a second block, outside this view.
      editor.insert_soft_break();
    } else if (command_name == "DocumentStart" || command_name == "DocumentEnd") {
      editor.move_cursor(only, command_name == "DocumentStart" ? 0 : length, mods.shift);
    } else if (command_name == "Left" || command_name == "Right" || command_name == "Home" ||
               command_name == "End") {
      visual_motion(world, view, editor, command_name, mods.shift);
    } else if (const auto to = bindings::document_target(editor, command_name);
               to && to->block == only) {
      // Targets in other blocks were filtered out by the condition, so such a command has no
      // effect here.
      editor.move_cursor(to->block, to->offset, mods.shift);
    }
    return;
  }

  // 7. The popups see the key first.
  {
    auto menu = world.get_mut<tsr_editor_ui::slash::SlashMenu>(view_entity);
    const bool typing = !view.on_stage && (!vim.enabled() || mode == "INSERT") &&
                        !(table_of(world, view_entity) && table_of(world, view_entity)->active()) &&
                        view.ime_text.empty();
    if (menu) {
      auto& m = menu->get();
      // Refreshed before the key is offered, since the caret or text may have changed since the
      // last key and is_active must speak for the present state.
      m.refresh(editor, typing);
      const bool only_control = mods.control && !mods.alt && !mods.command && !mods.shift;
      // Control chords count when they are bound to Up or Down, and are then passed under that
      // name, so that they move through the menu like the arrow keys.
      const bool offered =
          plain || (only_control && (command_name == "Up" || command_name == "Down"));
      const std::string_view key = only_control ? command_name : name;
      if (offered && m.is_active() &&
          m.consume_key(editor, key, vim.enabled() && mode == "INSERT")) {
        view.reveal_pending = true;
        return;
      }
      // Completion gets its turn only when the slash menu is closed, so one key can't act on both.
      if (plain && !m.is_active() && typing &&
          view.autocomplete.consume_key(editor, name, vim.enabled())) {
        view.reveal_pending = true;
        return;
      }
    }
  }

  // 8. The main view.
  if (command_name == "F2") {
    vim.set_enabled(editor, !vim.enabled());
    return;
  }
  if (command_name == "Enter" && mods.command && !mods.control && !mods.alt && !mods.shift) {
    // If the block has nothing to activate, the key goes on through the checks below.
    if (editor.activate_block(caret.block)) return;
  }
  if (command_name == "Esc") {
    if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity)) table->get().finish();
    view.edited_cell.reset();
    view.hint = kDefaultHint;
    view.ime_text.clear();
    view.ime_selection.reset();
    if (vim.enabled()) (void)vim.handle(editor, "Esc");
    // Read after vim has handled Esc, as that may move the caret. Moving to the same place without
    // extending drops the selection.
    const auto now = editor.cursor();
    editor.move_cursor(now.block, now.offset, false);
    return;
  }
  if (mods.command && !mods.control && !bound) {
    std::string letter(name);
    std::transform(letter.begin(), letter.end(), letter.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Alt is let through for one chord, V with Shift, which pastes plain text. Other chords with
    // Alt are consumed.
    if (mods.alt && !(letter == "v" && mods.shift)) return;
    if (letter == "v") {
      start_clipboard(
          world, view_entity, board,
          mods.shift ? clipboard::PendingKind::PastePlain : clipboard::PendingKind::Paste,
          !mods.shift, t.studio, true);
    } else if ((letter == "c" || letter == "x") && editor.selection()) {
      start_clipboard(world, view_entity, board,
                      letter == "x" ? clipboard::PendingKind::Cut : clipboard::PendingKind::Copy,
                      false, t.studio, true);
    } else if (letter == "y") {
      // Undo and Redo belong to the shortcut table, so that text and stage
      // edits go through one history; this extra chord sends its command.
      using tsr_app_commands::command::Command;
      world.write_message(Command(Command::Kind::Redo));
    } else if (letter == "b" || letter == "i") {
      const auto style = letter == "b" ? tsr_blocks::Style::Bold : tsr_blocks::Style::Italic;
      auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity);
      // The cell may refuse, for example when it has nothing to style; then the style goes to the
      // editor's own selection.
      if (!(in_cell && table && table->get().toggle_style(editor, style))) editor.toggle_style(style);
    } else if (letter == "a") {
      if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity); in_cell && table) {
        (void)table->get().select_all(editor);
        return;
      }
      const auto& blocks = editor.blocks();
      const std::size_t first = editor.first_editable_block();
      // Leaves before hidden.back() and blocks.back() are reached with an empty list.
      if (blocks.empty() || first >= blocks.size()) return;
      const auto hidden = render::hidden_blocks(blocks, std::nullopt, first);
      tsr_blocks::Position start{first, 0}, end{blocks.size() - 1, blocks.back().text.size()};
      // With a last block that is hidden, the selection is made backwards: it covers the same
      // text, but the caret ends in the first editable block instead of inside hidden content.
      if (hidden.back()) std::swap(start, end);
      editor.move_cursor(start.block, start.offset, false);
      editor.move_cursor(end.block, end.offset, true);
    }
    return;
  }
  if (mods.control && !bound && vim.enabled()) {
    // Vim is given chords with Control alone, as in "Ctrl-r". With further modifiers an unbound
    // chord is consumed here and doesn't fall through to the plain key's action.
    if (!mods.alt && !mods.command && !mods.shift)
      (void)vim_key(vim, editor, "Ctrl-" + std::string(name), t.studio);
    return;
  }
  // Outside typing an unbound Alt key stops here, or vim would receive it as the bare key.
  if (mods.alt && !bound && !inserting) return;
  if (command_name == "CenterCaret") {
    center_caret(world, view, editor);
    return;
  }
  if (command_name == "ScrollStart") {
    scroll_by(view, -view.scroll);
    return;
  }
  if (command_name == "ScrollEnd") {
    // Overshoots on purpose: scroll_by cuts the sum back to the last position that fills the
    // viewport.
    scroll_by(view, view.heights.total());
    return;
  }
  if (command_name == "PageDown" || command_name == "PageUp") {
    // A page is nine tenths of the viewport, so a tenth of the old view stays in sight for
    // orientation.
    scroll_by(view, (command_name == "PageUp" ? -0.9f : 0.9f) * view.viewport_height);
    return;
  }
  // An edited table cell takes every other command: its keys move and
  // select within the cell, Tab and Enter go to the next cell or row.
  if (in_cell) {
    auto& table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity)->get();
    if (command_name == "KillLine") {
      // The buffer is overwritten only if something was killed. It is a resource of the world,
      // shared with the kill and yank commands for document text below, so text killed in a cell
      // can be yanked outside it.
      if (auto killed = table.kill_line(editor))
        world.init_resource<tsr_design::keyboard::TextKillBuffer>().text = std::move(*killed);
    } else if (command_name == "Underline") {
      (void)table.toggle_style(editor, tsr_blocks::Style::Underline);
    } else if (command_name == "Yank") {
      const std::string text = world.init_resource<tsr_design::keyboard::TextKillBuffer>().text;
      if (!text.empty()) (void)table.insert(editor, text);
    } else {
      (void)table.key(editor, command_name, mods.shift);
    }
    // The key may have ended the editing of the cell; the view's record of it must go as well.
    if (!table.active()) view.edited_cell.reset();
    return;
  }
  // Where empty_slide reports an insertion place, Enter and OpenLine go through empty_slide::edit,
  // and the deleting commands are consumed without effect.
  const bool no_slide = empty_slide::insertion_at(editor).has_value();
  if (no_slide && !view.on_stage) {
    if ((command_name == "Enter" || command_name == "OpenLine") && inserting) {
      empty_slide::edit(editor,
                        [&](tsr_blocks::Editor& e) { view.input_rules.enter(e, mods.shift); });
      return;
    }
    if (command_name == "Backspace" || command_name == "Delete" ||
        command_name == "DeleteWordLeft" || command_name == "DeleteWordRight" ||
        command_name == "KillLine" || command_name == "Transpose")
      return;
  }
  if (command_name == "Tab" && inserting && !mods.control && !mods.alt && !mods.command) {
    // If no indentation changes, Tab goes on: to vim when that is enabled and the key unbound,
    // otherwise to the four spaces at the end of the chain.
    if (editor.indent(mods.shift ? -1 : 1)) return;
  }
  const bool rules = !view.on_stage && !mods.control && !mods.alt && !mods.command &&
                     (!vim.enabled() || mode == "INSERT");
  if (rules) {
    // The rules take the first turn at a Backspace and report whether they used it; if not, it
    // deletes in the ordinary way further down.
    if (command_name == "Backspace" && !mods.shift && view.input_rules.backspace(editor)) return;
    if (command_name == "Enter") {
      const auto& block = editor.blocks()[caret.block];
      const auto tag = block.kind.tag;
      const bool list = tag == tsr_blocks::BlockKind::ListItem ||
                        tag == tsr_blocks::BlockKind::NumberedList ||
                        tag == tsr_blocks::BlockKind::Task;
      // These cases have to be caught before vim sees the key: Shift+Enter, Enter in a toggle, and
      // Enter in an empty list item or an empty indented block. Any other Enter goes on.
      if (mods.shift || tag == tsr_blocks::BlockKind::Toggle ||
          (!editor.selection() && block.text.empty() && (list || block.indent > 0))) {
        view.input_rules.enter(editor, mods.shift);
        return;
      }
    }
  }
  if (vim.enabled() && !bound) {
    // While typing, a selection is deleted or replaced by the editor itself, so these three keys
    // stay out of vim. Every other unbound key goes to vim and ends here.
    const bool kept =
        inserting && editor.selection() &&
        (command_name == "Backspace" || command_name == "Delete" || command_name == "Enter");
    if (!kept) {
      (void)vim_key(vim, editor, command_name, t.studio);
      return;
    }
  }
  // Bindings that name a place in the document are plain moves, extended by Shift; the commands
  // that edit follow after.
  if (const auto to = bindings::document_target(editor, command_name)) {
    view.move_visual(editor, to->block, to->offset, false, mods.shift);
    return;
  }
  if (command_name == "DeleteWordRight" || command_name == "DeleteWordLeft") {
    bindings::delete_word(editor, command_name == "DeleteWordRight");
  } else if (command_name == "KillLine") {
    if (auto killed = bindings::kill(editor))
      world.init_resource<tsr_design::keyboard::TextKillBuffer>().text = std::move(*killed);
  } else if (command_name == "Underline") {
    editor.toggle_style(tsr_blocks::Style::Underline);
  } else if (command_name == "Yank") {
    const std::string text = world.init_resource<tsr_design::keyboard::TextKillBuffer>().text;
    if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity);
        table && !text.empty())
      paste(editor, vim, table->get(), view, text);
  } else if (command_name == "OpenLine") {
    const auto selection = editor.selection();
    // Taken before the split, because the caret moves with it. With the caret at 2 in "abcd" the
    // blocks become "ab" and "cd", and the caret returns to the end of "ab". With a selection its
    // start is used.
    const auto back = selection ? selection->first : caret;
    editor.split();
    editor.move_cursor(back.block, back.offset, false);
  } else if (command_name == "Transpose") {
    editor.transpose_characters();
  } else if (command_name == "Enter") {
    view.input_rules.enter(editor, false);
  } else if (command_name == "Backspace") {
    editor.backspace();
    // Told after the deletion, so that completion sees the shortened text.
    view.autocomplete.backspaced(editor);
  } else if (command_name == "Delete") {
    editor.delete_forward();
  } else if (command_name == "Tab" && !mods.shift) {
    editor.insert_text("    ");
  } else if (command_name == "Up" || command_name == "Down") {
    move_vertical(world, view, editor, command_name == "Down", mods.shift);
  } else if (command_name == "Left" || command_name == "Right" || command_name == "Home" ||
             command_name == "End") {
    visual_motion(world, view, editor, command_name, mods.shift);
  }
}

void keyboard(ecs::World& world, ecs::Local<KeyboardState> state) {
  // Read ahead of every early return, so the cursor moves past presses that arrive while the
  // editor takes no input and they aren't replayed later.
  const std::vector<tsr_design::keyboard::KeyedEvent> presses =
      tsr_design::keyboard::read_presses(world, state->cursor);
  if (!editor_accepts_input(world)) return;
  const auto* active = world.get_resource<host::ActiveEditor>();
  if (!active || !active->view || !world.is_alive(*active->view)) return;
  const ecs::Entity v = *active->view;
  // Runs before the check for presses, so a slow transfer also completes in a run without keys,
  // and before the keys of this run, so a paste that is ready lands ahead of what is typed next.
  settle_clipboard(world, v);
  if (presses.empty()) return;
  const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
  if (!host || !host->accepts_input || !world.has<View>(v)) return;
  const bool draft = world.has<stage_text::Draft>(v);
  for (const auto& press : presses) {
    // Looked up again for each press, since the command before it may have changed the document or
    // the view.
    Target t = target_of(world, v);
    if (!t.editor) return;
    const auto& m = press.modifiers;
    const Mods mods{m.control(), m.alt(), m.command(), m.shift()};
    const auto name = key_name(press);
    if (!name) continue;
    View& view = world.get_mut<View>(v)->get();
    // A draft about to finish takes no more keys.
    if (view.finish) continue;
    // While an input method composes, keys are its own.
    if (!view.ime_text.empty()) continue;
    // Set ahead of the command, so that commands which scroll through scroll_by can clear it
    // again. The page keys are meant to leave the caret behind.
    if (*name != "PageDown" && *name != "PageUp") view.reveal_pending = true;
    // Space is a named key too, but it has to be typed and so is left out.
    const bool named = press.event.logical_key.kind == window::Key::Kind::Named && *name != " ";
    const bool alt_letter =
        m.alt() && !m.control() && !m.command() && (*name == "b" || *name == "f");
    if (mods.control || mods.command || alt_letter || named) {
      command(world, v, *name, mods, state->clipboard);
      continue;
    }
    const std::string text = press.event.text.value_or(*name);
    // The whole press is dropped if its text contains a control character.
    if (has_control_character(text)) continue;
    // A draft takes its text straight into the editor on one line, without vim, tables or input
    // rules.
    if (draft) {
      world.get_mut<View>(v)->get().input_rules.clear();
      t.editor->insert_text(one_line(text));
      continue;
    }
    auto vim = world.get_mut<tsr_editor_ui::EditorVim>(v);
    auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(v);
    if (!vim || !table) continue;
    insert(*t.editor, vim->get().adapter, world.get_mut<View>(v)->get(), text, &table->get(), t.studio);
  }
}

void ime(ecs::World& world, ecs::Local<ecs::MessageCursor<window::Ime>> cursor) {
  std::vector<window::Ime> messages;
  // Drained before any return, as in keyboard(), so that old messages don't surface when the
  // editor takes input again.
  if (auto* q = world.messages<window::Ime>())
    cursor->read(*q, [&](const window::Ime& m) { messages.push_back(m); });
  const auto* active = world.get_resource<host::ActiveEditor>();
  const std::optional<ecs::Entity> now = active ? active->view : std::nullopt;
  // A composition never outlives the keyboard focus.
  std::vector<ecs::Entity> views;
  // Collected first, so that the loop changing the views doesn't run inside the query over them.
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  for (ecs::Entity e : views) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(e);
    const bool focused = now == e && host && host->accepts_input;
    if (focused || world.get<View>(e)->ime_text.empty()) continue;
    View& view = world.get_mut<View>(e)->get();
    view.ime_text.clear();
    view.ime_selection.reset();
  }
  if (messages.empty() || !editor_accepts_input(world) || !now || !world.is_alive(*now)) return;
  const ecs::Entity v = *now;
  const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
  if (!host || !host->accepts_input || !world.has<View>(v)) return;
  const bool draft = world.has<stage_text::Draft>(v);
  for (const window::Ime& message : messages) {
    Target t = target_of(world, v);
    if (!t.editor) return;
    if (const auto* preedit = std::get_if<window::Ime::Preedit>(&message.event)) {
      View& view = world.get_mut<View>(v)->get();
      view.input_rules.clear();
      // The composed text lives in the view alone and the document stays untouched until the
      // commit. While it isn't empty, keyboard() leaves all keys to the input method; an empty
      // preedit hands them back.
      view.ime_text = preedit->value;
      view.ime_selection = preedit->cursor;
    } else if (const auto* commit = std::get_if<window::Ime::Commit>(&message.event)) {
      View& view = world.get_mut<View>(v)->get();
      // Cleared before the insertion, so that the composed text isn't kept next to the committed
      // one.
      view.ime_text.clear();
      view.ime_selection.reset();
      view.reveal_pending = true;
      if (draft) {
        view.input_rules.clear();
        t.editor->insert_text(one_line(commit->value));
        continue;
      }
      auto vim = world.get_mut<tsr_editor_ui::EditorVim>(v);
      auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(v);
      // Committed text follows the path of typed text, so with vim outside INSERT it is read as
      // keys.
      if (vim && table) insert(*t.editor, vim->get().adapter, view, commit->value, &table->get(), t.studio);
    } else if (std::holds_alternative<window::Ime::Disabled>(message.event)) {
      // Turning the input method off discards an unfinished composition, and nothing is inserted.
      View& view = world.get_mut<View>(v)->get();
      view.ime_text.clear();
      view.ime_selection.reset();
    }
  }
}

}  // namespace tessarine::editor::input
