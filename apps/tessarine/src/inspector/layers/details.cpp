// The details popover beside the layers pane: a "Rename Layer" field or the
// mask section of one row's node. Its form is scoped to that node, so its
// edits act on it whatever else is selected; its command buttons first
// select the node, then send the command.
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "ui/node.hpp"

namespace tessarine::inspector::layers {

namespace {

namespace spec = tsr_design::form::spec;
namespace groups = tsr_model::groups;
using tsr_design::action::Action;
using layout::nodes::edit_node;
using layout::nodes::marked;

// Command buttons of the section select the row's node before they act.
void route_commands(spec::SectionSpec& section, const Row& row) {
  // Only actions that carry a Command are replaced; others stay as the section built them. The
  // command travels inside an op::Run edit with this row's id, and handle selects that id before
  // it passes the command on.
  const auto reroute = [&](Action& action) {
    if (const auto* command = action.get<Command>())
      action = Action::message(event(row, op::Run{*command, {row.id}}));
  };
  for (auto& r : section.rows) {
    if (auto* list = std::get_if<spec::Control::Buttons>(&r.control.v))
      for (auto& [action, label] : list->buttons) reroute(action);
    if (auto* icons = std::get_if<spec::Control::IconButtons>(&r.control.v))
      for (auto& b : icons->buttons) reroute(b.action);
  }
}

}  // namespace

// Runs after sync, which closes the details of a row that has left the list. Visibility is settled
// first; the form is then refilled only when the studio, the outline or the chrome changed.
void details(ecs::World& world) {
  const auto popovers = marked<Details>(world);
  const auto forms = marked<DetailForm>(world);
  if (popovers.empty() || forms.empty()) return;
  const ecs::Entity popover = popovers.front(), form_node = forms.front();
  auto outline = world.resource_mut<Outline>();
  auto chrome = world.resource_mut<layout::Chrome>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  bool studio_changed = false;
  const state::Studio* studio = nullptr;
  if (entity)
    for (const auto& [e, s] : world.query<ecs::Entity, ecs::Ref<state::Studio>>())
      if (e == *entity) {
        studio_changed = s.is_changed();
        studio = &s.get();
      }
  const auto open = outline ? outline->read().details : std::nullopt;
  // The stored row is only an address, so live is asked again: the slide may have been switched or
  // the node deleted since. The studio test stands before it because live dereferences the studio.
  const bool wanted = open && studio && chrome && open->first.live(*studio) && chrome->read().layers &&
                      chrome->read().inspector;
  // Comes before both early returns, so the popover is hidden as soon as one of the conditions
  // fails.
  edit_node(world, popover, [&](ui::Node& n) { n.display = wanted ? ui::Display::Flex : ui::Display::None; });
  if (!wanted) return;
  if (!studio_changed && !outline->is_changed() && !chrome->is_changed()) return;

  const Row& row = open->first;
  const auto& s = **studio;
  const bool group = groups::is_group(row.id);
  tsr_document_session::Selection selection;
  selection.slide = row.slide;
  if (group) {
    selection.group = row.id;
    // A folder's selection also names an element: the first layer member whose direct group is
    // this folder. If none matches, element keeps its default.
    for (const std::uint64_t member : s.layer_members())
      if (groups::group_of(s.props, member) == row.id) {
        selection.element = member;
        break;
      }
  } else {
    selection.element = row.id;
  }
  spec::SectionSpec section;
  if (open->second == Detail::Name) {
    using tsr_inspector_ui::bindings::Scope;
    section = spec::SectionSpec::new_("layer-name", "Rename Layer")
                  .row(spec::RowSpec::new_(
                      "Name", tsr_inspector_ui::bindings::property(group ? Scope::Group : Scope::Element, "layer-name"),
                      spec::Control::Text{}));
  } else {
    section = framing::mask_section(*studio, row.id, group, framing::Editing{});
    route_commands(section, row);
  }
  section = std::move(section).action(Action::message(event(row, op::Close{})), "icon:close Close layer options");

  spec::Form form;
  form.sections.push_back(std::move(section));
  form.typography = spec::FormTypography::Compact;
  form.scope = tsr_inspector_ui::edit_scope(s, selection, {row.id});
  // form_values gets the form by address, so this has to run before the form is moved into the
  // world below.
  const auto values = inspector::form_values(*studio, chrome->read().appearance, &form);
  const auto* current = world.get<spec::InstanceValues>(form_node);
  // Values and form are each inserted only when they differ from what the node holds, so a studio
  // change that doesn't touch this row leaves the form as it is.
  if (!current || !(current->values == values)) world.insert(form_node, spec::InstanceValues{values});
  const auto* before = world.get<spec::Form>(form_node);
  if (!before || !(*before == form)) world.insert(form_node, std::move(form));
}

}  // namespace tessarine::inspector::layers
