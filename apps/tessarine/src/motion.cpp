/*
 * Carries the reduced-motion choice to the preview playback and the engine. `sync` first refreshes
 * the system's own answer, then works out the effective value and writes it to each consumer whose
 * copy differs. `build` sets up the resources that `sync` takes as given.
 */
#include "tessarine/motion.hpp"

#include <chrono>

#include "tessarine/desktop.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/preview/playback.hpp"

namespace tessarine::motion {

using tsr_design::motion::Motion;
using tsr_design::motion::ReduceMotion;

namespace {

// While the preference follows the system, reads it at most once a second.
void read_system_setting(ecs::ResMut<Motion>& motion, bool read_system, const SystemSetting& setting,
                         ecs::OptRes<tsr_ui_schedule::DeadlineClock>& clock, std::optional<ecs::Instant>& last_read) {
  if (!read_system || motion.read().preference != ReduceMotion::System || !setting.read) return;
  const ecs::Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
  // On the first run `last_read` is empty and the setting is read at once. After that a call 0.4
  // seconds later returns here.
  if (last_read && now - *last_read < std::chrono::seconds(1)) return;
  last_read = now;
  const bool reduced = setting.read();
  if (reduced != motion.read().system_reduced) motion->system_reduced = reduced;
}

}  // namespace

void sync(ecs::ResMut<Motion> motion, ecs::Res<ReadSystem> read_system, ecs::Res<SystemSetting> setting,
          ecs::OptRes<tsr_ui_schedule::DeadlineClock> clock, ecs::Local<std::optional<ecs::Instant>> last_read,
          ecs::OptResMut<preview::Playback> playback, ecs::OptResMut<engine::Engine> engine,
          ecs::MessageWriter<ecs::RequestRedraw> redraw) {
  read_system_setting(motion, read_system->value, *setting, clock, *last_read);
  const bool reduced = motion.read().reduced();
  // Tested before writing, because an unconditional redraw request would ask for another frame on
  // each run.
  if (playback && playback.as_mut().read().reduce_motion != reduced) {
    playback->reduce_motion = reduced;
    redraw.write(ecs::RequestRedraw{});
  }
  if (engine && engine.as_mut().read().reduce_motion() != reduced) engine->set_reduce_motion(reduced);
}

void MotionPlugin::build(ecs::App& app) {
  app.init_resource<Motion>();
  app.insert_resource(ReadSystem{read_system});
  // A reader that is already present is kept, so one inserted before the plugin replaces the
  // desktop's.
  if (!app.world().get_resource<SystemSetting>()) app.insert_resource(SystemSetting{&desktop::reduce_motion});
  app.add_systems(ecs::Update, ecs::system("tessarine::motion::sync", &sync)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

}  // namespace tessarine::motion
