// Reading a code element's walkthrough from the property store. Reading
// never fails and writes nothing: unusable values fall back to defaults or
// are clamped, and each problem found is one sentence handed to the sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tsr_model/deck.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

using WarningSink = std::function<void(std::string)>;

// Only a code element has a walkthrough; any other gives an empty one that
// still carries the element id.
Walkthrough read(const props::Props& store, const deck::Element& element, const Motion& base,
                 const WarningSink& warn);
// For editing: the fixed base motion (0.36 s, draw, fade), warnings dropped.
Walkthrough of(const props::Props& store, std::uint64_t element, std::string_view code);

}  // namespace tsr_model::walkthrough
