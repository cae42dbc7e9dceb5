#include "tsr_design/form/rows.hpp"

namespace tsr_design::form {

std::string row_anchor(const spec::RowSpec& row) {
  return "row:" + std::string(row.key.as_str()) + ":" + row.label;
}

std::string more_key(std::string_view section) { return std::string(section) + "/more"; }

std::string group_key(std::string_view section, const spec::RowGroup& group) {
  return std::string(section) + "/group/" + std::string(group.title);
}

bool more_open(std::string_view section, const spec::FoldState& folds) {
  const auto it = folds.open.find(more_key(section));
  return it != folds.open.end() && it->second;
}

bool group_open(std::string_view section, const spec::RowGroup& group, const spec::FoldState& folds) {
  const auto it = folds.open.find(group_key(section, group));
  return it == folds.open.end() ? group.kind != 0 : it->second;
}

}  // namespace tsr_design::form
