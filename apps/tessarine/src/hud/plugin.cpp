// The presenting UI's plugin: one ordered chain for everything that moves
// a presentation (driver, camera, bar, overview) after the runtime's
// systems, the 3D scene's animation and drift beside it, and the bar's fade
// before UI layout. Also the dump's "hud" line.
#include <cmath>

#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/webcam.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/hud/webcam.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_scene/animate.hpp"
#include "tsr_scene/scene.hpp"
#include "ui/node.hpp"

namespace tessarine::hud {

void PresentationUiPlugin::build(ecs::App& app) {
  // The preview's scene clock belongs to the window in front.
  windows::state::window_resource<tsr_scene::PreviewClock>(app, [] { return tsr_scene::PreviewClock{}; });
  app.insert_resource(webcam::Placement{});
  // A test may have added the feed with its own camera opener.
  if (!app.is_plugin_added<deck_runtime::webcam::WebcamPlugin>()) app.add_plugins(deck_runtime::webcam::WebcamPlugin{});
  app.add_plugins(tsr_scene::ScenePlugin{});
  const auto present_systems = deck_runtime::present::PresentSystems::set();
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::engine::present_drive", &engine::present_drive)
                     .before(deck_runtime::present::PresenterSystems::set())
                     .before(deck_runtime::present::PresentPostProcessing::set()),
                 ecs::system("tessarine::engine::present_camera", &engine::present_camera)
                     .after(deck_runtime::camera_fx::CameraEffectsSystems::set()),
                 ecs::system("tessarine::hud::update", &update),
                 ecs::system("tessarine::hud::webcam::configure", &webcam::configure),
                 ecs::system("tessarine::hud::webcam::update", &webcam::update),
                 ecs::system("tessarine::hud::overview", &overview))
          .after(present_systems));
  // A presentation's 3D scene moves after the runtime has posed its camera
  // for the frame; the drift after the driver.
  app.add_systems(ecs::Update, ecs::system("tsr_scene::animate", &tsr_scene::animate).after(present_systems));
  app.add_systems(ecs::Update, ecs::system("tsr_scene::drift", &tsr_scene::drift)
                                   .after(present_systems)
                                   .after("tessarine::engine::present_drive"));
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::hud::fade", &fade)
                                       .after(tsr_design::DesignSystems::set())
                                       .before(ui::UiSystems::prepare()));
}

std::string describe(const ecs::World& world) {
  std::size_t roots = 0;
  if (const auto* marked = world.storage_if<PresentUi>()) roots = marked->entities.size();
  std::string out = "hud";
  const auto* hud = world.get_resource<Hud>();
  const auto* presenting = world.get_resource<engine::Presenting>();
  if (hud == nullptr || presenting == nullptr) return out + " none · present ui " + std::to_string(roots);
  const long percent = std::lround(static_cast<double>(hud->visibility) * 100.0);
  out += std::string(hud->visibility > 0.0F ? " shown " : " hidden ") + std::to_string(percent) + "%";
  out += std::string(" · pinned ") + (presenting->hud_pinned ? "yes" : "no");
  out += std::string(" · pointer ") + (pointer_on_hud(world) ? "on bar" : "off bar");
  const auto* cells = world.storage_if<OverviewCell>();
  if (presenting->overview && cells != nullptr && !cells->entities.empty()) {
    const auto* computed = world.get<ui::ComputedNode>(cells->entities.front());
    const ui::Vec2 size = computed ? computed->logical_size() : ui::Vec2{};
    out += " · overview " + std::to_string(cells->entities.size()) + " cells " +
           std::to_string(std::lround(size.x)) + "x" + std::to_string(std::lround(size.y)) + " · focus " +
           std::to_string(presenting->overview_cursor + 1);
  } else {
    out += presenting->overview ? " · overview building" : " · overview closed";
  }
  return out + " · present ui " + std::to_string(roots);
}

}  // namespace tessarine::hud
