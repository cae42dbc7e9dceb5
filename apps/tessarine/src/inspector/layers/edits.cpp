// What each edit of the layers pane does, the pane's keys and its context
// menu. Selection goes through the studio, visibility and lock through the
// arrange operations, regrouping through the group model, and everything
// else becomes a command that the dispatcher performs later in the frame.
#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/framing.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::inspector::layers {

namespace {

namespace doc = tsr_document_session::document;
namespace groups = tsr_model::groups;
using tsr_design::popover::MenuItem;
using tsr_design::action::Action;
using Kind = Command::Kind;
using layout::nodes::marked;

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// The pane is on screen and no sheet covers the window.
bool pane_shown(const ecs::World& world) {
  // A missing Chrome resource counts as not shown, so edits and keys are ignored then.
  const auto* c = world.get_resource<layout::Chrome>();
  return c && c->layers && c->inspector && !c->project_settings && !c->light_table && !c->export_sheet;
}

// Looks before it writes, so the focus resource is left alone when nothing holds the focus.
void clear_focus(ecs::World& world) {
  auto focus = world.resource_mut<ui::InputFocus>();
  if (focus && focus->read().get()) focus->get().clear();
}

std::optional<ui::Rect> rect_of(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

bool is_popover_open(const ecs::World& world) {
  const auto* p = world.get_resource<tsr_design::popover::PopoverState>();
  return p && p->is_open();
}

}  // namespace

// Describes the current selection, so the Context branch calls it only after the clicked row has
// been selected. The selected ids are copied into the entries, and choosing one later acts on
// those ids even if the selection has changed by then.
std::vector<MenuItem> menu(const state::Studio& studio, const Row& row, bool has_style) {
  const auto& s = *studio;
  const auto selection = selected_rows(s);
  const std::size_t n = selection.size();
  const auto parent = groups::group_of(s.props, row.id);
  // Grouping, ordering and moving out need siblings: every selected node must have the clicked
  // row's direct parent, which may be the slide root.
  const bool same_parent = std::ranges::all_of(
      selection, [&](std::uint64_t id) { return groups::group_of(s.props, id) == parent; });
  const bool any_locked =
      std::ranges::any_of(selection, [&](std::uint64_t id) { return tsr_model::arrange::is_locked(s.props, id); });
  // Looks at the direct folder of each selected node. One hidden or locked folder is enough to
  // disable the matching entry for the whole selection.
  bool hidden_folder = false, locked_folder = false;
  for (const std::uint64_t id : selection)
    if (const auto g = groups::group_of(s.props, id)) {
      hidden_folder = hidden_folder || !tsr_model::arrange::is_visible(s.props, *g);
      locked_folder = locked_folder || tsr_model::arrange::is_locked(s.props, *g);
    }
  const bool single_group = n == 1 && groups::is_group(row.id);
  // One visible node among hidden ones makes the entry "Hide"; "Show" appears only when none is
  // visible. Lock works the other way round: "Unlock" needs every node locked.
  const bool any_visible =
      std::ranges::any_of(selection, [&](std::uint64_t id) { return tsr_model::arrange::is_visible(s.props, id); });
  // all_of is true for an empty range, so the emptiness test keeps an empty selection from reading
  // as locked.
  const bool all_locked = !selection.empty() && std::ranges::all_of(selection, [&](std::uint64_t id) {
    return tsr_model::arrange::is_locked(s.props, id);
  });
  // Removing a mask concerns the whole selection, while the Add or Edit wording below concerns the
  // clicked row alone.
  const bool some_mask = std::ranges::any_of(selection, [&](std::uint64_t id) { return s.mask_id(id) != "none"; });
  const bool row_mask = s.mask_id(row.id) != "none";

  const auto item = [&](Op op, std::string label) {
    // The message is addressed to the clicked row, so handle drops it if that row is no longer
    // live when the entry is chosen.
    return MenuItem::new_(Action::message(event(row, std::move(op))), std::move(label), "");
  };
  const auto run = [&](Command command, std::string label) {
    // Each entry needs its own copy of the selection, so it is copied and not moved.
    return item(op::Run{std::move(command), selection}, std::move(label));
  };
  const bool arrangeable = same_parent && !any_locked;
  std::vector<MenuItem> out;
  out.push_back(item(op::Details{Detail::Name}, "Rename Layer\u2026").disabled_(n != 1));
  out.push_back(run(Command(Kind::Duplicate), "Duplicate"));
  out.push_back(run(Command(Kind::DeleteElement), "Delete"));
  out.push_back(MenuItem::separator());
  out.push_back(run(Command(Kind::Group), "Group Selection").disabled_(!(same_parent && n >= 2 && !any_locked)));
  // Needs exactly one selected node and a clicked row that is a folder.
  out.push_back(run(Command(Kind::Ungroup), "Ungroup").disabled_(!(single_group && !any_locked)));
  out.push_back(item(op::Out{selection}, "Move Out of Folder").disabled_(!(parent && arrangeable)));
  using tsr_model::arrange::ZMove;
  std::vector<MenuItem> order;
  order.push_back(run(Command::Order(ZMove::Front), "Bring to Front").disabled_(!arrangeable));
  order.push_back(run(Command::Order(ZMove::Forward), "Bring Forward").disabled_(!arrangeable));
  order.push_back(run(Command::Order(ZMove::Backward), "Send Backward").disabled_(!arrangeable));
  order.push_back(run(Command::Order(ZMove::Back), "Send to Back").disabled_(!arrangeable));
  out.push_back(MenuItem::submenu("Arrange", std::move(order)));
  out.push_back(MenuItem::separator());
  out.push_back(run(Command::Hide(std::nullopt), any_visible ? "Hide" : "Show").disabled_(hidden_folder));
  out.push_back(run(Command::Lock(std::nullopt), all_locked ? "Unlock" : "Lock").disabled_(locked_folder));
  out.push_back(run(Command(Kind::CopyStyle), "Copy Style").disabled_(n != 1));
  out.push_back(run(Command(Kind::PasteStyle), "Paste Style").disabled_(!has_style));
  out.push_back(MenuItem::separator());
  out.push_back(item(op::Details{Detail::Mask}, row_mask ? "Edit Mask\u2026" : "Add Mask\u2026").disabled_(n != 1));
  // The mask removal and matte entries are left out when they don't apply, where the others are
  // greyed.
  if (some_mask) out.push_back(run(Command(Kind::RemoveMask), "Remove Mask"));
  if (const auto mask = tsr_model::framing::mask_of(s.props, row.id);
      mask && mask->shape.kind == tsr_model::framing::MaskShape::Element)
    out.push_back(item(op::Reveal{mask->shape.element}, "Reveal Matte Source"));
  return out;
}

// Runs before the action handler, so a command written here can be performed in the same frame.
// The edits are copied out of the queue first because applying them needs the world.
void handle(ecs::World& world, ecs::Local<HandleMemory> memory) {
  std::vector<Edit> edits;
  if (auto* queue = world.messages<Edit>()) memory->edits.read(*queue, [&](const Edit& e) { edits.push_back(e); });
  if (edits.empty()) return;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  for (const Edit& edit : edits) {
    // Asked for each edit, as are the handles below, because an earlier edit in the batch may have
    // changed the world. Edits skipped here are already read from the queue and don't come back.
    if (!pane_shown(world)) continue;
    auto studio = world.get_mut<state::Studio>(*entity);
    auto document = world.get_mut<doc::EditorDocument>(*entity);
    auto outline = world.resource_mut<Outline>();
    if (!studio || !document || !outline) return;
    const state::Studio& view = studio->read();
    // Catches rows that belong to another session or slide, or whose node has been deleted since
    // the message was written.
    if (!edit.row.live(view)) continue;
    const Row& row = edit.row;
    // Taken without marking the studio changed, so each branch that alters the session must call
    // set_changed itself; otherwise sync may not see the edit. Folding and closing touch only the
    // outline and leave the studio unmarked.
    auto& session = studio->bypass_change_detection().session();
    // Selecting touches both the studio and the document's editor, so both are marked. The result
    // tells op::Run whether its command may go ahead.
    const auto select = [&](std::span<const std::uint64_t> ids) {
      studio->set_changed();
      document->set_changed();
      return studio->bypass_change_detection().select_layer_rows(document->bypass_change_detection().editor, ids);
    };
    std::visit(
        [&]<class T>(const T& o) {
          // A range click takes precedence over a toggle. If the range can't be formed, the click
          // falls back to toggling or to selecting the single row.
          if constexpr (std::is_same_v<T, op::Click>) {
            std::vector<std::uint64_t> next = selected_rows(session);
            const Outline& ol = outline->read();
            std::optional<std::pair<std::size_t, std::size_t>> span;
            // The anchor counts only for the same session and slide, and both ends must be in the
            // displayed rows; a row folded away since gives no range.
            if (o.range && ol.anchor && ol.anchor->session == row.session && ol.anchor->slide == row.slide) {
              const auto a = std::ranges::find(ol.rows, ol.anchor->id);
              const auto b = std::ranges::find(ol.rows, row.id);
              if (a != ol.rows.end() && b != ol.rows.end())
                span = std::minmax(static_cast<std::size_t>(a - ol.rows.begin()),
                                   static_cast<std::size_t>(b - ol.rows.begin()));
            }
            if (span) {
              // The range includes both ends. With the anchor at index 4 and a click at 1, minmax
              // gives 1 and 4, and rows 1 to 4 are taken; folded members aren't in ol.rows and so
              // stay out.
              next.assign(ol.rows.begin() + static_cast<std::ptrdiff_t>(span->first),
                          ol.rows.begin() + static_cast<std::ptrdiff_t>(span->second) + 1);
            } else if (o.toggle) {
              // A newly toggled row goes to the front, and the front entry is the one sync scrolls
              // to and keyboard starts from when there is no usable cursor.
              if (const auto at = std::ranges::find(next, row.id); at != next.end()) next.erase(at);
              else next.insert(next.begin(), row.id);
            } else {
              next = {row.id};
            }
            (void)select(next);
            Outline& w = outline->get();
            w.cursor = row;
            // A range click leaves the anchor, so repeated ones pivot on the same row: anchor 2,
            // then 5, then 0 selects 2 to 5 and afterwards 0 to 2.
            if (!o.range) w.anchor = row;
            w.details.reset();
            // The pane takes the keys, and any text field has to give up the input focus because
            // keyboard stands back while something holds it.
            w.focused = true;
            clear_focus(world);
          } else if constexpr (std::is_same_v<T, op::Disclosure>) {
            Outline& w = outline->get();
            // The slide is part of the key, so a folder's fold state is kept per slide.
            const std::pair key{row.slide, row.id};
            // erase reports whether the key was there, so this flips the state with one lookup
            // when unfolding.
            if (!w.collapsed.erase(key)) w.collapsed.insert(key);
          } else if constexpr (std::is_same_v<T, op::Lock>) {
            studio->set_changed();
            (void)arrange::toggle_lock(session, row.id);
          } else if constexpr (std::is_same_v<T, op::Eye>) {
            studio->set_changed();
            (void)arrange::toggle_hidden(session, row.id);
          } else if constexpr (std::is_same_v<T, op::Context>) {
            // A click inside the selection keeps it, so the menu acts on all of it; a click
            // outside first replaces it with this row.
            if (!contains(selected_rows(session), row.id)) {
              const std::uint64_t only[] = {row.id};
              (void)select(only);
            }
            Outline& w = outline->get();
            w.focused = true;
            w.anchor = row;
            w.cursor = row;
            w.details.reset();
            if (auto focus = world.resource_mut<ui::InputFocus>()) focus->get().clear();
            const auto* clip = world.get_resource<arrange::StyleClipboard>();
            tsr_design::popover::OpenMenuAt open;
            // Read from the studio again after the selection above, so that the entries match what
            // is now selected.
            open.items = menu(studio->read(), row, clip && clip->style.has_value());
            open.position = {o.position.x, o.position.y};
            if (const auto sidebars = marked<Sidebar>(world); sidebars.size() == 1) open.anchor = sidebars.front();
            world.write_message(std::move(open));
          } else if constexpr (std::is_same_v<T, op::Details>) {
            // Only the address and the kind are stored; details builds the form from them and
            // position places it.
            outline->get().details = std::pair{row, o.detail};
          } else if constexpr (std::is_same_v<T, op::Close>) {
            outline->get().details.reset();
          } else if constexpr (std::is_same_v<T, op::Run>) {
            // The command acts on the selection, so it is sent only if the ids could be selected.
            if (select(o.ids)) world.write_message(o.command);
          } else if constexpr (std::is_same_v<T, op::Out>) {
            // Moves the nodes to the level of the clicked row's folder, just before that folder.
            // For a row in folder B inside folder A, the target is A and the place is before B;
            // for a top-level folder the target is empty.
            const auto folder = groups::group_of(session.props, row.id);
            // Leaves only this visitor, so the remaining edits of the batch still run. The same
            // holds for the returns in the Drop branch.
            if (!folder) return;
            const auto target = groups::group_of(session.props, *folder);
            studio->set_changed();
            // props_edited follows only a move that was accepted.
            if (groups::move_nodes(session.props, session.layer_members(), o.ids, target, *folder))
              session.props_edited();
          } else if constexpr (std::is_same_v<T, op::Reveal>) {
            // Selects the matte's node, which is another node than the row the edit is addressed
            // to.
            const std::uint64_t only[] = {o.id};
            (void)select(only);
            Outline& w = outline->get();
            w.reveal = o.id;
            w.details.reset();
          } else if constexpr (std::is_same_v<T, op::Drop>) {
            // edit.row is the drop target, checked above; the dragged row needs its own check
            // because it may have gone during the drag.
            if (!o.drag.live(studio->read())) return;
            const auto selection = selected_rows(session);
            const std::vector<std::uint64_t> moving =
                contains(selection, o.drag.id) ? selection : std::vector<std::uint64_t>{o.drag.id};
            studio->set_changed();
            if (!groups::move_nodes(session.props, session.layer_members(), moving, o.parent, o.before)) return;
            // Unfolds the receiving folder, so the moved rows show up where they were dropped.
            if (o.parent) outline->get().collapsed.erase({row.slide, *o.parent});
            session.props_edited();
            (void)select(moving);
          }
        },
        edit.op);
  }
}

// Runs just before handle. It turns keys into the same Click and Disclosure edits that the mouse
// sends, so selection has one path; only focus, details and deletion are dealt with directly.
void keyboard(ecs::World& world) {
  auto outline = world.resource_mut<Outline>();
  if (!outline) return;
  const auto* mouse = world.get_resource<window::MouseButtons>();
  const auto sidebars = marked<Sidebar>(world);
  if (mouse && mouse->just_pressed(window::MouseButton::Left) && sidebars.size() == 1) {
    std::optional<ui::Vec2> cursor;
    int windows = 0;
    // The cursor is used only if there is exactly one primary window and the pointer is over it;
    // reset drops a position taken from an earlier window.
    for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
      if (const auto at = w.logical_cursor_position()) cursor = ui::Vec2{at->first, at->second};
      else cursor.reset();
      ++windows;
    }
    const auto side = rect_of(world, sidebars.front());
    if (windows == 1 && cursor && side) {
      const ui::Vec2 at = *cursor;
      if (!side->contains(at)) {
        // The outline is written only when the flag is set, because sync and details do their work
        // again whenever the outline changes.
        if (outline->read().focused) outline->get().focused = false;
        std::optional<ui::Rect> box;
        // The popover hangs to the left of the sidebar, outside its rectangle, so a press on it
        // must be told apart from a press elsewhere.
        if (const auto popovers = marked<Details>(world); !popovers.empty()) box = rect_of(world, popovers.front());
        // An open menu keeps the details too, since its entries may lie outside both rectangles.
        if (outline->read().details && !is_popover_open(world) && !(box && box->contains(at)))
          outline->get().details.reset();
      }
    }
  }
  if (!pane_shown(world) || is_popover_open(world)) return;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  if (!keys) return;
  using window::KeyCode;
  // While details are open Escape is the only key taken, so arrows and Delete meant for the form
  // don't change layers.
  if (outline->read().details) {
    if (keys->just_pressed(KeyCode::Escape)) outline->get().details.reset();
    return;
  }
  const Outline& o = outline->read();
  if (!o.focused) return;
  // Whatever has the input focus owns the keys.
  if (const auto* focus = world.get_resource<ui::InputFocus>(); focus && focus->get()) return;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  if (!studio) return;
  const auto& s = **studio;
  const auto* slide = s.current_slide();
  if (s.editor_focus || !slide) return;
  std::optional<std::uint64_t> current;
  // The cursor leads if it is on this slide and still displayed. After a range selection it marks
  // the moving end, which the first selected id may not be.
  if (o.cursor && o.cursor->slide == slide->key && contains(o.rows, o.cursor->id)) current = o.cursor->id;
  else if (const auto selection = selected_rows(s); !selection.empty()) current = selection.front();
  if (!current) return;
  const auto row_of = [&](std::uint64_t id) { return Row{s.id, slide->key, id}; };
  const bool folded = o.collapsed.contains({slide->key, *current});
  std::optional<std::uint64_t> target;
  // Left folds an open folder and stays on it; on anything else it goes to the enclosing folder.
  // At the top level there is none, so nothing is sent.
  if (keys->just_pressed(KeyCode::ArrowLeft)) {
    if (groups::is_group(*current) && !folded) {
      world.write_message(event(row_of(*current), op::Disclosure{}));
      return;
    }
    target = groups::group_of(s.props, *current);
  } else if (keys->just_pressed(KeyCode::ArrowRight)) {
    if (!groups::is_group(*current)) return;
    if (folded) {
      world.write_message(event(row_of(*current), op::Disclosure{}));
      return;
    }
    // On an open folder Right steps to its first displayed child. Children run back to front and
    // rows front to back, so that child is the last one.
    const groups::Tree tree(s.props, s.layer_members());
    if (const auto members = tree.children(*current); !members.empty()) target = members.back();
  } else if (keys->just_pressed(KeyCode::ArrowUp) || keys->just_pressed(KeyCode::ArrowDown)) {
    const auto at = std::ranges::find(o.rows, *current);
    if (at == o.rows.end()) return;
    const std::size_t i = static_cast<std::size_t>(at - o.rows.begin());
    // Up on the first row stays at index 0 and clicks it again; Down on the last row gives an
    // index past the end and stops.
    const std::size_t next = keys->just_pressed(KeyCode::ArrowUp) ? (i == 0 ? 0 : i - 1) : i + 1;
    if (next >= o.rows.size()) return;
    target = o.rows[next];
  } else if (keys->just_pressed(KeyCode::Delete) || keys->just_pressed(KeyCode::Backspace)) {
    // Sent without a selection of its own, so it deletes what is selected, not the cursor row.
    world.write_message(Command(Kind::DeleteElement));
    return;
  }
  if (!target) return;
  // Shift makes it a range click from the unchanged anchor: with the anchor at row 2 and the
  // cursor at 3, Shift and Down select rows 2 to 4.
  const bool shift = keys->pressed(KeyCode::ShiftLeft) || keys->pressed(KeyCode::ShiftRight);
  world.write_message(event(row_of(*target), op::Click{shift, false}));
}

}  // namespace tessarine::inspector::layers
