// The settings plugin: the resource, its messages and the places of every
// settings system in the frame.
#include "tessarine/settings/systems.hpp"
#include "tessarine/settings/webcam.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"

namespace tessarine::settings {

// Inserts the resources the systems read, then registers the systems as two ordered chains within
// the frame's Update.
void SettingsPlugin::build(ecs::App& app) {
  // A layout or root size that is already in the world is kept; Settings below is inserted without
  // such a check.
  if (!app.world().contains_resource<deck_runtime::present::PresenterLayout>())
    app.insert_resource(deck_runtime::present::PresenterLayout{});
  // 20 is what sync_interface_text computes for the Default size, so it finds nothing to change
  // while that size is chosen.
  if (!app.world().contains_resource<ui::RootFontSize>()) app.insert_resource(ui::RootFontSize{20.0f});
  Settings settings;
  settings.persist = persist;
  app.insert_resource(std::move(settings));
  app.add_message<OpenAccount>();
  tsr_design::wake::wake_on<OpenAccount>(app);
  using tsr_ui_schedule::UiPhase;
  app.add_systems(ecs::Startup, ecs::system("tessarine::settings::load", &load));
  // The order matters: loaded preferences are put in place before edits are applied to them, and
  // the text size is synced last so that an edit of it takes effect in the same run.
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tessarine::settings::apply_loaded", &apply_loaded),
                                          ecs::system("tessarine::settings::requests", &requests),
                                          ecs::system("tessarine::settings::apply_edits", &apply_edits),
                                          ecs::system("tessarine::settings::sync_interface_text", &sync_interface_text))
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  // fill runs before the checkbox sync, and sync_presenter runs before the preview sync, which
  // therefore finds the presenter layout already updated.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::settings::follow_stored_recents", &follow_stored_recents),
                 ecs::system("tessarine::settings::store", &store), ecs::system("tessarine::settings::show", &show),
                 ecs::system("tessarine::settings::fill", &fill),
                 ecs::system("tessarine::settings::sync_gray_toolbar_checkbox", &sync_gray_toolbar_checkbox),
                 ecs::system("tessarine::settings::animate", &animate),
                 ecs::system("tessarine::settings::sync_presenter", &sync_presenter),
                 ecs::system("tessarine::settings::presenter::sync_preview", &presenter::sync_preview))
          .in_set(tsr_ui_schedule::set(UiPhase::Shell)));
  webcam::install(app);
}

}  // namespace tessarine::settings
