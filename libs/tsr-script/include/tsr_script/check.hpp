// Checking scripts: the edit distance that both the property keys' and the
// lint's suggestions are chosen by.
#pragma once

#include <cstddef>
#include <string_view>

namespace tsr_script::check {

// The Levenshtein distance over Unicode scalar values: inserting, deleting
// or replacing one character costs 1. Malformed UTF-8 counts byte by byte.
std::size_t distance(std::string_view a, std::string_view b);

}  // namespace tsr_script::check
