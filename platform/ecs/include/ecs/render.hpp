// The render world: a sub-app with schedules of its own, fed once per frame
// by extraction from the main world.
//
// Schedules of the render world:
//   RenderStartup    once, before the first render frame;
//   ExtractSchedule  each frame, with `MainWorld` present (read the main
//                    world there and nowhere else);
//   Render           the render graph: sets Prepare, Render, Cleanup, chained.
//                    The system "ecs::camera_driver" in the Render set runs
//                    Core3d, so systems that must precede drawing order
//                    themselves before it;
//   Core3d           the 3D pipeline: sets MainPass, PostProcess, chained.
//
// Extraction copies resources and per-entity components that changed since
// the previous extraction (`extract_resource`, `extract_component`); the
// others keep their last copy. Main-world entities are mirrored by render
// entities carrying `MainEntity`; a mirror goes when its main entity goes.
// Every helper here does nothing in an app without a render world.
//
// The render world only ever talks to the main world through extraction and
// through shared values callers put in both worlds, so running its schedules
// on a thread of their own later changes no caller.
#pragma once

#include <unordered_map>

#include "ecs/app.hpp"

namespace ecs {

inline constexpr ScheduleLabel RenderStartup{"RenderStartup"};
inline constexpr ScheduleLabel ExtractSchedule{"ExtractSchedule"};
inline constexpr ScheduleLabel Render{"Render"};
inline constexpr ScheduleLabel Core3d{"Core3d"};

inline constexpr std::string_view kRenderApp = "RenderApp";

struct RenderSet {
  static SystemSet prepare() { return "RenderSet::Prepare"; }
  static SystemSet render() { return "RenderSet::Render"; }
  static SystemSet cleanup() { return "RenderSet::Cleanup"; }
};

struct Core3dSet {
  static SystemSet main_pass() { return "Core3dSet::MainPass"; }
  static SystemSet post_process() { return "Core3dSet::PostProcess"; }
};

// On a render entity: the main-world entity it mirrors.
struct MainEntity {
  static constexpr const char* ecs_type_name = "ecs::MainEntity";
  Entity id;
};

// Render-world resource: main entity -> its mirror.
struct RenderEntities {
  static constexpr const char* ecs_type_name = "ecs::RenderEntities";
  std::unordered_map<Entity, Entity, EntityHash> mirrors;

  Entity mirror(World& render, Entity main);
  std::optional<Entity> find(Entity main) const;
};

// The render entity mirroring `main`, made on first use (exclusive code of
// the render world, e.g. an extraction system taking World&).
inline Entity render_entity(World& render, Entity main) {
  return render.init_resource<RenderEntities>().mirror(render, main);
}

class RenderPlugin final : public Plugin {
 public:
  void build(App& app) override;
  std::string name() const override { return "ecs::RenderPlugin"; }
};

inline SubApp* render_app(App& app) { return app.sub_app(kRenderApp); }

// Copies R into the render world whenever it was added or changed.
template <class R>
void extract_resource(App& app) {
  SubApp* render = render_app(app);
  if (!render) return;
  render->add_extractor([](World& main, World& sub) {
    const auto* ticks = main.resource_ticks(type_id<R>());
    if (!ticks) return;
    const Tick last = sub.get_resource<MainWorld>()->last_run;
    if (ticks->changed > last || !sub.contains_resource<R>()) sub.insert_resource(R(*main.get_resource<R>()));
  });
}

// Copies C of every main entity where it was added or changed onto the
// entity's mirror, and removes it from mirrors whose entity lost it.
template <class C>
void extract_component(App& app) {
  SubApp* render = render_app(app);
  if (!render) return;
  render->add_extractor([](World& main, World& sub) {
    const Tick last = sub.get_resource<MainWorld>()->last_run;
    auto& mirrors = sub.init_resource<RenderEntities>();
    if (const auto* s = main.storage_if<C>())
      for (std::size_t i = 0; i < s->entities.size(); ++i)
        if (s->ticks[i].changed > last) sub.insert(mirrors.mirror(sub, s->entities[i]), C(s->values[i]));
    std::vector<Entity> lost;
    for (auto [e, owner] : sub.query<Entity, const MainEntity, With<C>>())
      if (!main.has<C>(owner.id)) lost.push_back(e);
    for (const Entity e : lost) (void)sub.remove<C>(e);
  });
}

}  // namespace ecs
