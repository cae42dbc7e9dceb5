// Row details and project info: a row whose section holds rows that pop up
// for it gets a details button opening those rows as a small form; an info
// button shows the row's help as a tooltip (row building attaches the click
// that reveals its help block); forms in the card typography offer "About
// this override" instead, which opens the help as an information list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_design::form {

// On a details button: the main row's section and key, and the popover
// title (that of the first detail row in section order).
struct RowDetails {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::RowDetails";
  std::string section{};
  field::FieldId key{};
  std::string_view title{};

  static std::optional<RowDetails> for_row(const spec::SectionSpec& section, const spec::RowSpec& row);
  // The detail rows as one compact section with the host form's scope;
  // nothing when the host form no longer has them.
  std::optional<spec::Form> form(const spec::Form& host) const;
};

// The details button of a row (a 20 px icon button).
ecs::Entity spawn_row_details(ecs::World& world, ecs::Entity parent, RowDetails details);
// A primary click on a details button writes `OpenForm` for its form.
void open_row_details(ecs::World& world, ecs::Entity button);
// The info button with the help as an immediate tooltip.
ecs::Entity field_info(ecs::World& world, ecs::Entity parent, std::string_view help);
// "About this override": any click opens the help as an information list
// titled with the row label.
void project_info(ecs::World& world, ecs::Entity parent, std::string_view label, std::string_view help);

}  // namespace tsr_design::form
