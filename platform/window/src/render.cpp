#include "window/render.hpp"

#include <algorithm>
#include <utility>

#include "gpu/activity.hpp"
#include "screenshot_render.hpp"

namespace window {

void FrameParts::hold(gpu::CommandBuffer commands, bool unchanged, std::vector<gpu::Texture> sampled) {
  holding_ = true;
  first_unchanged_ = unchanged;
  kept_.reset();
  held_.push_back(std::move(commands));
  sampled_ = std::move(sampled);
}

bool FrameParts::keep(const gpu::Queue& queue, bool unchanged) {
  if (!holding_) return false;
  if (kept_) return *kept_;
  kept_ = first_unchanged_ && unchanged && end_writes_ && gpu::texture_writes(queue) == *end_writes_;
  if (*kept_) {
    held_.clear();
  } else {
    for (gpu::CommandBuffer& commands : std::exchange(held_, {})) submit(queue, std::move(commands));
  }
  return *kept_;
}

void FrameParts::submit(const gpu::Queue& queue, gpu::CommandBuffer commands, std::span<const gpu::Texture> written) {
  // Read before submitting: a write by another thread meanwhile then makes
  // the count differ from what the frame accounts for.
  const std::uint64_t before = gpu::texture_writes(queue);
  if (expected_ && before != *expected_) unsure_ = true;
  const bool writes = gpu::writes_textures(commands);
  queue.submit({std::move(commands)});
  expected_ = before + (writes ? 1 : 0);
  for (const gpu::Texture& texture : written)
    unsure_ = unsure_ || std::ranges::any_of(sampled_, [&](const gpu::Texture& t) { return t.impl == texture.impl; });
}

void FrameParts::end_frame(const gpu::Queue& queue) {
  if (!holding_) return;
  if (!kept_) {
    (void)keep(queue, false);
    unsure_ = true;
  }
  // A kept frame leaves the targets, and the count to compare with, as they were.
  if (!*kept_) end_writes_ = unsure_ ? std::nullopt : expected_;
  holding_ = false;
  sampled_.clear();
  kept_.reset();
  expected_.reset();
  unsure_ = false;
}

namespace {

// A frame whose overlay part never ran is drawn, not left half decided.
void end_frame_parts(ecs::World& render) {
  auto* parts = render.get_resource<FrameParts>();
  const auto* rd = render.get_resource<RenderDevice>();
  if (parts && rd) parts->end_frame(rd->queue);
}

}  // namespace

void install_render_device(ecs::App& app, RenderDevice device) {
  if (ecs::SubApp* render = ecs::render_app(app)) {
    render->world().insert_resource(device);
    render->world().init_resource<WindowFrames>();
    render->world().init_resource<FrameParts>();
    render->add_systems(ecs::Render, ecs::system("window::end_frame_parts", end_frame_parts)
                                         .in_set(ecs::RenderSet::cleanup())
                                         .before("window::capture_screenshots")
                                         .before(RenderSystems::present()));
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
