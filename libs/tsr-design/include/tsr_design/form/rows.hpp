// The rows of a form section as UI nodes: runs of rows under foldable group
// headings, half-width rows two to a line, and each row a three-column grid
// of label, control and a narrow trailing column (the clear button or an
// info button), with its caption and help under it. Also the MORE heading
// over a section's less common rows, the empty states, and the keys under
// which a form remembers its folds and the anchors by which search finds
// its rows: a MORE area under its section key and "/more", a group under
// the section key, "/group/" and its heading.
//
// A row's control cell holds its control (the control factory) and one
// accessory button per key; the label of a number or slider row is a scrub
// handle, and a stack takes the whole row.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_design::form {

// "row:" + key + ":" + label.
std::string row_anchor(const spec::RowSpec& row);
std::string more_key(std::string_view section);
std::string group_key(std::string_view section, const spec::RowGroup& group);
// Closed unless opened.
bool more_open(std::string_view section, const spec::FoldState& folds);
// The stored flag, else open unless the group is of kind 0.
bool group_open(std::string_view section, const spec::RowGroup& group, const spec::FoldState& folds);

// Whether the rows under a heading are the section's less common ones.
enum class InMore : bool { No, Yes };

// The rows of one section body (or of the MORE area), in display order.
void spawn_rows(ecs::World& world, ecs::Entity parent, std::span<const spec::RowSpec* const> rows,
                const spec::SectionSpec& section, const spec::FoldState& folds, spec::FormTypography typography,
                InMore in_more);
// One row; `section` is absent for the rows of a stack item.
void spawn_row(ecs::World& world, ecs::Entity parent, const spec::RowSpec& row, const spec::FoldState& folds,
               spec::FormTypography typography, const spec::SectionSpec* section);
// A group heading (kind 2: not foldable); returns whether the group is open.
bool spawn_group_heading(ecs::World& world, ecs::Entity parent, std::string_view section, const spec::RowGroup& group,
                         const spec::FoldState& folds, bool not_first);
// The MORE heading over the less common rows with the keys its dot watches.
void spawn_more_heading(ecs::World& world, ecs::Entity parent, std::string_view section, bool open,
                        std::vector<field::FieldId> keys, bool rows_precede);

// The scope the nearest enclosing form (the entity itself excluded) was
// last built for; nothing outside forms.
std::optional<context::FormScope> scope_of(const ecs::World& world, ecs::Entity entity);

// The "icon:plus" button of a row's empty action.
ecs::Entity spawn_empty_action(ecs::World& world, ecs::Entity parent, const spec::EmptyAction& empty);
// A centred empty-state message: an optional leading "icon:name ", a title
// line and an optional body after the first line break.
ecs::Entity spawn_empty_with_typography(ecs::World& world, ecs::Entity parent, std::string_view message,
                                        spec::FormTypography typography);

}  // namespace tsr_design::form
