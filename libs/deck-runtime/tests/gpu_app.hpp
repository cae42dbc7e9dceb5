// A headless app on lavapipe with the validation layer for the runtime's GPU
// tests: `start` adds the window and GPU plugins, then the test's own; each
// test reads its targets back and checks them by region statistics.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "ecs/ecs.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace deck_runtime_test {

class GpuApp : public test_support::RenderAppTest {
 protected:
  // Skips the test (fails it under CI) when there is no Vulkan device.
  void start(const std::function<void(ecs::App&)>& plugins) {
    add_headless_gpu();
    app.add_plugins(ecs::FrameCountPlugin{});
    plugins(app);
    require_device();
  }
};

}  // namespace deck_runtime_test
