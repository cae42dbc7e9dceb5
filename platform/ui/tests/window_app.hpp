// What the windowed UI tests share: taking a screenshot of the primary
// window and ending the test's app with its device's validation checked.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"

namespace ui_test {

// The primary window's next frame, read back; empty (and a failure) when
// none arrives within three frames.
inline window::Image screenshot(ecs::App& app) {
  std::optional<window::Image> shot;
  const ecs::Entity s = app.world().spawn(window::Screenshot::primary_window());
  app.world().observe(s, [&](ecs::Trigger<window::ScreenshotCaptured>& t) { shot = t->image; });
  for (int i = 0; i < 3 && !shot; ++i) app.update();
  EXPECT_TRUE(shot) << "no screenshot was captured";
  return shot ? *shot : window::Image{};
}

// Waits for the device, drops the app (windows and surfaces with it), then
// fails the test on any message the validation layer logged meanwhile.
inline void close_app(std::optional<ecs::App>& app) {
  if (!app) return;
  std::optional<gpu::Instance> instance;
  if (const auto* device = app->world().get_resource<window::RenderDevice>()) {
    instance = device->instance;
    (void)device->device.poll(gpu::Maintain::Wait);
  }
  app.reset();
  if (instance)
    for (const auto& m : instance->take_validation_messages()) ADD_FAILURE() << "validation: " << m;
}

}  // namespace ui_test
