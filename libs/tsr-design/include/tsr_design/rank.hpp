// Fuzzy ranking of searchable lists: both sides normalised the same way,
// each entry scored by tier (exact, prefix, word prefix, substring, loose
// in-order match), entries ordered by tier with the list's own order kept
// within a tier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_design/form/spec.hpp"

namespace tsr_design::rank {

// Trimmed of Unicode white space, without "-", "." and "_", fully lower-cased.
std::string normalized(std::string_view text);

// The tier of `text` against an already normalised query: 8/7 exact/prefix
// with the boost, 6/5 without, 4 word prefix, 3 substring, 1 in-order
// characters; none when it does not match.
std::optional<std::uint8_t> match_score(std::string_view text, std::string_view query, bool boost);

// The choices of all groups that match by label (boosted) or subtitle, a
// value kept only at its first match, best first, stable within a score.
std::vector<const form::spec::Choice*> ranked(const std::vector<form::spec::ChoiceGroup>& groups,
                                              std::string_view query);

}  // namespace tsr_design::rank
