// The kernel's own plugins and its default plugin group.
#pragma once

#include "ecs/app.hpp"
#include "ecs/event_loop.hpp"
#include "ecs/render.hpp"
#include "ecs/task.hpp"

namespace ecs {

// Sets the thread counts of the I/O and compute pools (0: the default) and
// the prefix of their thread names.
class TaskPoolPlugin final : public Plugin {
 public:
  std::size_t io_threads = 0;
  std::size_t compute_threads = 0;
  std::string thread_prefix = "ecs";
  void build(App&) override { configure_task_pools(io_threads, compute_threads, thread_prefix); }
  std::string name() const override { return "ecs::TaskPoolPlugin"; }
};

// TaskPoolPlugin, TimePlugin, FrameCountPlugin, EventLoopPlugin, RenderPlugin,
// in this order. The windowing layer swaps EventLoopPlugin for its own.
// Leave members out or configure them before adding the group:
//   app.add_plugins(DefaultPlugins().build().disable<RenderPlugin>());
class DefaultPlugins final : public PluginGroup {
 public:
  PluginGroupBuilder build() override {
    PluginGroupBuilder b;
    b.add(TaskPoolPlugin{}).add(TimePlugin{}).add(FrameCountPlugin{}).add(EventLoopPlugin{}).add(RenderPlugin{});
    return b;
  }
};

}  // namespace ecs
