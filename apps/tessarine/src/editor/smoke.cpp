/*
 * Plays a fixed script against the running editor, at most one step per frame, and ends the
 * process at the first check that fails. The drive system runs after the rows are synced and hands
 * its frame count to Frame::step. A step sends input as window events, or changes document and
 * view directly, and a later step checks the outcome, so the gaps between case numbers are frames
 * the rest of the program gets to react in. A second system, selection_is_laid_out, keeps its own
 * count and watches the selection quads after layout. The last step logs the pass line and asks
 * the app to exit.
 */
#include "tessarine/editor/smoke.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "deck_runtime/platform.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace tessarine::editor::smoke {

namespace {

namespace doc = tsr_document_session::document;
namespace r = tsr_editor_ui::render;
using window::Key;
using window::KeyCode;

// Ends in "; " because the last step appends the number of mounted rows and " rows mounted".
constexpr std::string_view kPassLine =
    "SMOKE PASS: keyboard, undo, Vim, inline button, table cell, block drag, resize, slash menu, "
    "1000-block scrollbar; ";

// A failed check ends the process at once: nothing later may run on a
// world the check found wrong.
[[noreturn]] void fail(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  // _Exit runs no destructors or exit handlers and need not write out buffered streams, so both
  // are flushed by hand first; otherwise the message could be lost.
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(1);
}

void check(bool holds, std::string_view text) {
  if (!holds) fail(text);
}

std::string shown(const std::string& s) { return "\"" + s + "\""; }
std::string shown(const tsr_blocks::Position& p) {
  return "(" + std::to_string(p.block) + ", " + std::to_string(p.offset) + ")";
}
template <class T>
requires std::is_arithmetic_v<T> std::string shown(T v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
// Calls the overload for the held type, so an optional holding 2 reads "Some(2)" and an empty one
// "None".
template <class T>
std::string shown(const std::optional<T>& v) {
  return v ? "Some(" + shown(*v) + ")" : std::string("None");
}

// Equality failures name both values.
template <class A, class B>
void check_eq(const A& left, const B& right) {
  if (left == right) return;
  fail("assertion `left == right` failed\n  left: " + shown(left) + "\n right: " + shown(right));
}

// Several matches give the same empty answer as no match, so a caller that gets a value knows it
// was the only one.
std::optional<ecs::Entity> single(std::vector<ecs::Entity> all) {
  if (all.size() != 1) return std::nullopt;
  return all.front();
}

// Copies the matches into a vector so that the query is over before the caller changes the world
// or looks up components.
template <class... Filters>
std::vector<ecs::Entity> entities(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, Filters...>()) out.push_back(e);
  return out;
}

// One frame of the script: the entities it acts on and the steps' verbs.
struct Frame {
  ecs::World& world;
  // The part that lasts from one frame to the next: drive builds a new Frame each time, while a
  // drag's start point and the dragged block's id must be kept here for later steps.
  DriveState& state;
  ecs::Entity document;
  ecs::Entity view_entity;

  // The accessors look their component up on each call and dereference it untested. That holds
  // because drive has already found the document, the view, its host and its Vim state before it
  // builds a Frame.
  tsr_blocks::Editor& editor() {
    return world.get_mut<doc::EditorDocument>(document)->get().editor;
  }
  const tsr_blocks::Editor& blocks_editor() const {
    return world.get<doc::EditorDocument>(document)->editor;
  }
  const std::vector<tsr_blocks::Block>& blocks() const { return blocks_editor().blocks(); }
  View& view() { return world.get_mut<View>(view_entity)->get(); }
  const View& view_read() const { return *world.get<View>(view_entity); }
  tsr_blocks_vim::VimAdapter& vim() {
    return world.get_mut<tsr_editor_ui::EditorVim>(view_entity)->get().adapter;
  }
  const tsr_editor_ui::EditorHost& host() const {
    return *world.get<tsr_editor_ui::EditorHost>(view_entity);
  }

  ecs::Entity window() const {
    const auto one = single(entities<ecs::With<window::Window>>(world));
    if (!one) fail("smoke run needs exactly one window");
    return *one;
  }
  float scale() const { return world.get<window::Window>(window())->resolution.scale(); }

  // The first move drops any old selection and sets the anchor at `from`; the second extends to
  // `to`, where the caret ends up. Swapping them would leave a bare caret.
  void select(std::size_t block, std::size_t from, std::size_t to) {
    auto& e = editor();
    e.move_cursor(block, from, false);
    e.move_cursor(block, to, true);
  }
  void follow_caret() { view().reveal_pending = true; }
  // Clears a pending reveal along with setting the offset, so a caret reveal asked for earlier
  // does not compete with the scroll given here.
  void set_scroll(float scroll) {
    View& v = view();
    v.scroll = scroll;
    v.reveal_pending = false;
  }

  void cursor_at(ui::Vec2 logical) {
    const ecs::Entity w = window();
    auto win = world.get_mut<window::Window>(w);
    // The window keeps its cursor in physical pixels while the event carries logical ones. At
    // scale 2 the point (100, 45) is stored as (200, 90) and sent as (100, 45).
    const float s = win->read().resolution.scale();
    win->get().cursor_position = std::pair{logical.x * s, logical.y * s};
    // The pointer of the UI's picking follows the window system's moves.
    window::write_window_event(world, window::CursorMoved{w, logical.x, logical.y, std::nullopt});
  }
  // The event has no position of its own, so cursor_at must have put the pointer in place before a
  // press.
  void mouse(window::ButtonState state) {
    window::write_window_event(
        world, window::MouseButtonInput{window::MouseButton::Left, state, window()});
  }
  void key_down(KeyCode code, Key logical, std::optional<std::string> text = std::nullopt) {
    press(world, window(), code, std::move(logical), std::move(text));
  }
  // The script releases only Shift and Control: they are held over several frames on purpose, and
  // later keys would be read as chords if they stayed down.
  void key_up(KeyCode code, Key logical) {
    window::KeyboardInput event;
    event.key_code = code;
    event.logical_key = std::move(logical);
    event.state = window::ButtonState::Released;
    event.repeat = false;
    event.window = window();
    window::write_window_event(world, std::move(event));
  }
  // A character key whose logical key and text are the character.
  void type(KeyCode code, std::string_view c) {
    key_down(code, Key::character(std::string(c)), std::string(c));
  }

  // The file is written by the observer attached to the spawned request, not by this call, so a
  // step must not count on the picture being there when it returns.
  void screenshot(const std::filesystem::path& file) {
    const ecs::Entity shot = world.spawn(window::Screenshot::primary_window());
    world.observe(shot, window::save_to_disk(file));
  }

  // Logical window px of a laid-out node's top-left corner.
  std::optional<ui::Vec2> corner(ecs::Entity node) const {
    const auto* computed = world.get<ui::ComputedNode>(node);
    const auto* transform = world.get<ui::UiGlobalTransform>(node);
    if (!computed || !transform || computed->size.x <= 0 || computed->size.y <= 0)
      return std::nullopt;
    // Size and translation are in physical pixels; the inverse scale factor turns the corner into
    // the logical pixels that cursor_at takes.
    return r::text_origin(computed->size, transform->translation()) *
           computed->inverse_scale_factor;
  }

  // The pointers lead into the world's own storage, so use them within the step and before
  // anything is spawned or removed.
  std::vector<const r::Row*> rows() const {
    std::vector<const r::Row*> out;
    for (ecs::Entity e : entities<ecs::With<r::Row>>(world))
      if (const auto* row = world.get<r::Row>(e)) out.push_back(row);
    return out;
  }
  // The document has about a thousand blocks, so a count under 50 shows that only rows near the
  // viewport are mounted.
  void few_rows() const { check(rows().size() < 50, "assertion failed: rows.iter().count() < 50"); }

  // The first embed box of `block` whose embed is of kind T.
  template <class T>
  std::optional<ecs::Entity> embed_box(std::size_t block) const {
    // A control knows its block index and embed id but not the kind, so the kind is looked up in
    // the document. A control whose embed is no longer in that block is passed over.
    const auto& all = blocks();
    for (ecs::Entity e : entities<ecs::With<r::EmbedControl>>(world)) {
      const auto* box = world.get<r::EmbedControl>(e);
      if (!box || box->block != block || block >= all.size()) continue;
      for (const auto& embed : all[block].embeds)
        if (embed.id == box->embed && embed.kind.is<T>()) return e;
    }
    return std::nullopt;
  }
  // Only presses; a later step sends the release. The offset is in logical pixels from the
  // control's top-left corner.
  void press_embed(std::size_t block, bool table, ui::Vec2 offset) {
    const auto box = table ? embed_box<tsr_blocks::EmbedKind::Table>(block)
                           : embed_box<tsr_blocks::EmbedKind::Like>(block);
    check(box.has_value(), "inline control mounted with current block index");
    const auto at = corner(*box);
    check(at.has_value(), "inline control is not laid out");
    cursor_at(*at + offset);
    mouse(window::ButtonState::Pressed);
  }
  void like_count(std::size_t block, std::uint32_t count) const {
    const auto& all = blocks();
    // The order of the conditions matters: the size tests guard the indexing, and the kind test
    // guards std::get, which throws on another alternative.
    const bool ok =
        block < all.size() && !all[block].embeds.empty() &&
        all[block].embeds[0].kind.is<tsr_blocks::EmbedKind::Like>() &&
        std::get<tsr_blocks::EmbedKind::Like>(all[block].embeds[0].kind.value).count == count;
    check(ok, "inline button did not update document");
  }
  // The document's undo: through its collaboration history when it has
  // one (the block editor then keeps no history of its own).
  void undo() {
    auto studio = world.get_mut<state::Studio>(document);
    // An empty result means there is no shared history, and the editor's own undo runs instead.
    // With a shared history, both an error and an undo that changed nothing fail the check.
    const auto shared = studio ? sync::undo(studio->get(), editor(), false) : std::nullopt;
    check(shared ? (*shared && **shared) : editor().undo(), "assertion failed: doc.0.undo()");
  }

  // Laid-out row text nodes with their logical width.
  std::vector<float> text_widths() const {
    std::vector<float> out;
    for (ecs::Entity e : entities<ecs::With<r::BlockText>>(world)) {
      const auto* computed = world.get<ui::ComputedNode>(e);
      if (computed) out.push_back(computed->size.x * computed->inverse_scale_factor);
    }
    return out;
  }

  // The point left of the text column on the handle line of `block`.
  ui::Vec2 handle_point(std::size_t block, float f) const {
    // `f` is a fraction of the block's height: 0 is its top edge, 0.75 three quarters down. The
    // scroll offset is not subtracted, so the point is right only at scroll 0, which frame 92 sets
    // before the block drag.
    const View& v = view_read();
    const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
    check(style != nullptr, "smoke run needs the editor style");
    const auto& h = host();
    return {h.min_x + style->column(v.width).first - 13,
            h.min_y + v.heights.top(block) + f * v.heights.height(block)};
  }

  std::string selected_text() const { return blocks_editor().selected_text(); }
  std::string mode() const {
    return world.get<tsr_editor_ui::EditorVim>(view_entity)->adapter.mode();
  }

  void step(std::uint32_t n);
};

// `n` counts the frames on which drive found everything it needs. Moving a check closer to its
// action may make it read the state before the input has passed through the program. Numbers
// without a case do nothing, except 33 to 39, which are handled after the switch.
void Frame::step(std::uint32_t n) {
  using tsr_blocks::Position;
  switch (n) {
    // Takes the keyboard away from any UI node and gives it to the block editor; frame 11 checks
    // that the host accepts input before the first key is sent.
    case 7: {
      if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().clear();
      if (auto studio = world.get_mut<state::Studio>(document))
        studio->get().session().editor_focus = true;
      return;
    }
    // The Z goes in at offset 0 of block 2 as a keyboard event, so frame 15 can tell by the first
    // character whether typing reached the document, and again whether undo took it out.
    case 11: {
      check(host().accepts_input, "smoke editor must own keyboard focus");
      check(rows().size() < 50, "virtualization mounted too many blocks");
      check(view_read().heights.total() > 1000, "assertion failed: view.heights.total() > 1000.");
      editor().move_cursor(2, 0, false);
      type(KeyCode::KeyZ, "Z");
      return;
    }
    case 15: {
      check(blocks()[2].text.starts_with('Z'), "keyboard event did not edit the document");
      undo();
      check(!blocks()[2].text.starts_with('Z'),
            "assertion failed: !doc.0.blocks[2].text.starts_with('Z')");
      auto& e = editor();
      auto& v = vim();
      v.set_enabled(e, true);
      // These keys go straight to the adapter, not through window events. They yank one line and
      // put it below itself, which is why blocks 2 and 3 must then hold the same text.
      for (std::string_view k : {"g", "g", "j", "y", "y", "p"}) (void)v.handle(e, k);
      check_eq(blocks()[2].text, blocks()[3].text);
      {
        // Typed like a key, so vim's undo takes the document's history.
        auto studio = world.get_mut<state::Studio>(document);
        input::insert(editor(), vim(), view(), "u", nullptr, studio ? &studio->get() : nullptr);
      }
      // With Vim left on, the letters typed by later steps would be taken as commands instead of
      // text.
      vim().set_enabled(editor(), false);
      select(2, 0, 10);
      return;
    }
    case 19:
      press_embed(3, false, {20, 14});
      return;
    case 21:
      // Checked while the button is still down, since it is the press that counts; the release
      // follows only after the check.
      like_count(3, 4);
      mouse(window::ButtonState::Released);
      return;
    case 23:
      press_embed(7, true, {100, 45});
      return;
    case 25:
      // The press of frame 23 must have opened a cell, otherwise the Z would go into the block
      // text and the failure would show up somewhere else.
      check(view_read().edited_cell.has_value(), "table cell click missed");
      mouse(window::ButtonState::Released);
      type(KeyCode::KeyZ, "Z");
      return;
    case 27: {
      const auto& block = blocks()[7];
      check(!block.embeds.empty() && block.embeds[0].kind.is<tsr_blocks::EmbedKind::Table>(),
            "missing table");
      const auto& rows = std::get<tsr_blocks::EmbedKind::Table>(block.embeds[0].kind.value).rows;
      // A missing row or cell is compared as an empty string, so the failure prints both values
      // instead of reading out of range. The expected text is the cell's "Table" with the typed Z
      // behind it.
      check_eq(rows.size() > 1 && !rows[1].empty() ? rows[1][0] : std::string(),
               std::string("TableZ"));
      // Two steps back, for the cell edit and for the inline button, so the press at frame 64 can
      // arrive at a count of 4 once more.
      undo();
      undo();
      // Cell editing is closed in the view as well as in the table editor, so that the following
      // steps work on block text again.
      view().edited_cell.reset();
      if (auto table = world.get_mut<tsr_editor_ui::table::TableEditor>(view_entity))
        table->get().finish();
      select(2, 0, 10);
      return;
    }
    case 31: {
      std::error_code error;
      // The later screenshots count on this directory. An existing one is no error, and the
      // error_code form lets a failure end in fail instead of an exception.
      std::filesystem::create_directories("artifacts", error);
      if (error) fail("cannot create artifacts: " + error.message());
      screenshot("artifacts/editor.png");
      return;
    }
    case 32: {
      const r::Row* row = nullptr;
      // Rows come in query order, not block order, so the wanted one is found by its index.
      for (const r::Row* each : rows())
        if (each->index == 2) row = each;
      check(row != nullptr, "block 2 mounted");
      const auto at = corner(row->text);
      check(at.has_value(), "block 2's text is not laid out");
      // Kept in the state because frames 33 to 39 place the pointer relative to this point.
      state.drag_start = *at + ui::Vec2{4, 12};
      cursor_at(state.drag_start);
      mouse(window::ButtonState::Pressed);
      return;
    }
    case 40:
      mouse(window::ButtonState::Released);
      return;
    case 44:
      // Four fifths down the document lies well past block 500, which frame 54 expects to find
      // mounted while the row count stays small.
      set_scroll(0.8f * view_read().heights.total());
      return;
    case 54: {
      few_rows();
      const auto all = rows();
      check(std::any_of(all.begin(), all.end(), [](const r::Row* row) { return row->index > 500; }),
            "assertion failed: rows.iter().any(|r| r.index > 500)");
      screenshot("artifacts/large-document.png");
      return;
    }
    case 59:
      set_scroll(0);
      // Moves the block with the inline button from index 3 to 4. The press at frame 64 finds the
      // control only if it has been given its new block index.
      editor().move_block(3, 4);
      return;
    case 64:
      press_embed(4, false, {20, 14});
      return;
    case 66:
      like_count(4, 4);
      mouse(window::ButtonState::Released);
      return;
    case 68: {
      // At least one text must be wider than 650 logical pixels now; frame 76 wants all of them
      // below that in a 700 pixel window. Without this first check the second could pass on text
      // that had been narrow all along.
      const auto widths = text_widths();
      check(
          std::any_of(widths.begin(), widths.end(), [](float w) { return w > 650; }),
          "assertion failed: text_nodes.iter().any(|(n, _)| n.size().x / w.scale_factor() > 650.)");
      auto win = world.get_mut<window::Window>(window());
      // The program's smallest window is wider than this: the narrow
      // window is the script's own.
      auto& limits = win->get().resize_constraints;
      limits.min_width = std::min(limits.min_width, 700.0f);
      limits.min_height = std::min(limits.min_height, 850.0f);
      auto& resolution = win->get().resolution;
      // set_physical takes physical pixels: at scale 2 the 700 by 850 window is set as 1400 by
      // 1700.
      const float s = resolution.scale();
      resolution.set_physical(static_cast<std::uint32_t>(700 * s),
                              static_cast<std::uint32_t>(850 * s));
      return;
    }
    case 76: {
      const auto widths = text_widths();
      check(std::all_of(widths.begin(), widths.end(), [](float w) { return w < 650; }),
            "text did not rewrap after resize");
      return;
    }
    case 79:
      set_scroll(0);
      return;
    case 82:
      // Frame 79 scrolled to the top, so the thumb is at the upper end of the track, which runs
      // along the right edge.
      cursor_at({host().max_x - 8, host().min_y + 8});
      mouse(window::ButtonState::Pressed);
      return;
    case 84:
      check(view_read().scrollbar.dragging(), "scrollbar thumb was not grabbed");
      cursor_at({host().max_x - 8, host().max_y - 2});
      return;
    case 89: {
      const View& v = view_read();
      // The scroll range is the total height less one viewport. With a total of 40000 and a
      // viewport of 800 the range is 39200, and the drag must have passed 35280.
      check(v.scroll > (v.heights.total() - v.viewport_height) * 0.9f,
            "assertion failed: view.scroll > (view.heights.total() - view.height) * 0.9");
      few_rows();
      const auto all = rows();
      check(std::any_of(all.begin(), all.end(), [](const r::Row* row) { return row->index > 900; }),
            "assertion failed: rows.iter().any(|r| r.index > 900)");
      mouse(window::ButtonState::Released);
      return;
    }
    case 92:
      check(!view_read().scrollbar.dragging(), "assertion failed: !view.scrollbar.dragging()");
      set_scroll(0);
      return;
    case 96:
      cursor_at(handle_point(2, 0) + ui::Vec2{0, 12});
      mouse(window::ButtonState::Pressed);
      // The id is kept because the index changes with the drop; frame 110 finds the block again by
      // it.
      state.block = blocks()[2].id;
      return;
    case 99:
      check_eq(view_read().grip_block, std::optional<std::size_t>(2));
      // Three quarters down block 3 is in its lower half, so the drop line belongs below it, at
      // boundary 4.
      cursor_at(handle_point(3, 0.75f));
      return;
    case 102:
      check_eq(view_read().drop_target, std::optional<std::size_t>(4));
      screenshot("artifacts/drop-indicator.png");
      return;
    case 106:
      mouse(window::ButtonState::Released);
      return;
    case 110: {
      // Boundary 4 is counted before the block is taken out. Lifting block 2 moves block 3 up, so
      // blocks 0 1 2 3 4 become 0 1 3 2 4 and the dragged one ends at index 3.
      check_eq(std::optional<std::uint64_t>(blocks()[3].id), state.block);
      check(!view_read().drop_target.has_value(), "assertion failed: view.drop_boundary.is_none()");
      auto& e = editor();
      e.insert_block(e.blocks().size(), tsr_blocks::Block(0, tsr_blocks::BlockKind{}, ""));
      follow_caret();
      return;
    }
    case 114:
      // All six keys are sent in one frame, so they must be handled in the order written; frame
      // 118 expects them in the last block as "/table".
      type(KeyCode::Slash, "/");
      type(KeyCode::KeyT, "t");
      type(KeyCode::KeyA, "a");
      type(KeyCode::KeyB, "b");
      type(KeyCode::KeyL, "l");
      type(KeyCode::KeyE, "e");
      return;
    case 118:
      check_eq(blocks().back().text, std::string("/table"));
      screenshot("artifacts/slash-menu.png");
      return;
    case 122:
      key_down(KeyCode::Enter, Key::named("Enter"));
      return;
    case 126: {
      const auto& block = blocks().back();
      // Choosing the menu entry must replace the typed "/table" by the placeholder text that
      // carries the embed, not add to it.
      check_eq(block.text, std::string(tsr_blocks::kPlaceholder));
      check(
          !block.embeds.empty() && block.embeds[0].kind.is<tsr_blocks::EmbedKind::Table>(),
          "assertion failed: matches!(block.embeds[0].kind, tsr_blocks::EmbedKind::Table { .. })");
      return;
    }
    case 127: {
      auto& e = editor();
      // The steps up to frame 171 work on this block at index 1. Its five letters give the offsets
      // checked below: Home goes to 0, End to 5.
      e.insert_block(1, tsr_blocks::Block(0, tsr_blocks::BlockKind{}, "Caret"));
      select(1, 1, 3);
      follow_caret();
      return;
    }
    // The Linux profile's keys: Home where macOS has Control+A.
    case 131:
      key_down(KeyCode::Home, Key::named("Home"));
      return;
    case 134:
      check_eq(blocks_editor().cursor(), Position{1, 0});
      check(!blocks_editor().selection().has_value(),
            "assertion failed: doc.0.selection().is_none()");
      key_down(KeyCode::End, Key::named("End"));
      return;
    case 137:
      check_eq(blocks_editor().cursor(), Position{1, 5});
      vim().set_enabled(editor(), true);
      (void)vim().handle(editor(), "a");
      check_eq(mode(), std::string("INSERT"));
      key_down(KeyCode::Home, Key::named("Home"));
      return;
    case 140:
      check_eq(mode(), std::string("INSERT"));
      check_eq(blocks_editor().cursor(), Position{1, 0});
      return;
    // Shift+End where macOS has Super+Shift+Right.
    case 144:
      // Shift stays down until frame 147. The caret is at 0 after Home, so Shift+End must select
      // the whole word.
      key_down(KeyCode::ShiftLeft, Key::named("Shift"));
      key_down(KeyCode::End, Key::named("End"));
      return;
    case 147:
      key_up(KeyCode::ShiftLeft, Key::named("Shift"));
      check_eq(selected_text(), std::string("Caret"));
      check_eq(mode(), std::string("INSERT"));
      return;
    case 150:
      type(KeyCode::KeyX, "X");
      return;
    case 153:
      check_eq(blocks()[1].text, std::string("X"));
      check_eq(mode(), std::string("INSERT"));
      vim().set_enabled(editor(), false);
      // The single X is replaced by ten characters. The caret has to end up behind them, because
      // frame 157 selects backwards from there.
      editor().replace_range(Position{1, 0}, Position{1, 1}, "alpha beta");
      return;
    // Control+Shift+Left where macOS has Alt+Shift+Left.
    case 157:
      key_down(KeyCode::ControlLeft, Key::named("Control"));
      key_down(KeyCode::ShiftLeft, Key::named("Shift"));
      key_down(KeyCode::ArrowLeft, Key::named("ArrowLeft"));
      return;
    case 160:
      check_eq(selected_text(), std::string("beta"));
      key_down(KeyCode::ArrowLeft, Key::named("ArrowLeft"));
      return;
    case 163:
      check_eq(selected_text(), std::string("alpha beta"));
      // Drops the selection and puts the caret behind "beta". Only Shift is released here; Control
      // stays down so that Backspace at frame 167 removes a whole word and leaves "alpha ".
      editor().move_cursor(1, 10, false);
      key_up(KeyCode::ShiftLeft, Key::named("Shift"));
      return;
    // Control+Backspace where macOS has Alt+Backspace.
    case 167:
      key_down(KeyCode::Backspace, Key::named("Backspace"));
      return;
    case 171:
      check_eq(blocks()[1].text, std::string("alpha "));
      key_up(KeyCode::ControlLeft, Key::named("Control"));
      editor().move_cursor(31, 0, false);
      follow_caret();
      return;
    // No Linux key centres the caret: the command itself.
    case 175: {
      clipboard::Clipboard board;
      input::command(world, view_entity, "CenterCaret", {}, board);
      return;
    }
    case 179: {
      const View& v = view_read();
      // Measures how far a point 24 pixels below the top of block 31 is from the middle of the
      // viewport. With that top at 1240 and a viewport of 800, a scroll of 864 is exact, and
      // anything between 824 and 904 passes.
      check(std::abs(v.heights.top(31) + 24 - v.scroll - 0.5f * v.viewport_height) < 40,
            "Control+L did not center the caret");
      check_eq(blocks_editor().cursor(), Position{31, 0});
      return;
    }
    case 184: {
      deck_runtime::platform::log_line(std::string(kPassLine) + std::to_string(rows().size()) +
                                       " rows mounted");
      world.write_message(ecs::AppExit::success());
      return;
    }
    default:
      break;
  }
  // The selection drag, in even steps to the right on one line: 60 pixels from the start at frame
  // 33, 150 at frame 39. The pictures are numbered one higher, from selection-34 to selection-40.
  if (n >= 33 && n <= 39) {
    cursor_at(state.drag_start + ui::Vec2{60.0f + 15.0f * static_cast<float>(n - 33), 0});
    screenshot("artifacts/selection-" + std::to_string(n + 1) + ".png");
  }
}

}  // namespace

bool enabled(std::span<const std::string> args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--smoke"; });
}

// Drive has to see the rows of the current frame, so it follows sync_rows. The layout check needs
// both the finished UI layout and the placed quads, so it comes after both.
void add_systems(ecs::App& app) {
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::smoke::drive", &drive)
                                   .after("tessarine::editor::render::sync_rows"));
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::editor::smoke::selection_is_laid_out",
                                               &selection_is_laid_out)
                                       .after(ui::UiSystems::post_layout())
                                       .after("tessarine::editor::render::geometry"));
}

void press(ecs::World& world, ecs::Entity window, window::KeyCode code, window::Key logical,
           std::optional<std::string> text) {
  window::KeyboardInput event;
  event.key_code = code;
  event.logical_key = std::move(logical);
  event.state = window::ButtonState::Pressed;
  event.text = std::move(text);
  event.repeat = false;
  event.window = window;
  window::write_window_event(world, std::move(event));
}

void drive(ecs::World& world, ecs::Local<DriveState> state) {
  const auto document = single(
      entities<ecs::With<doc::EditorDocument>, ecs::With<doc::ActiveDocumentSession>>(world));
  const auto view = single(entities<ecs::With<View>>(world));
  const auto hosts = entities<ecs::With<tsr_editor_ui::EditorHost>>(world);
  if (!document || !view || hosts.size() != 1 || !world.has<tsr_editor_ui::EditorHost>(*view) ||
      !world.has<tsr_editor_ui::EditorVim>(*view))
    return;
  // Counted only when everything is present, so the case numbers start at the first ready frame
  // and not at launch. If a piece goes away, the script waits instead of failing.
  const std::uint32_t n = state->frame++;
  Frame frame{world, *state, *document, *view};
  frame.step(n);
}

void selection_is_laid_out(ecs::World& world, ecs::Local<LayoutCheck> state) {
  const std::uint32_t m = state->frame++;
  // Runs outside 34 to 39, and those without a selection, pass unchecked.
  if (m < 34 || m > 39) return;
  const auto* document = doc::editor_document(world);
  if (!document || !document->editor.selection()) return;
  const auto quads = entities<ecs::With<render::DecorationQuad>>(world);
  check(!quads.empty(), "selection has no decorations");
  std::vector<ecs::Entity> current;
  for (ecs::Entity e : quads) {
    // A hidden quad draws nothing and need not have a size, so it counts neither for the layout
    // check nor for the comparison.
    if (const auto* shown = world.get<ui::Visibility>(e); shown && *shown == ui::Visibility::Hidden)
      continue;
    const auto* computed = world.get<ui::ComputedNode>(e);
    check(computed && computed->size.x > 0 && computed->size.y > 0,
          "selection decoration missed this frame's UI layout");
    current.push_back(e);
  }
  // Sorted so that the comparison is about which entities are in use, not about the order the
  // query gave them in.
  std::sort(current.begin(), current.end());
  check(!current.empty(), "assertion failed: !current.is_empty()");
  // The first checked frame has nothing to compare with. After that the growing selection must
  // keep using the same entities, which shows that they are resized and not spawned anew.
  if (!state->previous.empty())
    check(state->previous == current, "drag selection recreated its render entities");
  state->previous = std::move(current);
}

}  // namespace tessarine::editor::smoke
