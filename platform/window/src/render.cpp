#include "window/render.hpp"

#include "screenshot_render.hpp"

namespace window {

void install_render_device(ecs::App& app, RenderDevice device) {
  if (ecs::SubApp* render = ecs::render_app(app)) {
    render->world().insert_resource(device);
    render->world().init_resource<WindowFrames>();
  }
  app.insert_resource(std::move(device));
  detail::add_screenshots(app);
  detail::add_screenshot_capture(app);
}

void HeadlessGpuPlugin::build(ecs::App& app) {
  auto opened = gpu::open_headless(gpu::InstanceDescriptor::from_env(), "headless");
  if (!opened) {
    ecs::log::error("no GPU device: " + opened.error().message);
    return;
  }
  install_render_device(app, RenderDevice{opened->instance, opened->adapter, opened->device, opened->queue});
}

}  // namespace window
