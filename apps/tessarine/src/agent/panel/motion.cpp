// The working block's turning spark and counting seconds, and the
// coloured border that turns round the composer box while its prompt has
// the keyboard focus. Both ask for frames only while something moves.
#include <cmath>
#include <numbers>

#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_design/motion.hpp"
#include "ui/border_gradient.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"

namespace tessarine::agent::panel::native {

namespace {

namespace c = tsr_agent::composer;
// Turns the spark and counts the seconds while the agent works, and moves a coloured ring round
// the composer while its prompt is in use. animate and shimmer run over marked entities and take
// their angles from the pure functions spark_angle and shimmer_angle. Each asks for a redraw only
// under its own condition, a spark being present or the ring having changed, and that request is
// what keeps the movement going.
constexpr double kSparkPeriod = 1.4;
constexpr double kShimmerSpeed = 1.8;  // radians a second
constexpr ui::Color kBlue = ui::Color::srgb(0.20f, 0.49f, 0.94f);
constexpr ui::Color kTeal = ui::Color::srgb(0.14f, 0.81f, 0.67f);
constexpr ui::Color kMint = ui::Color::srgb(0.43f, 0.91f, 0.69f);

// Without a Motion resource full movement is assumed.
bool reduced(const ecs::World& world) {
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  return motion != nullptr && motion->reduced();
}

// The process's real time, counted from the first look.
double real_seconds() {
  // Set once, on the first call, so the value starts near 0 and stays small enough to be precise.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Focus alone is not enough. The dock must show something other than the inspector, the panel must
// be expanded and none of the full views open, as the focus can outlast the prompt's being
// visible.
bool prompt_focused(const ecs::World& world) {
  const auto* dock = world.get_resource<inspector::panel::DockMode>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (dock == nullptr || dock->value == inspector::panel::DockMode::Inspector || chrome == nullptr) return false;
  if (!chrome->inspector_expanded() || chrome->project_settings || chrome->light_table || chrome->export_sheet)
    return false;
  const auto* focus = world.get_resource<ui::InputFocus>();
  const auto e = focus ? focus->get() : std::nullopt;
  return e && world.is_alive(*e) && world.get<c::Prompt>(*e) != nullptr;
}

ui::ConicGradient glow(float start) {
  ui::ConicGradient g;
  g.start = start;
  // The list reads the same both ways and begins and ends in blue, so the ring closes without a
  // seam. The stops lie at 0, 0.25, 0.5, 0.75 and 1.
  const ui::Color colours[] = {kBlue, kTeal, kMint, kTeal, kBlue};
  for (std::size_t i = 0; i < 5; ++i) g.stops.push_back({colours[i], static_cast<float>(i) / 4.0f});
  return g;
}

}  // namespace

float spark_angle(double seconds, bool reduced_motion) {
  if (reduced_motion) return 0;
  const double cycles = seconds / kSparkPeriod;
  const double u = cycles - std::floor(cycles);
  return static_cast<float>(std::numbers::pi / 2 * (u * u * (3 - 2 * u)));
}

float shimmer_angle(double seconds, bool reduced_motion) {
  if (reduced_motion) return 0;
  constexpr double kTurn = 2 * std::numbers::pi;
  // fmod keeps the sign of its first argument, so a negative time needs a full turn added to stay
  // within one turn. Four seconds give 7.2 radians, which becomes about 0.917.
  double a = std::fmod(seconds * kShimmerSpeed, kTurn);
  if (a < 0) a += kTurn;
  return static_cast<float>(a);
}

std::string elapsed_text(std::optional<std::chrono::steady_clock::time_point> started,
                         std::chrono::steady_clock::time_point now) {
  long long whole = 0;
  // Whole seconds are cut off, not rounded: 59.9 gives "59s" and 75 gives "75s". No start, or one
  // that lies in the future, gives "0s".
  if (started && now > *started) whole = std::chrono::duration_cast<std::chrono::seconds>(now - *started).count();
  return std::to_string(whole) + "s";
}

void animate(ecs::World& world) {
  const auto sparks = c::marked<tsr_agent::transcript::Spark>(world);
  // With no spark there is no redraw request either, so the chain of frames ends here.
  if (sparks.empty()) return;
  const auto* time = world.get_resource<ecs::Time>();
  const float angle = spark_angle(time ? time->elapsed_secs() : 0.0, reduced(world));
  for (ecs::Entity e : sparks)
    if (auto t = world.get_mut<ui::UiTransform>(e)) t->get().rotation = angle;
  std::optional<std::chrono::steady_clock::time_point> started;
  if (auto state = world.resource_mut<session::State>())
    if (const session::Session* s = state->bypass_change_detection().active()) started = s->started;
  const std::string seconds = elapsed_text(started, std::chrono::steady_clock::now());
  for (ecs::Entity e : c::marked<tsr_agent::transcript::Elapsed>(world)) set_text(world, e, seconds);
  // Sent even under reduced motion, when the spark stands still, because the seconds must go on
  // counting.
  world.write_message(ecs::RequestRedraw{});
}

void shimmer(ecs::World& world) {
  const bool focused = prompt_focused(world);
  const float angle = shimmer_angle(real_seconds(), reduced(world));
  bool moved = false;
  for (ecs::Entity e : c::marked<c::SlashAnchor>(world)) {
    const auto* held = world.get<ui::BorderGradient>(e);
    // The gradient component is inserted on first focus and afterwards kept. Losing the focus only
    // empties its list, and gaining it again refills that list.
    if (held == nullptr) {
      if (!focused) continue;
      world.insert(e, ui::BorderGradient{{glow(angle)}});
      moved = true;
      continue;
    }
    if (!focused) {
      if (held->gradients.empty()) continue;
      world.get_mut<ui::BorderGradient>(e)->get().gradients.clear();
      // One more frame is needed to take the ring off the screen. After that the list is empty and
      // nothing more is asked for.
      moved = true;
    } else if (held->gradients.empty()) {
      world.get_mut<ui::BorderGradient>(e)->get().gradients.push_back(glow(angle));
      moved = true;
    } else if (held->gradients[0].start != angle) {
      world.get_mut<ui::BorderGradient>(e)->get().gradients[0].start = angle;
      moved = true;
    }
  }
  if (moved) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::agent::panel::native
