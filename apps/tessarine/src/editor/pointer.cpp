// The pointer over editor views: a press puts the caret under it (a double
// click selects the word, a triple click the line or block), dragging
// extends the selection, and the wheel scrolls the view.
#include <algorithm>

#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/stage.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/bindings.hpp"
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

    if (pressed && inside) {
      View& view = view_mut->get();
      view.vertical_goal.reset();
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
        // Two clicks take the word, three the line, more the whole block.
        const auto range =
            tsr_editor_ui::bindings::unit_range(text, hit->offset, false, count > 2, count == 3);
        view.move_visual(editor, hit->block, range.first, false, false);
        view.move_visual(editor, hit->block, range.second, false, true);
        view.pointer_selecting = false;
      } else {
        view.move_visual(editor, hit->block, hit->offset, false, shift);
        view.pointer_selecting = true;
      }
      view.reveal_pending = true;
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
