#include "tessarine/editor/plugin.hpp"

#include "tessarine/editor/link.hpp"
#include "tessarine/editor/panel.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"

namespace tessarine::editor {

void BlockEditorPlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  // A find bar button or a link bar key wakes the loop at once.
  app.add_message<tsr_editor_ui::find::FindCommand>();
  tsr_design::wake::wake_on<tsr_editor_ui::find::FindCommand>(app);
  app.add_message<link::LinkEdit>();
  tsr_design::wake::wake_on<link::LinkEdit>(app);

  // The input chain: the panel first, so a column's panel exists before
  // anything looks for its editor area.
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::panel::mount", &panel::mount)
                                   .in_set(tsr_ui_schedule::set(UiPhase::EditorInput)));
  // After the layout: the systems that need this frame's widths.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::editor::panel::fit_inline_toolbar",
                                               &panel::fit_inline_toolbar)
                                       .after(ui::UiSystems::post_layout()));
}

}  // namespace tessarine::editor
