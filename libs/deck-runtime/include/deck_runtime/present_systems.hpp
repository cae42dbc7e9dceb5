// Presentation mode in the engine: the plugin, its markers and systems. A
// `Presentation` resource starts the show; removing it ends it.
#pragma once

#include "deck_runtime/present.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"

namespace deck_runtime::present {

struct PresentCamera {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PresentCamera";
};
struct PresentSurface {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PresentSurface";
  deck_model::SlideId slide;
};
struct ScreenSurface {
  static constexpr const char* ecs_type_name = "deck_runtime::present::ScreenSurface";
};
struct WarmSurface {
  static constexpr const char* ecs_type_name = "deck_runtime::present::WarmSurface";
};
struct PresenterUi {
  static constexpr const char* ecs_type_name = "deck_runtime::present::PresenterUi";
};

struct PresentSystems {
  static ecs::SystemSet set() { return "PresentSystems"; }
};
struct PresentPostProcessing {
  static ecs::SystemSet set() { return "PresentPostProcessing"; }
};
struct PresenterSystems {
  static ecs::SystemSet set() { return "PresenterSystems"; }
};

// The slide's surface entity (no presentation markers).
ecs::Entity spawn_surface(ecs::World& world, const deck_model::Slide& slide);

// Systems (exclusive; the plugin chains them).
void spawn_presentation(ecs::World& world);
void read_input(ecs::World& world);
void drive(ecs::World& world);
void place_screens(ecs::World& world);
void prepare_next(ecs::World& world);
void apply_post(ecs::World& world);
void despawn_presentation(ecs::World& world);
// Render world.
void count_waiting(ecs::World& render);

class PresentPlugin final : public ecs::Plugin {
 public:
  explicit PresentPlugin(bool with_presenter = true) : with_presenter(with_presenter) {}
  bool with_presenter = true;
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::present::PresentPlugin"; }
};

}  // namespace deck_runtime::present
