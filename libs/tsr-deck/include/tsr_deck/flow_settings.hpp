// Text flow settings of one element: columns, widows and orphans, a raised
// initial letter, hyphenation and vertical writing, read into the render
// model's flow record, and the test whether such text must be laid out as
// one flowed box (which forbids building it letter by letter).
#pragma once

#include <string_view>

#include "deck_model/text.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

// The element's value, else the look's for its own kind; rounded and
// clamped. Kinds that take no part in text flow get the default record.
deck_model::TextFlow text_flow(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                               std::string_view look_name);

// Fragmented, vertical, automatically hyphenated, or manually hyphenated
// text that holds a soft hyphen.
bool whole_text_box(const deck_model::TextFlow& flow, const tsr_model::deck::Element& element);

}  // namespace tsr_deck::layout
