// The pointer over editor views: a press puts the caret under it (a double
// click selects the word, a triple click the line or block), dragging
// extends the selection, and the wheel scrolls the view.
#include <algorithm>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/bindings.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::editor::input {

namespace {

namespace doc = tsr_document_session::document;

struct Cursor {
  ui::Vec2 at;  // logical px
  float scale = 1;
};

std::optional<Cursor> cursor_of(ecs::World& world) {
  for (auto [e, w] :
       world.query<ecs::Entity, const window::Window, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    if (auto p = w.logical_cursor_position())
      return Cursor{{p->first, p->second}, w.resolution.scale()};
  }
  return std::nullopt;
}

// The task or toggle block whose marker (the 28 px before the text of
// its first line) holds the point (physical px).
std::optional<std::size_t> marker_under(const ecs::World& world, const View& view, ui::Vec2 point) {
  namespace r = tsr_editor_ui::render;
  for (const auto& [id, e] : view.rows) {
    const auto* row = world.get<r::Row>(e);
    if (!row) continue;
    const auto tag = row->block.kind.tag;
    if (tag != tsr_blocks::BlockKind::Task && tag != tsr_blocks::BlockKind::Toggle) continue;
    const auto* node = world.get<ui::ComputedNode>(row->text);
    const auto* transform = world.get<ui::UiGlobalTransform>(row->text);
    const auto* row_node = world.get<ui::ComputedNode>(e);
    const auto* row_transform = world.get<ui::UiGlobalTransform>(e);
    if (!node || !transform || !row_node || !row_transform) continue;
    const float scale = 1 / std::max(node->inverse_scale_factor, 1e-6f);
    const ui::Vec2 text = r::text_origin(node->size, transform->translation());
    const ui::Vec2 top = r::text_origin(row_node->size, row_transform->translation());
    const float y0 = top.y + row->block_box.top * scale;
    const float y1 = y0 + row->block_box.line_height * scale;
    if (point.x >= text.x - 28 * scale && point.x <= text.x && point.y >= y0 && point.y <= y1)
      return row->index;
  }
  return std::nullopt;
}

}  // namespace

void pointer(ecs::World& world, ecs::Local<ecs::MessageCursor<window::MouseWheel>> wheel_cursor) {
  const auto cursor = cursor_of(world);
  float wheel = 0;
  if (auto* q = world.messages<window::MouseWheel>()) {
    wheel_cursor->read(*q, [&](const window::MouseWheel& m) {
      wheel += wheel_pixels(
          m.y, m.unit == window::MouseScrollUnit::Line ? WheelUnit::Line : WheelUnit::Pixel,
          WheelArea::Editor);
    });
  }
  const auto* buttons = world.get_resource<window::MouseButtons>();
  const bool pressed = buttons && buttons->just_pressed(window::MouseButton::Left);
  const bool held = buttons && buttons->pressed(window::MouseButton::Left);
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const bool covered = popovers && popovers->is_open();
  if (!cursor) return;

  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  for (ecs::Entity v : views) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    const ui::Rect rect{{host->min_x, host->min_y}, {host->max_x, host->max_y}};
    const bool inside = rect.contains(cursor->at) && !covered;
    auto view_mut = world.get_mut<View>(v);
    if (!view_mut) continue;

    if (inside && wheel != 0) {
      View& view = view_mut->get();
      // Positive wheel y scrolls up: the content moves down.
      view.scroll = std::min(std::max(view.scroll - wheel, 0.0f),
                             std::max(view.heights.total() - view.viewport_height, 0.0f));
      view.reveal_pending = false;
    }

    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    auto document = world.get_mut<doc::EditorDocument>(of->document);
    if (!document) continue;
    tsr_blocks::Editor& editor = document->get().editor;

    // The popups drawn over the rows take the pointer first.
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    if (menu && menu->contains(cursor->at.x, cursor->at.y)) continue;
    if (view_mut->read().autocomplete.contains(cursor->at.x, cursor->at.y)) {
      if (pressed && host->accepts_input) {
        const auto& vim = world.get<tsr_editor_ui::EditorVim>(v)->adapter;
        const bool inserting = vim.enabled() && std::string_view(vim.mode()) == "INSERT";
        View& view = view_mut->get();
        if (view.autocomplete.click(editor, inserting, cursor->at.x, cursor->at.y)) {
          view.input_rules.clear();
          view.reveal_pending = true;
        }
      }
      continue;
    }
    if (pressed && view_mut->read().autocomplete.is_active())
      view_mut->get().autocomplete.dismiss();

    if (pressed && inside) {
      View& view = view_mut->get();
      view.vertical_goal.reset();
      view.input_rules.clear();
      if (menu && menu->is_active())
        world.get_mut<tsr_editor_ui::slash::SlashMenu>(v)->get().dismiss();
      // A press on a task's checkbox or a toggle's disclosure acts on it.
      if (const auto marker = marker_under(world, view, cursor->at * cursor->scale)) {
        editor.activate_block(*marker);
        view.reveal_pending = true;
        continue;
      }
      const auto* settings = world.get_resource<ui::PickingSettings>();
      const auto interval = settings ? settings->multi_click_interval
                                     : std::chrono::nanoseconds(kDefaultClickInterval);
      const std::uint8_t count =
          view.clicks.press(stage::ZoomClock::now(world), interval, cursor->at);
      const auto hit = hit_rows(world, view.root, cursor->at * cursor->scale);
      if (!hit) continue;
      const auto* keys = world.get_resource<window::KeyCodeInput>();
      const bool shift = keys && (keys->pressed(window::KeyCode::ShiftLeft) ||
                                  keys->pressed(window::KeyCode::ShiftRight));
      if (count >= 2 && hit->block < editor.blocks().size()) {
        const std::string& text = editor.blocks()[hit->block].text;
        // Two clicks take the word, three or more the block (a line of code).
        const bool code = editor.blocks()[hit->block].kind.tag == tsr_blocks::BlockKind::Code;
        const auto range =
            tsr_editor_ui::bindings::unit_range(text, hit->offset, false, count > 2, code);
        view.move_visual(editor, hit->block, range.first, false, false);
        view.move_visual(editor, hit->block, range.second, false, true);
        view.pointer_selecting = false;
      } else {
        view.move_visual(editor, hit->block, hit->offset, false, shift);
        view.pointer_selecting = true;
      }
      view.reveal_pending = true;
      // The stage selects what the text selection covers.
      if (!view.on_stage && !world.has<stage_text::Draft>(v))
        if (auto studio = world.get_mut<state::Studio>(of->document))
          studio->get().follow_editor_selection();
      continue;
    }
    if (!held) {
      if (view_mut->read().pointer_selecting) view_mut->get().pointer_selecting = false;
      continue;
    }
    if (view_mut->read().pointer_selecting) {
      // Dragging extends the selection to the text under the pointer.
      const auto hit = hit_rows(world, view_mut->read().root, cursor->at * cursor->scale);
      const auto caret = editor.cursor();
      if (hit && (hit->block != caret.block || hit->offset != caret.offset))
        view_mut->get().move_visual(editor, hit->block, hit->offset, false, true);
    }
  }
}

}  // namespace tessarine::editor::input
