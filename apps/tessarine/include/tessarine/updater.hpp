// Software updates: on Linux the distribution's package manager keeps the
// program current, so there is no update framework to start. The entry
// points keep their places for the quit path and the menus: starting
// answers false, no menu item is added and dismissing does nothing.
#pragma once

#include "ecs/ecs.hpp"

namespace tessarine::updater {

// Answers false: nothing to start.
bool start();
// No "Check for Updates…" item on Linux.
void add_menu_item();
// No installation windows to dismiss.
void dismiss_windows();

// Interactive runs: one information line on the first frame that updates
// come from the system's packages.
class UpdaterPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::updater::UpdaterPlugin"; }
};

}  // namespace tessarine::updater
