// Identifiers shown to people: "drop_shadow" and "animate-in" become
// "Drop Shadow" and "Animate In". Only hyphens and underscores separate
// words; the first character of each word is upper-cased with the full
// Unicode mapping (ß becomes SS) and the rest is left as it is.
#pragma once

#include <string>
#include <string_view>

namespace tsr_model {

std::string titlecase(std::string_view text);

}  // namespace tsr_model
