// Carrying a walkthrough's anchors along when code changes, and turning the
// line and column references of imported code steps into anchors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

// "3", "3-5", "+2": 1-based inclusive lines (or columns) within 1..count.
std::optional<std::pair<std::uint64_t, std::uint64_t>> line_range(std::string_view text, std::uint64_t count);
// Rewrites an imported "{prefix}-version" (position or name) and "L12",
// "L3-5" or "L7:5-9" anchors in stored form; problems are appended.
void fix_anchor(props::Props& store, const props::Target& target, std::string_view prefix, std::uint64_t element,
                std::string_view code, const std::vector<std::uint64_t>& versions, std::vector<std::string>& warnings);
// Carries the anchors taken from `version` through a change of its text;
// answers how many were rewritten.
std::uint64_t remap_with(props::Props& store, std::uint64_t element, std::optional<std::uint64_t> version,
                         std::string_view old_text, std::string_view new_text, bool tracked);
// After an edit of the element's own code: its anchors follow, untracked.
std::uint64_t follow_text(props::Props& store, std::uint64_t element, std::string_view old_text,
                          std::string_view new_text);

}  // namespace tsr_model::walkthrough
