#include "ecs/render.hpp"

namespace ecs {

Entity RenderEntities::mirror(World& render, Entity main) {
  auto it = mirrors.find(main);
  if (it != mirrors.end() && render.is_alive(it->second)) return it->second;
  const Entity e = render.spawn(MainEntity{main});
  mirrors[main] = e;
  return e;
}

std::optional<Entity> RenderEntities::find(Entity main) const {
  auto it = mirrors.find(main);
  if (it == mirrors.end()) return std::nullopt;
  return it->second;
}

void RenderPlugin::build(App& app) {
  auto& sub = app.insert_sub_app(std::string(kRenderApp),
                                 std::make_unique<SubApp>(std::vector<ScheduleLabel>{RenderStartup},
                                                          std::vector<ScheduleLabel>{Render}, ExtractSchedule));
  sub.world().init_resource<RenderEntities>();
  // Mirrors of entities that left the main world go first.
  sub.add_extractor([](World& main, World& render) {
    auto& mirrors = render.init_resource<RenderEntities>();
    for (auto it = mirrors.mirrors.begin(); it != mirrors.mirrors.end();) {
      if (main.is_alive(it->first)) {
        ++it;
        continue;
      }
      render.despawn(it->second);
      it = mirrors.mirrors.erase(it);
    }
  });
  sub.configure_sets(Render, SetConfigs({RenderSet::prepare(), RenderSet::render(), RenderSet::cleanup()}).chain());
  sub.configure_sets(Core3d, SetConfigs({Core3dSet::main_pass(), Core3dSet::post_process()}).chain());
  sub.world().schedule(Core3d);
  sub.add_systems(Render, system("ecs::camera_driver", [](World& world) { world.run_schedule(Core3d); })
                              .in_set(RenderSet::render()));
}

}  // namespace ecs
