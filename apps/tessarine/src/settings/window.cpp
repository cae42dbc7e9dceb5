// The settings surface: a window of its own, or a dialog over the primary
// window under `--settings-modal`; its tab strip and page containers, the
// dialog's pop-in, and the two small builders the pages share.
#include <algorithm>
#include <array>

#include "tessarine/settings/systems.hpp"
#include "tessarine/settings/webcam.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/platform.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::settings {

namespace {

namespace tokens = tsr_design::tokens;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;

// Key under which the settings surface registers its hold on PopoverState. show passes the same
// key to blocks_input_except, so the surface's own hold doesn't count as something blocking
// Escape.
constexpr std::string_view kHold = "settings";

// One entry of the tab strip. The icon is a name looked up when the strip is built, so a name that
// doesn't resolve leaves that button with a label and no icon.
struct Page {
  Tab tab;
  std::string_view label;
  std::string_view icon;
};
// spawn_tabs walks this table twice, once for the buttons and once for the page containers, so the
// order here is the order on screen. A new tab also needs a mount line in the second loop, or its
// page stays empty.
constexpr std::array<Page, 5> kPages{{{Tab::General, "General", "appearance"},
                                      {Tab::Webcam, "Webcam", "video"},
                                      {Tab::Presenter, "Presenter", "slide"},
                                      {Tab::Account, "Account", "account"},
                                      {Tab::AiModels, "AI Models", "sparkle"}}};

using tsr_design::nodes::node;

ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, tsr_design::nodes::Wrap::No);
}

// Reads before writing, so Settings is only borrowed mutably, and so only marked changed, when a
// request is really set. A missing Settings resource is a no-op.
void clear_request(ecs::World& world) {
  if (auto settings = world.resource_mut<Settings>(); settings && settings->read().requested)
    (*settings)->requested = false;
}

// Shared by the dialog's backdrop and its close button. It only withdraws the request; show sees
// that on its next run and does the despawning, so no entity is torn down inside its own click
// observer.
void stop_and_close(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
  t.propagate(false);
  clear_request(w);
}

// show calls this on nearly every run, so the current state is compared first and the mutable
// borrow is taken only when the hold flips.
void set_hold(ecs::World& world, bool on) {
  auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  if (!popover || popover->held(kHold) == on) return;
  world.resource_mut<tsr_design::popover::PopoverState>()->get().hold(kHold, on);
}

void despawn_tree(ecs::World& world, ecs::Entity e) {
  if (world.is_alive(e)) world.despawn(e);
}

// Builds the separate-window form in dependency order: the window, a camera that renders into it,
// then a UI root bound to that camera. The root carries the same value and tab scope components as
// the dialog's panel, so spawn_tabs can fill either one.
void spawn_window(ecs::World& world) {
  window::Window w;
  w.title = "Settings";
  w.resolution.scale_factor = 1.0f;
  w.resolution.set_physical(960, 540);
  w.resizable = false;
  w.position = window::WindowPosition::centered(0);
  const ecs::Entity win = world.spawn(std::move(w));
  window::Camera camera;
  camera.target = window::RenderTarget::window(window::WindowRef::of(win));
  camera.order = 5;
  const ecs::Entity cam = world.spawn(std::move(camera));
  ui::Node root;
  root.width = ui::Val::percent(100);
  root.height = ui::Val::percent(100);
  root.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity r = world.spawn(std::move(root), ui::UiTargetCamera{cam});
  world.insert(r, tokens::Bg{Tok(2)});
  world.insert(r, tsr_design::form::spec::InstanceValues{});
  world.insert(r, SettingsValues{});
  world.insert(r, tsr_design::tab::TabScope{});
  ui::Node body;
  // The body takes the window's full height, and the zero minimum lets it be smaller than its
  // content, which is what makes the scrolling inside the strip and pages take effect.
  body.flex_grow = 1;
  body.min_height = ui::Val::zero();
  body.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::px(1), ui::Val::zero()};
  const ecs::Entity b = node(world, r, body);
  world.insert(b, tokens::BorderTok{Tok(11)});
  spawn_tabs(world, b);
  // Recorded last, once all three entities exist. A filled surface is how show knows that settings
  // are open and what it has to despawn.
  world.resource_mut<Settings>()->get().surface = WindowSurface{win, cam, r};
}

// Builds the in-window form: a full-size backdrop that closes on click, with a centered panel on
// top of it. Only the backdrop is recorded in the surface, since the panel and everything in it
// hang below it.
void spawn_dialog(ecs::World& world) {
  ui::Node backdrop;
  backdrop.position_type = ui::PositionType::Absolute;
  backdrop.left = ui::Val::zero();
  backdrop.top = ui::Val::zero();
  backdrop.width = ui::Val::vw(100);
  backdrop.height = ui::Val::vh(100);
  backdrop.align_items = ui::Align::Center;
  backdrop.justify_content = ui::Align::Center;
  const ecs::Entity root = world.spawn(std::move(backdrop), ui::GlobalZIndex{940});
  world.insert(root, tokens::Bg{Tok(58)});
  world.observe(root, &stop_and_close);

  ui::Node panel;
  panel.width = ui::Val::px(960);
  panel.max_width = ui::Val::vw(95);
  panel.max_height = ui::Val::vh(95);
  panel.border = ui::UiRect::all(ui::Val::px(1));
  panel.overflow = ui::Overflow::clip();
  panel.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity p = node(world, root, panel);
  world.insert(p, ui::BorderRadius::px(10));
  world.insert(p, tokens::Bg{Tok(2)});
  world.insert(p, tokens::BorderTok{Tok(53)});
  world.insert(p, tokens::ShadowTok{5});
  // Starting pose of the pop-in. It equals animate's formula with eased at 0 (4 px up, scale
  // 0.98), so the two must be changed together or the panel jumps on its first animated frame.
  ui::UiTransform transform;
  transform.translation = ui::Val2{ui::Val::zero(), ui::Val::px(-4)};
  transform.scale = ui::Vec2{0.98f, 0.98f};
  world.insert(p, transform);
  world.insert(p, PopIn{0});
  world.insert(p, tsr_design::form::spec::InstanceValues{});
  world.insert(p, SettingsValues{});
  world.insert(p, tsr_design::tab::TabScope{});
  // Clicks bubble from the panel to the backdrop, whose observer closes the dialog. Stopping them
  // here keeps a click on empty panel space from closing it.
  world.observe(p, [](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World&) { t.propagate(false); });

  ui::Node header;
  header.height = ui::Val::px(40);
  header.padding = ui::UiRect{ui::Val::px(20), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  header.border = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::zero(), ui::Val::px(1)};
  header.flex_shrink = 0;
  header.align_items = ui::Align::Center;
  const ecs::Entity h = node(world, p, header);
  world.insert(h, tokens::BorderTok{Tok(11)});
  (void)text_node(world, h, "Settings", tokens::ty::title(), Tok(14));
  // Takes up the free width between title and close button, pushing the button to the right edge.
  ui::Node spacer;
  spacer.flex_grow = 1;
  world.insert(node(world, h, spacer), ui::Pickable::ignore());
  const ecs::Entity close = buttons::spawn_message_button(world, h, tsr_app_commands::command::Command(),
                                                          "icon:close Close|esc", buttons::ButtonStyle::Icon(24));
  world.observe(close, &stop_and_close);

  // The panel is capped at 95% of the viewport height while the header refuses to shrink, so in a
  // short window the body gives way. At 500 px tall the panel stops at 475 px and the body drops
  // below its 540 px.
  ui::Node body;
  body.height = ui::Val::px(540);
  body.min_height = ui::Val::zero();
  spawn_tabs(world, node(world, p, body));
  world.resource_mut<Settings>()->get().surface = DialogSurface{root};
}

}  // namespace

// A 1 px rule with 12 px above and below, so it takes 25 px of a column. Without the zero shrink
// factor, an overfull column could squeeze the line away.
void divider(ecs::World& world, ecs::Entity parent) {
  ui::Node n;
  n.height = ui::Val::px(1);
  n.margin = ui::UiRect{ui::Val::zero(), ui::Val::zero(), ui::Val::px(12), ui::Val::px(12)};
  n.flex_shrink = 0;
  const ecs::Entity e = node(world, parent, n);
  world.insert(e, tokens::Bg{Tok(11)});
  world.insert(e, ui::Pickable::ignore());
}

// Adds the strip and the page containers as siblings under parent, which therefore has to lay out
// its children in a row. All pages are mounted up front and hidden ones use Display::None, so
// switching tabs needs no rebuilding.
void spawn_tabs(ecs::World& world, ecs::Entity parent) {
  ui::Node strip;
  // The fixed width holds until 35% of the parent is less than 176 px, at about 503 px. In a 400
  // px parent the strip is 140 px wide.
  strip.width = ui::Val::px(176);
  strip.max_width = ui::Val::percent(35);
  strip.min_height = ui::Val::zero();
  strip.padding = ui::UiRect::all(ui::Val::px(10));
  strip.border = ui::UiRect{ui::Val::zero(), ui::Val::px(1), ui::Val::zero(), ui::Val::zero()};
  strip.row_gap = ui::Val::px(4);
  strip.flex_shrink = 0;
  strip.overflow = ui::Overflow::scroll_y();
  strip.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity s = node(world, parent, strip);
  world.insert(s, tokens::Bg{Tok(3)});
  world.insert(s, tokens::BorderTok{Tok(11)});
  world.insert(s, tsr_design::popover::Scrollable{});
  for (const Page& page : kPages) {
    ui::Node b;
    b.min_height = tsr_design::tokens::text_px(36);
    b.padding = ui::UiRect::axes(ui::Val::px(10), ui::Val::px(4));
    b.column_gap = ui::Val::px(8);
    b.flex_shrink = 0;
    b.align_items = ui::Align::Center;
    const ecs::Entity button = node(world, s, b);
    world.insert(button, ui::BorderRadius::px(7));
    world.insert(button, tokens::Bg{Tok(63)});
    world.insert(button, tokens::HoverBg{Tok(6)});
    world.insert(button, tokens::SelectedBg{Tok(24)});
    world.insert(button, tokens::SelectedHoverBg{Tok(25)});
    // The initially selected button has to match the container that starts with Display::Flex in
    // the loop below; both pick General.
    world.insert(button, tokens::Selected{page.tab == Tab::General});
    world.insert(button, SettingsTabButton{page.tab});
    const Tab tab = page.tab;
    // A click only records the chosen tab in Settings and touches no container here. Moving to any
    // tab but Webcam also clears the camera preview flag, while clicking Webcam leaves it as it
    // was.
    world.observe(button, [tab](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
      t.propagate(false);
      auto settings = w.resource_mut<Settings>();
      if (!settings) return;
      (*settings)->tab = tab;
      if (tab != Tab::Webcam) (*settings)->camera_preview = false;
    });
    if (const auto icon = tsr_design::icons::Icon::from_name(page.icon))
      (void)tsr_design::tooltip::spawn_tinted_icon(world, button, *icon, tsr_design::tooltip::IconTint::ghost(button),
                                                   17);
    ui::Node label;
    label.flex_grow = 1;
    label.flex_shrink = 1;
    label.min_width = ui::Val::zero();
    const ecs::Entity holder = node(world, button, label);
    world.insert(holder, ui::Pickable::ignore());
    (void)text_node(world, holder, std::string(page.label), tokens::ty::strong(), Tok(14));
  }
  for (const Page& page : kPages) {
    ui::Node c;
    c.flex_direction = ui::FlexDirection::Column;
    c.flex_grow = 1;
    c.flex_basis = ui::Val::zero();
    c.min_width = ui::Val::zero();
    c.min_height = ui::Val::zero();
    c.padding = ui::UiRect::axes(ui::Val::px(22), ui::Val::px(18));
    // AI Models clips instead of scrolling at this level, so whatever is mounted there must do its
    // own scrolling to reach content that doesn't fit.
    c.overflow = page.tab == Tab::AiModels ? ui::Overflow::clip() : ui::Overflow::scroll_y();
    c.display = page.tab == Tab::General ? ui::Display::Flex : ui::Display::None;
    const ecs::Entity container = node(world, parent, c);
    world.insert(container, tsr_design::popover::Scrollable{});
    world.insert(container, SettingsTab{page.tab});
    if (page.tab == Tab::General) spawn_rows(world, container);
    if (page.tab == Tab::Webcam) (void)webcam::mount(world, container);
    if (page.tab == Tab::Presenter) (void)presenter::mount(world, container);
    if (page.tab == Tab::Account) agent::panel::mount_account(world, container);
    if (page.tab == Tab::AiModels) agent::panel::mount_models(world, container);
  }
}

// Brings the surface in line with Settings on each run: opens one when requested, closes it when
// the request is gone or a key or the window system ends it, and otherwise keeps the popover hold
// current. Input is read ahead of the early returns, so key presses made while settings are closed
// are consumed and not replayed at opening.
void show(ecs::World& world, ecs::Local<ShowMemory> memory) {
  // The one primary window; none when there is not exactly one.
  ecs::Entity primary{};
  std::size_t primaries = 0;
  for (const auto& [e, marker] : world.query<ecs::Entity, const window::PrimaryWindow>()) {
    (void)marker;
    primary = e;
    ++primaries;
  }
  const bool has_primary = primaries == 1;
  const bool mac = platform::native::is_mac();
  bool held = false;
  if (const auto* input = world.get_resource<window::KeyCodeInput>()) {
    held = mac ? (input->pressed(window::KeyCode::MetaLeft) || input->pressed(window::KeyCode::MetaRight))
               : (input->pressed(window::KeyCode::ControlLeft) || input->pressed(window::KeyCode::ControlRight));
  }
  bool escape = false, close = false;
  std::vector<window::KeyboardInput> keys;
  if (const auto* queue = world.messages<window::KeyboardInput>())
    memory->keys.read(*queue, [&](const window::KeyboardInput& k) {
      if (k.state == window::ButtonState::Pressed) keys.push_back(k);
    });
  // A modifier pressed and released between two runs no longer shows in the held-key state, so its
  // press message counts too. This pass finishes before the next loop, so the order of modifier
  // and W within a batch doesn't matter.
  for (const auto& k : keys)
    if (k.logical_key == window::Key::named(mac ? "Super" : "Control")) held = true;
  // The two shortcuts serve different forms. Escape must come from the sole primary window and is
  // used for the dialog; modifier+W must come from some other window and is used for the separate
  // window. Without exactly one primary, Escape is ignored and W is accepted from any window.
  for (const auto& k : keys) {
    if (k.logical_key == window::Key::named("Escape") && has_primary && k.window == primary) escape = true;
    if (held && k.key_code == window::KeyCode::KeyW && (!has_primary || k.window != primary)) close = true;
  }
  const auto* popover = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* focus = world.get_resource<ui::InputFocus>();
  const bool blocked_now = (popover && popover->blocks_input_except(kHold)) || (focus && focus->entity.has_value());
  // Remembers the blocked state for one run. If Escape dismisses a popover before this runs,
  // blocked_now is already false but blocked_before is still true, so the same key press doesn't
  // close the dialog as well. The exchange must stay above the returns to keep the memory current.
  const bool blocked_before = std::exchange(memory->blocked, blocked_now);

  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  if (!settings->surface) {
    if (!settings->requested) {
      set_hold(world, false);
      return;
    }
    // A surface that is just being created needs no raising, so a pending raise is dropped instead
    // of firing on the next run.
    world.resource_mut<Settings>()->get().raise = false;
    if (platform::native::settings_window()) {
      spawn_window(world);
    } else {
      spawn_dialog(world);
      set_hold(world, true);
    }
    return;
  }
  if (const auto* surface = std::get_if<WindowSurface>(&*settings->surface)) {
    // Copied out because the pointer leads into Settings, whose surface is reset below.
    const WindowSurface s = *surface;
    // The window can vanish without a request change, for example when its entity is despawned
    // elsewhere. The request is then cleared too, or the next run would open a new window.
    const bool gone = !world.is_alive(s.window) || !world.get<window::Window>(s.window);
    if (gone || close || !settings->requested) {
      despawn_tree(world, s.root);
      despawn_tree(world, s.camera);
      if (!gone) despawn_tree(world, s.window);
      auto live = world.resource_mut<Settings>();
      (*live)->surface.reset();
      (*live)->requested = false;
      set_hold(world, false);
      return;
    }
    // Runs on every pass while the window is open, so the flag is cleared without marking Settings
    // as changed.
    const bool raise = std::exchange(world.resource_mut<Settings>()->bypass_change_detection().raise, false);
    const bool focused = world.get<window::Window>(s.window)->focused;
    if (raise && !focused) world.get_mut<window::Window>(s.window)->get().focused = true;
    // The hold follows the window's focus, so it is released while the user works in another
    // window. The value was read before the raise above, so a raised window gets its hold on a
    // later run.
    set_hold(world, focused);
    return;
  }
  const DialogSurface d = std::get<DialogSurface>(*settings->surface);
  if (!settings->requested || (escape && !blocked_now && !blocked_before)) {
    despawn_tree(world, d.root);
    auto live = world.resource_mut<Settings>();
    (*live)->surface.reset();
    (*live)->requested = false;
    set_hold(world, false);
    return;
  }
  set_hold(world, true);
}

// Advances each unfinished PopIn and rewrites its transform. Entities are gathered first because
// inserting components while iterating a query could disturb the iteration.
void animate(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, float>> nodes;
  for (const auto& [e, pop] : world.query<ecs::Entity, const PopIn>())
    if (pop.progress < 1) nodes.emplace_back(e, pop.progress);
  if (nodes.empty()) return;
  float dt = 1.0f / 60.0f;
  if (const auto* time = world.get_resource<ecs::Time>()) dt = time->delta_secs();
  // Caps the step after a slow frame so the pop-in stays visible. Without a Motion resource, a
  // 1/60 s frame adds about 0.139 and the animation ends on the 8th run; at the 1/30 s cap it
  // still takes 4.
  dt = std::min(dt, 1.0f / 30.0f);
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const float step = motion ? motion->step(dt, 0.12f) : dt / 0.12f;
  for (const auto& [e, before] : nodes) {
    const float progress = std::min(before + step, 1.0f);
    world.get_mut<PopIn>(e)->get().progress = progress;
    const float eased = tsr_design::tooltip::ease_flow(progress);
    ui::UiTransform transform;
    transform.translation = ui::Val2{ui::Val::zero(), ui::Val::px(-4 * (1 - eased))};
    transform.scale = ui::Vec2{0.98f + 0.02f * eased, 0.98f + 0.02f * eased};
    world.insert(e, transform);
  }
  // Asks for another frame as long as something moved, so the animation continues without input.
  // Once progress reaches 1 the entity is no longer gathered and the requests stop.
  world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::settings
