// A slide's click steps: the elements and groups that may build, each with
// its scope and part count, handed to the step grouping together with the
// media that waits for a click and the cues of every code walkthrough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_deck/media.hpp"
#include "tsr_deck/parts.hpp"
#include "tsr_model/anim/build.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Element;
struct Slide;
}  // namespace tsr_model::deck

namespace tsr_deck {

// A group that builds as a unit, and how many slide elements come before it
// in build order.
struct GroupEntry {
  std::uint64_t group = 0;
  std::size_t position = 0;
  friend bool operator==(const GroupEntry&, const GroupEntry&) = default;
};

// Every group once, at its first position: the groups around each slide
// element, outermost first, placed just before it.
std::vector<GroupEntry> slide_groups(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);

// Each build target's number of parts: the slide's groups first, one part
// each, in `slide_groups` order; then every element in slide order with its
// `part_count_on`.
std::vector<std::pair<std::uint64_t, std::size_t>> parts(const tsr_model::props::Props& props,
                                                         const tsr_model::deck::Slide& slide);

// The entries of a list that builds entry by entry: one range per line, a
// nested line joining the entry above it when the list nests entries with
// their parent.
std::vector<PartRange> list_build_entries(const tsr_model::props::Props& props,
                                          const tsr_model::deck::Element& element, std::string_view unit);

// What may build on the slide, in build order: for each element the groups
// placed at its index, then the element; then the groups behind the last.
std::vector<tsr_model::anim::BuildElement> build_elements(const tsr_model::props::Props& props,
                                                          const tsr_model::deck::Slide& slide,
                                                          std::span<const GroupEntry> groups);

// The slide's click steps in playing order.
std::vector<tsr_model::anim::Step> steps(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);

}  // namespace tsr_deck
