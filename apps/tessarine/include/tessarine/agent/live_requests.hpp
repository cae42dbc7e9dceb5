// The live room's requests to Vandrel Cloud, as `drive` starts them.
#pragma once

#include <cstdint>
#include <string>

#include "tessarine/agent/live.hpp"
#include "tsr_sync_protocol/live_json.hpp"

namespace tessarine::agent::live {

// {"navigation", "slide", "total"} as compact JSON with sorted keys.
std::string room_body(const tsr_sync_protocol::live::Navigation& navigation, std::uint32_t slide,
                      std::uint32_t total);
// POST "shared/tessarine/live": the room, or why not.
net::Awaitable<Outcome<Room>> create_room(tsr_cloud_client::cloud::Cloud client, std::string body);
// POST ".../tickets", then the host socket's URL; `Failure::Gone` when the
// cloud no longer knows the room.
net::Awaitable<Outcome<std::string>> host_socket(tsr_cloud_client::cloud::Cloud client, common::Uuid room);

}  // namespace tessarine::agent::live
