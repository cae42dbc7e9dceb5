/*
 * Maps each reorderable list to a number and back, with the effects list taking a separate number
 * for each scope. The two switches mirror each other and must change together, so that from_id
 * restores the target whose id was taken.
 */
#include "tsr_app_commands/reorder.hpp"

#include <type_traits>

namespace tsr_app_commands::reorder {

static_assert(std::is_trivially_copyable_v<ReorderTarget>);

using command::EffectScope;

std::uint64_t ReorderTarget::id() const {
  switch (kind) {
    case Slides:
      return 1;
    case Builds:
      return 2;
    case Effects:
      // Effects uses 3, 4, 5 and 10. Deck is 10 because 6 to 9 belong to other lists, and
      // renumbering would change what existing ids mean.
      switch (scope) {
        case EffectScope::Element:
          return 3;
        case EffectScope::Group:
          return 4;
        case EffectScope::Slide:
          return 5;
        case EffectScope::Deck:
          return 10;
      }
      return 3;
    case Presets:
      return 6;
    case Layers:
      return 7;
    case Emphasis:
      return 8;
    case CodeSteps:
      return 9;
  }
  return 1;
}

// Zero and numbers above 10 give no target. Id 4 becomes effects of the group scope, whose id is 4
// again.
std::optional<ReorderTarget> ReorderTarget::from_id(std::uint64_t id) {
  switch (id) {
    case 1:
      return ReorderTarget(Slides);
    case 2:
      return ReorderTarget(Builds);
    case 3:
      return effects(EffectScope::Element);
    case 4:
      return effects(EffectScope::Group);
    case 5:
      return effects(EffectScope::Slide);
    case 6:
      return ReorderTarget(Presets);
    case 7:
      return ReorderTarget(Layers);
    case 8:
      return ReorderTarget(Emphasis);
    case 9:
      return ReorderTarget(CodeSteps);
    case 10:
      return effects(EffectScope::Deck);
    default:
      return std::nullopt;
  }
}

std::ostream& operator<<(std::ostream& os, const ReorderTarget& target) {
  // Indexed by kind, so the order must follow the enum; the scope is added for Effects alone.
  constexpr const char* names[] = {"Slides", "Builds",   "Effects",  "Presets",
                                   "Layers", "Emphasis", "CodeSteps"};
  os << names[target.kind];
  if (target.kind == ReorderTarget::Effects) os << "(" << target.scope << ")";
  return os;
}

}  // namespace tsr_app_commands::reorder
