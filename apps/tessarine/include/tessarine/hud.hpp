// The presenting overlay: while a presentation runs, a pill-shaped control
// bar near the bottom edge (previous, counter, next, build dots, timer,
// Mute, Invite, overview, end) that fades in when the pointer moves and out
// after 2.5 s, and the slide overview grid. It never takes the keyboard;
// its buttons write the same requests into `engine::Presenting` as the
// presenting commands. Its plugin also schedules the presentation driver,
// the presentation camera and the 3D scene in one chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "ui/math.hpp"
#include "ui/paint.hpp"

namespace tessarine::engine {
struct Presenting;
}

namespace tessarine::hud {

// Exists exactly while a presentation runs.
struct Hud {
  static constexpr const char* ecs_type_name = "tessarine::hud::Hud";
  // (built, total) that the dot row shows.
  std::optional<std::pair<std::size_t, std::size_t>> dots;
  // Seconds of the engine clock at the last pointer movement or touch; the
  // lowest double means the bar hides at once.
  double last_activity = std::numeric_limits<double>::lowest();
  // Logical px, the last position seen while the pointer was in the window.
  std::optional<ui::Vec2> last_pointer;
  float visibility = 0.0F;  // 0 hidden .. 1 shown
};

// The 2-D camera that draws the presenting UI.
struct HudCamera {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudCamera";
};
// Every root of the presenting UI; all are despawned when it ends.
struct PresentUi {
  static constexpr const char* ecs_type_name = "tessarine::hud::PresentUi";
};
struct HudBar {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudBar";
};
// Nodes whose rectangle counts as the pointer being on the HUD.
struct HudHitArea {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudHitArea";
};
// Every clickable control of the bar.
struct HudButton {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudButton";
};
// The texts `update` rewrites.
enum class HudTextKind : std::uint8_t { SlideCounter = 0, BuildCounter = 1, Timer = 2, MuteLabel = 3, InviteLabel = 4 };
struct HudText {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudText";
  HudTextKind kind = HudTextKind::SlideCounter;
};
// The build-progress group, shown only on slides with builds.
struct HudBuilds {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudBuilds";
};
// The row of build dots.
struct HudDots {
  static constexpr const char* ecs_type_name = "tessarine::hud::HudDots";
};
// A bar node's own colours, recorded once, that the fade scales.
struct FadeBase {
  static constexpr const char* ecs_type_name = "tessarine::hud::FadeBase";
  std::optional<ui::Color> background;
  std::optional<ui::BorderColor> border;
  std::optional<ui::Color> text;
  std::optional<std::vector<ui::ShadowStyle>> shadows;
};
// The root of the slide overview.
struct Overview {
  static constexpr const char* ecs_type_name = "tessarine::hud::Overview";
};
// A slide picture of the overview: its index in the presentation.
struct OverviewCell {
  static constexpr const char* ecs_type_name = "tessarine::hud::OverviewCell";
  std::size_t index = 0;
};

// What a bar button does to the running presentation.
using Action = void (*)(engine::Presenting&);

// Inserts `Hud` and spawns the HUD camera, the root and the bar; called
// when a presentation starts.
void spawn(ecs::World& world);
// A 28 × 28 round icon button under `parent` running `action` on a click.
ecs::Entity hud_button(ecs::World& world, ecs::Entity parent, tsr_design::icons::Icon icon, Action action);
// A 1 × 16 px rule with 6 px margins.
ecs::Entity hud_separator(ecs::World& world, ecs::Entity parent);
// An empty 13 px tabular text of that kind and colour under `parent`.
ecs::Entity hud_text(ecs::World& world, ecs::Entity parent, HudTextKind kind, ui::Color color);

// Whether the pointer (logical px) is over a visible hit area of a bar
// that is above 0.3 visible.
bool pointer_on_hud(const ecs::World& world, const Hud* hud, std::optional<ui::Vec2> pointer);
// The primary window's pointer in logical px, while it is inside.
std::optional<ui::Vec2> current_pointer(const ecs::World& world);
// The same for the presentation driver: `pointer_on_hud` at the current pointer.
bool pointer_on_hud(const ecs::World& world);

// The timer's text for that many seconds: "MM:SS", minutes not wrapped.
std::string timer_text(std::optional<double> started_at, double now);
// The overview's cell width for a logical window width.
float overview_cell_width(float window_width);

// Systems: activity, fade target, slide-in, cursor, texts, builds and dots
// (Update); the slide overview (Update); the bar's colours at its
// visibility (PostUpdate, before UI layout).
void update(ecs::World& world);
void overview(ecs::World& world);
void fade(ecs::World& world);

// "hud …": the bar's state and the overview's cells, and how many
// presenting UI roots exist.
std::string describe(const ecs::World& world);

class PresentationUiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::hud::PresentationUiPlugin"; }
};

}  // namespace tessarine::hud
