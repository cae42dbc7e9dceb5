// A walkthrough's fields in a code-steps fence of Markdown: steps, versions
// and marks named by 1-based position instead of item id, so the text reads
// well and survives import into another document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_model::walkthrough {

using Field = std::pair<std::string, props::PropValue>;

// Versions, then steps, then marks; each item's keys in byte order.
std::vector<Field> export_fields(const props::Props& store, std::uint64_t element);
// After the import stored a fence's raw fields on the items: positions,
// names and keywords become item ids; problems are appended.
void finish_import(props::Props& store, std::uint64_t element, std::string_view code, std::vector<std::string>& warnings);

}  // namespace tsr_model::walkthrough
