// The layer bindings: one field of one drawn layer, for what the pose
// members cannot reach. Reads see the layer as shown now; writes are
// overlay operations of the call's transaction.
#pragma once

#include <span>

#include "tsr_script/api/handles.hpp"

namespace tsr_script::api {
struct Entry;
}

namespace tsr_script::api::layer {

// The twelve entries of `Layer`, in table order.
std::span<const Entry> entries();

}  // namespace tsr_script::api::layer
