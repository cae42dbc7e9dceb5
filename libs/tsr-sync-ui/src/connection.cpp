/*
 * Turns a document id into an open socket in two steps: a POST for a ticket, then a connection to
 * the URL built from that ticket. Both run on the cloud client's runtime, so callers hold a
 * receiver or a socket and are told through the wake when to look. Ticket failures come back as
 * text plus, for two cloud error codes, the number the relay would use for the same refusal.
 */
#include "tsr_sync_ui/connection.hpp"

#include <utility>

#include "net/asio.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tsr_sync_ui::connection {

namespace cloud = tsr_cloud_client::cloud;

// A missing checkpoints field means false, but one of the wrong type rejects the whole reply,
// ticket included.
std::expected<Ticket, std::string> read_ticket(const json_text::Value& reply) {
  const auto unreadable = [] { return std::unexpected(std::string(cloud::kUnreadable)); };
  if (!reply.is_object()) return unreadable();
  const auto* ticket = reply.find("ticket");
  if (!ticket || !ticket->is_string()) return unreadable();
  Ticket out{ticket->as_string(), false};
  if (const auto* checkpoints = reply.find("checkpoints")) {
    if (!checkpoints->is_bool()) return unreadable();
    out.checkpoints = checkpoints->as_bool();
  }
  return out;
}

// The numbers share the scale of the relay's rejections, so a caller can treat a refused ticket
// like a refused connection; without a number the failure is an ordinary one that may be retried.
std::optional<std::uint8_t> relay_code(const std::optional<std::string>& cloud_code) {
  if (cloud_code == "NOT_FOUND") return 1;
  if (cloud_code == "DOCUMENT_ENDED") return 3;
  return std::nullopt;
}

std::string base_path(const common::Uuid& document) {
  return "shared/tessarine/sync/documents/" + document.to_string();
}

namespace {

net::Awaitable<TicketResult> fetch(const cloud::Cloud& client, const common::Uuid& document,
                                   bool chat) {
  const std::string base = base_path(document);
  const std::string kind = chat ? "chat" : "document";
  auto reply =
      co_await client.json_with_error_code(cloud::Method::Post, base + "/tickets?kind=" + kind);
  if (!reply)
    co_return std::unexpected(TicketError{reply.error().message, relay_code(reply.error().code)});
  auto ticket = read_ticket(*reply);
  if (!ticket) co_return std::unexpected(TicketError{ticket.error(), std::nullopt});
  auto url = client.socket_url(base + "/ws", ticket->ticket, kind);
  if (!url) co_return std::unexpected(TicketError{url.error(), std::nullopt});
  co_return SocketTicket{std::move(*url), ticket->checkpoints};
}

}  // namespace

// The channel has room for the one result, so the job can leave it there and end without waiting
// for a reader.
TicketReceiver request_ticket(cloud::Cloud client, common::Uuid document, bool chat, Wake wake) {
  auto [tx, rx] = net::channel<TicketResult>(1);
  auto sender = std::make_shared<net::Sender<TicketResult>>(std::move(tx));
  auto client_copy = std::make_shared<cloud::Cloud>(std::move(client));
  tsr_cloud_client::runtime::spawn([sender, client_copy, document, chat, wake]() -> net::Task {
    auto result = co_await fetch(*client_copy, document, chat);
    // A dropped receiver discards the result; the wake still comes once.
    (void)sender->try_send(std::move(result));
    // The result is in place and the sender gone before the wake runs, so a woken caller finds the
    // outcome at once.
    sender->reset();
    if (wake && *wake) (*wake)();
  });
  return std::move(rx);
}

Socket connect(const std::string& url, Wake wake) {
  auto [socket, job] = Socket::connect(url, std::move(wake));
  tsr_cloud_client::runtime::spawn(std::move(job));
  return std::move(socket);
}

}  // namespace tsr_sync_ui::connection
