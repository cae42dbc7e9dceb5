// The script world and its checkpoints.
#include "tsr_script/world.hpp"

#include <algorithm>
#include <tuple>

namespace tsr_script::world {

bool ScriptWorld::busy(double now) const {
  return !running.empty() || !delayed.empty() || overlay.moving(now);
}

void Checkpoints::push(std::uint64_t cue, std::uint64_t step, const ScriptWorld& world,
                       std::uint64_t mark, double now) {
  list_.push_back(Checkpoint{world, cue, step, now, mark});
}

std::optional<std::uint64_t> Checkpoints::restore_to(std::uint64_t cue, std::uint64_t step,
                                                     ScriptWorld& world, double now) {
  if (list_.empty()) {
    world = ScriptWorld{};
    return 0;
  }
  // Takes the first checkpoint at or after the position, which relies on pushes in ascending
  // order: with (2,3), (2,5) and (3,1), asking for (2,4) restores (2,5) and drops it and (3,1).
  const auto at = std::find_if(list_.begin(), list_.end(), [&](const Checkpoint& c) {
    return std::tie(c.cue, c.step) >= std::tie(cue, step);
  });
  if (at == list_.end()) return std::nullopt;
  // Moved out first, because the erase destroys the entry.
  Checkpoint restored = std::move(*at);
  list_.erase(at, list_.end());
  world = std::move(restored.world);
  // Shifting the times keeps elapsed time intact: saved at 10 and restored at 25, a start of 8
  // becomes 23, still 2 ago.
  const double d = now - restored.time;
  if (d != 0) {
    for (auto& r : world.running) r.start += d;
    for (auto& w : world.delayed) w.due += d;
    world.overlay.shift_time(d);
  }
  return restored.mark;
}

void Checkpoints::reset(ScriptWorld& world) {
  list_.clear();
  world = ScriptWorld{};
}

}  // namespace tsr_script::world
