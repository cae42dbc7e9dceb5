// The legacy stored form of a walkthrough: step items whose keys name line
// ranges ("lines", "show", "hide", "highlight", "label", ...). They are read
// into a `Legacy` record that is either written back in the current form
// (`migrate`) or overlaid in memory on a walkthrough (`apply_legacy`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

struct Legacy {
  struct Step {
    std::uint64_t id = 0;
    std::optional<Anchor> focus;
    float dim = 0;
  };
  struct LegacyVersion {
    std::optional<std::uint64_t> step;
    std::string text;
  };
  struct Effects {
    std::uint64_t step = 0;
    std::optional<Effect> enter;
    std::optional<Effect> exit;
  };
  std::vector<Step> steps;
  std::vector<Mark> marks;
  std::vector<LegacyVersion> versions;
  std::vector<Effects> effects;
};

// Reads the listed legacy step items (in collection order); only reads.
Legacy legacy(const props::Props& store, std::uint64_t element, std::string_view code,
              const std::vector<std::uint64_t>& legacy_steps, const std::function<void(std::string)>& warn);
// Converts the element's legacy steps in the store; false (and nothing
// written) when there are none.
bool migrate(props::Props& store, std::uint64_t element, std::string_view code);
bool migrate_all(props::Props& store, const std::vector<std::pair<std::uint64_t, std::string>>& code_blocks);
void apply_legacy(Walkthrough& walkthrough, Legacy record);

}  // namespace tsr_model::walkthrough
