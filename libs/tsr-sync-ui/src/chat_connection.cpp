// The shared chat's relay connection: tickets, the socket of its own,
// acknowledged sends of at most four updates, refusals set aside after five
// in a row, back-off, pausing and the last sends of the drop step.
#include <algorithm>
#include <limits>

#include "crdt/doc.hpp"
#include "ecs/log.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "chat_state.hpp"

namespace tsr_sync_ui::chat {

using namespace std::chrono_literals;
using tsr_sync::chat::Chat;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::ServerMsg;
using Event = tsr_sync_transport::Event<ServerMsg>;

namespace {

// update() requests a deadline this long after typed_at, so the lapse is noticed even when nothing
// else wakes the frame.
constexpr auto kTypingFor = 3s;
constexpr auto kBackedUp = 16ms;
// A connection has to last this long after its Welcome before losing it restarts the back-off.
// Shorter ones keep lengthening the wait, so a relay that accepts and then drops is not hammered.
constexpr auto kSteadyConnection = 30s;

// Keeps the higher end for each peer, so the target never moves backwards: {A:5, B:2} merged with
// {A:3, C:4} gives {A:5, B:2, C:4}.
void merge(crdt::VersionVector& into, const crdt::VersionVector& other) {
  for (const auto& [peer, end] : other.entries())
    if (end > into.get(peer)) into.set(peer, end);
}

// Doubles from one second and stops at 32 seconds from attempt 5 on, plus 0 to 249 ms taken from
// the document id so that chats do not all retry together. With attempt 3 and a tail of 1000, the
// jitter is (3 ^ 1000) % 250 = 1003 % 250 = 3, giving 8003 ms.
std::chrono::milliseconds delay(std::uint32_t attempt, const Uuid& document) {
  std::uint64_t tail = 0;
  for (std::size_t i = 8; i < 16; ++i) tail = (tail << 8) | document.bytes[i];
  const auto jitter = static_cast<std::int64_t>((std::uint64_t{attempt} ^ tail) % 250);
  return std::chrono::milliseconds((std::int64_t{1000} << std::min<std::uint32_t>(attempt, 5)) +
                                   jitter);
}

}  // namespace

using Fail = std::optional<std::string>;

namespace {

// The session's per-frame work as free functions over its fields.
struct Driver {
  SharedChat& chat;
  SharedChat::State& s;
  tsr_ui_schedule::Deadlines& deadlines;

  // Drops updates from the front of pending for as long as server_version covers them. It stops at
  // the first uncovered one, so callers must raise server_version before calling.
  Fail ack() {
    while (!s.pending.empty() && s.server_version.includes_all(s.pending.front().end_version)) {
      // The file goes before the entry in memory. If the removal fails, the update stays pending
      // and the returned error closes the connection.
      if (s.outbox)
        if (auto done = s.outbox->ack(s.pending.front().counter); !done) return done.error();
      s.pending.pop_front();
      // An accepted update proves that sending works, so the notice about unsent changes, the
      // refusal flag and the back-off all start over.
      s.unsent.reset();
      s.refused_updates = false;
      s.attempt = 0;
    }
    return std::nullopt;
  }

  Fail import(const crdt::Bytes& bytes) {
    auto changed = s.chat.import(bytes);
    if (!changed) return changed.error().display();
    if (*changed) {
      // Staging must hold the same operations as the chat. A copy that cannot take the import is
      // discarded instead of being left behind.
      if (s.staging && !s.staging->import(bytes)) s.staging.reset();
      ++s.revision;
    }
    return std::nullopt;
  }

  // Matches account and peer, so runs of the same account on another replica are left alone.
  // Returning a separate list lets after_message() finish runs while looping over it.
  std::vector<ActiveRun> my_runs() {
    std::vector<ActiveRun> out;
    const auto peer = s.peer();
    for (const auto& r : chat.active_runs())
      if (r.owner == s.account && r.peer == peer) out.push_back(r);
    return out;
  }

  // Gives up on all pending updates, not just the refused one, and replaces the local document
  // with a fresh one. The returned notice makes update() disconnect, which also clears in_flight;
  // the next Hello then carries the fresh document's version.
  Fail set_aside(const std::string& reason) {
    std::vector<Pending> all(s.pending.begin(), s.pending.end());
    s.pending.clear();
    const std::size_t n = all.size();
    std::optional<std::string> keeping;
    if (s.outbox)
      if (auto moved = s.outbox->set_aside(all); !moved) keeping = moved.error();
    if (auto fresh = Chat::create(s.peer()))
      s.chat = std::move(*fresh);
    else
      ecs::log::warn("Could not reset the shared chat: " + fresh.error().display());
    s.staging.reset();
    s.continuations.clear();
    s.synced = s.catching_up = s.refused_updates = false;
    s.rejected_counter.reset();
    s.rejections = 0;
    s.attempt = 0;
    // The next catch-up then stops every active run of this replica, as after a first start, not
    // only the interrupted ones.
    s.first_sync = true;
    ++s.revision;
    // The reason is put inside brackets before a full stop, so "Too large." becomes "(Too
    // large).".
    std::string trimmed = reason;
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
    std::string notice = std::to_string(n) + " of your chat " + (n == 1 ? "change" : "changes") +
                         " could not be sent (" + trimmed + "). " +
                         (n == 1 ? "It is" : "They are") +
                         " kept on this device and left out of the shared chat.";
    if (keeping) notice += " (Keeping them failed: " + *keeping + ")";
    s.unsent = notice;
    return notice;
  }

  // Any returned text, even an empty one, makes update() drop the connection; nullopt means carry
  // on.
  Fail handle(ServerMsg message) {
    if (auto* w = std::get_if<ServerMsg::Welcome>(&message.msg)) {
      if (w->member.user != s.account || w->bootstrap)
        return std::string("Unexpected identity or bootstrap for the shared chat");
      auto version = crdt::VersionVector::decode(w->versions);
      if (!version) return version.error().display();
      // Replaced, not merged: the relay's own statement is the starting point for this connection.
      s.server_version = std::move(*version);
      s.member = w->member;
      s.members = w->members;
      s.welcomed = s.catching_up = true;
      s.connected_at = s.now();
      ++s.revision;
      // Clears updates the relay already holds, such as those whose Ack was lost with the previous
      // socket.
      return ack();
    }
    if (auto* part = std::get_if<ServerMsg::Snapshot>(&message.msg)) {
      // A snapshot comes in parts, and nothing is imported until accept() hands back the whole.
      auto accepted = s.transfer.accept(part->offset, part->total, std::move(part->bytes));
      if (!accepted) return accepted.error().display();
      if (auto* whole = std::get_if<crdt::Bytes>(&*accepted)) return import(*whole);
      return std::nullopt;
    }
    if (auto* u = std::get_if<ServerMsg::Update>(&message.msg)) {
      auto versions = crdt::read_blob_versions(u->update, false);
      if (!versions) return versions.error().display();
      if (auto failed = import(u->update)) return failed;
      // Merged only after the import succeeded, so server_version does not count an update that
      // the local document failed to take.
      merge(s.server_version, versions->end);
      return ack();
    }
    if (auto* a = std::get_if<ServerMsg::Ack>(&message.msg)) {
      // Acks count only in sending order. With in_flight holding (7, 40) and (8, 52), an Ack for 8
      // is ignored, while an Ack for 7 covers the update with counter 40.
      if (s.in_flight.empty() || s.in_flight.front().first != a->seq) return std::nullopt;
      // The front update may already be gone, because a Welcome or an Update showed that the relay
      // had it. Comparing counters avoids crediting the Ack to a later update.
      if (!s.pending.empty() && s.pending.front().counter == s.in_flight.front().second)
        merge(s.server_version, s.pending.front().end_version);
      s.in_flight.pop_front();
      return ack();
    }
    if (auto* m = std::get_if<ServerMsg::Members>(&message.msg)) {
      auto mine = std::find_if(m->members.begin(), m->members.end(),
                               [&](const Member& x) { return x.user == s.account; });
      if (mine == m->members.end()) {
        s.denied = true;
        return std::string("Membership in this chat ended");
      }
      s.member = *mine;
      s.members = m->members;
      ++s.revision;
      return std::nullopt;
    }
    if (auto* r = std::get_if<ServerMsg::Rejected>(&message.msg)) {
      const auto code = static_cast<std::uint8_t>(r->code);
      if (code == 1 || code == 2 || code == 3 || code == 6) s.denied = true;
      if (code == 0 || code == 5) s.refused_updates = true;
      // Counts refusals of the same front update across reconnects, as disconnect() leaves the
      // count alone. A different front counter starts again at 1, and the fifth refusal of one
      // update sets everything aside.
      if (code == 5 && !s.pending.empty()) {
        const auto counter = s.pending.front().counter;
        if (s.rejected_counter == counter) {
          ++s.rejections;
        } else {
          s.rejected_counter = counter;
          s.rejections = 1;
        }
        if (s.rejections >= 5) return set_aside(r->message);
      }
      return r->message;
    }
    if (std::holds_alternative<ServerMsg::Stored>(message.msg))
      return std::string("Unexpected bootstrap on a chat connection");
    return std::nullopt;  // presence and no-ops
  }

  Fail after_message() {
    // Catching up ends once the local document holds all that the relay is known to have. Own runs
    // are stopped only then, since earlier the document may lack their latest state.
    if (s.welcomed && s.catching_up && s.chat.document().version().includes_all(s.server_version)) {
      s.synced = true;
      for (const auto& r : my_runs())
        if (s.first_sync || s.interrupted.contains(r.run))
          if (auto done = chat.finish_run(r.run, RunState::Stopped); !done) return done.error();
      s.catching_up = s.first_sync = false;
      s.interrupted.clear();
      // With nothing left to send, an earlier refusal no longer justifies a longer wait.
      if (s.pending.empty() && s.refused_updates) {
        s.refused_updates = false;
        s.attempt = 0;
      }
    }
    // The marker keeps the connection alive in the background, so it goes only when no own run is
    // active and no update is waiting. The file is removed first; on failure the flag stays set.
    if (s.run_marker && s.live() && s.pending.empty() && my_runs().empty()) {
      if (s.outbox)
        if (auto done = s.outbox->set_run_marker(false); !done) return done.error();
      s.run_marker = false;
    }
    return std::nullopt;
  }

  // Resets the connection state and schedules the next attempt, but keeps pending so the updates
  // are sent again. Returns the text only when it differs from the last error, so a repeated
  // failure is reported once.
  std::optional<std::string> disconnect(std::string text, bool active) {
    const Instant now = s.now();
    if (s.connected_at && now - *s.connected_at >= kSteadyConnection) s.attempt = 0;
    // Remembered so that after_message() can stop these runs once the chat has caught up again.
    for (const auto& r : my_runs()) s.interrupted.insert(r.run);
    s.ticket.reset();
    s.socket.reset();
    s.in_flight.clear();
    s.join_pending = s.welcomed = s.catching_up = false;
    s.connected_at.reset();
    s.transfer = {};
    if (s.denied) {
      s.member.reset();
      s.synced = false;
      s.members.clear();
    }
    s.retry_at = now + delay(s.attempt, s.document);
    // Raised after the delay is computed, so the first failure waits about one second and the next
    // about two. The check keeps the counter from wrapping to 0.
    if (s.attempt != std::numeric_limits<std::uint32_t>::max()) ++s.attempt;
    ++s.revision;
    // A denied session gets no wake-up, and update() returns early for it.
    if (!s.denied) deadlines.request(s.retry_at);
    std::optional<std::string> out;
    if (text != s.last_error) out = text;
    s.last_error = std::move(text);
    if (!active) chat.pause_if_idle();
    return out;
  }

  // Sends pending updates after the threshold; `limit` caps them.
  Fail send(std::size_t limit, bool quiet) {
    // Updates up to the last one in flight are already on their way. This relies on pending being
    // in ascending counter order: with 40, 52 and 60 pending and 40 in flight, 52 and 60 are sent.
    const std::int32_t threshold = s.in_flight.empty() ? 0 : s.in_flight.back().second;
    std::size_t sent = 0;
    for (const auto& update : s.pending) {
      if (sent >= limit) break;
      if (update.counter <= threshold) continue;
      const std::uint64_t seq = s.last_seq + 1;
      auto queued = s.socket->try_send(ClientMsg{ClientMsg::Update{seq, update.bytes}});
      if (!queued) return quiet ? std::nullopt : std::optional<std::string>(queued.error());
      // The socket is full. The sequence number is not used up, and the same update is tried again
      // later.
      if (!*queued) {
        if (!quiet) deadlines.request(s.now() + kBackedUp);
        break;
      }
      s.last_seq = seq;
      s.in_flight.emplace_back(seq, update.counter);
      ++sent;
    }
    return std::nullopt;
  }
};

}  // namespace

std::optional<std::string> SharedChat::update(bool active, tsr_cloud_client::cloud::Cloud cloud,
                                              std::uint32_t lane, connection::Wake waker,
                                              tsr_ui_schedule::Deadlines& deadlines) {
  auto& s = *s_;
  Driver d{*this, s, deadlines};
  if (!active) {
    pause_if_idle();
    // An inactive chat goes on only while it has a run marker or updates to deliver.
    if (!s.run_marker && s.pending.empty()) return std::nullopt;
  }
  const Instant now = s.now();
  if (s.typed_at && now - *s.typed_at < kTypingFor) deadlines.request(*s.typed_at + kTypingFor);
  auto finish = [&]() -> std::optional<std::string> {
    if (s.live()) s.last_error.reset();
    if (!active) pause_if_idle();
    return std::nullopt;
  };
  if (s.denied) return finish();

  if (s.ticket) {
    auto got = s.ticket->try_recv();
    using Status = net::Received<connection::TicketResult>::Status;
    if (got.status == Status::Empty) return finish();
    if (got.status == Status::Closed) return d.disconnect("Chat ticket request ended", active);
    auto result = std::move(*got.value);
    s.ticket.reset();
    if (!result) {
      // An error with a code is final and ends retries; one without a code goes through the normal
      // back-off.
      if (result.error().code) s.denied = true;
      return d.disconnect(result.error().message, active);
    }
    s.socket = std::make_unique<connection::Socket>(connection::connect(result->url, waker));
  }

  if (!s.socket) {
    if (now < s.retry_at) {
      deadlines.request(s.retry_at);
      return finish();
    }
    s.ticket = std::make_unique<connection::TicketReceiver>(
        connection::request_ticket(std::move(cloud), s.document, true, waker));
    return finish();
  }

  for (auto& event : s.socket->poll()) {
    if (std::holds_alternative<Event::Connected>(event.value)) {
      s.join_pending = true;
    } else if (auto* closed = std::get_if<Event::Closed>(&event.value)) {
      // Return at once here and below: disconnect() has destroyed the socket being polled.
      return d.disconnect(closed->reason, active);
    } else {
      auto& message = std::get<Event::Message>(event.value).message;
      if (auto failed = d.handle(std::move(message))) return d.disconnect(*failed, active);
      if (auto failed = d.after_message()) return d.disconnect(*failed, active);
    }
  }

  // Stays set until the socket takes the Hello. Each try rebuilds it, so it carries the document's
  // current version.
  if (s.join_pending) {
    ClientMsg::Hello hello;
    hello.version = 2;
    hello.replica = s.replica;
    hello.document = s.document;
    hello.kind = tsr_sync_protocol::DocKind::Chat;
    if (lane != 0) hello.lane = lane;
    hello.versions = s.chat.document().version().encode();
    hello.snapshot = false;
    auto queued = s.socket->try_send(ClientMsg{std::move(hello)});
    if (!queued) return d.disconnect(queued.error(), active);
    if (*queued)
      s.join_pending = false;
    else
      deadlines.request(s.now() + kBackedUp);
  }

  if (s.live() && s.in_flight.size() < kMaxInFlight)
    if (auto failed = d.send(kMaxInFlight - s.in_flight.size(), false))
      return d.disconnect(*failed, active);
  return finish();
}

// Closes the connection only when no run marker is set and nothing is pending, so unsent work
// keeps it open.
void SharedChat::pause_if_idle() {
  auto& s = *s_;
  s.typed_at.reset();
  if (!s.outbox || s.run_marker || !s.pending.empty()) return;
  if (!s.ticket && !s.socket) {
    // Nothing is open here; only a leftover back-off is worth clearing, and one caused by refused
    // updates must survive.
    if (s.attempt == 0 || s.refused_updates) return;
  } else {
    s.ticket.reset();
    s.socket.reset();
  }
  s.in_flight.clear();
  s.join_pending = s.welcomed = s.catching_up = false;
  s.connected_at.reset();
  s.transfer = {};
  // Lets a reopened chat connect at once, unless the relay refused its updates.
  if (!s.refused_updates) {
    s.attempt = 0;
    s.retry_at = s.now();
  }
  ++s.revision;
}

SharedChat::~SharedChat() {
  if (!s_) return;
  // Runs before the send, so updates it adds to pending can still go out.
  stop_orphaned_runs(std::nullopt);
  // One last attempt without the in-flight cap. Errors are dropped, and the outbox files stay
  // because only an acknowledgement removes them.
  if (s_->socket && s_->live()) {
    tsr_ui_schedule::Deadlines ignored;
    Driver d{*this, *s_, ignored};
    (void)d.send(std::numeric_limits<std::size_t>::max(), true);
  }
}

}  // namespace tsr_sync_ui::chat
