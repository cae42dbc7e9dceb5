// The inspector's actions, the code-mark reveal and the plugin that places
// the edit path in the UI phase Inspector.
#include <string>

#include "tessarine/inspector.hpp"
#include "tessarine/inspector/bullets.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/popover.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/liquify.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_inspector_ui/install.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::inspector {

namespace spec = tsr_design::form::spec;
using tsr_inspector_ui::InspectorAction;

namespace {

// A Deck owner carries no key to check, so it passes at once; slides and elements are looked up in
// the session's current deck, and fail once they have been deleted.
bool owner_exists(const state::Studio& studio, const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck:
      return true;
    case Owner::Slide:
      return studio->deck.slide_by_key(owner.id) != nullptr;
    case Owner::Element:
      return studio->deck.element(owner.id).has_value();
  }
  // Reached only when kind holds a value outside the three cases, which then counts as a missing
  // owner.
  return false;
}

// Brings the inspector forward and turns project settings off if they are on. A null chrome is
// accepted because the caller passes null when the world has no Chrome resource.
void show_dock(layout::Chrome* chrome) {
  if (!chrome) return;
  chrome->show_inspector();
  if (chrome->project_settings) chrome->set_project_settings(false, 0);
}

}  // namespace

// Copies the pending actions out, then applies them in order to the active document's session.
// Later actions see what earlier ones changed, so two in one run can build on each other.
void apply_actions(ecs::World& world, ecs::Local<ActionsMemory> memory) {
  std::vector<InspectorAction> actions;
  // The reader sits in the system's Local memory, so its position lasts between runs. With no
  // queue the list stays empty and the run ends just below.
  if (const auto* queue = world.messages<InspectorAction>())
    memory->actions.read(*queue, [&](const InspectorAction& a) { actions.push_back(a); });
  if (actions.empty()) return;
  const auto entity = tsr_document_session::document::active_document_entity(world);
  // The actions have been read by now, so without an active Studio they are dropped, not kept for
  // the next document.
  if (!entity || !world.get<state::Studio>(*entity)) return;
  auto forms = form_nodes(world);
  // Picker requests wait here until the block below has let go of its mutable handles on the
  // Studio and Chrome; only then are they written to the world.
  std::vector<spec::OpenPickerFor> pickers;
  {
    auto studio_mut = world.get_mut<state::Studio>(*entity);
    auto& studio = studio_mut->get();
    auto chrome_mut = world.resource_mut<layout::Chrome>();
    layout::Chrome* chrome = chrome_mut ? &chrome_mut->get() : nullptr;
    for (const auto& action : actions) {
      if (const auto* p = action.if_<InspectorAction::SelectPane>()) {
        studio->inspector_slide = p->pane == Pane::Slide;
        show_dock(chrome);
      } else if (const auto* add = action.if_<InspectorAction::AddEffect>()) {
        // Another document's picker never adds to this one.
        if (add->session != studio->id || !owner_exists(studio, add->owner)) continue;
        // Cleared only after the session and owner checks, so a refused pick leaves the preview
        // standing, and before the commit, so the effect is written without it.
        studio->clear_preview();
        // The dock comes forward only when the commit reports success.
        if (commit_effect(studio, forms, add->owner, add->choice, true)) show_dock(chrome);
      } else if (const auto* paint = action.if_<InspectorAction::PaintLiquify>()) {
        // The element and item belong to the session that sent the action, so another document's
        // request is skipped.
        if (paint->session != studio->id) continue;
        if (auto stage = world.resource_mut<stage::Stage>())
          stage::liquify::begin(stage->get(), studio, paint->element, paint->item);
      } else if (action.if_<InspectorAction::AddBuildIn>()) {
        // An entered group is a target of its own, even with no current element. With neither, the
        // action does nothing.
        const bool group = studio->entered_group.has_value();
        if (!studio->current_element() && !group) continue;
        studio->inspector_slide = false;
        if (studio->subtab != tsr_document_session::SubTab::Animate)
          studio->set_subtab(tsr_document_session::SubTab::Animate);
        show_dock(chrome);
        bool written = false;
        // Only a single element outside a group can take the offered build directly. In a group,
        // or when nothing was added, written stays false and the picker for the In phase opens
        // instead, at Group or Element scope.
        if (!group && studio->element) written = add_offered_build(studio, *studio->element);
        if (!written) {
          const Scope scope = group ? Scope::Group : Scope::Element;
          pickers.push_back(spec::OpenPickerFor{tsr_inspector_ui::bindings::property(
              scope, tsr_model::anim::key(tsr_model::anim::Phase::In))});
        }
      } else if (const auto* offered = action.if_<InspectorAction::AddOfferedBuild>()) {
        // The result is ignored: unlike AddBuildIn, a failed add opens no picker.
        add_offered_build(studio, offered->element);
      } else {
        // Every kind without a branch above ends up here, so a new action that needs its own
        // handling must be tested before this.
        apply_stack_action(studio, action);
      }
    }
  }
  for (auto& p : pickers) world.write_message(std::move(p));
}

// Serves a one-shot request on the session: opens the folds for the selected code mark and hands
// the form's view a reveal target. The read-only look comes first, so mutable access is taken only
// when a request is pending.
void reveal_code_mark(ecs::World& world) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  const auto* studio = world.get<state::Studio>(*entity);
  if (!studio || !(*studio)->code_mark_reveal) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  auto& session = *studio_mut->get();
  // Lowered before the remaining checks, so a request with no selected mark or no matching form is
  // dropped and not retried on each run.
  session.code_mark_reveal = false;
  if (!session.code_selected_mark) return;
  const auto [element, mark] = *session.code_selected_mark;
  std::vector<ecs::Entity> forms;
  for (ecs::Entity e :
       world
           .query<ecs::Entity, ecs::With<code_animations::CodeAnimationsForm>,
                  ecs::With<spec::FoldState>, ecs::With<tsr_inspector_ui::scroll::InspectorView>>())
    forms.push_back(e);
  if (forms.empty()) return;
  // Element 12 with mark 3 gives "code-marks-12/3". The same key names the fold opened below and
  // the reveal's target, so the two must stay equal.
  const std::string key = "code-marks-" + std::to_string(element) + "/" + std::to_string(mark);
  world.get_mut<spec::FoldState>(forms.front())->get().open["el-code-marks"] = true;
  world.get_mut<spec::FoldState>(forms.front())->get().open[key] = true;
  auto reveal = tsr_inspector_ui::scroll::InspectorReveal::new_(session, Owner::element(element),
                                                                key, std::nullopt);
  // The folds stay open either way, but the view gets the target only if it still fits the
  // session's selection.
  if (reveal.matches_selection(session))
    world.get_mut<tsr_inspector_ui::scroll::InspectorView>(forms.front())->get().reveal =
        std::move(reveal);
}

void InspectorPlugin::build(ecs::App& app) {
  layers::install(app);
  windows::state::window_resource<panel::DockMode>(app, [] { return panel::DockMode{}; });
  scroll::install(app);
  tsr_inspector_ui::install<state::Studio, layout::InspectorForm,
                            code_animations::CodeAnimationsForm, search::Flash>(app);
  search::install(app);
  tsr_design::wake::wake_on<InspectorAction>(app);
  tsr_design::wake::wake_on<panel::ToggleDock>(app);
  app.init_resource<panel::DockMode>();
  app.add_message<FormEdit>();
  app.add_message<spec::FormUndo>();
  app.add_message<tsr_app_commands::command::Command>();
  app.add_message<spec::FormStep>();
  app.add_message<spec::OpenPickerFor>();
  app.add_message<panel::ToggleDock>();
  app.add_message<tsr_design::popover::OpenMenu>();
  using tsr_ui_schedule::UiPhase;
  // The chain fixes the order within one update: actions, edits and steps change the session
  // first, reveal_code_mark opens its folds before build_form runs, and fill_values follows the
  // build.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::inspector::panel::mount", &panel::mount),
                 ecs::system("tessarine::inspector::panel::handle_header", &panel::handle_header),
                 ecs::system("tessarine::inspector::search::field_input", &search::field_input),
                 ecs::system("tessarine::inspector::apply_actions", &apply_actions),
                 ecs::system("tessarine::inspector::apply_edits", &apply_edits),
                 ecs::system("tessarine::inspector::apply_steps", &apply_steps),
                 ecs::system("tessarine::inspector::search::reveal", &search::reveal),
                 ecs::system("tessarine::inspector::panel::sync_dock", &panel::sync_dock),
                 ecs::system("tessarine::inspector::panel::fit_dock", &panel::fit_dock),
                 ecs::system("tessarine::inspector::search::sync_header", &search::sync_header),
                 ecs::system("tessarine::inspector::reveal_code_mark", &reveal_code_mark),
                 ecs::system("tessarine::inspector::build_form", &build_form),
                 ecs::system("tessarine::inspector::search::show_results", &search::show_results),
                 ecs::system("tessarine::inspector::fill_values", &fill_values),
                 ecs::system("tessarine::inspector::panel::image_preview", &panel::image_preview),
                 ecs::system("tessarine::inspector::bullets::sync_choices", &bullets::sync_choices))
          .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
  // This system and the two after it share the Inspector phase but stand outside the chain, so
  // nothing here orders them against it or each other.
  app.add_systems(ecs::Update, ecs::system("tessarine::inspector::panel::fit_pane_tabs", &panel::fit_pane_tabs)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
  app.add_systems(ecs::Update, ecs::system("tessarine::inspector::search::flash", &search::flash)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
  app.add_systems(ecs::Update, ecs::system("tessarine::inspector::search::mark_results", &search::mark_results)
                                   .in_set(tsr_ui_schedule::set(UiPhase::Inspector)));
}

}  // namespace tessarine::inspector
