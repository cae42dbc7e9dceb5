// One shared order for the application's UI systems within a frame, and
// wake-ups at later instants for a loop that runs frames only when
// something happens.
//
// `UiPhase` is twelve chained system sets of Update. `Deadlines` collects
// the instants systems ask for during a frame; in Last, `arm_deadline` arms
// the earliest one as a sleeper on the I/O task pool that wakes the event
// loop when the instant comes. A request lasts one frame: a system that
// still needs its wake-up asks again every frame, and a frame without any
// request cancels the armed sleeper.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"

namespace tsr_ui_schedule {

enum class UiPhase : std::uint8_t {
  EditorInput,
  Derive,
  Sync,
  Commands,
  BeforePanels,
  Inspector,
  Shell,
  EditorRender,
  Stage,
  RenderPreview,
  Chrome,
  Navigator,
};
inline constexpr std::size_t kPhaseCount = 12;

// "EditorInput", "Derive", ...
std::string_view phase_name(UiPhase phase);
// The phase's system set ("UiPhase::Derive" and so on).
ecs::SystemSet set(UiPhase phase);

struct Deadlines {
  static constexpr const char* ecs_type_name = "tsr_ui_schedule::Deadlines";
  // The task that waits for `armed` and wakes the event loop; dropping it
  // cancels it.
  std::optional<ecs::Task<void>> sleeper;
  // The earliest instant asked for during the current frame.
  std::optional<ecs::Instant> requested;
  // The instant `sleeper` waits for.
  std::optional<ecs::Instant> armed;

  // The earlier of what was asked and `at`; equal instants change nothing.
  void request(ecs::Instant at) {
    if (!requested || at < *requested) requested = at;
  }
  // A wake-up is armed.
  bool pending() const { return armed.has_value(); }
};

// The clock `arm_deadline` compares requests with: the application's.
struct DeadlineClock {
  static constexpr const char* ecs_type_name = "tsr_ui_schedule::DeadlineClock";
  std::shared_ptr<ecs::Clock> clock;
};

// Last, main thread: see the top of this file. Without an event-loop proxy
// (no window system) a due request still asks for a redraw, but no sleeper
// is spawned.
void arm_deadline(ecs::ResMut<Deadlines> deadlines, ecs::OptRes<DeadlineClock> clock,
                  ecs::MessageWriter<ecs::RequestRedraw> redraw, ecs::OptRes<ecs::EventLoopProxy> proxy);

// Inserts `Deadlines` and the clock, adds `arm_deadline` to Last and chains
// the twelve phases in Update.
class UiSchedulePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_ui_schedule::UiSchedulePlugin"; }
};

}  // namespace tsr_ui_schedule
