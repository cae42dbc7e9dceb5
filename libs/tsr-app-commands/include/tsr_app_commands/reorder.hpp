// The lists that drag reordering serves, each with the fixed scope number
// its reorder messages carry.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "tsr_app_commands/payloads.hpp"

namespace tsr_app_commands::reorder {

struct ReorderTarget {
  enum Kind : std::uint8_t { Slides, Builds, Effects, Presets, Layers, Emphasis, CodeSteps };
  Kind kind = Slides;
  command::EffectScope scope = command::EffectScope::Element;  // Effects only

  ReorderTarget() = default;
  constexpr ReorderTarget(Kind k) : kind(k) {}  // NOLINT: a plain list reads best as its kind
  static constexpr ReorderTarget effects(command::EffectScope scope) {
    ReorderTarget t(Effects);
    t.scope = scope;
    return t;
  }

  // 1 slides … 9 code steps, 10 the deck's effects.
  std::uint64_t id() const;
  static std::optional<ReorderTarget> from_id(std::uint64_t id);

  friend bool operator==(const ReorderTarget&, const ReorderTarget&) = default;
};
std::ostream& operator<<(std::ostream& os, const ReorderTarget& target);

}  // namespace tsr_app_commands::reorder
