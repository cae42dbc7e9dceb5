// Dragging layer rows: where a drop would put the nodes, the indicator line
// (or a frame around a folder) while the group model accepts the move, and
// the `Drop` edit on release. No drag state is kept: every movement and the
// drop itself work the destination out again from the pointer.
#include <algorithm>
#include <vector>

#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tessarine::inspector::layers {

namespace {

namespace groups = tsr_model::groups;
using layout::nodes::edit_node;
using layout::nodes::marked;

// Null when there is no active document or its entity has no Studio; the observers below then do
// nothing.
const state::Studio* studio_of(const ecs::World& world) {
  const auto e = tsr_document_session::document::active_document_entity(world);
  return e ? world.get<state::Studio>(*e) : nullptr;
}

// Empty until the entity has both layout components, for example before its first layout.
std::optional<ui::Rect> rect_of(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

void hide_line(ecs::World& world) {
  for (const ecs::Entity line : marked<DropLine>(world))
    edit_node(world, line, [](ui::Node& n) { n.display = ui::Display::None; });
}

}  // namespace

// Rows are listed front first while the tree's children run back to front, so landing above a row
// means coming after it in the tree. The result names the new parent, the sibling to go before and
// the y of the indicator line.
Destination destination(const state::Studio& studio, const groups::Tree& tree, const Row& target, bool root,
                        const ui::Rect& rect, float pointer_y) {
  Destination d;
  // The root zone lies below the last row, so its drop goes before the first top-level child,
  // behind everything else on the slide.
  if (root) {
    const auto top = tree.children(std::nullopt);
    if (!top.empty()) d.before = top.front();
    d.line = rect.min.y;
    return d;
  }
  // Fraction of the row above the pointer; the floor of 1 avoids dividing by zero for a row
  // without height. For a row from 100 to 130 and a pointer at 110 it is 0.33: inside a folder,
  // but above an element.
  const float f = (pointer_y - rect.min.y) / std::max(rect.height(), 1.0f);
  // Only the middle half of a folder row means "into"; the quarter at each edge is left for
  // dropping beside the folder.
  if (groups::is_group(target.id) && f >= 0.25f && f < 0.75f) {
    d.parent = target.id;
    d.line = (rect.min.y + rect.max.y) / 2;
    return d;
  }
  d.parent = groups::group_of(studio->props, target.id);
  if (f < 0.5f) {
    const auto siblings = tree.children(d.parent);
    const auto at = std::ranges::find(siblings, target.id);
    // With no later sibling, before stays empty: the target is already the frontmost child and
    // nothing follows it.
    if (at != siblings.end() && at + 1 != siblings.end()) d.before = *(at + 1);
    d.line = rect.min.y;
  } else {
    d.before = target.id;
    d.line = rect.max.y;
  }
  return d;
}

// The row is captured by value, so the observers don't depend on the Item it came from.
void drop_target(ecs::World& world, ecs::Entity target, const Row& row, bool root) {
  world.observe(target, [target, row, root](ecs::Trigger<ui::Pointer<ui::DragOver>>& t, ecs::World& w) {
    t.propagate(false);
    const auto rect = rect_of(w, target);
    const auto sidebars = marked<Sidebar>(w);
    const auto lines = marked<DropLine>(w);
    const auto* dragged = w.get<Row>(t->event.dragged);
    const auto* studio = studio_of(w);
    if (!rect || sidebars.size() != 1 || lines.empty() || !dragged || !studio) return;
    const auto& s = **studio;
    const groups::Tree tree(s.props, s.layer_members());
    const Destination d = destination(*studio, tree, row, root, *rect, t->pointer_location.position.y);
    const auto selection = selected_rows(s);
    // Dragging a selected row moves the whole selection, dragging another row moves just that one.
    // The Drop branch of handle applies the same rule, and the two must agree or the line would
    // promise a different move.
    const std::vector<std::uint64_t> moving = std::ranges::find(selection, dragged->id) != selection.end()
                                                  ? selection
                                                  : std::vector<std::uint64_t>{dragged->id};
    // A trial run on the read-only studio: only whether a result comes back matters here, and a
    // refused move hides the line.
    if (!groups::move_selection(s.props, tree, moving, d.parent, d.before)) {
      hide_line(w);
      return;
    }
    // The parent equals the row itself only for a drop on the middle of a folder. The root zone
    // has no parent, so it gets the thin line.
    const bool into = d.parent && *d.parent == row.id;
    const auto side = rect_of(w, sidebars.front());
    edit_node(w, lines.front(), [&](ui::Node& n) {
      n.height = ui::Val::px(into ? rect->height() : 2);
      n.border = ui::UiRect::all(ui::Val::px(into ? 2 : 1));
      if (side) {
        // The line is positioned inside the sidebar, so the sidebar's top is subtracted. With the
        // sidebar at 40 and d.line at 130, top becomes 90.
        n.top = ui::Val::px((into ? rect->min.y : d.line) - side->min.y);
        n.display = ui::Display::Flex;
      }
    });
  });
  world.observe(target, [target, row, root](ecs::Trigger<ui::Pointer<ui::DragDrop>>& t, ecs::World& w) {
    const auto rect = rect_of(w, target);
    const auto* dropped = w.get<Row>(t->event.dropped);
    const auto* studio = studio_of(w);
    if (!rect || !dropped || !studio) return;
    t.propagate(false);
    const auto& s = **studio;
    const groups::Tree tree(s.props, s.layer_members());
    const Destination d = destination(*studio, tree, row, root, *rect, t->pointer_location.position.y);
    // Legality isn't tested here; handle runs move_nodes, and a refused move changes no layer.
    w.write_message(event(row, op::Drop{*dropped, d.parent, d.before}));
  });
  world.observe(target, [](ecs::Trigger<ui::Pointer<ui::DragLeave>>&, ecs::World& w) { hide_line(w); });
  world.observe(target, [](ecs::Trigger<ui::Pointer<ui::DragEnd>>&, ecs::World& w) { hide_line(w); });
}

}  // namespace tessarine::inspector::layers
