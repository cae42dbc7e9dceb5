// Over every editor view: the overlay scrollbar thumb along its right edge,
// which can be pressed and dragged, and the drop marker that shows the gap
// a block dragged by its grip will land in.
#include <algorithm>

#include "tessarine/editor/drop.hpp"
#include "tessarine/editor/input.hpp"
#include "tessarine/editor/view.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::editor::navigation {

namespace {

// The primary window's pointer in logical px while inside it; `found`
// says whether there is exactly one primary window.
std::optional<ui::Vec2> pointer_of(ecs::World& world, bool& found) {
  const auto cursor = input::cursor_of(world, found);
  return cursor ? std::optional<ui::Vec2>(cursor->at) : std::nullopt;
}

// draw and pointer both build the thumb from these same numbers, so a press is tested against the
// thumb as it is drawn.
tsr_design::scrollbar::ScrollGeometry geometry(const tsr_editor_ui::EditorHost& host,
                                               const View& view) {
  return {host.min_x, host.min_y, host.max_x, host.max_y, view.heights.total(), view.scroll};
}

// The rectangle is filled in even for a hidden node, so showing it again needs no other setup.
ui::Node absolute(ui::Rect r, bool shown) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.display = shown ? ui::Display::Flex : ui::Display::None;
  node.left = ui::Val::px(r.min.x);
  node.top = ui::Val::px(r.min.y);
  node.width = ui::Val::px(r.width());
  node.height = ui::Val::px(r.height());
  return node;
}

}  // namespace

// Returns a gap index from 0 to len(), counting the gap after the last block, with y on the same
// scale as heights.top. With three blocks 20 high from 0, y 25 lies above the middle of block 1
// (30) and gives 1, y 35 gives 2, and y 55 gives 3. The empty check also keeps len() - 1 from
// wrapping below.
std::size_t boundary(const tsr_editor_ui::heights::Heights& heights, float y) {
  if (heights.len() == 0 || y < heights.top(0)) return 0;
  const std::size_t b = std::min(heights.index_at(y), heights.len() - 1);
  return y < heights.top(b) + heights.height(b) / 2 ? b : b + 1;
}

// Each view owns three overlay nodes, made once and then updated in place. A view without them
// gets them hidden in one pass and placed in the next, which is why spawning asks for a redraw.
void draw(ecs::World& world) {
  bool found = false;
  const auto pointer = pointer_of(world, found);
  if (!found) return;
  const auto* style_res = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  const tsr_editor_ui::style::EditorStyle style =
      style_res ? *style_res : tsr_editor_ui::style::EditorStyle{};
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  const tsr_design::tokens::Theme look = theme ? *theme : tsr_design::tokens::Theme::light();
  const auto* time = world.get_resource<ecs::Time>();
  const float now = time ? static_cast<float>(time->elapsed_secs()) : 0.0f;

  // Collected before the loop over the views, because that loop spawns entities and inserts
  // components.
  std::vector<std::pair<ecs::Entity, std::pair<ecs::Entity, NavigationPart>>> nodes;
  for (auto [e, of, part] :
       world.query<ecs::Entity, const tsr_editor_ui::EditorOverlayOf, const NavigationNode>())
    nodes.push_back({e, {of.view, part.part}});

  bool redraw = false;
  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  for (ecs::Entity v : views) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    View& view = world.get_mut<View>(v)->get();
    std::vector<std::pair<ecs::Entity, NavigationPart>> mine;
    for (const auto& [e, owner] : nodes)
      if (owner.first == view.root) mine.emplace_back(e, owner.second);
    if (mine.empty()) {
      for (NavigationPart part :
           {NavigationPart::Thumb, NavigationPart::DropLine, NavigationPart::DropDot}) {
        ui::Node node;
        node.position_type = ui::PositionType::Absolute;
        node.display = ui::Display::None;
        // The nodes ignore picking, so they don't cover the text for the mouse; thumb drags are
        // worked out from the window's cursor in pointer instead.
        world.spawn(tsr_editor_ui::EditorOverlayOf{view.root}, NavigationNode{part},
                    std::move(node), ui::BackgroundColor{ui::Color::srgba(0, 0, 0, 0)},
                    ui::GlobalZIndex{kNavigationZIndex}, ui::Pickable::ignore());
      }
      redraw = true;
      continue;
    }
    const auto g = geometry(*host, view);
    const ui::Rect thumb = g.thumb();
    const bool thumb_shown = view.scrollbar.visible(g, now, pointer);
    // Visibility depends on the time as well as the pointer, so a shown thumb that isn't held
    // keeps asking for frames; without them it could stay on screen until some other input
    // arrived.
    if (thumb_shown && !view.scrollbar.held(g, pointer)) redraw = true;

    // The drop marker at the top of the target block.
    const float top = host->min_y, bottom = host->max_y;
    // A block dragged by its grip, or files dragged in from outside.
    const auto* files = world.get<drop::ViewDrop>(v);
    // A grip drag takes precedence: while grip_block is set, an empty drop_target means no marker,
    // even if files hover.
    const std::optional<std::size_t> gap =
        view.grip_block ? view.drop_target
        : files && files->hovering ? files->target
                                   : std::nullopt;
    const std::size_t target = gap.value_or(0);
    // Turns a content offset into a window position: a view top of 100, a block top of 250 and a
    // scroll of 200 give 150. A target equal to len() is valid and stands for the end of the last
    // block.
    float y = top + (target <= view.heights.len() ? view.heights.top(target) : 0.0f) - view.scroll;
    const bool marker = gap && y >= top && y <= bottom;
    // Visibility is decided before this clamp, otherwise a gap scrolled out of view would show at
    // the edge. The 3 px keep the 6 px dot inside: a gap right at top 100 moves to 103, and the
    // dot covers 100 to 106.
    if (marker) y = std::max(std::min(y, bottom - 3), top + 3);
    const auto [column_left, column_width] = style.column(view.width);
    const float left = host->min_x + column_left;

    for (const auto& [e, part] : mine) {
      ui::Node target_node;
      float radius = 3;
      ui::Color color = style.block_caret;
      switch (part) {
        case NavigationPart::Thumb:
          // Only the drawn thumb is set to 6 px wide; the press test gets the geometry itself.
          target_node = absolute({thumb.min, {thumb.min.x + 6, thumb.max.y}}, thumb_shown);
          color = view.scrollbar.color(look);
          break;
        case NavigationPart::DropLine:
          target_node = absolute({{left, y - 1}, {left + column_width, y + 1}}, marker);
          radius = 1;
          break;
        case NavigationPart::DropDot:
          target_node = absolute({{left - 3, y - 3}, {left + 3, y + 3}}, marker);
          break;
      }
      // Components are inserted only when they differ, so a pass in which nothing moved writes
      // nothing to these nodes.
      if (const auto* now_node = world.get<ui::Node>(e); !now_node || !(*now_node == target_node))
        world.insert(e, std::move(target_node));
      const ui::BorderRadius corners = ui::BorderRadius::px(radius);
      if (const auto* now_r = world.get<ui::BorderRadius>(e); !now_r || !(*now_r == corners))
        world.insert(e, corners);
      const ui::BackgroundColor background{color};
      if (const auto* now_bg = world.get<ui::BackgroundColor>(e);
          !now_bg || !(*now_bg == background))
        world.insert(e, background);
    }
  }
  if (redraw) world.write_message(ecs::RequestRedraw{});
}

// The plugin's chain runs this before input::pointer, so scrollbar_took_pointer is already settled
// for the frame when that system starts.
void pointer(ecs::World& world) {
  bool found = false;
  const auto at = pointer_of(world, found);
  if (!found) return;
  const auto* buttons = world.get_resource<window::MouseButtons>();
  const bool pressed = buttons && buttons->just_pressed(window::MouseButton::Left);
  const bool held = buttons && buttons->pressed(window::MouseButton::Left);
  const bool released = buttons && buttons->just_released(window::MouseButton::Left);
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();

  std::vector<ecs::Entity> views;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) views.push_back(e);
  for (ecs::Entity v : views) {
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    View& view = world.get_mut<View>(v)->get();
    // A one_block view is blocked by popovers other than the named one at any time, other views
    // only on a press while a popover is open. It holds back new presses only; a drag under way
    // goes on.
    const bool blocked =
        popovers && (view.one_block ? popovers->blocks_input_except("code-animations")
                                    : pressed && popovers->is_open());
    // Cleared ahead of the early exits, so a claim from the last frame never lingers.
    view.scrollbar_took_pointer = false;
    // Leaving the window doesn't end a drag; only letting go of the button does, so the drag
    // resumes when the pointer comes back.
    if (!at) {
      if (released) (void)view.scrollbar.release();
      continue;
    }
    const auto g = geometry(*host, view);
    // The frame that ends a drag still counts as taken by the scrollbar.
    if (released && view.scrollbar.release()) {
      view.scrollbar_took_pointer = true;
      continue;
    }
    // Content no taller than the viewport has nothing to scroll, so no drag can start.
    if (!(view.heights.total() > view.viewport_height)) {
      if (released) (void)view.scrollbar.release();
      continue;
    }
    const auto* menu = world.get<tsr_editor_ui::slash::SlashMenu>(v);
    const bool in_menu = menu && menu->is_active() && menu->contains(at->x, at->y);
    // press comes last in the condition because it may start a drag, which must not happen under a
    // popover or the slash menu. Ending the text selection keeps one gesture from doing both.
    if (pressed && !blocked && !in_menu && view.scrollbar.press(g, *at)) {
      view.scrollbar_took_pointer = true;
      view.pointer_selecting = false;
    }
    // A press accepted just above reaches this step in the same frame.
    if (view.scrollbar.dragging()) {
      view.scrollbar_took_pointer = true;
      if (held)
        if (const auto offset = view.scrollbar.drag_to(g, at->y)) {
          view.scroll = *offset;
          view.reveal_pending = false;
        }
    }
  }
}

}  // namespace tessarine::editor::navigation
