// Frame-rate control while presenting.
#include "tessarine/engine/framerate.hpp"

#include <chrono>

#include "tessarine/engine/presenting.hpp"

namespace tessarine::engine::framerate {

std::uint8_t target_rate(std::uint8_t presentation_rate) {
  // The preference joins once the settings are read.
  return presentation_rate != 255 ? presentation_rate : 0;
}

void apply_limit(ecs::World& world, SavedLoop& memory) {
  auto* loop = world.get_resource<ecs::EventLoopSettings>();
  if (loop == nullptr) return;
  const auto* presenting = world.get_resource<Presenting>();
  const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
  const bool automatic = strategy == nullptr || strategy->kind == ecs::TimeUpdateStrategy::Kind::Automatic;
  const std::uint8_t rate = presenting ? target_rate(presenting->frame_rate) : 0;
  if (presenting != nullptr && !presenting->recording && automatic && rate != 0) {
    const auto wait = std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(1.0 / rate));
    const ecs::UpdateMode limited{ecs::UpdateMode::Kind::Reactive, wait, false, false, false};
    if (!memory.saved) memory.saved = *loop;
    if (loop->focused_mode != limited || loop->unfocused_mode != limited) {
      auto settings = world.resource_mut<ecs::EventLoopSettings>();
      (*settings)->focused_mode = limited;
      (*settings)->unfocused_mode = limited;
    }
    return;
  }
  if (memory.saved) {
    const ecs::EventLoopSettings before = *std::exchange(memory.saved, std::nullopt);
    world.resource_mut<ecs::EventLoopSettings>()->get() = before;
  }
}

void apply(ecs::World& world, ecs::Local<SavedLoop> memory) { apply_limit(world, *memory); }

}  // namespace tessarine::engine::framerate
