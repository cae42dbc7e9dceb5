// Finding the place that best matches an anchor that lost its text, word by
// word. Only computes; the caller decides whether to store the result.
#pragma once

#include <optional>
#include <string_view>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

// None when no run of lines shares at least half of the words.
std::optional<Anchor> repair(std::string_view code, const Anchor& lost);

}  // namespace tsr_model::walkthrough
