/*
 * Keeps one open document in step with a relay, one non-blocking pass at a time. Each poll takes a
 * finished ticket, opens a socket with it, applies the events that have arrived, queues local
 * edits the relay lacks, drains the outbox and sends presence. server_version_ joins both
 * directions: incoming messages move it on, and outgoing batches are cut against it. A failure
 * drops the connection and sets a time to retry, while denied_ or stopped_ ends the work. The
 * caller has to poll again on a wake or at a requested deadline.
 */
#include "tsr_sync_ui/online.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <variant>

#include "crdt/doc.hpp"
#include "ecs/log.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync_ui::online {

using namespace std::chrono_literals;
using tsr_sync_protocol::ServerMsg;
using Event = tsr_sync_transport::Event<ServerMsg>;
using tsr_model::props::WriteAccess;

namespace {

// A changed presence may go out after the short spacing; an unchanged one is repeated only at the
// heartbeat.
constexpr auto kPresenceSpacing = 50ms;
constexpr auto kPresenceHeartbeat = 10s;
constexpr auto kBackedUp = 16ms;
constexpr auto kSteadyConnection = 30s;

// Takes the higher end for each peer, so an old or repeated message can't lower what the relay is
// known to hold.
void merge(crdt::VersionVector& into, const crdt::VersionVector& other) {
  for (const auto& [peer, end] : other.entries())
    if (end > into.get(peer)) into.set(peer, end);
}

Instant steady_now() { return std::chrono::steady_clock::now(); }

bool same_presence(const tsr_sync::presence::State& a, const tsr_sync::presence::State& b) {
  return a.typing == b.typing && a.agent_active == b.agent_active && a.slide == b.slide &&
         a.caret == b.caret && a.anchor == b.anchor && a.elements == b.elements &&
         a.pointer == b.pointer;
}

}  // namespace

// Doubles from one second, with up to 249 ms of jitter fixed by the document id and attempt. If
// the id's last eight bytes read as 600, attempt 3 gives 600 xor 3 = 603, jitter 103 and a delay
// of 8103 ms. Attempt 5 would give 32 s and is cut to 30 s; with long_backoff, attempt 8 still
// gives 256 s and attempt 9 is cut to 300 s. Clamping the exponent also keeps the shift from
// overflowing at high attempts.
std::chrono::milliseconds backoff_delay(std::uint32_t attempt, bool long_backoff,
                                        const common::Uuid& document) {
  const std::uint32_t cap_exponent = long_backoff ? 9 : 5;
  const std::int64_t cap_ms = long_backoff ? 300'000 : 30'000;
  std::uint64_t tail = 0;
  for (std::size_t i = 8; i < 16; ++i) tail = (tail << 8) | document.bytes[i];
  const auto jitter = static_cast<std::int64_t>((std::uint64_t{attempt} ^ tail) % 250);
  const std::int64_t delay = (std::int64_t{1000} << std::min(attempt, cap_exponent)) + jitter;
  return std::chrono::milliseconds(std::min(delay, cap_ms));
}

// Assets are forgotten before the snapshot is taken, so the size limit applies to what is left.
// Undo history is cleared only once the snapshot has passed, so a document that is too large keeps
// it.
std::expected<crdt::Bytes, std::string> bootstrap_snapshot(tsr_sync::Mirror& mirror) {
  if (auto forgot = mirror.forget_assets(); !forgot)
    return std::unexpected(forgot.error().display());
  auto snapshot = mirror.shallow_snapshot();
  if (!snapshot) return std::unexpected(snapshot.error().display());
  if (snapshot->size() > tsr_sync_protocol::kMaxSnapshotBytes)
    return std::unexpected(std::string(kTooLarge));
  mirror.clear_undo();
  return std::move(*snapshot);
}

// Each part carries its offset and the full size, so the receiver can tell when it has everything.
// A snapshot of two and a half part sizes gives three messages, the last one half full; an empty
// snapshot gives none.
std::vector<ClientMsg> bootstrap_parts(const crdt::Bytes& snapshot) {
  std::vector<ClientMsg> out;
  const auto total = static_cast<std::uint32_t>(snapshot.size());
  for (std::size_t at = 0; at < snapshot.size(); at += tsr_sync_protocol::kSnapshotPartBytes) {
    const std::size_t end = std::min(snapshot.size(), at + tsr_sync_protocol::kSnapshotPartBytes);
    out.push_back({ClientMsg::SnapshotPart{
        static_cast<std::uint32_t>(at), total,
        crdt::Bytes(snapshot.begin() + static_cast<std::ptrdiff_t>(at),
                    snapshot.begin() + static_cast<std::ptrdiff_t>(end))}});
  }
  return out;
}

Online::Online() : Online(Now{}) {}

// An empty clock falls back to the steady one. retry_at_ is read from now_, so now_ must stay
// declared before it in the class; starting at the present lets the first poll ask for a ticket at
// once.
Online::Online(Now now)
    : now_(now ? std::move(now) : Now(steady_now)),
      retry_at_(now_()),
      presence_(std::make_shared<tsr_sync::presence::Presence>()) {}

// Fixes the account before any connection, so even the first welcome is refused if it names
// someone else.
Online Online::for_verified_user(common::Uuid account, Now now) {
  Online session(std::move(now));
  session.verified_ = account;
  return session;
}

Online::Online(Online&&) noexcept = default;
Online& Online::operator=(Online&&) noexcept = default;
Online::~Online() = default;

Instant Online::now() const { return now_(); }

StepResult Online::poll(tsr_cloud_client::cloud::Cloud cloud, connection::Wake wake,
                        tsr_ui_schedule::Deadlines& deadlines, Binding& binding,
                        tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                        tsr_model::props::Props& store, tsr_sync::presence::State state) {
  return drive(std::move(cloud), std::move(wake), deadlines, binding, mirror, editor, store,
               std::move(state));
}

void Online::kick_ticket(tsr_cloud_client::cloud::Cloud cloud, const common::Uuid& document,
                         connection::Wake wake) {
  ticket_ = std::make_unique<connection::TicketReceiver>(
      connection::request_ticket(std::move(cloud), document, false, std::move(wake)));
}

// Queued and unacknowledged updates can be dropped because the edits are still in the mirror and
// are cut again from the version in the next welcome. next_seq_ is kept, so sequence numbers
// aren't reused on the next connection, and attempt_ is kept so that waits go on growing.
void Online::disconnect() {
  socket_.reset();
  ticket_.reset();
  outbox_.clear();
  checkpoints_ = false;
  checkpoint_sent_.reset();
  in_flight_.reset();
  connected_ = false;
  connected_at_.reset();
  bootstrap_ = false;
  transfer_ = {};
  presence_ = std::make_shared<tsr_sync::presence::Presence>();
  published_.reset();
}

void Online::backoff(Instant at, const common::Uuid& document) {
  // Has to come before disconnect(), which clears connected_at_. A connection that lasted 30
  // seconds starts the waits over; one that drops sooner counts as another failed attempt.
  if (connected_at_ && at - *connected_at_ >= kSteadyConnection) attempt_ = 0;
  disconnect();
  retry_at_ = at + backoff_delay(attempt_, long_backoff_, document);
  if (attempt_ != std::numeric_limits<std::uint32_t>::max()) ++attempt_;
}

// Codes 1, 2, 3 and 6 set denied_ and so stop retries; the others leave it false and the session
// reconnects. Code 3 marks the document ended but leaves the member, role and write access as they
// were, while 1, 2 and 6 take them away.
void Online::reject(std::uint8_t code, Binding& binding, tsr_blocks::Editor& editor,
                    tsr_model::props::Props& store) {
  ended_ = code == 3;
  replica_expired_ = code == 6;
  denied_ = code == 1 || code == 2 || code == 3 || code == 6;
  if (code == 1 || code == 2 || code == 6) {
    member_.reset();
    members_.clear();
    binding.role = "viewer";
    editor.set_read_only(true);
    store.set_write_access(WriteAccess::None);
  }
}

// Unlike reject(), this leaves binding.role alone, since the role belongs to a different account's
// binding.
void Online::deny_account(tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  denied_ = true;
  member_.reset();
  members_.clear();
  editor.set_read_only(true);
  store.set_write_access(WriteAccess::None);
}

// Takes the changed flag along because events handled before the failure may already have altered
// the document.
StepResult Online::fail(std::string error, Instant at, const common::Uuid& document,
                        tsr_ui_schedule::Deadlines& deadlines, bool changed) {
  backoff(at, document);
  if (!denied_ && !stopped_) deadlines.request(retry_at_);
  return {changed, std::move(error)};
}

StepResult Online::drive(tsr_cloud_client::cloud::Cloud cloud, connection::Wake wake,
                         tsr_ui_schedule::Deadlines& deadlines, Binding& binding,
                         tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                         tsr_model::props::Props& store, tsr_sync::presence::State state) {
  auto document = common::Uuid::parse(binding.document);
  if (!document) return {false, std::string(kInvalidDocument)};
  const Instant at = now();
  if (denied_ || stopped_) return {};

  if (ticket_) {
    auto got = ticket_->try_recv();
    using Status = net::Received<connection::TicketResult>::Status;
    // The channel closed without a result. backoff() drops the ticket, so control falls into the
    // no-socket branch below, which requests the retry deadline.
    if (got.status == Status::Closed) {
      backoff(at, *document);
    } else if (got.status == Status::Value) {
      auto result = std::move(*got.value);
      ticket_.reset();
      if (!result) {
        // Runs before the backoff so that denied_ is settled when the next lines decide whether to
        // ask for a retry.
        if (result.error().code) reject(*result.error().code, binding, editor, store);
        backoff(at, *document);
        if (!denied_) deadlines.request(retry_at_);
        return {false, std::move(result.error().message)};
      }
      checkpoints_ = result->checkpoints;
      socket_ = std::make_unique<connection::Socket>(connection::connect(result->url, wake));
    }
  }

  if (!socket_) {
    // No deadline is needed while a ticket is on its way, as the request wakes the caller when it
    // ends.
    if (ticket_) return {};
    if (retry_at_ <= at) {
      kick_ticket(std::move(cloud), *document, std::move(wake));
      return {};
    }
    deadlines.request(retry_at_);
    return {};
  }

  bool changed = false;
  // Incoming events come first, so the batches below are cut against the newest relay version and
  // the newest role.
  if (auto error = connected(*document, binding, mirror, editor, store, at, changed))
    return fail(std::move(*error), at, *document, deadlines, changed);

  // Announce a confirmed checkpoint the relay's version covers.
  if (checkpoints_ && connected_ && !bootstrap_ && binding.checkpoint &&
      checkpoint_sent_ != binding.checkpoint && server_version_.includes_all(*binding.checkpoint)) {
    outbox_.push_back({ClientMsg::Checkpoint{binding.checkpoint->encode()}});
    // Keeps the same checkpoint from being queued on each pass; disconnect() clears it, so a new
    // connection announces it again.
    checkpoint_sent_ = binding.checkpoint;
  }

  // One group of updates is outstanding at a time. Edits made meanwhile stay in the mirror and go
  // out after the ack, when server_version_ has moved past the group.
  if (connected_ && !bootstrap_ && !in_flight_ && !update_too_large_ && member_) {
    std::optional<std::pair<std::vector<crdt::Bytes>, crdt::VersionVector>> batches;
    std::optional<tsr_sync::Error> failure;
    if (member_->role.can_edit()) {
      // An editor's batches cover everything, so the mirror's current version describes them. The
      // comment path below returns its own version, because other local edits may be left out of
      // it.
      auto got = mirror.updates_batched(server_version_, kUpdateLimit);
      if (got) {
        batches.emplace(std::move(*got), mirror.document().version());
      } else {
        failure = got.error();
      }
    } else if (member_->role.can_comment()) {
      auto got = mirror.comment_updates_batched(server_version_, kUpdateLimit);
      if (got) {
        batches = std::move(*got);
      } else {
        failure = got.error();
      }
    }
    if (failure) {
      // Being over the limit doesn't cost the connection: incoming updates still arrive, and the
      // flag keeps later passes from trying to send again.
      if (failure->kind == tsr_sync::Error::Kind::UpdateLimit) {
        update_too_large_ = true;
      } else {
        return fail(failure->display(), at, *document, deadlines, changed);
      }
    } else if (batches && !batches->first.empty()) {
      // The group is known by its last number. With next_seq_ at 7 and three blobs, they go out as
      // 7, 8 and 9, and in_flight_ holds 9 with the version reached once all three are stored.
      std::uint64_t last = next_seq_;
      for (auto& blob : batches->first) {
        last = next_seq_++;
        outbox_.push_back({ClientMsg::Update{last, std::move(blob)}});
      }
      in_flight_.emplace(last, std::move(batches->second));
    }
  }

  if (connected_) binding.server_version = server_version_.encode();

  while (!outbox_.empty()) {
    auto sent = socket_->try_send(outbox_.front());
    if (!sent) return fail(std::move(sent.error()), at, *document, deadlines, changed);
    // The socket can't take more now. The message stays at the front, so order holds, and the
    // deadline below brings another try in 16 ms.
    if (!*sent) break;
    outbox_.pop_front();
  }

  // Presence goes straight to the socket instead of through the outbox, so a stale position is
  // never left queued behind updates.
  if (connected_ && !bootstrap_) {
    if (auto error =
            send_presence(binding.replica, mirror, editor, at, deadlines, std::move(state)))
      return fail(std::move(*error), at, *document, deadlines, changed);
  }
  if (!outbox_.empty()) deadlines.request(at + kBackedUp);
  return {changed, std::nullopt};
}

// Applies what the socket has received. A returned text means the connection must be dropped, and
// events after that one are not handled; nullopt means carry on.
std::optional<std::string> Online::connected(const common::Uuid& document, Binding& binding,
                                             tsr_sync::Mirror& mirror, tsr_blocks::Editor& editor,
                                             tsr_model::props::Props& store, Instant at,
                                             bool& changed) {
  for (auto& event : socket_->poll()) {
    if (std::holds_alternative<Event::Connected>(event.value)) {
      ClientMsg::Hello hello;
      hello.replica = binding.replica;
      hello.document = document;
      hello.kind = tsr_sync_protocol::DocKind::Document;
      // Lane 0 stands for none assigned yet, so it is left out and the relay's welcome supplies
      // one.
      if (binding.lane != 0) hello.lane = binding.lane;
      hello.versions = mirror.document().version().encode();
      // This side already has a document, so it reports its version instead of asking for a full
      // snapshot as the first open does.
      hello.snapshot = false;
      outbox_.push_back({std::move(hello)});
      continue;
    }
    if (auto* closed = std::get_if<Event::Closed>(&event.value)) return closed->reason;
    auto& message = std::get<Event::Message>(event.value).message.msg;

    if (auto* welcome = std::get_if<ServerMsg::Welcome>(&message)) {
      const common::Uuid& account = welcome->member.user;
      // Checked before anything from the welcome is stored, so another account's role or members
      // never reach the binding or the editor.
      if ((scope_ && *scope_ != account) || (verified_ && *verified_ != account)) {
        deny_account(editor, store);
        return std::string(kOtherAccount);
      }
      if (welcome->lane == 0 || welcome->lane >= kLaneCount) return std::string(kInvalidLane);
      binding.lane = welcome->lane;
      binding.role = std::string(welcome->role.as_str());
      binding.enable_journals(editor, store);
      auto relay = crdt::VersionVector::decode(welcome->versions);
      if (!relay) return relay.error().display();
      server_version_ = std::move(*relay);
      verified_ = account;
      members_ = welcome->members;
      member_ = welcome->member;
      role_ = welcome->granted;
      connected_ = true;
      connected_at_ = at;
      // Until a Stored message clears this, drive() holds back updates, checkpoints and presence.
      // Only the owner uploads the first snapshot; other members wait.
      bootstrap_ = welcome->bootstrap;
      if (bootstrap_ && welcome->role == Role::Owner) {
        auto snapshot = bootstrap_snapshot(mirror);
        if (!snapshot) return snapshot.error();
        for (auto& part : bootstrap_parts(*snapshot)) outbox_.push_back(std::move(part));
      }
    } else if (auto* part = std::get_if<ServerMsg::Snapshot>(&message)) {
      auto accepted = transfer_.accept(part->offset, part->total, std::move(part->bytes));
      if (!accepted) {
        // The same bad data could well come again at once, so later waits may grow to 300 seconds
        // instead of 30.
        long_backoff_ = true;
        return accepted.error().display();
      }
      if (auto* whole = std::get_if<crdt::Bytes>(&*accepted)) {
        if (auto error = adopt(*whole, mirror, editor, store, changed)) return error;
      }
    } else if (auto* update = std::get_if<ServerMsg::Update>(&message)) {
      auto versions = crdt::read_blob_versions(update->update);
      if (!versions) {
        long_backoff_ = true;
        return versions.error().display();
      }
      // Must precede the move of the update's bytes below only in spirit of order: noting the
      // relay's version first means these changes aren't offered back to it in this pass.
      merge(server_version_, versions->end);
      const crdt::Bytes blobs[] = {std::move(update->update)};
      auto pulled = mirror.pull_into(blobs, editor, store);
      if (!pulled) {
        long_backoff_ = true;
        return pulled.error().display();
      }
      changed = changed || *pulled;
    } else if (auto* ack = std::get_if<ServerMsg::Ack>(&message)) {
      // Only the number of the group's last blob matches. In a group of 7, 8 and 9, acks for 7 and
      // 8 change nothing, and the one for 9 moves server_version_ and frees the next group.
      if (in_flight_ && in_flight_->first == ack->seq) {
        merge(server_version_, in_flight_->second);
        in_flight_.reset();
        attempt_ = 0;
        long_backoff_ = false;
        refused_.reset();
      }
    } else if (auto* presence = std::get_if<ServerMsg::Presence>(&message)) {
      if (auto applied = presence_->apply(presence->state); !applied)
        ecs::log::warn("Ignored a collaboration presence frame: " + applied.error());
    } else if (auto* list = std::get_if<ServerMsg::Members>(&message)) {
      // A list that comes before the welcome has no own entry to compare with, so it is stored
      // without touching the role.
      if (member_) {
        auto mine = std::ranges::find(list->members, member_->user, &Member::user);
        // Being absent from the list means membership was withdrawn, which is handled like a
        // rejection with code 1.
        if (mine == list->members.end()) {
          reject(1, binding, editor, store);
          return std::string(kNoAccess);
        }
        const Role before = member_->role;
        const Role after = mine->role;
        // Going from editor to commenter counts as a loss too, although comments may still be
        // sent.
        const bool lost = (before.can_edit() && !after.can_edit()) ||
                          (before.can_comment() && !after.can_comment());
        member_ = *mine;
        binding.role = std::string(after.as_str());
        binding.apply_role(editor, store);
        if (lost) {
          // Queued updates were cut under the old role and could hold changes the new one may not
          // send. Other messages stay queued. With in_flight_ cleared, the next pass cuts a fresh
          // group for the new role, and a late ack for the old group no longer matches.
          std::erase_if(outbox_, [](const ClientMsg& m) {
            return std::holds_alternative<ClientMsg::Update>(m.msg);
          });
          in_flight_.reset();
        }
      }
      members_ = list->members;
      role_ = list->granted;
    } else if (auto* rejected = std::get_if<ServerMsg::Rejected>(&message)) {
      const auto code = static_cast<std::uint8_t>(rejected->code);
      // These codes don't deny access, so the session will retry, but with the longer cap.
      if (code == 0 || code == 4 || code == 5) long_backoff_ = true;
      if (code == 5) refused_ = rejected->message;
      reject(code, binding, editor, store);
      return rejected->message;
    } else if (auto* stored = std::get_if<ServerMsg::Stored>(&message)) {
      auto relay = crdt::VersionVector::decode(stored->versions);
      if (!relay) return relay.error().display();
      server_version_ = std::move(*relay);
      // The relay now holds a base state, so normal traffic may start on the next lines of the
      // same pass.
      bootstrap_ = false;
      attempt_ = 0;
      long_backoff_ = false;
      refused_.reset();
    }
    // Noop: nothing to do.
  }
  return std::nullopt;
}

// Brings in a full snapshot in one of three ways. Say its history starts at {B:4} and it reaches
// {A:3, B:9}. Local {A:5, B:4} includes the start and is merged. Local {A:3, B:2} is too old to
// merge but holds nothing new, so it is replaced. Local {A:5, B:2} is too old and also has edits
// the snapshot lacks, so syncing stops.
std::optional<std::string> Online::adopt(const crdt::Bytes& snapshot, tsr_sync::Mirror& mirror,
                                         tsr_blocks::Editor& editor, tsr_model::props::Props& store,
                                         bool& changed) {
  // Uses the local peer id, so if this copy takes the mirror's place, later edits continue under
  // the same peer.
  auto fresh = tsr_sync::Mirror::from_snapshot(snapshot, mirror.document().peer_id());
  if (!fresh) {
    long_backoff_ = true;
    return fresh.error().display();
  }
  const crdt::VersionVector local = mirror.document().version();
  const crdt::VersionVector base = fresh->document().shallow_since_version();
  if (local.includes_all(base)) {
    const crdt::Bytes blobs[] = {snapshot};
    auto pulled = mirror.pull_into(blobs, editor, store);
    if (!pulled) {
      long_backoff_ = true;
      return pulled.error().display();
    }
    changed = changed || *pulled;
    return std::nullopt;
  }
  if (fresh->document().version().includes_all(local)) {
    auto projection = fresh->rebuild();
    if (auto applied = projection.apply(editor, store); !applied) {
      long_backoff_ = true;
      return applied.error().display();
    }
    // Swapped in only after the projection was applied, so a failure leaves the old mirror in
    // place.
    mirror = std::move(*fresh);
    changed = true;
    return std::nullopt;
  }
  // Neither merging nor replacing would keep both sides. Setting stopped_ prevents retries, and
  // the local edits remain in the mirror.
  stopped_ = std::string(kUnsynchronized);
  return SnapshotError{true, {}}.display();
}

std::optional<std::string> Online::send_presence(const common::Uuid& replica,
                                                 tsr_sync::Mirror& mirror,
                                                 const tsr_blocks::Editor& editor, Instant at,
                                                 tsr_ui_schedule::Deadlines& deadlines,
                                                 tsr_sync::presence::State state) {
  const auto caret = editor.cursor();
  // The caller's values are discarded; positions are captured through the mirror, so they refer to
  // document content and not to plain offsets. The anchor is left empty without a selection.
  state.caret.reset();
  state.anchor.reset();
  if (auto c = mirror.capture_cursor(caret.block, caret.offset, crdt::Side::Middle))
    state.caret = c->encode();
  if (editor.selection()) {
    if (auto anchor = editor.anchor())
      if (auto a = mirror.capture_cursor(anchor->block, anchor->offset, crdt::Side::Middle))
        state.anchor = a->encode();
  }
  // Measured from the last recorded send. After one at t, an unchanged state waits until t + 10 s
  // and a changed one until t + 50 ms; an earlier call just books that moment.
  if (published_) {
    const auto due =
        published_->first +
        (same_presence(published_->second, state) ? kPresenceHeartbeat : kPresenceSpacing);
    if (at < due) {
      deadlines.request(due);
      return std::nullopt;
    }
  }
  auto bytes = presence_->encode(replica.to_string(), state);
  if (!bytes) {
    ecs::log::warn("Skipped collaboration presence: " + bytes.error().display());
    // Recorded as if sent, so a state that can't be encoded is tried and logged again at the
    // heartbeat, not on each pass.
    published_.emplace(at, std::move(state));
    return std::nullopt;
  }
  if (!socket_) return std::nullopt;
  auto sent = socket_->try_send({ClientMsg::Presence{std::move(*bytes)}});
  if (!sent) return std::move(sent.error());
  if (*sent) {
    published_.emplace(at, std::move(state));
    deadlines.request(at + kPresenceHeartbeat);
  } else {
    // The socket was full. published_ stays as it was, so the state still counts as unsent and is
    // tried again in 50 ms.
    deadlines.request(at + kPresenceSpacing);
  }
  return std::nullopt;
}

}  // namespace tsr_sync_ui::online
