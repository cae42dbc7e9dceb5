// Automatic advance of a running presentation: kept beside `Presenting`
// while a presentation started with options runs. Without a slide delay
// nothing advances by itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "tessarine/export/timing.hpp"

namespace tessarine::engine {

struct Presenting;

struct Autoplay {
  static constexpr const char* ecs_type_name = "tessarine::engine::Autoplay";
  std::optional<std::chrono::nanoseconds> slide_delay;  // none: no automatic advance
  std::chrono::nanoseconds build_delay{0};
  bool loops = false;  // start again at `loop_to` after the last slide
  std::size_t loop_to = 0;
  export_::timing::Driver advance_timer;  // seconds since the last advance of any kind

  bool on() const { return slide_delay.has_value(); }
  // Waits again from now (only while automatic advance is on).
  void restart() {
    if (on()) advance_timer.elapsed = 0.0F;
  }
};

// Whether automatic advance clicks on now, `dt` seconds after the last
// frame; at the end of the show it loops (a jump to `loop_to` with
// procedural time from 0) or ends the presentation, and answers false.
bool autoplay_click(Presenting& presenting, Autoplay& autoplay,
                    const export_::timing::PlayMoment& moment, float dt);

}  // namespace tessarine::engine
