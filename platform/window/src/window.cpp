#include "window/window.hpp"

#include "screenshot_render.hpp"

namespace window {

std::optional<ecs::Entity> resolve(ecs::World& world, const WindowRef& ref) {
  if (!ref.primary) {
    if (world.is_alive(ref.entity) && world.has<Window>(ref.entity)) return ref.entity;
    return std::nullopt;
  }
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Window>, ecs::With<PrimaryWindow>>()) {
    if (found) return std::nullopt;  // two primary windows mean none
    found = e;
  }
  return found;
}

void update_camera_targets(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, CameraTargetInfo>> infos;
  for (auto [e, camera] : world.query<ecs::Entity, const Camera>()) {
    CameraTargetInfo info;
    if (const auto* ref = std::get_if<WindowRef>(&camera.target.value)) {
      if (const auto w = resolve(world, *ref)) {
        const Window& win = *world.get<Window>(*w);
        info.physical_width = win.resolution.physical_width;
        info.physical_height = win.resolution.physical_height;
        info.scale_factor = win.resolution.scale();
        info.window = *w;
      }
    } else {
      const auto& t = std::get<TextureTarget>(camera.target.value);
      if (t.texture.impl) {
        info.physical_width = t.texture.width();
        info.physical_height = t.texture.height();
        info.scale_factor = t.scale_factor > 0 ? t.scale_factor : 1.0f;
        info.texture = t.texture;
      }
    }
    infos.emplace_back(e, std::move(info));
  }
  for (auto& [e, info] : infos) {
    if (auto current = world.get_mut<CameraTargetInfo>(e)) {
      current->set_if_neq(std::move(info));
    } else {
      world.insert(e, std::move(info));
    }
  }
}

void WindowPlugin::build(ecs::App& app) {
  app.init_resource<ClearColor>();
  if (primary_window) app.world().spawn(*primary_window, PrimaryWindow{});
  app.add_systems(ecs::PostUpdate,
                  ecs::system("window::update_camera_targets", update_camera_targets).in_set(CameraSystems::targets()));
  ecs::extract_resource<ClearColor>(app);
  detail::add_screenshots(app);
}

}  // namespace window
