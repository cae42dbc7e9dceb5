// Reduced motion from the desktop: while the motion preference follows the
// system, the desktop's setting is read at most once a second of real time
// and kept in `tsr_design::motion::Motion`; the preview's playback and the
// engine follow its effective value. Automated runs never read it, so
// their output does not depend on the machine.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::preview {
struct Playback;
}
namespace tessarine::engine {
class Engine;
}

namespace tessarine::motion {

// Whether the system setting is read at all.
struct ReadSystem {
  static constexpr const char* ecs_type_name = "tessarine::motion::ReadSystem";
  bool value = true;
};

// How the system setting is read (the desktop's, unless a test replaces it).
struct SystemSetting {
  static constexpr const char* ecs_type_name = "tessarine::motion::SystemSetting";
  std::function<bool()> read;
};

// BeforePanels: keeps `Motion` current, and the preview's playback and the
// engine on the effective value; the playback's change asks for one redraw.
void sync(ecs::ResMut<tsr_design::motion::Motion> motion, ecs::Res<ReadSystem> read_system,
          ecs::Res<SystemSetting> setting, ecs::OptRes<tsr_ui_schedule::DeadlineClock> clock,
          ecs::Local<std::optional<ecs::Instant>> last_read, ecs::OptResMut<preview::Playback> playback,
          ecs::OptResMut<engine::Engine> engine, ecs::MessageWriter<ecs::RequestRedraw> redraw);

class MotionPlugin final : public ecs::Plugin {
 public:
  explicit MotionPlugin(bool read_system) : read_system(read_system) {}
  bool read_system;
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::motion::MotionPlugin"; }
};

}  // namespace tessarine::motion
