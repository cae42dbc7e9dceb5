/*
 * Builds the small icon buttons that sit beside a form row: one opens a popover holding the rows
 * attached to it, the others offer help text. A RowDetails is worked out from the section spec,
 * stored on its button, and turned into a one-section form only at click time, from the host form
 * as it stands then. The help buttons share info_button; project_info opens its own popover, while
 * field_info leaves the click to its caller.
 */
#include "tsr_design/form/details.hpp"

#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/picking.hpp"

namespace tsr_design::form {

using controls::buttons::ButtonStyle;
using Click = ui::Pointer<ui::Click>;

// The first row whose popup names this row's key supplies the title; titles on later matches are
// ignored.
std::optional<RowDetails> RowDetails::for_row(const spec::SectionSpec& section, const spec::RowSpec& row) {
  for (const spec::RowSpec& r : section.rows)
    if (r.popup && r.popup->first == row.key) return RowDetails{section.key, row.key, r.popup->second};
  return std::nullopt;
}

// Empty when the host has no such section or no row points at key, so an empty popover is never
// requested.
std::optional<spec::Form> RowDetails::form(const spec::Form& host) const {
  const auto it = std::ranges::find_if(host.sections, [&](const spec::SectionSpec& s) { return s.key == section; });
  if (it == host.sections.end()) return std::nullopt;
  std::vector<spec::RowSpec> rows;
  for (const spec::RowSpec& r : it->rows) {
    if (!r.popup || !(r.popup->first == key)) continue;
    // In the popover they are ordinary rows: no group, no popup, no MORE.
    spec::RowSpec copy = r;
    copy.group.reset();
    copy.popup.reset();
    copy.advanced = false;
    rows.push_back(std::move(copy));
  }
  if (rows.empty()) return std::nullopt;
  spec::Form out;
  out.sections.push_back(spec::SectionSpec::new_(std::string(key.as_str()), std::string(title)).with_rows(std::move(rows)));
  out.scope = host.scope;
  out.typography = spec::FormTypography::Compact;
  return out;
}

// Each missing piece ends the call quietly: no RowDetails on the button, no owning form, or no
// rows to show.
void open_row_details(ecs::World& world, ecs::Entity button) {
  const auto* details = world.get<RowDetails>(button);
  if (!details) return;
  const ecs::Entity host = form_of(world, button);
  if (host.is_null()) return;
  auto form = details->form(*world.get<spec::Form>(host));
  if (!form) return;
  world.write_message(popover::OpenForm{std::string(details->title), std::move(*form), button, host});
}

ecs::Entity spawn_row_details(ecs::World& world, ecs::Entity parent, RowDetails details) {
  const std::string label = "icon:more " + std::string(details.title);
  const ecs::Entity b = controls::buttons::spawn_button(world, parent, {}, label, ButtonStyle::Icon(20));
  world.insert(b, std::move(details));
  // Propagation stops for every button, so entities above never see the click, yet only the
  // primary button opens the popover.
  world.observe(b, [](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    if (t->event.button == ui::PointerButton::Primary) open_row_details(w, t.target());
  });
  return b;
}

namespace {

ecs::Entity info_button(ecs::World& world, ecs::Entity parent, std::string_view label, std::string_view help) {
  const ecs::Entity b = controls::buttons::spawn_button(world, parent, {}, label, ButtonStyle::Icon(20));
  world.insert(b, tooltip::Tooltip::new_(help).as_immediate());
  world.insert(b, FieldInfo{});
  return b;
}

}  // namespace

ecs::Entity field_info(ecs::World& world, ecs::Entity parent, std::string_view help) {
  return info_button(world, parent, "icon:info Show field help", help);
}

void project_info(ecs::World& world, ecs::Entity parent, std::string_view label, std::string_view help) {
  const ecs::Entity b = info_button(world, parent, "icon:info About this override", help);
  // Owns copies of both strings, since the views may be gone by the time a click arrives.
  world.observe(b, [label = std::string(label), help = std::string(help)](ecs::Trigger<Click>& t, ecs::World& w) {
    t.propagate(false);
    w.write_message(popover::OpenList{label, {popover::ListRow{"", help, "", std::nullopt}}, "", t.target()});
  });
}

}  // namespace tsr_design::form
