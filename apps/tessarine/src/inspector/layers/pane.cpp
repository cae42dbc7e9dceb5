// The layers pane's tree, its width, the derived rows and the systems that
// keep the list in step with the slide: `sync` rebuilds the rows only when
// what they show changed and otherwise just moves the highlight; `position`
// scrolls a row into view once it is laid out and places the popover.
#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::inspector::layers {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
namespace groups = tsr_model::groups;
using layout::nodes::child;
using layout::nodes::edit_node;
using layout::nodes::marked;
using tokens::Tok;

// sync adds 780 to this when there is no single primary window, and width takes the 780 off again.
// The bound is then 820, beyond the 420 maximum, so the stored width alone decides.
constexpr float kNoWindowBound = 820;

// The primary window's logical width, when there is exactly one.
std::optional<float> primary_width(ecs::World& world) {
  std::optional<float> width;
  int count = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    width = w.resolution.width();
    ++count;
  }
  // With several primary windows the last width read would be arbitrary, so no width is given.
  return count == 1 ? width : std::nullopt;
}

bool held(const ecs::World& world, window::KeyCode a, window::KeyCode b) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys && (keys->pressed(a) || keys->pressed(b));
}

// The token stays on the entity beside the text. Picking is turned off so that clicks and drags on
// the text reach the row beneath it.
ecs::Entity text_child(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg) {
  ui::Node n;
  const ecs::Entity e = child(world, parent, n);
  tokens::text(std::move(text), font, tokens::tok(fg, false)).insert_into(world, e);
  // Keeps a long layer name on one line; its clipping holder in spawn_row cuts off the rest.
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

ecs::Entity icon_button(ecs::World& world, ecs::Entity parent, const Row& row, Op op, std::string label, float size) {
  return buttons::spawn_message_button(world, parent, event(row, std::move(op)), label,
                                       buttons::ButtonStyle::Icon(size));
}

// The strip is 6 pixels wide and starts 3 pixels left of the sidebar, so it straddles the pane's
// edge and can be grabbed from either side.
void spawn_grip(ecs::World& world, ecs::Entity sidebar) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(-3);
  n.top = ui::Val::zero();
  n.bottom = ui::Val::zero();
  n.width = ui::Val::px(6);
  const ecs::Entity grip = child(world, sidebar, n);
  world.insert(grip, Grip{});
  world.insert(grip, ui::GlobalZIndex{5});
  world.insert(grip, tsr_design::tooltip::HoverCursor{"ew-resize"});
  world.insert(grip, tsr_design::tooltip::Tooltip::new_("Resize layers"));
  world.observe(grip, [](ecs::Trigger<ui::Pointer<ui::Drag>>& t, ecs::World& w) {
    t.propagate(false);
    const auto window = primary_width(w);
    if (!window) return;
    auto chrome = w.resource_mut<layout::Chrome>();
    if (!chrome) return;
    // Dragging left widens the pane: it grows leftwards from the window's edge.
    const float next = std::clamp(width(chrome->read(), *window) - t->event.delta.x, 170.0f, 420.0f);
    // The step starts from the displayed width and not the stored one, which a narrow window may
    // have cut down; otherwise the first part of a drag would seem dead. At 300 with a delta of
    // -20 the new width is 320.
    chrome->get().layers_width = next;
  });
}

}  // namespace

// An element is live if the current slide has it. A folder is live only while some layer member
// names it as its direct group, so an emptied folder is not.
bool Row::live(const state::Studio& studio) const {
  const auto& s = *studio;
  if (session != s.id) return false;
  // Rows of other slides count as gone even if their node still exists, so a late edit can't act
  // on a slide that is out of view.
  const auto* current = s.current_slide();
  if (!current || current->key != slide) return false;
  if (s.slide_element(id)) return true;
  if (!groups::is_group(id)) return false;
  for (const std::uint64_t member : s.layer_members())
    if (groups::group_of(s.props, member) == id) return true;
  return false;
}

// The names are looked up by the variant's index, so their order has to follow the alternatives of
// Op; a new alternative needs its name at the same position.
std::ostream& operator<<(std::ostream& os, const Edit& edit) {
  static constexpr const char* kNames[] = {"Click", "Disclosure", "Lock",   "Eye",    "Context", "Details",
                                           "Close", "Run",        "Out",    "Reveal", "Drop"};
  os << "Edit { op: " << kNames[edit.op.index()];
  if (const auto* run = std::get_if<op::Run>(&edit.op)) os << "(" << run->command << ")";
  return os << ", row: " << edit.row.slide << "/" << edit.row.id << " }";
}

// The one list of selected ids that the pane's highlight, clicks, menu and drops all work from. A
// single picked folder is returned as itself; otherwise the session's selected nodes are used.
std::vector<std::uint64_t> selected_rows(const tsr_document_session::SessionState& session) {
  const auto& picked = session.layer_selection;
  // All of these must hold: no group is active, one row is picked, it is a folder, and the session
  // still has that same folder selected.
  if (!session.active_group() && picked.size() == 1 && groups::is_group(picked.front()) &&
      session.selected_group == picked.front()) {
    // Still a folder of the slide: its members may have gone since.
    const groups::Tree tree(session.props, session.layer_members());
    const auto nodes = tree.nodes(std::nullopt);
    if (std::ranges::find(nodes, picked.front()) != nodes.end()) return picked;
  }
  return session.selected_nodes();
}

// Zero while the pane is closed, otherwise from 170 to 420. The stored width isn't altered, so a
// pane squeezed by a narrow window widens again with it.
float width(const layout::Chrome& chrome, float window_width) {
  if (!chrome.inspector || !chrome.layers) return 0;
  // Leaves 780 pixels for the rest of the window. At 1000 the bound is 220 and a stored 300 shows
  // as 220; at 900 the rest would be 120, and the floor of 170 wins.
  const float bound = std::max(window_width - 780, 170.0f);
  return std::clamp(std::min(chrome.layers_width, bound), 170.0f, 420.0f);
}

// Derives the rows front first, leaving out those inside folded folders. sync compares the result
// with the last one to decide on a rebuild, so whatever a row displays must be part of Item or it
// would go stale.
std::vector<Item> items(const state::Studio& studio, const Outline& outline) {
  std::vector<Item> out;
  const auto& s = *studio;
  const auto* slide = s.current_slide();
  if (!slide) return out;
  const auto members = s.layer_members();
  const groups::Tree tree(s.props, members);
  const auto mattes = tsr_model::framing::mattes(s.props, members);
  for (const std::uint64_t id : arrange::front_rows(tree, std::nullopt)) {
    const bool group = groups::is_group(id);
    const auto* element = s.slide_element(id);
    // Skips ids that are neither folder nor element of this slide; the icon lookup below relies on
    // this when it dereferences element.
    if (!group && !element) continue;
    const auto enclosing = groups::ancestors(s.props, id);
    // Asks all enclosing folders, so folding an outer one also hides rows in inner folders that
    // are themselves open. The folded folder's own row stays, because it isn't among its
    // ancestors.
    const bool folded = std::ranges::any_of(
        enclosing, [&](std::uint64_t g) { return outline.collapsed.contains({slide->key, g}); });
    if (folded) continue;
    Item item;
    item.name = arrange::layer_name(s, id);
    item.icon = group ? "folder" : std::string(arrange::kind_icon(element->kind));
    item.row = Row{s.id, slide->key, id};
    // Counts the enclosing folders: 0 at the slide root, 2 for an element in a folder within a
    // folder.
    item.depth = static_cast<std::uint32_t>(enclosing.size());
    item.collapsed = outline.collapsed.contains({slide->key, id});
    item.visible = tsr_model::arrange::is_visible(s.props, id);
    item.locked = tsr_model::arrange::is_locked(s.props, id);
    // Root rows have no enclosing folder, and front() on the empty list would be invalid, so they
    // keep the default flags.
    if (!enclosing.empty()) {
      item.hidden_by_folder = !tsr_model::arrange::is_visible(s.props, enclosing.front());
      item.locked_by_folder = tsr_model::arrange::is_locked(s.props, enclosing.front());
    }
    item.masked = s.mask_id(id) != "none";
    item.matte = std::ranges::find(mattes, id) != mattes.end();
    out.push_back(std::move(item));
  }
  return out;
}

// Builds the pane once and hidden; sync shows it, sizes it and fills the list. The markers are how
// the systems find their nodes, and sync gives up unless there is exactly one Sidebar and one
// List.
void mount(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.display = ui::Display::None;
  n.min_height = ui::Val::zero();
  n.flex_shrink = 0;
  n.border = ui::UiRect::left_(ui::Val::px(1));
  const ecs::Entity sidebar = child(world, parent, n);
  world.insert(sidebar, Sidebar{});
  world.insert(sidebar, tokens::Bg{Tok(2)});
  world.insert(sidebar, tokens::BorderTok{Tok(11)});

  const ecs::Entity header = world.spawn();
  world.set_parent(header, sidebar);
  layout::pane_header(tokens::Bg{Tok(2)}, 12, 8).insert_into(world, header);
  text_child(world, header, "Layers", tokens::ty::title(), Tok(14));

  ui::Node list;
  list.flex_direction = ui::FlexDirection::Column;
  list.flex_grow = 1;
  // Without a zero minimum height a flex child won't shrink below its content, and a long list
  // would push past the sidebar instead of scrolling.
  list.min_height = ui::Val::zero();
  list.overflow = ui::Overflow::scroll_y();
  const ecs::Entity rows = child(world, sidebar, list);
  world.insert(rows, List{});
  world.insert(rows, tsr_design::popover::Scrollable{});
  world.insert(rows, ui::ScrollPosition{});

  spawn_grip(world, sidebar);

  // A child of the sidebar and not of the list, so it survives when sync despawns the rows.
  ui::Node line;
  line.position_type = ui::PositionType::Absolute;
  line.left = ui::Val::px(4);
  line.right = ui::Val::px(4);
  line.height = ui::Val::px(2);
  line.display = ui::Display::None;
  // Borders of 1 pixel fill the 2 pixel height, which makes a solid line; once drop_target gives
  // it a row's height, the same node becomes a hollow frame.
  line.border = ui::UiRect::all(ui::Val::px(1));
  const ecs::Entity drop = child(world, sidebar, line);
  world.insert(drop, DropLine{});
  world.insert(drop, tokens::BorderTok{Tok(19)});
  world.insert(drop, ui::GlobalZIndex{6});
  // The line lies right under the pointer during a drag, so it must not be picked in place of the
  // row below it.
  world.insert(drop, ui::Pickable::ignore());

  ui::Node box;
  box.position_type = ui::PositionType::Absolute;
  // An offset of 100 percent from the right puts the popover entirely to the left of the sidebar.
  // Its top is only a start value that position replaces.
  box.right = ui::Val::percent(100);
  box.top = ui::Val::zero();
  box.width = ui::Val::px(290);
  box.max_height = ui::Val::percent(90);
  box.border = ui::UiRect::all(ui::Val::px(1));
  box.flex_direction = ui::FlexDirection::Column;
  box.display = ui::Display::None;
  const ecs::Entity popover = child(world, sidebar, box);
  world.insert(popover, Details{});
  world.insert(popover, ui::BorderRadius::px(6));
  world.insert(popover, tokens::Bg{Tok(4)});
  world.insert(popover, tokens::BorderTok{Tok(12)});
  world.insert(popover, ui::GlobalZIndex{12});
  // The popover's height is capped, so a long form scrolls in this inner area.
  ui::Node scroll;
  scroll.flex_direction = ui::FlexDirection::Column;
  scroll.min_height = ui::Val::zero();
  scroll.overflow = ui::Overflow::scroll_y();
  const ecs::Entity area = child(world, popover, scroll);
  world.insert(area, tsr_design::popover::Scrollable{});
  ui::Node form;
  form.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity form_node = child(world, area, form);
  world.insert(form_node, DetailForm{});
  // Starts empty; details puts in the real form when a row's details are opened.
  world.insert(form_node, tsr_design::form::spec::Form{});
}

// The Toggle marker lets sync light the button while the pane is open, whichever way it was
// opened.
ecs::Entity toggle_button(ecs::World& world, ecs::Entity parent) {
  const ecs::Entity b = layout::icon_btn(world, parent, Command(Command::Kind::ToggleLayers), "layers", "Layers", 28);
  world.insert(b, Toggle{});
  return b;
}

// Builds one row from an Item. Rows aren't updated in place except for their highlight: any other
// change makes sync build them all anew.
ecs::Entity spawn_row(ecs::World& world, ecs::Entity list, const Item& item, bool selected) {
  ui::Node n;
  n.height = ui::Val::px(30);
  n.flex_shrink = 0;
  // Each level indents by 10 pixels from a base of 4, up to six levels: depth 2 gives 24, and
  // depth 6 or more gives 64, so deep nesting can't use up the width.
  n.padding = ui::UiRect{ui::Val::px(4 + 10 * static_cast<float>(std::min<std::uint32_t>(item.depth, 6))),
                         ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
  n.column_gap = ui::Val::px(2);
  n.align_items = ui::Align::Center;
  const ecs::Entity row = child(world, list, n);
  const Row address = item.row;
  // The address on the entity is what drop_target reads from a dragged row and position matches
  // against the open details.
  world.insert(row, address);
  world.insert(row, tokens::Selected{selected});
  // The refresh branch in sync writes the same pairs of tokens, so a change here has to be made
  // there too.
  world.insert(row, tokens::Bg{Tok(selected ? 24 : 63)});
  world.insert(row, tokens::HoverBg{Tok(selected ? 25 : 6)});
  world.insert(row, tsr_design::tooltip::Tooltip::new_("Layer \u00b7 " + item.name));
  world.observe(row, [address](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    if (t->event.button != ui::PointerButton::Primary) return;
    t.propagate(false);
    using window::KeyCode;
    // The modifiers are read when the click arrives; they aren't taken from the pointer event.
    const bool range = held(w, KeyCode::ShiftLeft, KeyCode::ShiftRight);
    const bool toggle = held(w, KeyCode::ControlLeft, KeyCode::ControlRight);
    w.write_message(event(address, op::Click{range, toggle}));
  });
  world.observe(row, [address](ecs::Trigger<ui::Pointer<ui::Press>>& t, ecs::World& w) {
    // Control is the command key here, so only the secondary button opens the menu.
    if (t->event.button != ui::PointerButton::Secondary) return;
    t.propagate(false);
    w.write_message(event(address, op::Context{t->pointer_location.position}));
  });
  drop_target(world, row, address, false);

  // Elements get a spacer as wide as the disclosure button, so that icons line up with those of
  // folders at the same depth.
  if (groups::is_group(item.row.id)) {
    icon_button(world, row, address, op::Disclosure{},
                item.collapsed ? "icon:right Expand folder" : "icon:down Collapse folder", 18);
  } else {
    ui::Node spacer;
    spacer.width = ui::Val::px(18);
    spacer.flex_shrink = 0;
    const ecs::Entity s = child(world, row, spacer);
    world.insert(s, ui::Pickable::ignore());
  }
  // An icon name that isn't known leaves the icon out, and the row is still built.
  if (const auto icon = tsr_design::icons::Icon::from_name(item.icon)) {
    const ecs::Entity i = tsr_design::icons::spawn_icon(world, row, *icon, Tok(item.visible ? 15 : 17), 14);
    world.insert(i, ui::Pickable::ignore());
  }
  ui::Node name;
  // The name takes whatever width the buttons leave, and the zero minimum lets it shrink so they
  // stay in view.
  name.flex_grow = 1;
  name.min_width = ui::Val::zero();
  name.overflow = ui::Overflow::clip();
  const ecs::Entity holder = child(world, row, name);
  world.insert(holder, ui::Pickable::ignore());
  text_child(world, holder, item.name, tokens::ty::body(), Tok(item.visible ? 14 : 16));
  if (item.matte) text_child(world, row, "Matte", tokens::ty::small(), Tok(16));
  if (item.masked) icon_button(world, row, address, op::Details{Detail::Mask}, "icon:mask Edit layer mask", 20);
  // The folder's state goes before the node's own. The button is disabled then, because switching
  // the node alone wouldn't bring it back into view.
  const std::string eye = item.hidden_by_folder ? "icon:eye-off Hidden by folder"
                          : item.visible        ? "icon:eye Hide layer"
                                                : "icon:eye-off Show layer";
  const ecs::Entity eye_button = icon_button(world, row, address, op::Eye{}, eye, 20);
  world.insert(eye_button, tokens::Disabled{item.hidden_by_folder});
  const std::string lock = item.locked_by_folder ? "icon:lock Locked by folder"
                           : item.locked         ? "icon:lock Unlock layer"
                                                 : "icon:unlock Lock layer";
  const ecs::Entity lock_button = icon_button(world, row, address, op::Lock{}, lock, 20);
  world.insert(lock_button, tokens::Disabled{item.locked_by_folder});
  return row;
}

// Brings the pane in line with chrome, then the outline with the session, then the rows with both.
// The later steps read what the earlier ones wrote, so the order matters.
void sync(ecs::World& world, ecs::Local<SyncMemory> memory) {
  const auto chrome_ref = world.resource_mut<layout::Chrome>();
  if (!chrome_ref) return;
  const layout::Chrome chrome = chrome_ref->read();
  const bool chrome_changed = chrome_ref->is_changed();
  const bool open = chrome.layers && chrome.inspector;
  const auto sidebars = marked<Sidebar>(world);
  if (sidebars.size() != 1) return;
  const float want = width(chrome, primary_width(world).value_or(kNoWindowBound + 780));
  edit_node(world, sidebars.front(), [&](ui::Node& n) {
    n.display = open ? ui::Display::Flex : ui::Display::None;
    n.width = ui::Val::px(want);
  });
  // The flag is added the first time and afterwards written only when it differs, which avoids
  // marking it changed on every run.
  for (const ecs::Entity t : marked<Toggle>(world)) {
    auto flag = world.get_mut<tokens::Selected>(t);
    if (!flag) world.insert(t, tokens::Selected{open});
    else if (flag->read().value != open) flag->get().value = open;
  }
  auto outline = world.resource_mut<Outline>();
  if (!outline) return;
  // Closing the pane also closes the details and gives up the keys. The test keeps the outline
  // from being written on each run while the pane is closed.
  if (!open) {
    if (outline->read().details || outline->read().focused) {
      outline->get().details.reset();
      outline->get().focused = false;
    }
    return;
  }
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  bool studio_changed = false;
  const state::Studio* studio = nullptr;
  for (const auto& [e, s] : world.query<ecs::Entity, ecs::Ref<state::Studio>>())
    if (e == *entity) {
      studio_changed = s.is_changed();
      studio = &s.get();
    }
  if (!studio) return;
  const auto& session = **studio;
  // Folds, cursor, anchor and rows belong to one session, so a different session starts with an
  // empty outline.
  if (outline->read().session != session.id) {
    Outline fresh;
    fresh.session = session.id;
    outline->get() = std::move(fresh);
  }
  const auto* slide = session.current_slide();
  if (!slide) return;
  const auto lists = marked<List>(world);
  if (lists.size() != 1) return;
  const ecs::Entity list = lists.front();
  // Nothing to do if no source changed and the rows were built for this very list. A newly mounted
  // list is another entity, so it gets its rows even without a change.
  if (!studio_changed && !outline->is_changed() && !chrome_changed && memory->list == list && memory->items) return;

  const auto selection = selected_rows(session);
  bool refresh = false;
  {
    const Outline& o = outline->read();
    const bool anchor_elsewhere = o.anchor && o.anchor->slide != slide->key;
    // Follows up a selection made anywhere, such as on the stage, by comparing it with the one
    // seen last. An anchor from another slide is dropped here as well.
    if (selection != o.last_selection || anchor_elsewhere) {
      Outline& w = outline->get();
      if (anchor_elsewhere) w.anchor.reset();
      // Unfolds all folders around the selected nodes. This has to come before items is called, or
      // the selected rows would be missing from the list.
      for (const std::uint64_t id : selection)
        for (const std::uint64_t g : groups::ancestors(session.props, id)) w.collapsed.erase({slide->key, g});
      // With the pane focused the cursor row is the one to show. In a range that grows downwards
      // the first selected id could be far above, and scrolling to it would lose the moving end.
      if (w.focused && w.cursor && w.cursor->slide == slide->key) {
        w.reveal = w.cursor->id;
      } else {
        // A selection made elsewhere makes the old cursor meaningless, so the keys will start from
        // the selection.
        if (!w.focused) w.cursor.reset();
        w.reveal = selection.empty() ? std::nullopt : std::optional(selection.front());
      }
      w.last_selection = selection;
      refresh = true;
    }
  }
  std::vector<Item> next = items(*studio, outline->read());
  const auto selected = [&](std::uint64_t id) { return std::ranges::find(selection, id) != selection.end(); };
  // Same rows as before: at most the highlight moves. Keeping the row entities matters during a
  // press or drag, which would be cut off if they were despawned.
  if (memory->list == list && memory->items && *memory->items == next) {
    if (!refresh) return;
    // The entities are collected first because inserting components while the query is being
    // walked could disturb it.
    std::vector<ecs::Entity> rows;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Row>>()) rows.push_back(e);
    for (const ecs::Entity e : rows) {
      const bool want_on = selected(world.get<Row>(e)->id);
      const auto* flag = world.get<tokens::Selected>(e);
      if (flag && flag->value == want_on) continue;
      world.insert(e, tokens::Selected{want_on});
      world.insert(e, tokens::Bg{Tok(want_on ? 24 : 63)});
      world.insert(e, tokens::HoverBg{Tok(want_on ? 25 : 6)});
    }
    return;
  }
  // Closes the details when their row is no longer listed, for example after its folder was
  // folded.
  if (const auto& d = outline->read().details;
      d && std::ranges::none_of(next, [&](const Item& i) { return i.row == d->first; }))
    outline->get().details.reset();
  std::vector<std::uint64_t> ids;
  for (const Item& i : next) ids.push_back(i.row.id);
  // The displayed order is stored for range clicks and arrow keys, which both count along it.
  if (outline->read().rows != ids) outline->get().rows = std::move(ids);
  // A copy is needed because despawning a row changes the list of children.
  std::vector<ecs::Entity> old(world.children(list).begin(), world.children(list).end());
  for (const ecs::Entity e : old) world.despawn(e);
  for (const Item& i : next) spawn_row(world, list, i, selected(i.row.id));
  if (!next.empty()) {
    ui::Node zone;
    zone.min_height = ui::Val::px(18);
    // The zone fills the space under the last row and keeps at least 18 pixels when the list is
    // full, so there is a place to drop at the slide root.
    zone.flex_grow = 1;
    const ecs::Entity root = child(world, list, zone);
    world.insert(root, RootZone{});
    world.insert(root, tsr_design::tooltip::Tooltip::new_("Move to slide root"));
    // The first row serves only as a live address for the Drop edit; with root set, destination
    // doesn't look at it.
    drop_target(world, root, next.front().row, true);
  } else {
    ui::Node empty;
    empty.padding = ui::UiRect::all(ui::Val::px(12));
    const ecs::Entity box = child(world, list, empty);
    text_child(world, box, "No elements on this slide", tokens::ty::body(), Tok(16));
  }
  // Recorded only once the rows exist, so an earlier return can't make the next run believe the
  // list is up to date.
  memory->list = list;
  memory->items = std::move(next);
}

// Needs finished layout, so it runs after it: rectangles read earlier would belong to the previous
// frame or be missing for new rows.
void position(ecs::World& world) {
  auto outline = world.resource_mut<Outline>();
  if (!outline) return;
  const auto rect_of = [&](ecs::Entity e) -> std::optional<ui::Rect> {
    const auto* node = world.get<ui::ComputedNode>(e);
    const auto* transform = world.get<ui::UiGlobalTransform>(e);
    if (!node || !transform) return std::nullopt;
    return stage::logical_rect(*node, *transform);
  };
  // A request stays until its row has been laid out with some height, so a row spawned in this
  // frame or still folded away is tried again later.
  if (const auto reveal = outline->read().reveal) {
    std::optional<ecs::Entity> found;
    for (const auto& [e, row, node] : world.query<ecs::Entity, const Row, const ui::ComputedNode>())
      if (row.id == *reveal && node.size.y > 0) found = e;
    const auto lists = marked<List>(world);
    if (found && lists.size() == 1) {
      const auto row = rect_of(*found);
      const auto list = rect_of(lists.front());
      if (row && list) {
        // The shortest scroll that brings the row into view: negative when it is above the list,
        // positive when below, zero when inside. For a list from 100 to 400, a row from 410 to 440
        // gives 40 and one starting at 80 gives -20.
        const float offset = row->min.y < list->min.y ? row->min.y - list->min.y
                                                      : std::max(row->max.y - list->max.y, 0.0f);
        // Differences of half a pixel or less are ignored, so rounding in the layout causes no
        // scrolling.
        if (std::abs(offset) > 0.5f) {
          const auto* scroll = world.get<ui::ScrollPosition>(lists.front());
          ui::ScrollPosition next = scroll ? *scroll : ui::ScrollPosition{};
          next.offset.y = std::max(next.offset.y + offset, 0.0f);
          world.insert(lists.front(), next);
        }
      }
      // Cleared even when no scroll was needed; otherwise the list would jump back to this row
      // each time the user scrolled away.
      outline->get().reveal.reset();
    }
  }
  const auto& open = outline->read().details;
  if (!open) return;
  const auto popovers = marked<Details>(world);
  const auto sidebars = marked<Sidebar>(world);
  if (popovers.empty() || sidebars.size() != 1) return;
  const auto box = rect_of(popovers.front());
  const auto side = rect_of(sidebars.front());
  std::optional<ui::Rect> row;
  for (const auto& [e, r] : world.query<ecs::Entity, const Row>())
    if (r == open->first) row = rect_of(e);
  if (!box || !side || !row) return;
  // Never negative, which keeps the bounds of the clamp in order when the popover is taller than
  // the sidebar; it then sits at the top.
  const float limit = std::max(side->height() - box->height(), 0.0f);
  // Level with its row, but moved up if it would run past the bottom. With a sidebar of 600, a
  // popover of 200 and a row at 500, the top becomes 400.
  const float top = std::clamp(row->min.y - side->min.y, 0.0f, limit);
  edit_node(world, popovers.front(), [&](ui::Node& n) { n.top = ui::Val::px(top); });
}

void install(ecs::App& app) {
  windows::state::window_resource<Outline>(app, +[] { return Outline{}; });
  app.init_resource<Outline>();
  app.add_message<Edit>();
  app.add_message<Command>();
  app.add_message<tsr_design::popover::OpenMenuAt>();
  tsr_design::wake::wake_on<Edit>(app);
  using tsr_ui_schedule::UiPhase;
  // keyboard goes first so that handle sees its edits at once, and both run ahead of the action
  // handler that performs the commands they write.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::inspector::layers::keyboard", &keyboard),
                                          ecs::system("tessarine::inspector::layers::handle", &handle))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands))
                                   .before("tessarine::actions::handle_actions"));
  // sync goes first because it may close the details or reset the outline, and details would
  // otherwise build a form for a row that is gone.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::inspector::layers::sync", &sync),
                                          ecs::system("tessarine::inspector::layers::details", &details))
                                   .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::inspector::layers::position", &position)
                                       .after(ui::UiSystems::post_layout()));
}

}  // namespace tessarine::inspector::layers
