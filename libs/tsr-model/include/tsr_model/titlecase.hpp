// Identifiers shown as words: "drop_shadow" becomes "Drop Shadow". Used
// wherever an id is shown and no authored title exists.
#pragma once

#include <string>
#include <string_view>

namespace tsr_model {

// Split at "-" and "_", empty pieces dropped, the first character of each
// piece upper-cased (full Unicode mapping), the rest unchanged, joined with
// single spaces.
std::string titlecase(std::string_view text);

}  // namespace tsr_model
