/*
 * Wires the desktop integration into the app: the document inbox, quit handling, the updater,
 * keyboard repair and window syncing. The systems are ordered by name against systems of other
 * modules, so renaming one of those means changing the string here too.
 */
#include "tessarine/desktop/plugin.hpp"

#include "tessarine/desktop/keyboard.hpp"
#include "tessarine/desktop/lifecycle.hpp"
#include "tessarine/desktop/window_sync.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/updater.hpp"
#include "tessarine/windows.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::desktop {

void DesktopPlugin::build(ecs::App& app) {
  document::inbox::install(app);
  lifecycle::install(app, automated_);
  // Automated runs go without the updater plugin, and lifecycle is given the same flag.
  if (!automated_) app.add_plugins(updater::UpdaterPlugin{});
  // Before anything reads the frame's keys, so every reader sees the
  // restored modifiers.
  app.add_systems(ecs::First, ecs::system("tessarine::desktop::keyboard::restore_modifier_events",
                                          &keyboard::restore_modifier_events)
                                  .after("window::pump_sdl_events")
                                  .before(windows::WindowSystems::move()));
  // Runs ahead of the chrome update, so that system works after this frame's window sync.
  app.add_systems(ecs::Update, ecs::system("tessarine::desktop::window_sync::sync", &window_sync::sync)
                                   .before("tessarine::layout::chrome::update_chrome"));
  // Placed after the document's window sync, so attention is requested once that step has run for
  // the frame.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::desktop::window_sync::request_attention", &window_sync::request_attention)
                      .after("tessarine::document::sync_window"));
}

}  // namespace tessarine::desktop
