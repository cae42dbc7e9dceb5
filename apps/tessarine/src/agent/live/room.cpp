// The live room's cloud requests: creating the room, fetching the host's
// connection ticket, and ending the room when it is dropped.
#include <utility>

#include "json_text/write.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tessarine/agent/live.hpp"
#include "tessarine/agent/live_requests.hpp"
#include "tsr_cloud_client/account.hpp"

namespace tessarine::agent::live {

namespace cloud = tsr_cloud_client::cloud;

namespace {

// Ties a room on the cloud to the lifetime of a Room value. Creation posts a body, checks the
// reply and hands the cloud client to the Room; destroying or overwriting that Room then sends the
// delete. A Room whose cloud member is empty sends nothing. The host's connection is a separate
// step, where a ticket requested for the room's id is turned into a socket address. Both requests
// report trouble as a Failure.
std::string room_path(const common::Uuid& id) { return std::string(kRoomsPath) + "/" + id.to_string(); }

struct Invitation {
  common::Uuid id;
  std::string code;
  bool supports_socket = false;
};

// Accepts a reply only if id and code are strings and the id parses as a UUID. A missing or null
// supports_socket reads as false, while any other non-boolean value rejects the whole reply.
std::optional<Invitation> read_invitation(const json_text::Value& reply) {
  if (!reply.is_object()) return std::nullopt;
  const auto* id = reply.find("id");
  const auto* code = reply.find("code");
  if (!id || !id->is_string() || !code || !code->is_string()) return std::nullopt;
  const auto parsed = common::Uuid::parse(id->as_string());
  if (!parsed) return std::nullopt;
  Invitation out{*parsed, code->as_string(), false};
  if (const auto* socket = reply.find("supports_socket"); socket && !socket->is_null()) {
    if (!socket->is_bool()) return std::nullopt;
    out.supports_socket = socket->as_bool();
  }
  return out;
}

}  // namespace

// Moving from an optional leaves it engaged, so the exchange empties the source explicitly.
// Otherwise the source's destructor would end the room that now belongs to this object.
Room::Room(Room&& other) noexcept
    : code(std::move(other.code)), id(other.id), cloud(std::exchange(other.cloud, std::nullopt)) {}

Room& Room::operator=(Room&& other) noexcept {
  // Without this check, assigning a room to itself would end it on the cloud.
  if (this == &other) return *this;
  // Must run before id and cloud are replaced, because the delete is addressed with the old
  // values.
  end_on_cloud();
  code = std::move(other.code);
  id = other.id;
  cloud = std::exchange(other.cloud, std::nullopt);
  return *this;
}

Room::~Room() { end_on_cloud(); }

void Room::end_on_cloud() {
  if (!cloud) return;
  // Emptying cloud here means a second call finds nothing to send.
  auto client = std::make_shared<cloud::Cloud>(*std::exchange(cloud, std::nullopt));
  const std::string path = room_path(id) + "/host";
  // The task holds its own client and path, since the Room may be gone before the request
  // finishes. Its result is dropped, so a failed delete goes unreported.
  tsr_cloud_client::runtime::spawn([client, path]() -> net::Task {
    (void)co_await client->json(cloud::Method::Delete, path, std::nullopt, std::nullopt);
  });
}

// Without a cloud client the link is just the room's path.
std::string Room::invite() const {
  const std::string link = cloud ? cloud->remote_link(id) : room_path(id);
  return link + "\nAccess code: " + code;
}

common::Uuid scripted_room_id() {
  common::Uuid id;
  const std::string_view tail = "remote";
  // The six letters fill bytes 10 to 15, the end of a 16-byte UUID; a longer tail would run past
  // it.
  for (std::size_t i = 0; i < tail.size(); ++i) id.bytes[10 + i] = static_cast<std::uint8_t>(tail[i]);
  return id;
}

std::string room_body(const tsr_sync_protocol::live::Navigation& navigation, std::uint32_t slide,
                      std::uint32_t total) {
  // Keys in ascending byte order, as every cloud body.
  json_text::Value::Object members;
  const auto add = [&](std::string key, json_text::Value value) {
    json_text::Member m;
    m.key = std::move(key);
    m.value = std::move(value);
    members.push_back(std::move(m));
  };
  // add only appends, so the order of these calls is the order of the members. A new one belongs
  // at its sorted place, for example "deck" before "navigation".
  add("navigation", tsr_sync_protocol::live::to_json(navigation));
  add("slide", json_text::Value::unsigned_integer(slide));
  add("total", json_text::Value::unsigned_integer(total));
  return json_text::write(json_text::Value::object(std::move(members)));
}

net::Awaitable<Outcome<Room>> create_room(cloud::Cloud client, std::string body) {
  auto reply = co_await client.json(cloud::Method::Post, std::string(kRoomsPath), std::move(body), std::nullopt);
  if (!reply) co_return Failure::message(reply.error());
  auto invitation = read_invitation(*reply);
  if (!invitation) co_return Failure::message(std::string(cloud::kUnreadable));
  if (!invitation->supports_socket) co_return Failure::message(std::string(kOldCloud));
  // From here the Room holds the client and is responsible for ending the room.
  co_return Room(std::move(invitation->code), invitation->id, std::move(client));
}

net::Awaitable<Outcome<std::string>> host_socket(cloud::Cloud client, common::Uuid room) {
  auto reply = co_await client.json_with_error_code(cloud::Method::Post, room_path(room) + "/tickets");
  if (!reply) {
    // A room the cloud no longer knows gets its own outcome, so callers can tell it from a request
    // that merely failed.
    if (reply.error().code == "NOT_FOUND") co_return Failure::gone();
    co_return Failure::message(reply.error().message);
  }
  // A reply that is not an object is treated like one without a ticket.
  const auto* ticket = reply->is_object() ? reply->find("ticket") : nullptr;
  if (!ticket || !ticket->is_string()) co_return Failure::message(std::string(cloud::kUnreadable));
  auto url = client.socket_url(room_path(room) + "/host/ws", ticket->as_string(), "host");
  if (!url) co_return Failure::message(url.error());
  co_return std::move(*url);
}

}  // namespace tessarine::agent::live
