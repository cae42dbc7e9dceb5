// The keys under which a form remembers its folds and the anchors by which
// search finds its rows: a MORE area under its section key and "/more", a
// group under the section key, "/group/" and its heading.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace tsr_design::form
