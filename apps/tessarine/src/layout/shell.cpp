/*
 * Builds the main window's entity tree at startup, registers the systems that keep it current, and
 * implements two of them: one turns the chrome's effective dark setting into the theme resource,
 * the other hides the tree while presenting. On screen the tree is a column of toolbar, tab space,
 * main row, keyframe dock and status bar, with the navigator, editor and inspector side by side in
 * the main row. The marker components inserted along the way are the handles by which systems find
 * the parts later, as the presenting system does with ShellRoot.
 */
#include "tessarine/layout/shell.hpp"

#include <vector>

#include "tessarine/desktop.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tessarine/layout/dividers.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/layout/status.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/paint.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace tessarine::layout {

namespace tokens = tsr_design::tokens;
using tokens::Tok;
using tsr_ui_schedule::UiPhase;

namespace {

// A null parent leaves the node without one, which is how the shell's root is made. The background
// is stored as a token, not as a colour.
ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node, Tok bg) {
  const ecs::Entity e = world.spawn();
  if (!parent.is_null()) world.set_parent(e, parent);
  world.insert(e, std::move(node));
  world.insert(e, tokens::Bg{bg});
  return e;
}

// A zero basis with a grow factor of 1 shares free space evenly whatever the content: two such
// children alone in a 600 px column get 300 px each. The zero minimum height lets them shrink
// below their content. Minimum width is left alone, so callers that need it set it themselves.
ui::Node grows(ui::FlexDirection direction) {
  ui::Node n;
  n.flex_grow = 1;
  n.flex_basis = ui::Val::zero();
  n.min_height = ui::Val::zero();
  n.flex_direction = direction;
  return n;
}

}  // namespace

ecs::Entity spawn_navigator(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.width = ui::Val::px(176);
  n.min_height = ui::Val::zero();
  n.border = ui::UiRect::right_(ui::Val::px(1));
  // Keeps the full 176 px when the row is short of room.
  n.flex_shrink = 0;
  n.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity nav = child(world, parent, n, Tok(2));
  world.insert(nav, tokens::BorderTok{Tok(11)});
  world.insert(nav, NavColumn{});
  return nav;
}

// Stacks the stage above the editor with the divider between them. Child order is layout order, so
// the divider has to be spawned between the two columns.
ecs::Entity spawn_editor_workspace(ecs::World& world, ecs::Entity parent) {
  ui::Node n = grows(ui::FlexDirection::Column);
  // A floor for flex shrinking: the workspace stays at least this wide however little the row has
  // left.
  n.min_width = ui::Val::px(380);
  n.overflow = ui::Overflow::clip();
  const ecs::Entity workspace = world.spawn(n);
  world.set_parent(workspace, parent);
  world.insert(workspace, EditorWorkspace{});
  ui::Node stage = grows(ui::FlexDirection::Column);
  stage.overflow = ui::Overflow::clip();
  const ecs::Entity stage_column = child(world, workspace, stage, Tok(0));
  world.insert(stage_column, StageColumn{});
  spawn_preview_divider(world, workspace);
  const ecs::Entity editor = child(world, workspace, grows(ui::FlexDirection::Column), Tok(3));
  world.insert(editor, EditorColumn{});
  return workspace;
}

// No width is set here. With the same grow factor and zero basis as the workspace, the dock starts
// out as an equal sharer of the work area's free width.
ecs::Entity spawn_inspector_dock(ecs::World& world, ecs::Entity parent) {
  ui::Node n = grows(ui::FlexDirection::Column);
  n.overflow = ui::Overflow::clip();
  const ecs::Entity dock = child(world, parent, n, Tok(2));
  world.insert(dock, InspectorDock{});
  return dock;
}

// Each spawn call adds the next child of its parent, and flex layout follows child order, so
// moving a call moves that part on screen.
void spawn_shell(ecs::World& world) {
  world.spawn(window::Camera{}, ui::IsDefaultUiCamera{});

  ui::Node root_node;
  root_node.width = ui::Val::vw(100);
  root_node.height = ui::Val::vh(100);
  root_node.max_height = ui::Val::vh(100);
  root_node.overflow = ui::Overflow::clip();
  root_node.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity root = child(world, ecs::Entity::null(), root_node, Tok(2));
  // Puts the shell below other root nodes, which have index 0 unless they set their own.
  world.insert(root, ui::GlobalZIndex{-1});
  world.insert(root, tsr_design::form::spec::InstanceValues{});
  world.insert(root, ShellRoot{});

  (void)toolbar::spawn_toolbar(world, root);
  // Holds the place between toolbar and main row while taking up no height.
  ui::Node tab_space;
  tab_space.height = ui::Val::zero();
  tab_space.flex_shrink = 0;
  const ecs::Entity tabs = child(world, root, tab_space, Tok(2));
  world.insert(tabs, TabBarSpace{});

  ui::Node row = grows(ui::FlexDirection::Row);
  row.overflow = ui::Overflow::clip();
  const ecs::Entity main_row = world.spawn(row);
  world.set_parent(main_row, root);
  (void)spawn_navigator(world, main_row);
  spawn_navigator_edge(world, main_row);
  ui::Node work = grows(ui::FlexDirection::Row);
  // grows() clears only the minimum height; this lets the work area also become narrower than its
  // content.
  work.min_width = ui::Val::zero();
  work.overflow = ui::Overflow::clip();
  const ecs::Entity work_area = world.spawn(work);
  world.set_parent(work_area, main_row);
  world.insert(work_area, WorkArea{});
  (void)spawn_editor_workspace(world, work_area);
  spawn_inspector_divider(world, work_area);
  (void)spawn_inspector_dock(world, work_area);
  inspector::layers::mount(world, main_row);

  // Out of the layout twice over: the display is None and the height is zero, so both must change
  // before the dock can be seen.
  ui::Node dock;
  dock.height = ui::Val::zero();
  dock.flex_shrink = 0;
  dock.overflow = ui::Overflow::clip();
  dock.flex_direction = ui::FlexDirection::Column;
  dock.display = ui::Display::None;
  const ecs::Entity slot = child(world, root, dock, Tok(2));
  world.insert(slot, KeyframeDockSlot{});

  (void)status::spawn_status_bar(world, root);
}

// The first run settles system_dark from the desktop. After that the system does nothing except on
// runs where Chrome has changed.
void apply_appearance(ecs::World& world, ecs::Local<AppearanceMemory> memory) {
  auto chrome = world.resource_mut<Chrome>();
  if (!chrome) return;
  if (!memory->started) {
    memory->started = true;
    // The desktop is asked only when exactly one primary window exists; with none or several, dark
    // is false and prefers_dark is not called.
    int windows = 0;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
      (void)e;
      ++windows;
    }
    // Linux reports no theme change of its own; the desktop's colour scheme
    // is read once.
    const bool dark = windows == 1 && desktop::prefers_dark();
    if (chrome->read().system_dark != dark) (*chrome)->system_dark = dark;
  }
  if (!chrome->is_changed()) return;
  const tokens::Theme wanted =
      chrome->read().effective_dark() ? tokens::Theme::dark() : tokens::Theme::light();
  // The theme is written only when it differs, so a Chrome change that leaves the dark setting
  // alone does not touch it.
  if (auto theme = world.resource_mut<tokens::Theme>()) {
    if (theme->read() != wanted) theme->get() = wanted;
  } else {
    world.insert_resource(wanted);
  }
}

// Acts on the switch into and out of presenting, not on every frame. `remembered` is both the
// saved visibility and the sign that the shell is hidden: Inherited is saved, Hidden is set, and
// when Presenting goes away Inherited is put back and the memory cleared. The first root's value
// stands for all roots.
void hide_shell_while_presenting(ecs::World& world, ecs::Local<PresentingMemory> memory) {
  // Collected before anything is changed, because set_all inserts components and that must not
  // happen while the query is being walked.
  std::vector<ecs::Entity> roots;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<ShellRoot>>()) roots.push_back(e);
  const auto visibility_of = [&](ecs::Entity e) {
    const auto* v = world.get<ui::Visibility>(e);
    return v ? *v : ui::Visibility::Inherited;
  };
  const auto set_all = [&](ui::Visibility v) {
    for (ecs::Entity e : roots) {
      if (visibility_of(e) != v) world.insert(e, v);
    }
  };
  bool acted = false;
  if (world.contains_resource<engine::Presenting>()) {
    if (!memory->remembered && !roots.empty()) {
      memory->remembered = visibility_of(roots.front());
      set_all(ui::Visibility::Hidden);
      acted = true;
    }
  } else if (memory->remembered) {
    set_all(*memory->remembered);
    memory->remembered.reset();
    acted = true;
  }
  if (acted) {
    // Asked for only when the visibility was switched, so steady frames cause no extra wake-ups.
    if (auto* wake = world.get_resource<tsr_design::wake::Wake>()) wake->frames(6);
  }
}

void ShellPlugin::build(ecs::App& app) {
  app.init_resource<Chrome>();
  app.init_resource<PaneDrag>();
  app.init_resource<status::Alert>();
  // The unary plus turns the captureless lambda into a plain function pointer.
  windows::state::window_resource<status::Alert>(app, +[] { return status::Alert{}; });
  app.add_message<toolbar::WindowRequest>();
  app.add_message<window::WindowRequest>();
  toolbar::icons::add_to(app);
  app.add_systems(ecs::Startup, "tessarine::layout::spawn_shell", &spawn_shell);
  app.add_systems(ecs::Update,
                  ecs::group(ecs::system("tessarine::layout::auto_collapse", &auto_collapse),
                             ecs::system("tessarine::layout::apply_appearance", &apply_appearance))
                      .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  app.add_systems(
      ecs::Update,
      ecs::group(ecs::system("tessarine::layout::sync_panel_layout", &sync_panel_layout),
                 ecs::system("tessarine::layout::chrome::update_chrome", &chrome::update_chrome),
                 ecs::system("tessarine::layout::chrome::update_context_icon",
                             &chrome::update_context_icon),
                 ecs::system("tessarine::layout::toolbar::forward_window_requests",
                             &toolbar::forward_window_requests),
                 ecs::system("tessarine::layout::toolbar::fit_title", &toolbar::fit_title))
          .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  // Has to run before propagation, so that a visibility set on the root reaches its descendants in
  // the same frame.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::layout::hide_shell_while_presenting",
                                               &hide_shell_while_presenting)
                                       .before(ui::UiSystems::propagate()));
}

}  // namespace tessarine::layout
