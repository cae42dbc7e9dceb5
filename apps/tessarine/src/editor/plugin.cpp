#include "tessarine/editor/plugin.hpp"

#include "deck_runtime/platform.hpp"

#include "tessarine/editor/table_controls.hpp"

#include "tessarine/editor/alignment.hpp"
#include "tessarine/editor/drop.hpp"
#include "tessarine/editor/cables.hpp"
#include "tessarine/editor/code_marks.hpp"
#include "tessarine/editor/find.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/table_overlay.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/panel.hpp"
#include "tessarine/editor/proofreading.hpp"
#include "tessarine/editor/smoke.hpp"
#include "tessarine/editor/stage_text_flush.hpp"
#include "tessarine/editor/view.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/find.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/table.hpp"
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
  app.add_message<stage_text::Edit>();
  tsr_design::wake::wake_on<stage_text::Edit>(app);
  proofreading::plugin(app);

  // A window keeps its editor's scroll while another window is active.
  windows::state::window_state<ViewMemory>(app, ViewMemory::ecs_type_name, &swap_window_view);
  windows::state::describe_kept<ViewMemory>(app, &describe_memory);
  windows::state::on_leave(app, &stage_text::leave);
  app.world().init_resource<host::ActiveEditor>();
  app.world().init_resource<drop::FileHover>();
  if (!app.is_plugin_added<tsr_editor_ui::EditorUiPlugin>())
    app.add_plugins(tsr_editor_ui::EditorUiPlugin{});
  // Every view carries the editor widgets' state beside its own.
  auto& world = app.world();
  world.register_required<View, tsr_editor_ui::EditorDecor>();
  world.register_required<View, host::DecorStamp>();
  world.register_required<View, host::EditorSelection>();
  world.register_required<View, tsr_editor_ui::EditorHost>();
  world.register_required<View, tsr_editor_ui::EditorVim>();
  world.register_required<View, tsr_editor_ui::EditorStatus>();
  world.register_required<View, tsr_editor_ui::EditorRequest>();
  world.register_required<View, tsr_editor_ui::slash::SlashMenu>();
  world.register_required<View, tsr_editor_ui::table::TableEditor>();
  world.register_required<View, alignment::ViewAlignment>();
  world.register_required<View, drop::ViewDrop>();

  // The input chain: the panel first, so a column's panel exists before
  // anything looks for its editor area; then views are placed and
  // activated before keys and the pointer reach them.
  app.add_systems(
      ecs::Update,
      ecs::chain(
          ecs::system("tessarine::editor::panel::mount", &panel::mount),
          ecs::system("tessarine::editor::render::setup", &render::setup),
          ecs::system("tessarine::editor::host::release_window_focus", &host::release_window_focus),
          ecs::system("tessarine::editor::host::place_editor", &host::place_editor),
          ecs::system("tessarine::editor::host::activate_document", &host::activate_document),
          ecs::system("tessarine::editor::host::activate_selection", &host::activate_selection),
          ecs::system("tessarine::editor::host::reset_replaced_documents",
                      &host::reset_replaced_documents),
          ecs::system("tessarine::editor::input::ime", &input::ime),
          ecs::system("tessarine::editor::input::keyboard", &input::keyboard),
          ecs::system("tessarine::editor::inline_format::apply_edits", &inline_format::apply_edits),
          ecs::system("tessarine::editor::stage_text::finish_input", &stage_text::finish_input),
          ecs::system("tessarine::editor::find::requests", &find::requests),
          ecs::system("tessarine::editor::find::commands", &find::commands),
          ecs::system("tessarine::editor::navigation::pointer", &navigation::pointer),
          ecs::system("tessarine::editor::input::pointer", &input::pointer),
          ecs::system("tessarine::editor::input::context", &input::context),
          ecs::system("tessarine::editor::slash::pointer", &slash::pointer),
          ecs::system("tessarine::editor::drop::files", &drop::files))
          .in_set(tsr_ui_schedule::set(UiPhase::EditorInput)));
  app.add_systems(
      ecs::Update,
      ecs::chain(
          ecs::system("tessarine::editor::host::sync_editor_style", &host::sync_editor_style),
          ecs::system("tessarine::editor::host::sync_editor_decor", &host::sync_editor_decor),
          ecs::system("tessarine::editor::host::sync_code_source", &host::sync_code_source),
          ecs::system("tessarine::editor::code_marks::sync_decor", &code_marks::sync_decor),
          ecs::system("tessarine::editor::find::sync", &find::sync),
          ecs::system("tessarine::editor::inline_format::sync", &inline_format::sync),
          ecs::system("tessarine::editor::stage_text::format_buttons", &stage_text::format_buttons),
          ecs::system("tessarine::editor::render::sync_rows", &render::sync_rows),
          ecs::system("tessarine::editor::render::surface", &render::surface),
          ecs::system("tessarine::editor::render::gutter", &render::gutter),
          ecs::system("tessarine::editor::navigation::draw", &navigation::draw),
          ecs::system("tessarine::editor::drop::indicator", &drop::indicator))
          .in_set(tsr_ui_schedule::set(UiPhase::EditorRender))
          .after(tsr_design::ScrollInput::set()));
  // An open draft is applied before the commands that read the text.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::editor::stage_text::flush_commands", &stage_text::flush_commands)
                      .in_set(tsr_ui_schedule::set(UiPhase::Commands))
                      .after("tessarine::actions::shortcuts::shortcuts")
                      .before("tessarine::actions::handle_actions"));
  // The on-stage panel follows its element once the preview is placed.
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::editor::stage_text::update_panel", &stage_text::update_panel)
                      .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
  // The navigator list follows an aligned view once its rows are rebuilt.
  app.add_systems(ecs::Update, ecs::system("tessarine::editor::alignment::sync_sidebar",
                                           &alignment::sync_sidebar)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Navigator))
                                   .after("tessarine::navigator::rebuild_navigator"));
  // After the layout: the systems that need this frame's widths and text.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::editor::link::edit", &link::edit)
                                       .after(ui::UiSystems::post_layout()));
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::editor::cables::draw", &cables::draw)
                                       .after(ui::UiSystems::post_layout()));
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::editor::panel::fit_inline_toolbar",
                                               &panel::fit_inline_toolbar)
                                       .after(ui::UiSystems::post_layout()));
  // The caret's place first: the popups open at it. The caret and the
  // selection are placed before the layout, so they are laid out in the
  // frame they are drawn in; the overlays that stand at this frame's rows
  // follow the layout.
  app.add_systems(ecs::PostUpdate,
                  ecs::system("tessarine::editor::render::geometry", &render::geometry)
                      .before(ui::UiSystems::prepare()));
  app.add_systems(
      ecs::PostUpdate,
      ecs::chain(ecs::system("tessarine::editor::find::draw_matches", &find::draw_matches),
                 ecs::system("tessarine::editor::table::draw_overlay", &table::draw_overlay),
                 ecs::system("tessarine::editor::table_controls::overlay", &table_controls::overlay),
                 ecs::system("tessarine::editor::slash::layout", &slash::layout),
                 ecs::system("tessarine::editor::autocomplete::layout", &autocomplete::layout),
                 ecs::system("tessarine::editor::code_marks::draw", &code_marks::draw))
          .after(ui::UiSystems::post_layout())
          .after("tessarine::editor::render::geometry"));
  if (smoke::enabled(deck_runtime::platform::process_arguments())) smoke::add_systems(app);
}

}  // namespace tessarine::editor
