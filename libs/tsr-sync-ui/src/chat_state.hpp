// The fields of a shared chat session, shared by its edit and connection
// sources.
#pragma once

#include <set>
#include <map>

#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/chat.hpp"

namespace tsr_sync_ui::chat {

using tsr_sync::chat::Chat;

// A state is built around an existing Chat and starts offline: all flags are false except
// first_sync, so live() is false until a welcome and a sync have both been recorded.
struct SharedChat::State {
  Now now;
  std::deque<Pending> pending;
  std::vector<Member> members;
  tsr_sync_protocol::SnapshotTransfer transfer;
  std::deque<std::pair<std::uint64_t, std::int32_t>> in_flight;
  std::optional<Outbox> outbox;
  std::optional<Member> member;
  std::optional<std::string> unsent;
  std::optional<std::string> last_error;
  Instant retry_at;
  std::optional<Instant> connected_at;
  std::optional<Instant> typed_at;
  Chat chat;
  crdt::VersionVector server_version;
  std::map<Uuid, std::vector<Uuid>> continuations;
  Uuid document, replica, account;
  std::optional<Chat> staging;
  std::uint64_t revision = 0;
  std::set<Uuid> interrupted;
  std::unique_ptr<connection::TicketReceiver> ticket;
  std::unique_ptr<connection::Socket> socket;
  std::uint64_t last_seq = 0;
  std::optional<std::int32_t> rejected_counter;
  std::uint32_t rejections = 0;
  std::uint32_t attempt = 0;
  bool run_marker = false;
  bool synced = false;
  bool welcomed = false;
  bool catching_up = false;
  bool first_sync = true;
  bool join_pending = false;
  bool refused_updates = false;
  bool denied = false;

  explicit State(Chat c) : chat(std::move(c)) {}
  // Derived from replica on each call, so replica has to be filled in first; before that the
  // result comes from a default Uuid.
  crdt::PeerId peer() const { return tsr_sync::replica_peer_id(replica); }
  // Catching up or a denial overrides the other two flags, so a chat that was welcomed and synced
  // can stop being live without either being cleared.
  bool live() const { return welcomed && synced && !catching_up && !denied; }
};

}  // namespace tsr_sync_ui::chat
