// The layer a group draws as, named so that masks and the group builder
// agree on it.
#pragma once

#include <cstdint>

#include "deck_model/ids.hpp"

namespace tsr_deck::groups {

// The stable id of "tsr-group:{group}".
deck_model::LayerId layer_id(std::uint64_t group);

}  // namespace tsr_deck::groups
