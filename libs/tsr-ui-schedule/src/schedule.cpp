/*
 * Gathers the instants systems ask for in a frame into at most one sleeper task and fixes the
 * order of the phase sets. `build` registers both parts, and `arm_deadline` then runs once per
 * frame in Last, taking `requested` and comparing it with `armed`, which carries over between
 * frames. The sleeper only wakes the loop, so the resulting frame's systems must find out what is
 * due.
 */
#include "tsr_ui_schedule/schedule.hpp"

#include <array>
#include <vector>

namespace tsr_ui_schedule {

namespace {

// Indexed by the enum's value, so the order here must stay that of `UiPhase`.
constexpr std::array<std::string_view, kPhaseCount> kNames = {
    "EditorInput", "Derive", "Sync", "Commands", "BeforePanels", "Inspector",
    "Shell", "EditorRender", "Stage", "RenderPreview", "Chrome", "Navigator"};

// Waits for the instant on the pool's timer and wakes the loop; a cancelled
// sleeper is dropped at its wait and sends nothing.
ecs::Async<void> sleep_then_wake(ecs::EventLoopProxy proxy, ecs::Instant at) {
  co_await ecs::sleep_until(at);
  (void)proxy.wake();
}

}  // namespace

std::string_view phase_name(UiPhase phase) { return kNames[static_cast<std::size_t>(phase)]; }

ecs::SystemSet set(UiPhase phase) { return ecs::SystemSet("UiPhase::" + std::string(phase_name(phase))); }

void arm_deadline(ecs::ResMut<Deadlines> deadlines, ecs::OptRes<DeadlineClock> clock,
                  ecs::MessageWriter<ecs::RequestRedraw> redraw, ecs::OptRes<ecs::EventLoopProxy> proxy) {
  Deadlines& d = deadlines.bypass_change_detection();
  const std::optional<ecs::Instant> requested = d.requested;
  d.requested.reset();
  if (requested) {
    const ecs::Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
    if (*requested <= now) redraw.write(ecs::RequestRedraw{});
    // The redraw comes before this return, so a due instant that is asked for again redraws in
    // each such frame without a second sleeper.
    if (d.armed == requested) return;  // the running sleeper already waits for it
  } else if (!d.armed) {
    return;
  }
  std::optional<ecs::Task<void>> sleeper;
  // Without a proxy `sleeper` stays empty while `armed` is still set below, so `pending()` does
  // not prove that a task exists.
  if (requested && proxy && *proxy) sleeper = ecs::io_task_pool().spawn(sleep_then_wake(*proxy, *requested));
  deadlines->armed = requested;
  deadlines->sleeper = std::move(sleeper);  // drops (cancels) the previous one
}

void UiSchedulePlugin::build(ecs::App& app) {
  app.insert_main_thread_resource(Deadlines{});
  app.insert_resource(DeadlineClock{app.shared_clock()});
  app.add_message<ecs::RequestRedraw>();
  app.add_systems(ecs::Last, ecs::system("tsr_ui_schedule::arm_deadline", &arm_deadline));
  std::vector<ecs::SystemSet> sets;
  for (std::size_t i = 0; i < kPhaseCount; ++i) sets.push_back(set(static_cast<UiPhase>(i)));
  app.configure_sets(ecs::Update, ecs::SetConfigs(std::move(sets)).chain());
}

}  // namespace tsr_ui_schedule
