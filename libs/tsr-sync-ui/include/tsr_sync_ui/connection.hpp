// Socket tickets and the relay socket: a replica may join a shared document
// only with a ticket the cloud issues for it, fetched in the background and
// turned into the relay's WebSocket address. The result comes back through
// a one-slot channel the caller polls once per frame.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/uuid.hpp"
#include "net/channel.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_ui::connection {

using Wake = tsr_sync_transport::Wake;
using Socket = tsr_sync_transport::Socket<>;

// The reply of the ticket request; other keys are ignored.
struct Ticket {
  std::string ticket;
  bool checkpoints = false;
};

struct SocketTicket {
  std::string url;  // carries the ticket: never shown or logged
  bool checkpoints = false;
  friend bool operator==(const SocketTicket&, const SocketTicket&) = default;
};

struct TicketError {
  std::string message;
  // A relay error code: 1 for "NOT_FOUND", 3 for "DOCUMENT_ENDED".
  std::optional<std::uint8_t> code;
  friend bool operator==(const TicketError&, const TicketError&) = default;
};

using TicketResult = std::expected<SocketTicket, TicketError>;
using TicketReceiver = net::Receiver<TicketResult>;

// The reply read as a `Ticket`, or "Could not read the Vandrel response".
std::expected<Ticket, std::string> read_ticket(const json_text::Value& reply);
// The relay code a cloud error code stands for (exact spelling only).
std::optional<std::uint8_t> relay_code(const std::optional<std::string>& cloud_code);
// "shared/tessarine/sync/documents/{id}".
std::string base_path(const common::Uuid& document);

// Starts the request on the network runtime and returns its receiver at
// once: empty while it runs, one value when done, closed if it ended
// without one. `wake` is called once after the value was offered.
TicketReceiver request_ticket(tsr_cloud_client::cloud::Cloud cloud, common::Uuid document,
                              bool chat, Wake wake);

// The relay socket for a ticket's URL, its connection task started.
Socket connect(const std::string& url, Wake wake);

}  // namespace tsr_sync_ui::connection
