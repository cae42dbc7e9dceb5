// The presentation flag: the resource exists while a presentation runs.
// The window's chrome hides, and the stage takes no wheel input, while it
// is there.
#pragma once

namespace tessarine::engine {

struct Presenting {
  static constexpr const char* ecs_type_name = "tessarine::engine::Presenting";
};

}  // namespace tessarine::engine
