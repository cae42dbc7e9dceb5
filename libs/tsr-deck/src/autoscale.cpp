/*
 * Lays content out through a callback at the base size and, when that overflows and scaling is
 * enabled, bisects factors between 0.3 and 1 for the largest one found to fit.
 */
#include "tsr_deck/autoscale.hpp"

#include <optional>
#include <utility>

#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {

bool autoscale_enabled(const tsr_model::props::Props& props, std::uint64_t slide_id) {
  const auto value =
      tsr_model::resolve::effective(props, tsr_model::props::Target::slide(slide_id), "autoscale", "slide").value;
  return value && value->is_bool() && value->as_bool().value_or(false);
}

Arranged autoscale(float base, bool enabled, const std::function<Arranged(float)>& arrange_with) {
  auto first = arrange_with(base);
  if (fits(first) || !enabled) return first;
  first = {};  // dropped at once: at most two results live at a time

  std::optional<Arranged> best;
  float hi = 0.65F, lo = 0.3F;
  if (auto probe = arrange_with(base * 0.65F); fits(probe)) {
    best = std::move(probe);
    hi = 1.0F;
    lo = 0.65F;
  }
  // Five halvings of a 0.35 wide range leave about 0.011 between lo and hi. Once a layout has
  // fitted, best is the one made at lo.
  for (int step = 0; step < 5; ++step) {
    const float mid = (hi + lo) / 2.0F;
    auto probe = arrange_with(base * mid);
    if (fits(probe)) {
      best = std::move(probe);
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (best) return std::move(*best);
  // The search never probes 0.3 itself, so it gets its own try here.
  auto last = arrange_with(base * 0.3F);
  if (!fits(last)) last.warnings.emplace_back(std::nullopt, "the content does not fit the slide even at its smallest size");
  return last;
}

}  // namespace tsr_deck::layout
