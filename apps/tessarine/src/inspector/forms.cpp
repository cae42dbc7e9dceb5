// Form building: which sections each inspector form shows, recomputed only
// when the inputs that shape it changed and written only when the result
// differs, so value edits that keep the sections leave the widgets alone.
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/inspector/code.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/groups.hpp"
#include "ui/node.hpp"

namespace tessarine::inspector {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_design::form::context::FormScope;

namespace definitions {
spec::Form deck_form(const state::Studio& studio, tsr_inspector_ui::project_tab::Tab tab) {
  return defs::deck_form(studio, static_cast<std::uint8_t>(tab));
}
spec::Form slide_form(const state::Studio& studio) { return defs::slide_form(studio); }
spec::Form element_form(const state::Studio& studio) { return defs::element_form(studio); }
spec::Form primary_element_form(const state::Studio& studio) { return defs::primary_element_form(studio); }
spec::Form slide_form_on(const state::Studio& studio, std::uint8_t tab) { return defs::slide_form_on(studio, tab); }
spec::Form element_form_on(const state::Studio& studio, std::uint8_t subtab) {
  return defs::element_form_on(studio, subtab);
}
void promote_set(const state::Studio& studio, spec::Form& form) { defs::promote_set(studio, form); }
}  // namespace definitions

namespace {

constexpr std::string_view kCodeTab = "code-animations";

// Only these four fields count as a difference. A field added to spec::Form has to be compared
// here too, or a change in it alone would never reach the widgets.
bool same(const spec::Form& a, const spec::Form& b) {
  return a.sections == b.sections && a.empty == b.empty && a.typography == b.typography && a.scope == b.scope;
}

// Replaces the node's form only when it differs, so nothing downstream
// sees a change otherwise.
void put(ecs::World& world, ecs::Entity e, spec::Form form) {
  // The comparison reads through the const get, so an equal form returns before write access is
  // asked for. On a node without a form nothing is added: put only fills a slot that exists.
  const auto* now = world.get<spec::Form>(e);
  if (now && same(*now, form)) return;
  if (auto slot = world.get_mut<spec::Form>(e)) slot->get() = std::move(form);
}

// Gathers the nodes into a vector first, so callers can write forms while no query over them is
// still running.
template <class M>
std::vector<ecs::Entity> with_form(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>, ecs::With<spec::Form>>()) out.push_back(e);
  return out;
}

template <class M>
bool any_form_changed(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>, ecs::Changed<spec::Form>>()) {
    (void)e;
    return true;
  }
  return false;
}

}  // namespace

// Works in three stages: Project Settings, then the inspector forms, then the scope of the notes
// forms. The first has its own rebuild test and runs before the early return that guards the other
// two. Without an active document or its studio it returns at once and leaves both memory and
// widgets as they were.
void build_form(ecs::World& world, ecs::Local<BuildMemory> memory) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  bool studio_changed = false;
  const state::Studio* found = nullptr;
  for (const auto& [e, s] : world.query<ecs::Entity, ecs::Ref<state::Studio>,
                                        ecs::With<tsr_document_session::document::ActiveDocumentSession>>())
    if (e == *entity) {
      studio_changed = s.is_changed();
      found = &s.get();
    }
  if (!found) return;
  const state::Studio& studio = *found;

  // A reference to the memory, not a copy. Both flags have to be worked out before
  // inspector_changed is handed the same object, as this function stores no new inputs itself.
  const std::optional<InspectorInputs>& before = memory->inputs;
  const bool deck_changed = !before || before->session != studio->id ||
                            before->props_revision != studio->props.revision() ||
                            before->recording != studio->keyframes.active ||
                            before->media_selection != studio->media_selection;
  // Decides only whether a slide pane may be skipped in the loop below. Tab 2 counts as changed
  // each time, because what it lists can change while all the compared values stay equal.
  const bool slide_changed = !before || before->session != studio->id ||
                             before->derived_revision != studio->derived_revision ||
                             before->current != studio->current || before->slide_tab != studio->slide_tab ||
                             before->props_revision != studio->props.revision() || studio->slide_tab == 2;
  const Changed answer = inspector_changed(studio, studio_changed, memory->inputs);
  // The stage's crop and mask modes and a model's clips change the element
  // sections without a change of the studio.
  const framing::Editing editing = framing::editing(studio, world.get_resource<stage::Stage>());
  // Clips are added only to the copy kept for comparison; host gets editing without them, and
  // StageHost::media_section looks them up itself. When a model's clips go from nullopt to a list,
  // seen differs from the last run and the element form is built again.
  framing::Editing seen = editing;
  if (studio->element) seen.clips = framing::clips(*studio, *studio->element);
  const bool framing_changed = memory->framing != seen;
  memory->framing = std::move(seen);

  // Project Settings.
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome && chrome->project_settings) {
    const auto tab = chrome->project_tab;
    // An empty project_tab differs from every tab, so the first run after opening rebuilds; that
    // is why closing the settings resets it. While keyframes record, any change of the studio
    // rebuilds as well.
    bool rebuild = deck_changed || memory->project_tab != tab ||
                   (studio_changed && studio->keyframes.active) || any_form_changed<layout::ProjectForm>(world);
    memory->project_tab = tab;
    if (rebuild) {
      spec::Form form = definitions::deck_form(studio, tab);
      form.scope = tsr_inspector_ui::edit_scope(*studio, tsr_document_session::Selection{}, {});
      definitions::promote_set(studio, form);
      for (const ecs::Entity e : with_form<layout::ProjectForm>(world)) put(world, e, form);
    }
  } else {
    memory->project_tab.reset();
  }

  // The Animate tab lists what plays, which the snapshot does not cover:
  // any change of the studio looks at the forms again while it shows.
  const bool animate_seen = studio_changed && studio->slide_tab == 2;
  // One of these reasons is enough to go on. A model's clips arriving, for example, can set
  // framing_changed while answer is still No.
  if (answer == Changed::No && !animate_seen && !framing_changed && !any_form_changed<layout::InspectorForm>(world) &&
      !any_form_changed<layout::NotesForm>(world))
    return;

  // The selection the element forms edit.
  tsr_document_session::Selection selection = studio->selection();
  const std::vector<std::uint64_t> nodes = studio->active_group() ? studio->selected() : studio->selected_nodes();
  // When a group is among the nodes, the edited element becomes the first selected id that is not
  // a group. With a group, 7 and 9 selected it is 7; with groups alone it is empty.
  if (std::ranges::any_of(nodes, [](std::uint64_t id) { return tsr_model::groups::is_group(id); })) {
    const auto selected = studio->selected();
    const auto first = std::ranges::find_if(selected, [](std::uint64_t id) { return !tsr_model::groups::is_group(id); });
    selection.element = first == selected.end() ? std::nullopt : std::optional(*first);
  }
  const FormScope edit_scope = tsr_inspector_ui::edit_scope(*studio, selection, nodes);
  const FormScope slide_scope = tsr_inspector_ui::slide_scope(*studio, selection.slide);
  const framing::StageHost host(studio, editing);

  // Taken before the loop writes, so it names the forms that arrived changed. A slide pane in this
  // list is built even when slide_changed is false.
  std::vector<ecs::Entity> changed;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::InspectorForm>, ecs::Changed<spec::Form>>())
    changed.push_back(e);
  // The filters guarantee the InspectorForm and InspectorView that the loop dereferences without a
  // check.
  std::vector<ecs::Entity> forms;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::InspectorForm>, ecs::With<spec::Form>,
                                   ecs::With<tsr_inspector_ui::scroll::InspectorView>>())
    forms.push_back(e);
  for (const ecs::Entity e : forms) {
    const bool slide_pane = world.get<layout::InspectorForm>(e)->slide;
    const bool code_form = world.has<code_animations::CodeAnimationsForm>(e);
    spec::Form form;
    std::string_view tab;
    if (code_form) {
      if (studio->element) form.sections = code::sections(studio, *studio->element);
      form.scope = slide_pane ? slide_scope : edit_scope;
      form.typography = spec::FormTypography::Compact;
      tab = kCodeTab;
    } else {
      if (slide_pane) {
        // The skip passes over the tab switch and put as well, so whatever shapes the slide form
        // or its tab has to be part of slide_changed.
        if (!slide_changed && std::ranges::find(changed, e) == changed.end()) continue;
        form = definitions::slide_form(studio);
        form.scope = slide_scope;
      } else {
        // Built from the host rather than the studio, so the mask and media sections come from
        // StageHost and know the stage's crop and mask modes.
        form = defs::element_form(host);
        form.scope = edit_scope;
      }
      form.typography = spec::FormTypography::Spacious;
      defs::promote_set(host, form);
      tab = studio->inspector_tab_id(slide_pane);
    }
    if (const auto* parent = world.get<ecs::ChildOf>(e))
      if (world.get<ui::ScrollPosition>(parent->parent)) {
        const ecs::Entity area = parent->parent;
        const auto* view = world.get<tsr_inspector_ui::scroll::InspectorView>(e);
        const auto* scroll = world.get<ui::ScrollPosition>(area);
        // Compare on copies first: a tab that stays leaves both untouched.
        auto view_copy = *view;
        auto scroll_copy = *scroll;
        view_copy.switch_tab(studio->id, tab, scroll_copy);
        if (!(view_copy.offsets == view->offsets && view_copy.session == view->session && view_copy.tab == view->tab))
          world.get_mut<tsr_inspector_ui::scroll::InspectorView>(e)->get() = std::move(view_copy);
        if (!(scroll_copy == *scroll)) world.get_mut<ui::ScrollPosition>(area)->get() = scroll_copy;
      }
    put(world, e, std::move(form));
  }

  // Notes forms keep their sections; only the scope follows the slide. An equal scope is skipped
  // before get_mut, so the form is not touched for nothing.
  for (const ecs::Entity e : with_form<layout::NotesForm>(world)) {
    const auto* now = world.get<spec::Form>(e);
    if (now->scope == slide_scope) continue;
    world.get_mut<spec::Form>(e)->get().scope = slide_scope;
  }
}

}  // namespace tessarine::inspector
