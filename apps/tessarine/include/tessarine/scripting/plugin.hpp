// Scripts while presenting: the script host and the scene bridge, with the
// bridge's snapshot before the presenting driver and its apply after the
// driver and after the scene's own animation.
#pragma once

#include <string>

#include "ecs/ecs.hpp"

namespace tessarine::scripting {

class ScriptingPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::scripting::ScriptingPlugin"; }
};

}  // namespace tessarine::scripting
