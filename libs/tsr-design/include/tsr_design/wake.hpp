// The wake counter: the application runs its event loop reactively, so a
// frame runs only on input or a redraw request, yet the effects of an input
// or a UI message often show only in later frames. `Wake` keeps the loop
// drawing for a number of further frames; a plugin whose message must show
// its effect at once registers it with `wake_on`, which keeps 6 frames
// coming after any frame in which one was sent.
#pragma once

#include <cstdint>

#include "ecs/ecs.hpp"

namespace tsr_design::wake {

struct Wake {
  static constexpr const char* ecs_type_name = "tsr_design::wake::Wake";
  std::uint32_t frames_left = 0;
  // Raises the counter to at least n; a smaller n never lowers it.
  Wake& frames(std::uint32_t n) {
    if (n > frames_left) frames_left = n;
    return *this;
  }
};

// Every `wake_on` system belongs to this set (in Last).
struct WakeSystems {
  static ecs::SystemSet set() { return "WakeSystems"; }
};

inline constexpr std::uint32_t kMessageFrames = 6;

// Lowers the counter by one and asks for one more frame while it is above 0.
void keep_awake(ecs::ResMut<Wake> wake, ecs::MessageWriter<ecs::RequestRedraw> redraw);

// The wake source of message type M: with unread messages it marks them
// read (for itself only) and raises the counter to 6; otherwise it leaves
// `Wake` untouched.
template <class M>
void wake_on_system(ecs::MessageReader<M> reader, ecs::ResMut<Wake> wake) {
  if (reader.empty()) return;
  reader.clear();
  wake->frames(kMessageFrames);
}

// Makes sure `Wake` exists, registers M and adds its wake source to Last
// inside `WakeSystems`. Returns the app, so registrations chain.
template <class M>
ecs::App& wake_on(ecs::App& app) {
  app.init_resource<Wake>();
  app.add_message<M>();
  app.add_systems(ecs::Last, ecs::system(std::string("tsr_design::wake::wake_on<") + std::string(ecs::type_name<M>()) + ">",
                                         &wake_on_system<M>)
                                 .in_set(WakeSystems::set()));
  return app;
}

// The wake plugin: `Wake`, the redraw, keyboard and input-method messages,
// one redraw per text-field change, the engine's pointer, wheel, file-drop
// and resize messages as wake sources, and `keep_awake` after them.
class WakePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_design::wake::plugin"; }
};

}  // namespace tsr_design::wake
