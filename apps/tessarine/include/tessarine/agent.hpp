// The agent plugin: the agent session and the systems that serve it.
#pragma once

#include <string>

#include "ecs/ecs.hpp"

namespace tessarine::agent {

class AgentPlugin final : public ecs::Plugin {
 public:
  // True in interactive runs: stored credentials are restored at start and
  // file picks open a dialog. False in automated runs.
  explicit AgentPlugin(bool interactive) : interactive(interactive) {}
  bool interactive;
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::agent::AgentPlugin"; }
};

}  // namespace tessarine::agent
