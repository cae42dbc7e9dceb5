// `Role` in JSON, as cloud responses carry it: one of the four lower-case
// names, as a string or as a one-key object with a null value.
#pragma once

#include "json_text/reader.hpp"
#include "json_text/value.hpp"
#include "tsr_sync_protocol/protocol.hpp"

namespace tsr_sync_protocol {

json_text::Result<Role> read_json(const json_text::Reader& r, const json_text::Value& v, std::type_identity<Role>);
json_text::Value to_json(Role role);

}  // namespace tsr_sync_protocol
