// Autoscale: when a slide's content overflows and the slide asks for it,
// the whole arrangement is repeated at smaller layout scales to find the
// largest one that still fits. Only the content shrinks; background, art
// and furniture keep their sizes.
#pragma once

#include <cstdint>
#include <functional>

#include "tsr_deck/arrange.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

// At most 0.5 past the safe area counts as fitting.
inline bool fits(const Arranged& arranged) { return arranged.overflow <= 0.5F; }

// The slide's effective "autoscale", when it is a flag; false otherwise.
bool autoscale_enabled(const tsr_model::props::Props& props, std::uint64_t slide_id);

// The arrangement at `base`, or, when it overflows and `enabled`, the one at
// the largest fitting factor of `base` among 0.65 and five bisection probes;
// when none fits, the one at 0.3, with the warning "the content does not fit
// the slide even at its smallest size" if it still overflows. At most
// eight calls of `arrange_with` (its argument: the layout scale); only the
// chosen result's warnings remain.
Arranged autoscale(float base, bool enabled, const std::function<Arranged(float)>& arrange_with);

}  // namespace tsr_deck::layout
