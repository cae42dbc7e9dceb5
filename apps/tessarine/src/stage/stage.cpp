/*
 * Turns zoom, pan and pointer input into changes of the shared Stage resource, and registers the
 * stage's systems. An empty zoom means the slide is fitted; otherwise zoom and pan place it, with
 * pan measured from the centre of the preview area. wheel converts the window's cursor into that
 * centred space for zoom_to, while step and zoom_100 zoom about the centre itself. The zoom
 * methods also move the zoom_settle deadline that pending_zoom reports.
 */
#include "tessarine/stage.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "tessarine/editor/stage_text.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::stage {

using tsr_app_commands::command::Command;

std::optional<Instant> Stage::pending_zoom(Instant now) const {
  // The deadline is reported only while it lies ahead; once now reaches it, nothing is pending.
  if (zoom_settle && *zoom_settle > now) return zoom_settle;
  return std::nullopt;
}

void Stage::fit(Instant now) {
  zoom.reset();
  pan = {};
  zoom_settle = now + kZoomSettle;
}

namespace {

// Zooms to `target` about the preview centre.
void zoom_about_centre(Stage& s, float target, Instant now) {
  // A fitted slide starts from fit_offset, as pan is not in use then. Scaling the offset with the
  // zoom holds the point at the centre still: going from scale 0.5 to 1, an offset of 100 becomes
  // 200. The 0.001 floor avoids dividing by zero.
  const ui::Vec2 base = s.zoomed() ? s.pan : s.fit_offset;
  s.pan = base * (target / std::max(s.scale, 0.001f));
  s.zoom = target;
  s.zoom_settle = now + kZoomSettle;
}

}  // namespace

bool Stage::step(int direction, Instant now) {
  const float s = scale;
  std::optional<float> target;
  if (direction > 0) {
    // The 1% margin keeps a scale just short of a preset from stepping to that same preset: at
    // 0.999 the limit is about 1.009, so a preset of 1.0 is passed over. The first match is the
    // nearest one only as long as kPresets ascends.
    const float e = s * 1.01f;
    for (float p : kPresets) {
      if (p > e) {
        target = p;
        break;
      }
    }
  } else {
    const float e = s * 0.99f;
    for (auto it = std::rbegin(kPresets); it != std::rend(kPresets); ++it) {
      if (*it < e) {
        target = *it;
        break;
      }
    }
  }
  // No preset lies further in this direction, so zoom, pan and the settle deadline stay as they
  // are.
  if (!target) return false;
  zoom_about_centre(*this, std::clamp(*target, kMinZoom, kMaxZoom), now);
  return true;
}

void Stage::zoom_100(Instant now) { zoom_about_centre(*this, 1.0f, now); }

void Stage::zoom_to(Instant now, float target, ui::Vec2 point) {
  const float t = std::clamp(target, kMinZoom, kMaxZoom);
  const ui::Vec2 base = zoomed() ? pan : fit_offset;
  const float r = t / std::max(scale, 0.001f);
  // Keeps the spot of the slide under point in place: with point at 100, base at 0 and a doubled
  // scale, pan becomes 100 - 100 * 2 = -100. The ratio uses the clamped target, so zooming on at a
  // limit gives 1 and does not shift the slide.
  pan = point - (point - base) * r;
  zoom = t;
  zoom_settle = now + kZoomSettle;
}

bool Stage::clamp_pan(ui::Rect bounds, ui::Vec2 slide_size, ui::Vec2 area_size) {
  // The basic reach each way is half the difference between the slide plus 40 and the area: a
  // slide 1000 wide in an area 800 wide may move 120. The absolute value leaves a smaller slide
  // some play too, 80 for one 600 wide.
  const ui::Vec2 m{std::fabs((slide_size.x + 40 - area_size.x) / 2),
                   std::fabs((slide_size.y + 40 - area_size.y) / 2)};
  // Content beyond the 1920 by 1080 slide widens the reach, scaled to the stage: bounds up to x
  // 2020 at scale 0.5 lower the x limit by another 50. Content inside the slide adds nothing,
  // because the comparison with 0 cuts it off.
  const ui::Vec2 low{-m.x - std::max(bounds.max.x - 1920, 0.0f) * scale,
                     -m.y - std::max(bounds.max.y - 1080, 0.0f) * scale};
  const ui::Vec2 high{m.x - std::min(bounds.min.x, 0.0f) * scale,
                      m.y - std::min(bounds.min.y, 0.0f) * scale};
  const ui::Vec2 next{std::min(high.x, std::max(pan.x, low.x)),
                      std::min(high.y, std::max(pan.y, low.y))};
  if (next == pan) return false;
  pan = next;
  return true;
}

std::string Stage::describe_gesture() const {
  std::string out = "stage gesture ";
  // The order of these checks is the precedence: only the first active gesture is named.
  if (drag) return out + "drag " + drag->grab.debug() + (drag->moved ? " \u00b7 moved" : "");
  if (marquee) return out + "marquee";
  if (guide_drag) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, guide_drag->position);
    (void)ec;
    return out + "guide " +
           (guide_drag->axis == tsr_model::arrange::Axis::Horizontal ? "Horizontal" : "Vertical") +
           " at " + std::string(buf, end) + (guide_drag->moved ? " \u00b7 moved" : "");
  }
  if (crop && crop->dragging()) return out + "crop drag";
  if (mask && mask->dragging()) return out + "mask drag";
  if (code_drag) return out + "code drag";
  return out + "none";
}

std::optional<std::string> describe_kept(const Stage& stage) {
  if (!stage.zoom) return std::nullopt;
  char buf[32];
  // Writes the shortest digits that read back as the same value, whatever the locale.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *stage.zoom);
  (void)ec;
  return "stage zoom " + std::string(buf, end);
}

Instant ZoomClock::now(const ecs::World& world) {
  const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
  // When time is driven by hand, zoom deadlines must follow the world's clock and not the real
  // one. Before the first update the startup time stands in, and without a Time resource the
  // steady clock is used after all.
  if (strategy && strategy->kind != ecs::TimeUpdateStrategy::Kind::Automatic) {
    if (const auto* time = world.get_resource<ecs::Time>())
      return time->last_update().value_or(time->startup());
  }
  return std::chrono::steady_clock::now();
}

ui::Rect logical_rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform) {
  // The translation is the node's centre. Both it and the size are scaled to logical units, so a
  // node 400 wide with a factor of 0.5 is 200 wide here.
  const float k = node.inverse_scale_factor;
  return ui::Rect::from_center_size(transform.translation() * k, node.size * k);
}

namespace {

std::optional<ecs::Entity> primary_window(ecs::World& world) {
  std::optional<ecs::Entity> found;
  int count = 0;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    found = e;
    ++count;
  }
  // Several primary windows count as none, so callers skip their work and do not pick one at
  // random.
  return count == 1 ? found : std::nullopt;
}

template <class M>
std::vector<M> drain(ecs::World& world, ecs::MessageCursor<M>& cursor) {
  std::vector<M> out;
  // A missing queue gives an empty list. Otherwise the cursor moves on, and the next call returns
  // only newer messages.
  if (auto* queue = world.messages<M>()) cursor.read(*queue, [&](const M& m) { out.push_back(m); });
  return out;
}

// Read positions that last between frames. track_cursor uses the first and wheel the other two, so
// neither takes messages from the other.
struct WheelMemory {
  static constexpr const char* ecs_type_name = "tessarine::stage::WheelMemory";
  ecs::MessageCursor<window::CursorMoved> moved;
  ecs::MessageCursor<window::MouseWheel> wheel;
  ecs::MessageCursor<PinchGesture> pinch;
};

}  // namespace

void track_cursor(ecs::World& world) {
  auto& memory = world.init_resource<WheelMemory>();
  // Drained before the window check, so moves that arrive without a single primary window are
  // dropped and not replayed later.
  const auto moves = drain(world, memory.moved);
  const auto primary = primary_window(world);
  if (!primary) return;
  std::optional<ui::Vec2> last;
  for (const auto& m : moves) {
    if (m.window == *primary) last = ui::Vec2{m.x, m.y};
  }
  if (!last) return;
  auto stage = world.resource_mut<Stage>();
  if (stage && stage->read().cursor != last) (*stage)->cursor = last;
}

void wheel(ecs::World& world) {
  auto& memory = world.init_resource<WheelMemory>();
  float dx = 0, dy = 0, p = 0;
  // A line step counts as 24 pixels, which lets both wheel units share one sum. The queues are
  // emptied ahead of the early returns below, so scrolling done over a blocking popover does not
  // move the stage once it closes.
  for (const auto& w : drain(world, memory.wheel)) {
    const float k = w.unit == window::MouseScrollUnit::Line ? 24.0f : 1.0f;
    dx += w.x * k;
    dy += w.y * k;
  }
  for (const auto& g : drain(world, memory.pinch)) p += g.delta;
  if (dx == 0 && dy == 0 && p == 0) return;
  if (const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
      popovers && popovers->blocks_input_except("code-animations")) {
    return;
  }
  if (world.contains_resource<engine::Presenting>()) return;
  std::optional<ui::Rect> area;
  int areas = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform,
                   ecs::With<layout::PreviewArea>>()) {
    area = logical_rect(node, transform);
    ++areas;
  }
  if (areas != 1) return;
  const auto primary = primary_window(world);
  if (!primary) return;
  const auto* win = world.get<window::Window>(*primary);
  if (!win || !win->cursor_position) return;
  const auto [px, py] = *win->cursor_position;
  // This check is in physical pixels; the division after it makes the cursor logical, to match
  // logical_rect. At scale 2, x 800 becomes 400.
  if (px < 0 || py < 0 || px > static_cast<float>(win->resolution.physical_width) ||
      py > static_cast<float>(win->resolution.physical_height)) {
    return;
  }
  const ui::Vec2 cursor{px / win->resolution.scale(), py / win->resolution.scale()};
  // An on-stage text panel under the cursor scrolls its own text.
  std::optional<ui::Rect> panel;
  int panels = 0;
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform,
                   ecs::With<editor::stage_text::StageTextPanel>>()) {
    panel = logical_rect(node, transform);
    ++panels;
  }
  if (panels == 1 && panel->contains(cursor)) return;
  if (!area->contains(cursor)) return;
  const ui::Vec2 point = cursor - area->center();
  const Instant now = ZoomClock::now(world);
  auto stage = world.resource_mut<Stage>();
  if (!stage) return;
  const bool cmd = [&] {
    const auto* keys = world.get_resource<window::KeyCodeInput>();
    return keys && (keys->pressed(window::KeyCode::ControlLeft) ||
                    keys->pressed(window::KeyCode::ControlRight));
  }();
  // A pinch wins over the wheel and can at most halve or double the scale in one run. The
  // exponential makes opposite scrolls cancel out: dy 24 gives a factor of about 1.10 and -24 its
  // inverse. Without Control the wheel pans, but only a zoomed stage.
  if (p != 0) {
    (*stage)->zoom_to(now, stage->read().scale * std::clamp(1 + p, 0.5f, 2.0f), point);
  } else if (cmd) {
    (*stage)->zoom_to(now, stage->read().scale * std::exp(dy * 0.004f), point);
  } else if (stage->read().zoomed()) {
    (*stage)->pan = stage->read().pan + ui::Vec2{dx, dy};
  }
}

void focus(ecs::World& world) {
  auto stage = world.resource_mut<Stage>();
  if (!stage || !stage->read().focused) return;
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  const auto* studio = world.get<state::Studio>(*entity);
  // The editor's focus takes the stage's away; nothing here gives it back.
  if (studio && (*studio)->editor_focus) (*stage)->focused = false;
}

}  // namespace tessarine::stage

#include "tessarine/stage/panel.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/stage/context.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/stage/key_picker.hpp"
#include "tessarine/stage/mask.hpp"
#include "tessarine/stage/keys.hpp"
#include "tessarine/stage/rulers.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::stage {

void StagePlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.add_message<PinchGesture>();
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::stage::panel::mount", &panel::mount),
                             ecs::system("tessarine::stage::rulers::mount", &rulers::mount))
                      .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  app.add_systems(
      ecs::Update,
      ecs::group(
          ecs::system("tessarine::stage::panel::sync_control_insets", &panel::sync_control_insets),
          ecs::system("tessarine::stage::panel::scroll_code_timeline",
                      &panel::scroll_code_timeline),
          ecs::system("tessarine::stage::panel::sync_rehearsal", &panel::sync_rehearsal),
          ecs::system("tessarine::stage::rulers::update", &rulers::update),
          ecs::system("tessarine::stage::crop::overlay", &crop::overlay),
          ecs::system("tessarine::stage::mask::overlay", &mask::overlay))
          .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  app.init_resource<Stage>();
  app.add_plugins(arrange::ArrangePlugin{});
  // The chain fixes the order. focus comes after keys, pointer and nudge, so those still see the
  // stage's focus as it was before the editor claimed it in this pass.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::stage::track_cursor", &track_cursor),
                             ecs::system("tessarine::stage::wheel", &wheel),
                             ecs::system("tessarine::stage::keys", &keys),
                             ecs::system("tessarine::stage::rulers::pointer", &rulers::pointer),
                             ecs::system("tessarine::stage::pointer", &pointer),
                             ecs::system("tessarine::stage::context::context", &context::context),
                             ecs::system("tessarine::stage::nudge", &nudge),
                             ecs::system("tessarine::stage::focus", &focus),
                             ecs::system("tessarine::stage::crop::handle", &crop::handle),
                             ecs::system("tessarine::stage::mask::handle", &mask::handle),
                             ecs::system("tessarine::stage::key_picker::handle", &key_picker::handle))
                      .in_set(tsr_ui_schedule::set(UiPhase::Stage)));
}

}  // namespace tessarine::stage
