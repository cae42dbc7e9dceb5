// The JSON form of the live room's `Navigation`, as cloud request bodies
// carry it: an object with "next", "overview", "previous" (booleans) and
// "step" (a number), its keys in ascending byte order.
#pragma once

#include "json_text/value.hpp"
#include "tsr_sync_protocol/live.hpp"

namespace tsr_sync_protocol::live {

json_text::Value to_json(const Navigation& navigation);

}  // namespace tsr_sync_protocol::live
