// The marker components form building puts on its nodes, for value
// synchronisation, search and the click handlers to find them: which field
// a node shows, which fields a clear button or modified dot watches, and
// the anchors by which search reveals a section, row or heading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tsr_design/form/field.hpp"

namespace tsr_design::form {

// The field whose value the node's look follows.
struct Bound {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::Bound";
  field::FieldId key{};
};

// A read-only text showing the field's value.
struct LabelCtl {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::LabelCtl";
  field::FieldId key{};
};

// A "Use theme value" button: the fields it clears; shown while one of
// them has an own value.
struct ClearCtl {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ClearCtl";
  std::vector<field::FieldId> keys{};
};

// A dot shown while one of the fields has an own value.
struct ModifiedDot {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::ModifiedDot";
  std::vector<field::FieldId> keys{};
};

// The MORE heading of a section, by section key.
struct MoreRow {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::MoreRow";
  std::string section{};
};

// An info or project-info button.
struct FieldInfo {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::FieldInfo";
};

}  // namespace tsr_design::form

namespace tsr_design::form::spec {

// Where search and reveal find a section, row, group or MORE heading.
struct FormAnchor {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::FormAnchor";
  std::string key{};
};

// The upper-case group heading drawn above a section.
struct SectionDivider {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::SectionDivider";
};

// The button of a row's empty action.
struct EmptyActionButton {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::spec::EmptyActionButton";
};

}  // namespace tsr_design::form::spec
