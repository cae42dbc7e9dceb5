#include "tessarine/motion.hpp"

#include <chrono>

#include "tessarine/desktop.hpp"

namespace tessarine::motion {

using tsr_design::motion::Motion;
using tsr_design::motion::ReduceMotion;

void sync(ecs::ResMut<Motion> motion, ecs::Res<ReadSystem> read_system, ecs::Res<SystemSetting> setting,
          ecs::OptRes<tsr_ui_schedule::DeadlineClock> clock, ecs::Local<std::optional<ecs::Instant>> last_read) {
  if (!read_system->value || motion.read().preference != ReduceMotion::System || !setting->read) return;
  const ecs::Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
  if (*last_read && now - **last_read < std::chrono::seconds(1)) return;
  *last_read = now;
  const bool reduced = setting->read();
  if (reduced != motion.read().system_reduced) motion->system_reduced = reduced;
}

void MotionPlugin::build(ecs::App& app) {
  app.init_resource<Motion>();
  app.insert_resource(ReadSystem{read_system});
  if (!app.world().get_resource<SystemSetting>()) app.insert_resource(SystemSetting{&desktop::reduce_motion});
  app.add_systems(ecs::Update, ecs::system("tessarine::motion::sync", &sync)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels)));
}

}  // namespace tessarine::motion
