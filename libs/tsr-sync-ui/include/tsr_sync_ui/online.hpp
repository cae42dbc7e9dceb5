// The online session of one open shared document: it fetches a ticket,
// opens the relay socket, joins with the replica's identity and version,
// adopts or uploads the shared snapshot, sends local edits as acknowledged
// batches, applies remote ones, publishes and reads presence, follows the
// members and roles, turns refusals into read-only or stopped states and
// reconnects with back-off. `poll` runs once per frame on the main thread
// and never waits; the queries and labels between steps are beside it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync/presence.hpp"
#include "tsr_sync_protocol/protocol.hpp"
#include "tsr_sync_ui/binding.hpp"
#include "tsr_sync_ui/connection.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_sync {
class Mirror;
}

namespace tsr_sync_ui::online {

using Instant = std::chrono::steady_clock::time_point;
using Now = std::function<Instant()>;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::Member;
using tsr_sync_protocol::Role;

inline constexpr std::size_t kUpdateLimit = 1'048'576;
inline constexpr std::uint32_t kLaneCount = 262'144;
inline constexpr std::string_view kInvalidLane = "invalid lane from the collaboration relay";
inline constexpr std::string_view kOtherAccount =
    "The collaboration connection belongs to a different account.";
inline constexpr std::string_view kNoAccess = "This account cannot access the shared document.";
inline constexpr std::string_view kUnsynchronized =
    "This saved copy has unsynchronized edits that predate the shared history. Save a local copy "
    "to keep them.";
inline constexpr std::string_view kTooLarge =
    "The document exceeds the size limit for collaboration";
inline constexpr std::string_view kInvalidDocument = "invalid shared document ID";

// The failure of adopting a relay snapshot.
struct SnapshotError {
  bool unsynchronized = false;  // the saved copy's edits predate the shared history
  std::string text;             // any other failure
  std::string display() const { return unsynchronized ? std::string(kUnsynchronized) : text; }
};

// The bytes of a first upload: assets manifest cleared, a shallow snapshot
// of at most 64 MiB, undo cleared; else the failure's text.
std::expected<crdt::Bytes, std::string> bootstrap_snapshot(tsr_sync::Mirror& mirror);
// The snapshot as `SnapshotPart`s of 131,072 bytes, in order.
std::vector<ClientMsg> bootstrap_parts(const crdt::Bytes& snapshot);

struct StepResult {
  bool changed = false;              // remote changes reached the stores
  std::optional<std::string> error;  // for the status line (see `error_status`)
};

class Online {
 public:
  // A fresh session on the steady clock: the first step requests a ticket.
  Online();
  // The same on a clock of the caller's.
  explicit Online(Now now);
  static Online for_verified_user(common::Uuid account, Now now = {});

  Online(Online&&) noexcept;
  Online& operator=(Online&&) noexcept;
  ~Online();

  // One step of the session: see `drive`.
  StepResult poll(tsr_cloud_client::cloud::Cloud cloud, connection::Wake wake,
                  tsr_ui_schedule::Deadlines& deadlines, Binding& binding, tsr_sync::Mirror& mirror,
                  tsr_blocks::Editor& editor, tsr_model::props::Props& store,
                  tsr_sync::presence::State state);
  StepResult drive(tsr_cloud_client::cloud::Cloud cloud, connection::Wake wake,
                   tsr_ui_schedule::Deadlines& deadlines, Binding& binding,
                   tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                   tsr_model::props::Props& store, tsr_sync::presence::State state);

  void kick_ticket(tsr_cloud_client::cloud::Cloud cloud, const common::Uuid& document,
                   connection::Wake wake);
  void backoff(Instant now, const common::Uuid& document);
  void disconnect();
  void reject(std::uint8_t code, Binding& binding, tsr_blocks::Editor& editor,
              tsr_model::props::Props& store);
  void deny_account(tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  std::optional<std::string> send_presence(const common::Uuid& replica, tsr_sync::Mirror& mirror,
                                           const tsr_blocks::Editor& editor, Instant now,
                                           tsr_ui_schedule::Deadlines& deadlines,
                                           tsr_sync::presence::State state);

  // --- State and labels
  // "denied", "stopped", "live", "connecting" or "offline".
  std::string_view status() const;
  // "Access unavailable", "Sync stopped", "Live", "Syncing…", "Offline" or "Edits not shared".
  std::string_view link_label() const;
  // The status-line sentence of a step's error.
  std::string error_status(std::string_view message) const;
  bool denied() const { return denied_; }
  bool ended() const { return ended_; }
  bool replica_expired() const { return replica_expired_; }
  bool update_too_large() const { return update_too_large_; }
  bool is_connected() const { return connected_; }
  bool bootstrapping() const { return bootstrap_; }
  const std::optional<std::string>& refused() const { return refused_; }
  const std::optional<std::string>& stopped() const { return stopped_; }

  // --- Members and roles
  const std::vector<Member>& members() const { return members_; }
  const std::optional<Member>& current_member() const { return member_; }
  std::optional<std::string> member_name(const common::Uuid& account) const;
  std::optional<Role> member_role(const common::Uuid& account) const;
  std::optional<std::uint8_t> member_colour(const common::Uuid& account) const;
  bool manages_members() const { return role_ && *role_ == Role::Owner; }
  void forget_member(const common::Uuid& account);

  // --- Collaborators present
  std::vector<tsr_sync::presence::Peer> peers(tsr_sync::Mirror& mirror);

  // --- Accounts
  const std::optional<common::Uuid>& verified_user() const { return verified_; }
  bool belongs_to_another_account(const common::Uuid& account) const;
  bool access_denied_for(const std::optional<common::Uuid>& account) const;
  bool scope_account(const std::optional<common::Uuid>& account, const Binding& binding,
                     tsr_blocks::Editor& editor, tsr_model::props::Props& store);
  bool retry_invite(const common::Uuid& account);

  // --- Checkpoints
  bool needs_checkpoint_save(const Binding& binding, tsr_sync::Mirror& mirror) const;

  // --- Developer tooling
  // Operations of the mirror the relay's version does not include.
  std::uint64_t backlog(tsr_sync::Mirror& mirror) const;
  // "\nsync shared · …", "\nsync transport · …", "\nsync peers …".
  std::string dump(const Binding& binding, tsr_sync::Mirror& mirror);

  // --- Read by tests and the dump
  Instant retry_at() const { return retry_at_; }
  std::uint32_t attempt() const { return attempt_; }
  bool long_backoff() const { return long_backoff_; }
  const crdt::VersionVector& server_version() const { return server_version_; }
  std::uint64_t next_seq() const { return next_seq_; }
  std::optional<std::uint64_t> in_flight_seq() const {
    return in_flight_ ? std::optional(in_flight_->first) : std::nullopt;
  }
  bool has_socket() const { return socket_ != nullptr; }
  bool ticket_pending() const { return ticket_ != nullptr; }
  bool checkpoints() const { return checkpoints_; }
  const std::optional<crdt::VersionVector>& checkpoint_sent() const { return checkpoint_sent_; }
  std::size_t outbox_size() const { return outbox_.size(); }

 private:
  struct Events;
  Instant now() const;
  // The socket's events of this step, in order, until the first error.
  std::optional<std::string> connected(const common::Uuid& document, Binding& binding,
                                       tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                                       tsr_model::props::Props& store, Instant now, bool& changed);
  std::optional<std::string> adopt(const crdt::Bytes& snapshot, tsr_sync::Mirror& mirror,
                                   tsr_blocks::Editor& editor, tsr_model::props::Props& store,
                                   bool& changed);
  StepResult fail(std::string error, Instant now, const common::Uuid& document,
                  tsr_ui_schedule::Deadlines& deadlines, bool changed);

  Now now_;
  std::optional<std::pair<Instant, tsr_sync::presence::State>> published_;
  std::deque<ClientMsg> outbox_;
  tsr_sync_protocol::SnapshotTransfer transfer_;
  std::vector<Member> members_;
  std::optional<Member> member_;
  std::optional<std::string> refused_;
  std::optional<std::string> stopped_;
  Instant retry_at_;
  std::optional<Instant> connected_at_;
  crdt::VersionVector server_version_;
  std::shared_ptr<tsr_sync::presence::Presence> presence_;
  std::unique_ptr<connection::Socket> socket_;
  std::unique_ptr<connection::TicketReceiver> ticket_;
  std::optional<crdt::VersionVector> checkpoint_sent_;
  std::optional<std::pair<std::uint64_t, crdt::VersionVector>> in_flight_;
  std::uint64_t next_seq_ = 1;
  std::uint32_t attempt_ = 0;
  std::optional<common::Uuid> scope_;
  std::optional<common::Uuid> verified_;
  bool checkpoints_ = false;
  bool long_backoff_ = false;
  bool connected_ = false;
  bool denied_ = false;
  bool ended_ = false;
  bool replica_expired_ = false;
  bool bootstrap_ = false;
  bool update_too_large_ = false;
  std::optional<Role> role_;
};

// The delay of one back-off: 1 s shifted by the attempt (capped at 5, or 9
// in the long form) plus (attempt XOR the id's last 8 bytes) mod 250 ms,
// never above 30 s (300 s long).
std::chrono::milliseconds backoff_delay(std::uint32_t attempt, bool long_backoff,
                                        const common::Uuid& document);

}  // namespace tsr_sync_ui::online
