// The navigator column's header, body and search field, and the plugin that
// registers every navigator system.
#include "tessarine/layout/nodes.hpp"
#include "tessarine/navigator/panel.hpp"

#include <vector>

#include "tessarine/editor/alignment.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/blocks.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/navigator/presence.hpp"
#include "tessarine/platform.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::navigator::panel {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;

namespace {

using layout::nodes::child;

// The colour is resolved here with the dark flag off, and the token itself stays on the entity in
// Fg, so the text keeps its token and not just one fixed colour. Callers that need flex or
// absolute placement pass their own node; the others get a default one.
ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg,
                      ui::Node node = {}) {
  const ecs::Entity e = child(world, parent, std::move(node));
  tokens::text(std::move(text), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  // TextLayout arrives with the text bundle, so this has to come after the insert. Without
  // wrapping, a narrow column cannot break the text onto a second line.
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{fg});
  return e;
}

// A name with no matching icon spawns nothing. The icon ignores picking, so a press on it counts
// for what lies beneath.
void icon(ecs::World& world, ecs::Entity parent, std::string_view name, Tok colour, float size) {
  if (const auto i = tsr_design::icons::Icon::from_name(name)) {
    const ecs::Entity e = tsr_design::icons::spawn_icon(world, parent, *i, colour, size);
    world.insert(e, ui::Pickable::ignore());
  }
}

void spawn_header(ecs::World& world, ecs::Entity column) {
  const ecs::Entity header = world.spawn();
  world.set_parent(header, column);
  layout::pane_header(tokens::Bg{Tok(2)}, 16, 8).insert_into(world, header);
  const ecs::Entity title = text_node(world, header, "Slides", tokens::ty::strong(), Tok(14));
  world.insert(title, ui::Pickable::ignore());
  layout::gap(world, header, 4);
  (void)layout::label(world, header, layout::Lbl{layout::LblKind::SlideCount, false}, tokens::ty::body(), Tok(16));
  layout::spacer(world, header);
  // One command value feeds both the button and its tooltip, so the two cannot drift apart.
  const Command add(Kind::NewSlide);
  (void)layout::icon_btn(world, header, add, "plus",
                         layout::toolbar::tooltip_for("New slide", add, platform::native::is_mac()), 24);
}

// Builds two nested columns: the outer one takes the height left between header and search bar,
// and the inner one scrolls inside it. Both need the same grow, basis and minimum settings for the
// height limit to reach the list.
void spawn_body(ecs::World& world, ecs::Entity column) {
  ui::Node body;
  body.flex_direction = ui::FlexDirection::Column;
  body.flex_grow = 1;
  body.flex_basis = ui::Val::zero();
  // By default a flex item does not shrink below its content. The zero minimum lets a long list
  // scroll instead of pushing the search bar out of the column.
  body.min_height = ui::Val::zero();
  const ecs::Entity b = child(world, column, body);
  world.insert(b, NavigatorBody{});
  ui::Node list;
  list.flex_direction = ui::FlexDirection::Column;
  list.flex_grow = 1;
  list.flex_basis = ui::Val::zero();
  list.min_height = ui::Val::zero();
  list.overflow = ui::Overflow{ui::OverflowAxis::Visible, ui::OverflowAxis::Scroll};
  list.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(12), ui::Val::px(12), ui::Val::px(16)};
  list.row_gap = ui::Val::px(16);
  const ecs::Entity l = child(world, b, list);
  world.insert(l, tsr_design::popover::Scrollable{});
  world.insert(l, layout::NavigatorList{});
  // The editor column reads and writes the list's scroll while aligned.
  world.insert(l, ui::ScrollPosition{});
  world.insert(l, editor::alignment::NavigatorScroll{});
}

// The click is stopped before anything else, so nothing above the button reacts to it. The whole
// field is replaced, not just its text; the search system then sees the empty value on its next
// run and updates the filter, the hint and this button.
void on_clear(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  const auto* clear = world.get<NavSearchClear>(t.target());
  if (clear == nullptr) return;
  if (auto field = world.get_mut<ui::EditableText>(clear->field)) field->get() = empty_field();
}

void spawn_search(ecs::World& world, ecs::Entity column) {
  ui::Node bar;
  bar.height = ui::Val::px(34);
  // The bar keeps its 34 px however short the column gets; the body gives way instead.
  bar.flex_shrink = 0;
  bar.padding = ui::UiRect::horizontal(ui::Val::px(8));
  bar.border = ui::UiRect::top_(ui::Val::px(1));
  bar.align_items = ui::Align::Center;
  const ecs::Entity b = child(world, column, bar);
  world.insert(b, tokens::Bg{Tok(2)});
  world.insert(b, tokens::BorderTok{Tok(11)});

  ui::Node frame_node;
  frame_node.height = ui::Val::px(24);
  frame_node.min_width = ui::Val::zero();
  frame_node.flex_grow = 1;
  frame_node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(4), ui::Val::zero(), ui::Val::zero()};
  frame_node.column_gap = ui::Val::px(6);
  frame_node.border = ui::UiRect::all(ui::Val::px(1));
  frame_node.overflow = ui::Overflow::clip();
  frame_node.align_items = ui::Align::Center;
  const ecs::Entity frame = child(world, b, frame_node);
  world.insert(frame, ui::BorderRadius::px(6));
  // The outline has its size from the start but no colour; the colour token sits in OutlineTok
  // below.
  world.insert(frame, ui::Outline{ui::Val::px(2), ui::Val::px(1), ui::Color::none()});
  world.insert(frame, tokens::Bg{Tok(5)});
  world.insert(frame, tokens::HoverBg{Tok(6)});
  world.insert(frame, tokens::SelectedBg{Tok(3)});
  world.insert(frame, tokens::BorderTok{Tok(5)});
  world.insert(frame, tokens::SelectedBorder{Tok(19)});
  world.insert(frame, tokens::OutlineTok{Tok(63)});
  // The search system flips this to follow keyboard focus, which is what switches the frame to its
  // selected look.
  world.insert(frame, tokens::Selected{false});
  world.insert(frame, tsr_design::form::RingWhenSelected{});

  icon(world, frame, "search", Tok(16), 14);
  ui::Node input_node;
  input_node.flex_grow = 1;
  input_node.min_width = ui::Val::zero();
  const ecs::Entity input = text_node(world, frame, "", tokens::ty::body(), Tok(14), input_node);
  world.insert(input, empty_field());
  // The search system finds the field by this marker together with EditableText, so both must be
  // on the same entity.
  world.insert(input, NavSearch{});
  // A press anywhere on the frame types into the field.
  world.observe(frame, [input](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
    // Stopped here so that no ancestor handles the same request and takes the focus away from the
    // field.
    t.propagate(false);
    w.init_resource<ui::InputFocus>().set(input);
  });

  ui::Node hint_node;
  hint_node.position_type = ui::PositionType::Absolute;
  // Border 1, left padding 8, icon 14 and column gap 6 add up to 29, which lines the hint up with
  // the typed text. A change to any of them has to be carried over here. Absolute placement keeps
  // the hint from taking room in the row.
  hint_node.left = ui::Val::px(29);
  const ecs::Entity hint = text_node(world, frame, "Search slides", tokens::ty::body(), Tok(16), hint_node);
  world.insert(hint, ui::Pickable::ignore());
  // Hint and clear button each store the field's entity, so the systems match them by that link
  // and not by their place in the tree.
  world.insert(hint, NavSearchHint{input});

  ui::Node clear_node;
  clear_node.width = ui::Val::px(16);
  clear_node.height = ui::Val::px(16);
  clear_node.justify_content = ui::Align::Center;
  clear_node.align_items = ui::Align::Center;
  const ecs::Entity clear = child(world, frame, clear_node);
  world.insert(clear, ui::BorderRadius::max());
  world.insert(clear, tokens::Bg{Tok(63)});
  world.insert(clear, tokens::HoverBg{Tok(7)});
  // The field starts empty, so there is nothing to clear yet; the search system shows the button
  // once there is text.
  world.insert(clear, ui::Visibility::Hidden);
  world.insert(clear, tsr_design::tooltip::Tooltip::new_("Clear search"));
  world.insert(clear, NavSearchClear{input});
  world.observe(clear, &on_clear);
  if (const auto close = tsr_design::icons::Icon::from_name("close"))
    (void)tsr_design::tooltip::spawn_tinted_icon(world, clear, *close,
                                                 tsr_design::tooltip::IconTint{Tok(16), Tok(14), std::nullopt, clear},
                                                 10);
}

// Inserts only on a real change, so a steady state does not mark the component as changed on every
// run. Shown means Inherited, which still lets a hidden ancestor hide the entity.
void set_visibility(ecs::World& world, ecs::Entity e, bool shown) {
  const ui::Visibility wanted = shown ? ui::Visibility::Inherited : ui::Visibility::Hidden;
  const auto* now = world.get<ui::Visibility>(e);
  if (now == nullptr || *now != wanted) world.insert(e, wanted);
}

}  // namespace

// Spawning, the clear button and Escape all take their blank field from here, so the three leave
// it in the same state.
ui::EditableText empty_field() { return ui::EditableText{}; }

// Columns are collected first because spawning changes the world that the query walks. The three
// calls run in top-to-bottom order: each adds the next child of the column.
void mount(ecs::World& world) {
  std::vector<ecs::Entity> added;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<layout::NavColumn>>()) added.push_back(e);
  for (const ecs::Entity column : added) {
    spawn_header(world, column);
    spawn_body(world, column);
    spawn_search(world, column);
  }
}

// Each run first drains the key messages, then handles Escape, copies the text into Chrome and
// refreshes the frame, hint and clear button. The cursor lives between runs, so a key is read
// once, and it is read even when the field has no focus; an old Escape therefore cannot clear a
// field focused later.
void search(ecs::World& world, ecs::Local<ecs::MessageCursor<window::KeyboardInput>> keys) {
  bool escape = false;
  if (auto* queue = world.messages<window::KeyboardInput>()) {
    keys->read(*queue, [&](const window::KeyboardInput& key) {
      escape = escape || (key.state == window::ButtonState::Pressed && key.logical_key.is_named("Escape"));
    });
  }
  std::vector<ecs::Entity> inputs;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<NavSearch>, ecs::With<ui::EditableText>>())
    inputs.push_back(e);
  for (const ecs::Entity input : inputs) {
    const auto* focus = world.get_resource<ui::InputFocus>();
    bool focused = focus != nullptr && focus->get() == input;
    // Escape acts only while this field has the focus. Resetting the local flag as well lets the
    // steps below drop the selected look and bring back the hint in the same run.
    if (escape && focused) {
      if (auto field = world.get_mut<ui::EditableText>(input)) field->get() = empty_field();
      world.resource_mut<ui::InputFocus>()->get().clear();
      focused = false;
    }
    // Read after the Escape step, so a cleared field is already empty here. The copy stays usable
    // while components are inserted below.
    const std::string value = world.get<ui::EditableText>(input)->text;
    // Compared through read() first, so that Chrome is opened for writing only when the text
    // differs.
    if (auto chrome = world.resource_mut<layout::Chrome>(); chrome && chrome->read().navigator_search != value)
      (*chrome)->navigator_search = value;
    if (const auto parent = world.parent(input)) {
      const auto* selected = world.get<tokens::Selected>(*parent);
      if (selected == nullptr || selected->value != focused) world.insert(*parent, tokens::Selected{focused});
    }
    // Gathered first and applied after the queries, since set_visibility may insert components.
    // Empty and unfocused shows the hint, empty and focused shows neither, and text such as "abc"
    // shows only the clear button.
    std::vector<std::pair<ecs::Entity, bool>> shown;
    for (const auto& [e, hint] : world.query<ecs::Entity, const NavSearchHint>())
      shown.emplace_back(e, hint.field == input && value.empty() && !focused);
    for (const auto& [e, clear] : world.query<ecs::Entity, const NavSearchClear>())
      shown.emplace_back(e, clear.field == input && !value.empty());
    for (const auto& [e, visible] : shown) set_visibility(world, e, visible);
  }
}

}  // namespace tessarine::navigator::panel

namespace tessarine::navigator {

void NavigatorPlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  // The search field types through the toolkit's text-input widget (the
  // program adds it; a world made of this plugin alone gets it here).
  if (!app.is_plugin_added<ui::EditableTextPlugin>()) app.add_plugins(ui::EditableTextPlugin{});
  app.add_systems(ecs::Update, ecs::system("tessarine::navigator::panel::search", &panel::search)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  // The chain runs these in the order listed, so a new column has its header, list and search
  // field before rebuild_navigator and mount_rows run. Ordering across modules goes by the name
  // strings, so renaming a system means changing each string that refers to it.
  app.add_systems(ecs::Update,
                  ecs::group(ecs::system("tessarine::navigator::panel::mount", &panel::mount),
                             ecs::system("tessarine::navigator::rebuild_navigator", &rebuild_navigator),
                             // After the alignment has sized the list and set its scroll.
                             ecs::system("tessarine::navigator::mount_rows", &mount_rows)
                                 .after("tessarine::editor::alignment::sync_sidebar"),
                             ecs::system("tessarine::navigator::thumb_rings", &thumb_rings),
                             ecs::system("tessarine::navigator::thumb_sizes", &thumb_sizes),
                             ecs::system("tessarine::navigator::peer_dots", &peer_dots),
                             // Rows scrolled away no longer keep their images.
                             ecs::system("tessarine::engine::drop_unshown_thumbnails",
                                         &engine::drop_unshown_thumbnails))
                      .chain()
                      .in_set(tsr_ui_schedule::set(UiPhase::Navigator)));
}

}  // namespace tessarine::navigator
