// The media editor's plugin: its resource, its messages and the places of
// its systems in the frame.
#include "tessarine/media_editor.hpp"
#include "tessarine/stage.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::media_editor {

void MediaEditorPlugin::build(ecs::App& app) {
  if (!app.world().contains_resource<MediaEditor>()) app.insert_resource(MediaEditor{});
  app.add_message<EditAction>();
  app.add_message<ShowMedia>();
  tsr_design::wake::wake_on<EditAction>(app);
  tsr_design::wake::wake_on<ShowMedia>(app);
  using tsr_ui_schedule::UiPhase;
  app.add_systems(ecs::Update, ecs::system("tessarine::media_editor::handle", &handle)
                                   .in_set(tsr_ui_schedule::set(UiPhase::BeforePanels)));
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::media_editor::navigate", &navigate),
                             ecs::system("tessarine::media_editor::update", &update))
                      .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
}

}  // namespace tessarine::media_editor
