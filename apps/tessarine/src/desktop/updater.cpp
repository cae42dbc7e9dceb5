/*
 * Adds an update system that tries start() once per run; start() returns false here, so the system
 * logs that the system's packages bring updates and nothing more happens.
 */
#include "tessarine/updater.hpp"

#include "ecs/log.hpp"

namespace tessarine::updater {

bool start() { return false; }

void add_menu_item() {}

void dismiss_windows() {}

namespace {

// One start attempt per run.
void update(ecs::World&, ecs::Local<bool> tried) {
  if (*tried) return;
  *tried = true;
  if (!start()) ecs::log::info("tessarine: updates come from the system's packages; no updater runs");
}

}  // namespace

void UpdaterPlugin::build(ecs::App& app) {
  app.add_systems(ecs::Update, ecs::system("tessarine::updater::update", &update));
}

}  // namespace tessarine::updater
