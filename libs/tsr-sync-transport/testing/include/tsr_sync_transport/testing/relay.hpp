// A loopback collaboration relay for tests, over the raw test WebSocket
// server: it answers `Hello` with `Welcome` (lanes, roles, members), takes
// a bootstrap snapshot in parts and confirms it with `Stored`, stores every
// `Update` in a CRDT copy of its own per shared object (document or chat)
// and acknowledges it, forwards it to the object's other connections,
// sends its copy as `Snapshot` parts when asked, and forwards `Presence`
// with the sending account added to every entry as "user". From a seed it
// delays, duplicates and so reorders the forwarded updates. Tests push
// member lists, refusals and any other relay message to a document's
// connections.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/testing/ws_server.hpp"
#include "tsr_sync_protocol/protocol.hpp"

namespace tsr_sync_transport::testing {

// The account a connection's "ticket" query key stands for.
struct RelayAccount {
  std::string ticket;
  tsr_sync_protocol::Member member;
};

struct RelayFaults {
  std::uint64_t seed = 1;
  // Each forwarded update waits up to this long, drawn from the seed.
  std::chrono::milliseconds max_delay{0};
  // The chance that a forwarded update is delivered a second time.
  int duplicate_percent = 0;
};

struct RelayOptions {
  std::vector<RelayAccount> accounts;
  RelayFaults faults;
  std::chrono::seconds lifetime{120};
  // Updates are stored and forwarded but not acknowledged: the test sends
  // the `Ack`s itself with `push`.
  bool hold_acks = false;
};

struct RelayStats {
  std::uint64_t updates = 0;     // updates stored
  std::uint64_t forwarded = 0;   // forwarded update frames written, duplicates included
  std::uint64_t duplicated = 0;  // second deliveries
  std::uint64_t reordered = 0;   // frames written ahead of one queued before them
  std::uint64_t presence = 0;    // presence frames forwarded
  std::uint64_t snapshot_parts = 0;
  std::uint64_t rejected = 0;
  std::uint64_t checkpoints = 0;  // checkpoint announcements received
};

class Relay {
 public:
  static std::expected<std::unique_ptr<Relay>, std::string> start(RelayOptions options);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // "ws://127.0.0.1:{port}/relay?ticket={ticket}".
  std::string url(std::string_view ticket) const;
  RelayStats stats() const;

  // Commands of the tests, run on the relay's thread: the messages go out
  // back to back to every connection of that shared document's object (its
  // document unless told, or its chat), as one relay would send them (a
  // lane the client must refuse, a snapshot, an update and a refusal in
  // one burst).
  void push(const common::Uuid& document, std::vector<tsr_sync_protocol::ServerMsg> messages,
            tsr_sync_protocol::DocKind kind = tsr_sync_protocol::DocKind::Document);
  // A new member list for the object's connections, and the accounts'
  // records from now on (so later `Welcome`s agree).
  void push_members(const common::Uuid& document, std::vector<tsr_sync_protocol::Member> members,
                    tsr_sync_protocol::DocKind kind = tsr_sync_protocol::DocKind::Document);
  // A refusal with the relay's code and message; the connections stay open.
  void push_rejected(const common::Uuid& document, tsr_sync_protocol::RejectCode code,
                     std::string message,
                     tsr_sync_protocol::DocKind kind = tsr_sync_protocol::DocKind::Document);
  // Document connections of that document open now.
  std::size_t connections(const common::Uuid& document) const;
  net::testing::WsServer& server() { return *server_; }

  struct State;

 private:
  Relay() = default;
  std::shared_ptr<State> state_;
  std::unique_ptr<net::testing::WsServer> server_;  // stops before the state goes
};

}  // namespace tsr_sync_transport::testing
