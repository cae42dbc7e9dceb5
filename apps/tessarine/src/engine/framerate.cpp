// Frame-rate control while presenting.
#include "tessarine/engine/framerate.hpp"

#include <chrono>

#include "deck_runtime/present.hpp"
#include "ecs/log.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/settings.hpp"

namespace tessarine::engine::framerate {

// A presentation rate of 255 hands the choice to the preference; any other value wins, 0 included.
// So (255, 60) gives 60 and (0, 60) gives 0, which apply_limit takes as no limit.
std::uint8_t target_rate(std::uint8_t presentation_rate, std::uint8_t preference) {
  return presentation_rate != 255 ? presentation_rate : preference;
}

// Without a settings resource this yields 0, so a presentation that defers to the preference then
// runs unlimited.
std::uint8_t preferred_rate(const ecs::World& world) {
  const auto* settings = world.get_resource<tessarine::settings::Settings>();
  return settings ? tsr_app_commands::presentation::fps(settings->presentation_framerate()) : 0;
}

// Runs repeatedly and moves the loop between two states: limited while a live, unrecorded
// presentation has a nonzero rate under automatic time, and restored otherwise. The memory holds
// the loop's own settings for exactly as long as the limit is in force.
void apply_limit(ecs::World& world, SavedLoop& memory) {
  auto* loop = world.get_resource<ecs::EventLoopSettings>();
  if (loop == nullptr) return;
  const auto* presenting = world.get_resource<Presenting>();
  const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
  const bool automatic = strategy == nullptr || strategy->kind == ecs::TimeUpdateStrategy::Kind::Automatic;
  const std::uint8_t rate = presenting ? target_rate(presenting->frame_rate, preferred_rate(world)) : 0;
  if (presenting != nullptr && !presenting->recording && automatic && rate != 0) {
    // The wait is one frame's length: a rate of 50 gives 20 ms.
    const auto wait = std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(1.0 / rate));
    const ecs::UpdateMode limited{ecs::UpdateMode::Kind::Reactive, wait, false, false, false};
    // Saved on the first limited run only. A later run sees the limited modes, and saving those
    // would lose the settings to go back to, for instance when the rate changes from 30 to 60
    // midway.
    if (!memory.saved) memory.saved = *loop;
    if (loop->focused_mode != limited || loop->unfocused_mode != limited) {
      auto settings = world.resource_mut<ecs::EventLoopSettings>();
      (*settings)->focused_mode = limited;
      (*settings)->unfocused_mode = limited;
    }
    return;
  }
  if (memory.saved) {
    // The exchange empties the memory, so the restore happens once and later changes to the loop
    // are left alone until the next limit.
    const ecs::EventLoopSettings before = *std::exchange(memory.saved, std::nullopt);
    world.resource_mut<ecs::EventLoopSettings>()->get() = before;
  }
}

void apply(ecs::World& world, ecs::Local<SavedLoop> memory) { apply_limit(world, *memory); }

// Sums frame times over a window and lowers the quality by at most one level per window. It never
// raises it; adapt_with does that by starting a new sampler. The negated test also catches a NaN
// time.
void FrameQuality::observe(bool active, float t, float r) {
  using Q = deck_runtime::camera_fx::RenderQuality;
  // A stall is no sample.
  if (!active || !(t > 0.0F) || t >= 0.8F) {
    reset_sums();
    return;
  }
  if (quality.level == Q::Low) return;
  seconds += t;
  frames += 1;
  // A quarter over the frame's length is tolerated: at 60 frames a second the budget is about 20.8
  // ms.
  const float budget = 1.25F / r;
  if (t > budget) slow += 1;
  if (seconds >= 1.5F && frames >= 8) {
    // Three quarters of the frames and also their average must be over budget, so a few long
    // frames are not enough. With 40 frames in 1.5 s at a rate of 60, the average is 37.5 ms and
    // at least 30 must be slow.
    if (4 * slow >= 3 * frames && seconds / static_cast<float>(frames) > budget) {
      quality.level = quality.level == Q::Full ? Q::Reduced : Q::Low;
      ecs::log::info("Reducing live 3D render quality to " + std::string(quality.name()));
    }
    reset_sums();
  }
}

void adapt_with(ecs::World& world, PresentationSampler& memory) {
  auto& sampler = memory.sampler;
  const auto* presenting = world.get_resource<Presenting>();
  auto* p = world.get_resource<deck_runtime::present::Presentation>();
  if (presenting == nullptr || p == nullptr) {
    // Outside a presentation both are cleared, so the next one cannot inherit a lowered quality or
    // half-filled sums.
    sampler = FrameQuality{};
    memory.added.reset();
    return;
  }
  // A new presentation starts from `Full`, even one that replaced the last
  // between two runs of this system.
  const auto* ticks = world.resource_ticks(ecs::type_id<deck_runtime::present::Presentation>());
  const std::optional<ecs::Tick> added = ticks ? std::optional(ticks->added) : std::nullopt;
  if (memory.added != added) {
    sampler = FrameQuality{};
    memory.added = added;
  }
  const std::uint8_t limit = target_rate(presenting->frame_rate, preferred_rate(world));
  // An unlimited presentation is judged against 60 frames a second.
  const float rate = limit == 0 ? 60.0F : static_cast<float>(limit);
  const auto* time = world.get_resource<ecs::Time>();
  const auto* strategy = world.get_resource<ecs::TimeUpdateStrategy>();
  const bool automatic = strategy == nullptr || strategy->kind == ecs::TimeUpdateStrategy::Kind::Automatic;
  const double now = time ? time->elapsed_secs() : 0.0;
  // The first second after the start is not sampled. With no limit, frames count only while the
  // presentation is drawing.
  const bool active = p->started_at && now - *p->started_at > 1.0 && !presenting->recording && automatic &&
                      (limit != 0 || presenting->drawing);
  sampler.observe(active, time ? static_cast<float>(time->delta_secs()) : 0.0F, rate);
  // Written only when it differs, so that steady frames do not take the resource for writing.
  if (sampler.quality != p->quality)
    world.resource_mut<deck_runtime::present::Presentation>()->get().quality = sampler.quality;
}

void adapt_presentation(ecs::World& world, ecs::Local<PresentationSampler> memory) {
  adapt_with(world, *memory);
}

}  // namespace tessarine::engine::framerate
