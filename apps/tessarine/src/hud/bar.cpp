// The presenting bar: its tree, built once when a presentation starts, and
// the per-frame update of its visibility, slide-in, the cursor, its texts,
// the builds group and the dot row. Every write is skipped when the value
// is unchanged, so a resting bar raises no change detection.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::hud {

namespace {

namespace tokens = tsr_design::tokens;

constexpr ui::Color kBright = ui::Color::srgb(0.949F, 0.949F, 0.957F);
constexpr ui::Color kMuted = ui::Color::srgb(0.604F, 0.604F, 0.639F);
constexpr tokens::Tok kWhite{22};
// Stands for no activity at all. The idle time measured from it is enormous but still finite, so
// update has to compare with it by name.
constexpr double kLowest = std::numeric_limits<double>::lowest();
// Seconds: the bar stays this long after the last movement; the cursor
// hides half a second earlier.
constexpr double kShownFor = 2.5;
constexpr double kCursorFor = 2.0;

// Children line up in the order they are made, so the order of calls in spawn is the order on the
// bar.
ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

std::optional<ecs::Entity> primary_window(const ecs::World& world) {
  if (const auto* primaries = world.storage_if<window::PrimaryWindow>())
    for (const ecs::Entity e : primaries->entities) return e;
  return std::nullopt;
}

// Returns a copy of the list, so callers can insert, spawn or despawn while they loop over it. A
// component with no storage yet gives an empty list.
template <class C>
std::vector<ecs::Entity> marked(const ecs::World& world) {
  const auto* storage = world.storage_if<C>();
  return storage ? storage->entities : std::vector<ecs::Entity>{};
}

// The click stops at the button; with a presentation the action runs.
void on_click(ecs::World& world, ecs::Entity button, Action action) {
  // The action is captured by value, since the observer outlives this call.
  world.observe(button, [action](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    // Looked up at the time of the click, so a click with no presentation does nothing.
    if (auto presenting = w.resource_mut<engine::Presenting>()) action(presenting->get());
  });
}

// A text button: padding 10 × 4 px, fully round, no background.
ecs::Entity text_button(ecs::World& world, ecs::Entity parent, HudTextKind kind, Action action) {
  ui::Node node;
  node.padding = ui::UiRect::axes(ui::Val::px(10), ui::Val::px(4));
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity e = child(world, parent, node);
  world.insert(e, ui::BorderRadius::max());
  world.insert(e, HudButton{});
  world.insert(e, ui::Interaction{});
  world.insert(e, ui::Hovered{});
  (void)hud_text(world, e, kind, kBright);
  on_click(world, e, action);
  return e;
}

// A box of a minimum width holding one text, centred.
ecs::Entity text_box(ecs::World& world, ecs::Entity parent, float min_width, HudTextKind kind, bool pickable) {
  ui::Node node;
  node.min_width = ui::Val::px(min_width);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity e = child(world, parent, node);
  // The text inside lets the pointer through in either case, by way of hud_text; this makes the
  // box do so too.
  if (!pickable) world.insert(e, ui::Pickable::ignore());
  (void)hud_text(world, e, kind, kBright);
  return e;
}

// A count rather than a flag, so two clicks before the next reading are two steps. next works the
// same way.
void previous(engine::Presenting& p) { p.back_pending += 1; }
void next(engine::Presenting& p) { p.forward_pending += 1; }
void toggle_overview(engine::Presenting& p) { p.toggle_overview(); }
void end(engine::Presenting& p) { p.ended = true; }
void mute(engine::Presenting& p) {
  // Sets the override to the opposite of the state in effect, which is also what the button's
  // label is taken from, so the click does what the label says.
  p.muted = !p.audio_muted();
  // The slide's videos are written again with the new override.
  p.generation += 1;
}
void invite(engine::Presenting& p) { p.remote.request = true; }

// Gives the text a label should have now; update compares it with the one shown. Positions count
// from zero, so the first of 12 slides reads 1 / 12.
std::string text_of(const engine::Presenting& p, HudTextKind kind, double now) {
  switch (kind) {
    case HudTextKind::SlideCounter:
      return std::to_string(p.position + 1) + " / " + std::to_string(p.count());
    case HudTextKind::BuildCounter: {
      const auto [built, total] = p.builds();
      return "Build " + std::to_string(built) + " / " + std::to_string(total);
    }
    case HudTextKind::Timer: return timer_text(p.started_at, now);
    case HudTextKind::MuteLabel: return p.audio_muted() ? "Unmute" : "Mute";
    case HudTextKind::InviteLabel: return p.remote.status.empty() ? "Invite co-presenters" : p.remote.status;
  }
  return {};
}

// Acts only on a change between hidden and visible. A window without an icon counts as visible,
// and any icon other than none is left as it is.
void set_cursor(ecs::World& world, bool visible) {
  const auto window = primary_window(world);
  if (!window) return;
  const auto* icon = world.get<window::CursorIcon>(*window);
  const bool hidden = icon != nullptr && icon->name == "none";
  if (visible && hidden) world.insert(*window, window::CursorIcon{"default"});
  if (!visible && !hidden) world.insert(*window, window::CursorIcon{"none"});
}

// Throws away the old dots and makes new ones; with no dot row, or more than one, it does nothing.
void rebuild_dots(ecs::World& world, std::size_t built, std::size_t total) {
  const auto rows = marked<HudDots>(world);
  if (rows.size() != 1) return;
  const ecs::Entity row = rows.front();
  // Copied, because despawning a child changes the list it would be read from.
  const std::vector<ecs::Entity> old(world.children(row).begin(), world.children(row).end());
  for (const ecs::Entity e : old)
    if (world.is_alive(e)) world.despawn(e);
  // Beyond ten builds the row stays empty, and the Build text beside it still tells the progress.
  if (total < 1 || total > 10) return;
  for (std::size_t i = 0; i < total; ++i) {
    ui::Node node;
    node.width = ui::Val::px(6);
    node.height = ui::Val::px(6);
    node.flex_shrink = 0;
    const ecs::Entity dot = child(world, row, node);
    world.insert(dot, ui::BorderRadius::max());
    world.insert(dot, ui::Pickable::ignore());
    // Played builds are solid and the rest faint: with 2 of 5 built, two dots are solid and three
    // faint.
    world.insert(dot, ui::BackgroundColor{ui::Color::white(i < built ? 1.0F : 0.28F)});
  }
}

}  // namespace

// The round icon counterpart of text_button, open to other parts of the HUD. The icon is 16 px in
// a 28 px box, so the area to hit is larger than the drawing.
ecs::Entity hud_button(ecs::World& world, ecs::Entity parent, tsr_design::icons::Icon icon, Action action) {
  ui::Node node;
  node.width = ui::Val::px(28);
  node.height = ui::Val::px(28);
  node.align_items = ui::Align::Center;
  node.justify_content = ui::Align::Center;
  const ecs::Entity e = child(world, parent, node);
  world.insert(e, ui::BorderRadius::max());
  world.insert(e, ui::BackgroundColor{ui::Color::none()});
  world.insert(e, HudButton{});
  world.insert(e, ui::Interaction{});
  world.insert(e, ui::Hovered{});
  (void)tsr_design::icons::spawn_icon(world, e, icon, kWhite, 16);
  on_click(world, e, action);
  return e;
}

ecs::Entity hud_separator(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.width = ui::Val::px(1);
  node.height = ui::Val::px(16);
  node.margin = ui::UiRect::horizontal(ui::Val::px(6));
  // Keeps the 1 px line from being squeezed away when the bar runs short of width.
  node.flex_shrink = 0;
  const ecs::Entity e = child(world, parent, node);
  world.insert(e, ui::BackgroundColor{ui::Color::white(0.16F)});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

// Starts empty; update finds it by its HudText component and fills it in.
ecs::Entity hud_text(ecs::World& world, ecs::Entity parent, HudTextKind kind, ui::Color color) {
  const ecs::Entity e = child(world, parent, ui::Node{});
  // Tabular figures share one width, so a running timer doesn't push its neighbours about.
  tokens::text("", tokens::tabular(tokens::ty::body()), color).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, ui::Pickable::ignore());
  world.insert(e, HudText{kind});
  return e;
}

// Builds the tree for one presentation. The Hud resource is replaced first, so pointer, fade and
// dot state from an earlier run don't carry over, and the camera must exist before the bubble and
// the root that are tied to it.
void spawn(ecs::World& world) {
  world.insert_resource(Hud{});
  window::Camera camera;
  camera.order = 2;
  // Without a clear colour this camera draws over what cameras of lower order have left, instead
  // of wiping it.
  camera.clear_color = window::ClearColorConfig::none();
  const ecs::Entity camera_entity = world.spawn(camera, HudCamera{}, PresentUi{});
  (void)webcam::spawn_bubble(world, camera_entity);

  // The root spans the full width just to centre the bar. It ignores the pointer, so clicks beside
  // the bar reach what lies below.
  ui::Node root_node;
  root_node.position_type = ui::PositionType::Absolute;
  root_node.left = ui::Val::zero();
  root_node.right = ui::Val::zero();
  root_node.bottom = ui::Val::px(20);
  root_node.justify_content = ui::Align::Center;
  const ecs::Entity root = world.spawn(root_node, ui::GlobalZIndex{10}, ui::UiTargetCamera{camera_entity},
                                       ui::Pickable::ignore(), PresentUi{});

  ui::Node bar_node;
  // A minimum rather than a fixed height, so the bar can grow when its items wrap in a narrow
  // window.
  bar_node.min_height = ui::Val::px(40);
  bar_node.max_width = ui::Val::percent(100);
  bar_node.padding = ui::UiRect::horizontal(ui::Val::px(6));
  bar_node.border = ui::UiRect::all(ui::Val::px(1));
  bar_node.column_gap = ui::Val::px(4);
  bar_node.flex_wrap = ui::FlexWrap::Wrap;
  bar_node.align_items = ui::Align::Center;
  bar_node.justify_content = ui::Align::Center;
  const ecs::Entity bar = child(world, root, bar_node);
  world.insert(bar, ui::BorderRadius::px(20));
  world.insert(bar, ui::BackgroundColor{ui::Color::srgba(0.086F, 0.086F, 0.094F, 0.9F)});
  world.insert(bar, ui::BorderColor::all(ui::Color::white(0.1F)));
  world.insert(bar, ui::BoxShadow{{ui::ShadowStyle{ui::Color::black(0.4F), ui::Val::zero(), ui::Val::px(8),
                                                   ui::Val::zero(), ui::Val::px(24)}}});
  // Put in place at rest; update writes the slide-in offset into it.
  world.insert(bar, ui::UiTransform{});
  world.insert(bar, HudBar{});
  // Marks what pointer_on_hud tests: the bar itself, not the full-width root around it.
  world.insert(bar, HudHitArea{});

  // An unknown name gives a default icon, so the button is still built.
  const auto icon = [](const char* name) { return tsr_design::icons::Icon::from_name(name).value_or(tsr_design::icons::Icon{}); };
  (void)hud_button(world, bar, icon("left"), &previous);
  (void)text_box(world, bar, 44, HudTextKind::SlideCounter, false);
  (void)hud_button(world, bar, icon("right"), &next);

  ui::Node builds_node;
  builds_node.column_gap = ui::Val::px(8);
  builds_node.align_items = ui::Align::Center;
  // This group carries its own separator, so hiding it on a slide without builds leaves no stray
  // line on the bar.
  const ecs::Entity builds = child(world, bar, builds_node);
  world.insert(builds, HudBuilds{});
  world.insert(builds, ui::Pickable::ignore());
  (void)hud_separator(world, builds);
  ui::Node dots_node;
  dots_node.column_gap = ui::Val::px(4);
  dots_node.align_items = ui::Align::Center;
  const ecs::Entity dots = child(world, builds, dots_node);
  world.insert(dots, HudDots{});
  world.insert(dots, ui::Pickable::ignore());
  (void)hud_text(world, builds, HudTextKind::BuildCounter, kMuted);

  (void)hud_separator(world, bar);
  (void)text_box(world, bar, 40, HudTextKind::Timer, true);
  (void)hud_separator(world, bar);
  (void)text_button(world, bar, HudTextKind::MuteLabel, &mute);
  (void)hud_separator(world, bar);
  (void)text_button(world, bar, HudTextKind::InviteLabel, &invite);
  (void)hud_separator(world, bar);
  (void)webcam::error_message(world, bar);
  (void)hud_button(world, bar, icon("grid"), &toggle_overview);
  (void)hud_button(world, bar, icon("close"), &end);
}

// Gives the pointer in logical pixels of the primary window, or nothing when it is outside or
// there is no such window.
std::optional<ui::Vec2> current_pointer(const ecs::World& world) {
  const auto window = primary_window(world);
  const auto* w = window ? world.get<window::Window>(*window) : nullptr;
  if (w == nullptr) return std::nullopt;
  const float scale = w->resolution.scale();
  const float width = static_cast<float>(w->resolution.physical_width);
  const float height = static_cast<float>(w->resolution.physical_height);
  const auto inside = [&](float x, float y) -> std::optional<ui::Vec2> {
    // Takes physical pixels and returns logical ones: at scale 2, (300, 200) becomes (150, 100).
    // The right and bottom edges are outside, so a width of 1920 accepts x below 1920.
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    return ui::Vec2{x / scale, y / scale};
  };
  // The pointer moved last over this window: the mouse, or a scripted
  // run's own pointer, which moves no window cursor.
  const auto* pointers = world.storage_if<ui::PointerLocation>();
  std::optional<std::pair<ecs::Tick, std::optional<ui::Vec2>>> latest;
  if (pointers != nullptr)
    for (const ecs::Entity e : pointers->entities) {
      const auto* at = world.get<ui::PointerLocation>(e);
      const auto* ticks = world.component_ticks<ui::PointerLocation>(e);
      if (at == nullptr || ticks == nullptr || !at->location || at->location->target != *window) continue;
      // The most recently changed pointer wins; on equal ticks the one found first stays.
      if (latest && latest->first >= ticks->changed) continue;
      // These positions are logical, so they are scaled up to physical pixels before the test.
      latest.emplace(ticks->changed, inside(at->location->position.x * scale, at->location->position.y * scale));
    }
  // The outer optional says that a pointer was found, the inner one whether it is inside. A found
  // pointer that is outside therefore ends the search with nothing, and the window's cursor is not
  // asked.
  if (latest) return latest->second;
  if (!w->cursor_position) return std::nullopt;
  return inside(w->cursor_position->first, w->cursor_position->second);
}

// A bar faded to 0.3 or below can't be hit, so a pointer resting where the bar was doesn't bring
// it back.
bool pointer_on_hud(const ecs::World& world, const Hud* hud, std::optional<ui::Vec2> pointer) {
  if (hud == nullptr || !pointer || hud->visibility <= 0.3F) return false;
  for (const ecs::Entity e : marked<HudHitArea>(world)) {
    const auto* node = world.get<ui::Node>(e);
    const auto* computed = world.get<ui::ComputedNode>(e);
    const auto* placed = world.get<ui::UiGlobalTransform>(e);
    if (node == nullptr || computed == nullptr || placed == nullptr || node->display == ui::Display::None) continue;
    // Passes over nodes that have no area yet; the negated form also catches NaN.
    if (!(computed->size.x > 0) || !(computed->size.y > 0)) continue;
    // Computed sizes and positions are physical; the factor brings them to the logical pixels the
    // pointer is given in.
    const float inverse = computed->inverse_scale_factor;
    const ui::Vec2 centre = placed->translation() * inverse;
    const ui::Vec2 half = computed->size * inverse * 0.5F;
    // A bar 400 px wide centred at 640 is hit from 440 to 840, edges included.
    if (std::abs(pointer->x - centre.x) <= half.x && std::abs(pointer->y - centre.y) <= half.y) return true;
  }
  return false;
}

bool pointer_on_hud(const ecs::World& world) {
  return pointer_on_hud(world, world.get_resource<Hud>(), current_pointer(world));
}

// Cuts off fractions and doesn't roll over into hours: 65.9 s gives 01:05 and 3725 s gives 62:05.
// Without a start time it reads 00:00.
std::string timer_text(std::optional<double> started_at, double now) {
  // A start later than now counts as zero, which keeps the cast to an unsigned number valid.
  const double elapsed = started_at ? std::max(0.0, now - *started_at) : 0.0;
  const auto seconds = static_cast<std::uint64_t>(std::floor(elapsed));
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

// Brings the bar up to date for one frame. The order matters: pointer and keys set the last
// activity, that sets the fade, and the fade sets the offset. It does nothing unless both a
// presentation and a Hud exist.
void update(ecs::World& world) {
  auto* presenting = world.get_resource<engine::Presenting>();
  if (presenting == nullptr || !world.contains_resource<Hud>()) return;
  const auto* time = world.get_resource<ecs::Time>();
  const double now = time ? time->elapsed_secs() : 0.0;
  const float dt = time ? static_cast<float>(time->delta_secs()) : 0.0F;
  const auto pointer = current_pointer(world);

  // 1–3: activity from movement; any key hides the bar at once. The first
  // position seen is only recorded. The window layer reports no touches.
  Hud& hud = world.resource_mut<Hud>()->bypass_change_detection();
  // hud refers to the stored resource, read without marking it changed. Changes gather in this
  // copy and are written back below if they differ.
  Hud next_state = hud;
  // The last position is kept while the pointer is outside the window, so coming back at another
  // place counts as movement.
  if (pointer && next_state.last_pointer && *next_state.last_pointer != *pointer) next_state.last_activity = now;
  if (pointer) next_state.last_pointer = pointer;
  if (const auto* keys = world.get_resource<window::KeyCodeInput>(); keys && keys->any_just_pressed())
    next_state.last_activity = kLowest;

  // 4–5: the fade's target.
  const bool over = pointer_on_hud(world, &hud, pointer);
  // Taken after the key check, so when a key and a movement fall in the same frame the key wins
  // and the bar hides.
  const double idle = now - next_state.last_activity;
  const bool pinned = presenting->hud_pinned;
  const bool shown = idle < kShownFor || pinned;
  bool fade_in = shown;
  // A pointer resting on the bar keeps it up past its time, but not after a key press: that set
  // the activity to kLowest, and the bar fades even under the pointer until it moves.
  if (over && !shown) fade_in = std::isfinite(idle) && next_state.last_activity > kLowest;
  // A full fade in takes 0.16 s and a fade out 0.2 s. With frames of 0.02 s that is 0.125 up or
  // 0.1 down per frame, or 8 and 10 frames. The limits keep the value between 0 and 1.
  next_state.visibility = fade_in ? std::min(hud.visibility + dt / 0.16F, 1.0F)
                                  : std::max(hud.visibility - dt / 0.2F, 0.0F);
  if (next_state.visibility != hud.visibility || next_state.last_activity != hud.last_activity ||
      next_state.last_pointer != hud.last_pointer)
    world.resource_mut<Hud>()->get() = next_state;
  const float v = next_state.visibility;

  // 6: the bar rises 8 px as it fades in, unless motion is reduced.
  if (const auto bars = marked<HudBar>(world); bars.size() == 1) {
    const auto* motion = world.get_resource<tsr_design::motion::Motion>();
    const bool reduced = motion != nullptr && motion->reduced();
    const float rest = 1.0F - v;
    // The cube makes the bar slow down as it settles: the offset is 8 px at visibility 0, 1 px at
    // 0.5 and 0 at 1.
    const ui::Val2 offset = ui::Val2::px(0, reduced ? 0.0F : 8.0F * rest * rest * rest);
    if (auto transform = world.get_mut<ui::UiTransform>(bars.front())) {
      if (!(transform->read().translation == offset)) transform->get().translation = offset;
    } else {
      world.insert(bars.front(), ui::UiTransform{offset});
    }
  }

  // 7: the cursor.
  set_cursor(world, over || pinned || idle < kCursorFor || presenting->overview);

  // 8: texts.
  for (const ecs::Entity e : marked<HudText>(world)) {
    // Worked out for every text on each call, but the timer's string differs only once a second,
    // so the text is rarely written.
    const std::string wanted = text_of(*presenting, world.get<HudText>(e)->kind, now);
    if (auto text = world.get_mut<ui::Text>(e); text && text->read().text != wanted) text->get().text = wanted;
  }

  // 9: the builds group only on slides with builds.
  const auto [built, total] = presenting->builds();
  // None takes the group out of the layout, so the bar closes up instead of leaving a gap.
  const ui::Display display = total == 0 ? ui::Display::None : ui::Display::Flex;
  for (const ecs::Entity e : marked<HudBuilds>(world))
    if (auto node = world.get_mut<ui::Node>(e); node && node->read().display != display) node->get().display = display;

  // 10: the dot row, rebuilt when (built, total) changes.
  const std::pair<std::size_t, std::size_t> progress{built, total};
  // The write-back above copied dots unchanged, so this still compares with the progress of the
  // last rebuild.
  if (hud.dots == progress) return;
  world.resource_mut<Hud>()->get().dots = progress;
  rebuild_dots(world, built, total);
}

}  // namespace tessarine::hud
