// The inspector's code sections of a selected code block: "Code Steps" (the
// steps, the code each shows, how it plays, its spotlight and notes) and
// "Code Marks" (highlights, labels, arrows and the other marks). They are
// plain form declarations rebuilt with the form: rows bind to keys of the
// walkthrough's items, buttons carry walkthrough commands, and nothing here
// writes the document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tsr_design/form/spec.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::inspector::code {

// "Code Steps" then "Code Marks"; nothing for an element that is not in the
// current deck.
std::vector<tsr_design::form::spec::SectionSpec> sections(const state::Studio& studio, std::uint64_t element);

// The state the inspector marks as current: the session's code view of the
// element within 0..n, else n (the final code).
std::uint64_t current_state(const state::Studio& studio, const tsr_model::walkthrough::Walkthrough& walkthrough);

// One stack item per step and per mark, for the current state `current`;
// `connecting` is the mark waiting for its destination, if any.
std::vector<tsr_design::form::spec::StackItem> steps_section(const tsr_model::walkthrough::Walkthrough& walkthrough,
                                                             std::uint64_t current);
std::vector<tsr_design::form::spec::StackItem> marks_section(const tsr_model::walkthrough::Walkthrough& walkthrough,
                                                             std::uint64_t current,
                                                             std::optional<std::uint64_t> connecting,
                                                             std::optional<std::uint64_t> selected);

// A mark's subtitle before the state, lost and selection marks: "never
// shown", "always", "start", "step 2", "steps 1–3".
std::string span_words(std::uint64_t from, std::uint64_t until, std::uint64_t count);

}  // namespace tessarine::inspector::code
