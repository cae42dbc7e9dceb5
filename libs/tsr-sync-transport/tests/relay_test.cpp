// Replicas of a shared document and its chat converging through the
// loopback relay over real WebSockets. Each replica has a mirror over a
// real editor and property store, a chat and a presence store, and opens a
// document and a chat connection. A small driver does what the online
// session does: it sends the updates the relay has not acknowledged in
// batches of at most 1 MiB with consecutive sequence numbers, waits for the
// `Ack` of the last, pulls what arrives and publishes presence. The relay
// delays, duplicates and reorders forwarded updates from the seed. Every
// wait has a deadline; a failure names its seed (TSR_RELAY_SEED replays one,
// TSR_RELAY_STEPS sets its edits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <thread>

#include "crdt/ephemeral.hpp"
#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/chat.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/presence.hpp"
#include "tsr_sync/props.hpp"
#include "tsr_sync_transport/socket.hpp"
#include "tsr_sync_transport/testing/relay.hpp"

namespace tsr_sync_transport {
namespace {

using namespace std::chrono_literals;
using common::Uuid;
using testing::Relay;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using tsr_sync::Mirror;
using tsr_sync::chat::Chat;
using tsr_sync::presence::Presence;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::DocKind;
using tsr_sync_protocol::Member;
using tsr_sync_protocol::Role;
using tsr_sync_protocol::ServerMsg;

// 1 << 20 is 1,048,576 bytes. Document updates are split to fit it; a chat update goes out whole
// and is merely checked against it.
constexpr std::size_t kBatchLimit = 1 << 20;

// Made on first use and kept until the process ends, so a socket job spawned by one test still has
// its threads when the test is over.
net::Runtime& runtime() {
  static auto rt = net::Runtime::create({2, 2, "relay-test"});
  return **rt;
}

// Returns a value from 0 to n - 1, so n must not be zero. `next(3)` gives 0, 1 or 2.
struct Rng {
  std::uint64_t state;
  std::size_t next(std::size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33) % n;
  }
};

// `kind` keeps the ids of documents, accounts, replicas and chat messages apart even when their
// numbers agree. Bytes 6 and 8 carry the version 4 and variant marks of a UUID. `n` is cut to one
// byte, so 1 and 257 give the same id.
Uuid uuid_of(int n, int kind) {
  Uuid u;
  u.bytes[0] = static_cast<std::uint8_t>(kind);
  u.bytes[6] = 0x40;
  u.bytes[8] = 0x80;
  u.bytes[15] = static_cast<std::uint8_t>(n);
  return u;
}

const Uuid kDocument = uuid_of(1, 0xD0);

// Valid for 0 to 3, the size of the name table. Account 0 is the one owner, which decides who
// uploads the document.
Member member(int i) {
  static const char* const names[] = {"Ana", "Bo", "Cy", "Dee"};
  return {uuid_of(i, 0xAC), names[i], static_cast<std::uint8_t>(10 + i),
          i == 0 ? Role::Owner : Role::Editor};
}

// Account i is reached with "ticket-i". The fourth account is for the replica that joins late.
std::vector<testing::RelayAccount> accounts() {
  std::vector<testing::RelayAccount> out;
  for (int i = 0; i < 4; ++i) out.push_back({"ticket-" + std::to_string(i), member(i)});
  return out;
}

// Takes the higher end for each peer, so the result covers both inputs: {A: 3, B: 1} with {A: 2,
// C: 4} gives {A: 3, B: 1, C: 4}.
crdt::VersionVector merged(crdt::VersionVector a, const crdt::VersionVector& b) {
  for (const auto& [peer, end] : b.entries()) a.set(peer, std::max(a.get(peer), end));
  return a;
}

// One connection and the driver's view of the relay behind it.
struct Link {
  DocKind kind = DocKind::Document;
  std::optional<Socket<>> socket;
  bool connected = false;
  std::optional<ServerMsg::Welcome> welcome;
  bool bootstrapping = false;
  // Decides what is sent next: whatever the replica's document has beyond this version counts as
  // missing at the relay.
  crdt::VersionVector relay;  // what the relay holds
  std::uint64_t seq = 0;
  // While this is set nothing more is sent, so a link has one group of batches under way at a
  // time.
  std::optional<std::uint64_t> awaiting;  // the last sequence number sent
  crdt::VersionVector sent_version;       // the version it brings the relay to
  tsr_sync_protocol::SnapshotTransfer transfer;
  // Lists the parts received by a replica that fetches a snapshot. On the owner's link one entry
  // marks the bootstrap upload as sent.
  std::vector<std::pair<std::uint32_t, std::size_t>> parts;  // offset, length
  std::optional<crdt::Bytes> snapshot;
  // Any text here makes the next `until` fail at once, and `send_pending` stops sending on the
  // link.
  std::string failure;
};

struct Replica {
  int index = 0;
  Uuid id;
  Editor editor;
  Props store;
  // Stays empty in a replica that has not received the document yet, so code that needs it asks
  // `holds` first.
  std::optional<Mirror> mirror;
  std::optional<Chat> chat;
  Presence presence;
  Link doc;
  Link talk;
  std::optional<crdt::Cursor> caret;
  std::optional<tsr_sync::presence::State> shown;

  // Derived from the id, so the id has to be set before a chat or mirror is created for this peer.
  crdt::PeerId peer() const { return tsr_sync::replica_peer_id(id); }
};

ClientMsg hello(const Replica& r, DocKind kind, crdt::Bytes versions, bool snapshot) {
  return {ClientMsg::Hello{tsr_sync_protocol::kProtocolVersion, r.id, kDocument, kind, std::nullopt,
                           std::move(versions), snapshot}};
}

// Queues a frame, waiting for room in the outgoing queue.
::testing::AssertionResult send(Link& link, const ClientMsg& message) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    // An error ends the attempt, while `false` means the queue is full and the frame is tried
    // again after a millisecond, for up to ten seconds.
    auto sent = link.socket->try_send(message);
    if (!sent) return ::testing::AssertionFailure() << "send: " << sent.error();
    if (*sent) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(1ms);
  }
  return ::testing::AssertionFailure() << "outgoing queue stayed full";
}

// The `Hello` is queued at once, without waiting for the connection event; the job started on the
// runtime delivers it. The socket must be in the link by then, because `send` goes through it.
void open(Replica& r, Link& link, DocKind kind, Relay& relay, bool snapshot = false) {
  link.kind = kind;
  auto [socket, job] = Socket<>::connect(relay.url("ticket-" + std::to_string(r.index)));
  runtime().spawn(std::move(job));
  link.socket.emplace(std::move(socket));
  // A replica that asks for a snapshot has no mirror to read a version from, so it states an empty
  // one.
  crdt::Bytes versions = snapshot
                             ? crdt::VersionVector{}.encode()
                             : (kind == DocKind::Document ? r.mirror->document().version().encode()
                                                          : r.chat->document().version().encode());
  EXPECT_TRUE(send(link, hello(r, kind, std::move(versions), snapshot)));
}

bool holds(const Replica& r, const Link& link) {
  return link.kind == DocKind::Document ? r.mirror.has_value() : r.chat.has_value();
}

// The caller must know that the mirror or chat exists; a late replica has no document until its
// snapshot is complete.
crdt::Doc& doc_of(Replica& r, Link& link) {
  return link.kind == DocKind::Document ? r.mirror->document() : r.chat->document();
}

// Takes every event queued on a link: welcomes, acknowledgements, updates
// (pulled at once), presence and snapshot parts.
void receive(Replica& r, Link& link) {
  if (!link.socket) return;
  for (auto& event : link.socket->poll()) {
    if (std::holds_alternative<Event<ServerMsg>::Connected>(event.value)) {
      link.connected = true;
      continue;
    }
    if (auto* closed = std::get_if<Event<ServerMsg>::Closed>(&event.value)) {
      link.failure = "closed: " + closed->reason;
      continue;
    }
    auto& message = std::get<Event<ServerMsg>::Message>(event.value).message;
    if (auto* w = std::get_if<ServerMsg::Welcome>(&message.msg)) {
      link.welcome = *w;
      link.relay = *crdt::VersionVector::decode(w->versions);
      // The relay sets the bootstrap flag by what it has stored, whatever the account's role, but
      // takes an upload from the owner alone. Another role must not start one.
      link.bootstrapping = w->bootstrap && w->role == Role::Owner;
      // Both stores take ids from the lane, so it is set before this replica makes edits. The chat
      // connection brings the same lane and changes nothing here.
      if (link.kind == DocKind::Document) {
        r.editor.set_id_lane(w->lane);
        r.store.set_id_lane(w->lane);
      }
    } else if (auto* ack = std::get_if<ServerMsg::Ack>(&message.msg)) {
      // Acknowledgements for earlier batches match nothing and pass by. If batches 5, 6 and 7 were
      // sent, `awaiting` is 7, and the `Ack` of 7 settles all three, because the relay accepts
      // numbers only in sequence.
      if (link.awaiting == ack->seq) {
        // Merges the version noted when the batches were sent, not the current one: edits made
        // since then are not at the relay and must still count as missing.
        link.relay = merged(link.relay, link.sent_version);
        link.awaiting.reset();
      }
    } else if (auto* stored = std::get_if<ServerMsg::Stored>(&message.msg)) {
      link.relay = *crdt::VersionVector::decode(stored->versions);
      link.bootstrapping = false;
    } else if (auto* update = std::get_if<ServerMsg::Update>(&message.msg)) {
      if (!holds(r, link)) continue;  // still fetching its snapshot
      if (link.kind == DocKind::Document) {
        auto pulled = r.mirror->pull_into(std::span(&update->update, 1), r.editor, r.store);
        if (!pulled) link.failure = "pull: " + pulled.error().display();
      } else {
        auto imported = r.chat->import(update->update);
        if (!imported) link.failure = "chat import: " + imported.error().display();
      }
      // Whatever came from the relay the relay holds: every peer's end but ours.
      auto& d = doc_of(r, link);
      // Our own peer is left out because its newest changes may be unsent. With our end at 9, the
      // relay at 6 and another peer at 4, the relay's entry for that peer becomes 4 and ours stays
      // 6. Without this step the replica would send others' changes back. The copy keeps the
      // entries alive for the loop.
      const auto held = d.version();
      for (const auto& [peer, end] : held.entries())
        if (peer != d.peer_id()) link.relay.set(peer, std::max(link.relay.get(peer), end));
    } else if (auto* presence = std::get_if<ServerMsg::Presence>(&message.msg)) {
      if (auto applied = r.presence.apply(presence->state); !applied)
        link.failure = "presence: " + applied.error();
    } else if (auto* part = std::get_if<ServerMsg::Snapshot>(&message.msg)) {
      // The size is noted before the bytes are moved into the transfer on the next line.
      link.parts.emplace_back(part->offset, part->bytes.size());
      auto accepted = link.transfer.accept(part->offset, part->total, std::move(part->bytes));
      if (!accepted)
        link.failure = "snapshot: " + accepted.error().display();
      else if (auto* whole = std::get_if<crdt::Bytes>(&*accepted))
        link.snapshot = std::move(*whole);
    } else if (auto* rejected = std::get_if<ServerMsg::Rejected>(&message.msg)) {
      link.failure = "rejected: " + rejected->message;
    }
  }
}

// Sends what the relay lacks, unless an acknowledgement is outstanding.
void send_pending(Replica& r, Link& link) {
  // Before the `Welcome` the relay's version is unknown, so what it lacks cannot be worked out.
  if (!link.welcome || link.awaiting || !link.failure.empty() || !holds(r, link)) return;
  if (link.bootstrapping) {
    // True until the upload has been sent. Every pump comes through here while the relay has not
    // answered, and the marker below keeps the snapshot from being sent again.
    if (link.seq == 0 && link.parts.empty()) {
      auto snapshot = r.mirror->shallow_snapshot();
      if (!snapshot) {
        link.failure = snapshot.error().display();
        return;
      }
      const auto total = static_cast<std::uint32_t>(snapshot->size());
      for (std::size_t at = 0; at < snapshot->size(); at += tsr_sync_protocol::kSnapshotPartBytes) {
        const auto end = std::min(snapshot->size(), at + tsr_sync_protocol::kSnapshotPartBytes);
        EXPECT_TRUE(
            send(link, {ClientMsg::SnapshotPart{
                           static_cast<std::uint32_t>(at), total,
                           crdt::Bytes(snapshot->begin() + static_cast<std::ptrdiff_t>(at),
                                       snapshot->begin() + static_cast<std::ptrdiff_t>(end))}}));
      }
      link.parts.emplace_back(0, snapshot->size());  // marks the upload as sent
    }
    // No updates go out before `Stored` arrives. Edits made meanwhile are beyond the version it
    // names and follow as ordinary updates.
    return;
  }
  auto& d = doc_of(r, link);
  const auto version = d.version();
  if (link.relay.includes_all(version)) return;
  std::vector<crdt::Bytes> batches;
  if (link.kind == DocKind::Document) {
    auto b = r.mirror->updates_batched(link.relay, kBatchLimit);
    if (!b) {
      link.failure = b.error().display();
      return;
    }
    batches = std::move(*b);
  } else {
    auto b = r.chat->updates_since(link.relay);
    if (!b) {
      link.failure = b.error().display();
      return;
    }
    batches.push_back(std::move(*b));
  }
  // Numbers start at 1 and run on without a gap across groups of batches, as the relay demands.
  for (const auto& batch : batches) {
    EXPECT_LE(batch.size(), kBatchLimit);
    EXPECT_TRUE(send(link, {ClientMsg::Update{++link.seq, batch}}));
  }
  if (batches.empty()) return;
  link.awaiting = link.seq;
  // The version read before the batches were made, which is what the relay will hold once it has
  // taken the last of them.
  link.sent_version = version;
}

// One round without blocking. Receiving comes first, so an acknowledgement that has just arrived
// frees the link to send in the same round.
void pump(std::vector<Replica*>& replicas) {
  for (auto* r : replicas) {
    for (Link* link : {&r->doc, &r->talk}) {
      receive(*r, *link);
      send_pending(*r, *link);
    }
  }
}

// Pumps every replica until done holds, or fails at the deadline.
::testing::AssertionResult until(std::vector<Replica*>& replicas, const std::function<bool()>& done,
                                 std::string_view what, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Failures are looked at before `done`, so a refused or closed connection is reported at once
    // and by name instead of as a timeout. The deadline comes last, so the condition is tested at
    // least once.
    pump(replicas);
    for (auto* r : replicas)
      for (Link* link : {&r->doc, &r->talk})
        if (!link->failure.empty())
          return ::testing::AssertionFailure() << "replica " << r->index << " while waiting for "
                                               << what << ": " << link->failure;
    if (done()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= end)
      return ::testing::AssertionFailure() << "no " << what << " within " << limit.count() << " ms";
    std::this_thread::sleep_for(1ms);
  }
}

// Says that the relay has all of this replica's changes, not that the replica has all of the
// relay's. The document or chat must exist.
bool settled(Replica& r, Link& link) {
  return link.welcome && !link.awaiting && !link.bootstrapping &&
         link.relay.includes_all(doc_of(r, link).version());
}

std::vector<Block> starting_blocks() {
  // Enough text that a snapshot takes several parts.
  std::vector<Block> blocks;
  // 24 blocks of 700 letters make 16,800 characters. As 2 * 13 is 26, each block alternates
  // between two letters: for i = 1 they are `a` + 7 and `a` + 20, giving "huhu...". Blocks 0, 5,
  // 10, 15 and 20 are headings.
  for (std::uint64_t i = 0; i < 24; ++i) {
    std::string text;
    for (std::uint64_t j = 0; j < 700; ++j) text += static_cast<char>('a' + (i * 7 + j * 13) % 26);
    blocks.emplace_back(2 + i, i % 5 == 0 ? BlockKind::heading(2) : BlockKind::Paragraph, text);
  }
  return blocks;
}

// Makes one random change and writes it into the shared document. Typing holds two of the six
// cases and so comes up about twice as often as any other.
void edit(Replica& r, Rng& rng) {
  auto& e = r.editor;
  // Block 0 is left alone. The draw is taken modulo the block count less one, so the editor must
  // hold at least two blocks. The + 1 in the next line lets the cursor also stand behind the last
  // letter.
  const std::size_t b = 1 + rng.next(e.blocks().size() - 1);
  e.move_cursor(b, rng.next(e.blocks()[b].text.size() + 1), false);
  switch (rng.next(6)) {
    case 0:
    case 1: {
      const std::string text(1 + rng.next(3), static_cast<char>('A' + r.index));
      e.as_typing([&](Editor& t) { t.insert_text(text); });
      break;
    }
    case 2:
      e.split();
      break;
    case 3:
      e.backspace();
      break;
    case 4:
      // Each replica writes a key of its own, k0, k1 or k2, so replicas meet on the same slide but
      // do not compete for one value.
      r.store.set(Target::slide(1 + rng.next(3)), "k" + std::to_string(r.index),
                  PropValue::number(static_cast<double>(rng.next(100))));
      break;
    case 5: {
      const int n = static_cast<int>(r.chat->messages().size());
      tsr_sync::chat::Message m;
      // With n = 2, replicas 0, 1 and 2 get the numbers 9, 10 and 11, and the kind differs by
      // replica as well, so two replicas cannot pick the same id.
      m.id = uuid_of(n * 4 + r.index + 1, 0xC0 + r.index);
      m.at = 1'700'000'000'000 + n;
      m.author = {member(r.index).user, member(r.index).name, tsr_sync::chat::AuthorKind::Human};
      m.text = "hello from " + member(r.index).name + " @agent";
      m.addressed = tsr_sync::chat::addressed_to_agent(m.text, std::nullopt);
      // The number is cut to a byte, so in a long run n = 64 gives the id of n = 0 again. Such a
      // message is skipped instead of added twice.
      if (!r.chat->get(m.id)) {
        EXPECT_TRUE(r.chat->add(m));
        EXPECT_TRUE(r.chat->edit_text(m.id, m.author.user, m.text + "!"));
      }
      break;
    }
  }
  // Carries the editor's and the store's changes into the mirror's document, whose version decides
  // what is sent. It runs before the next pump, so an incoming update does not meet unflushed
  // edits. Chat changes are in the chat's own document already.
  auto flushed = r.mirror->flush(r.editor, r.store);
  EXPECT_TRUE(flushed) << flushed.error().display();
}

std::optional<tsr_sync::presence::MemberInfo> lookup(const Link& link, const Uuid& user) {
  for (const auto& m : link.welcome->members)
    if (m.user == user) return tsr_sync::presence::MemberInfo{m.name, m.colour};
  return std::nullopt;
}

// Plays one seed from start to end: the owner's bootstrap, random edits on three replicas, a wait
// until all agree, presence, and a fourth replica that joins by snapshot. An `ASSERT` returns from
// this function alone, so the caller has to look for failures itself.
void run(std::uint64_t seed, int steps) {
  SCOPED_TRACE("seed " + std::to_string(seed) +
               " (replay with TSR_RELAY_SEED=" + std::to_string(seed) + ")");
  Rng rng{seed};
  testing::RelayOptions options;
  options.accounts = accounts();
  // Each forwarded update waits 0 to 15 ms, and about 30 in 100 are delivered twice.
  options.faults = {seed, 15ms, 30};
  auto started = Relay::start(options);
  ASSERT_TRUE(started) << started.error();
  auto& relay = **started;

  std::vector<Replica> all(3);
  for (int i = 0; i < 3; ++i) {
    auto& r = all[static_cast<std::size_t>(i)];
    r.index = i;
    r.id = uuid_of(i, 0x5E);
    auto chat = Chat::create(r.peer());
    ASSERT_TRUE(chat);
    r.chat.emplace(std::move(*chat));
  }
  // The owner's document; the others open a copy of it.
  all[0].editor = Editor::create(starting_blocks());
  auto first = Mirror::from_stores(all[0].editor, all[0].store, all[0].peer());
  ASSERT_TRUE(first) << first.error().display();
  all[0].mirror.emplace(std::move(*first));
  // All three replicas start from this one snapshot and so share its history. The later updates
  // build on changes each of them already holds.
  auto copy = all[0].mirror->snapshot();
  ASSERT_TRUE(copy);
  for (std::size_t i = 1; i < 3; ++i) {
    auto mirror = Mirror::from_snapshot(*copy, all[i].peer());
    ASSERT_TRUE(mirror) << mirror.error().display();
    all[i].mirror.emplace(std::move(*mirror));
    // A placeholder; `rebuild_into` fills the editor and store from the mirror's document.
    all[i].editor = Editor::create({Block(9, BlockKind::Paragraph, "")});
    ASSERT_TRUE(all[i].mirror->rebuild_into(all[i].editor, all[i].store));
  }
  for (auto& r : all) {
    r.editor.set_journal_enabled(true);
    r.store.set_journal_enabled(true);
  }
  // Pointers into `all`, which keeps its size from here on, so they stay valid.
  std::vector<Replica*> replicas{&all[0], &all[1], &all[2]};

  // The owner connects first and uploads the document the relay lacks.
  open(all[0], all[0].doc, DocKind::Document, relay);
  // The others connect after this, so the relay already holds the document and asks none of them
  // for a bootstrap.
  ASSERT_TRUE(until(
      replicas, [&] { return settled(all[0], all[0].doc); }, "the bootstrap"));
  EXPECT_FALSE(all[0].doc.welcome->members.empty());
  for (auto& r : all) {
    if (r.index != 0) open(r, r.doc, DocKind::Document, relay);
    open(r, r.talk, DocKind::Chat, relay);
  }
  ASSERT_TRUE(until(
      replicas,
      [&] {
        for (auto& r : all)
          if (!r.doc.welcome || !r.talk.welcome) return false;
        return true;
      },
      "every welcome"));
  std::vector<std::uint32_t> lanes;
  for (auto& r : all) {
    EXPECT_EQ(r.doc.welcome->member, member(r.index));
    EXPECT_EQ(r.doc.welcome->members.size(), 4u);
    EXPECT_EQ(r.doc.welcome->role, r.index == 0 ? Role::Owner : Role::Editor);
    EXPECT_FALSE(r.talk.welcome->bootstrap);
    EXPECT_EQ(r.talk.welcome->lane, r.doc.welcome->lane);  // one lane per replica
    lanes.push_back(r.doc.welcome->lane);
  }
  // Sorting brings equal lanes side by side, where `adjacent_find` can see them.
  std::ranges::sort(lanes);
  EXPECT_EQ(std::ranges::adjacent_find(lanes), lanes.end()) << "lanes are unique";

  for (int step = 0; step < steps; ++step) {
    auto& r = all[rng.next(3)];
    edit(r, rng);
    // An `EXPECT` inside `edit` does not stop the run, so the loop leaves on its own before the
    // damage spreads to later steps.
    if (::testing::Test::HasFailure()) return;
    // Zero to two rounds of traffic, so edits are often made while others' updates are still under
    // way and the changes truly overlap.
    for (std::size_t n = rng.next(3); n > 0; --n) {
      pump(replicas);
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_TRUE(until(
      replicas,
      [&] {
        for (auto& r : all)
          if (!settled(r, r.doc) || !settled(r, r.talk)) return false;
        // Settled links alone would not do: an update may have reached the relay and still wait
        // out its delay on the way to another replica. Equal versions show that it arrived.
        for (auto& r : all)
          if (r.mirror->document().version() != all[0].mirror->document().version() ||
              r.chat->document().version() != all[0].chat->document().version())
            return false;
        return true;
      },
      "quiescence"));

  const auto stats = relay.stats();
  EXPECT_GT(stats.updates, 0u);
  // Each object has three connections, so an update goes to the other two; duplicates come on top.
  EXPECT_GE(stats.forwarded, 2 * stats.updates);
  EXPECT_EQ(stats.rejected, 0u);
  // Without a duplicate and a late frame, agreement would say nothing about the faults, so the run
  // must show that both happened.
  EXPECT_GT(stats.duplicated, 0u);
  EXPECT_GT(stats.reordered, 0u);
  for (auto& r : all) {
    SCOPED_TRACE("replica " + std::to_string(r.index));
    EXPECT_EQ(r.editor.blocks(), all[0].editor.blocks());
    EXPECT_EQ(tsr_sync::props::from_store(r.store), tsr_sync::props::from_store(all[0].store));
    EXPECT_EQ(r.chat->messages(), all[0].chat->messages());
    // Equal stores could still differ from the shared document behind them, so each mirror is
    // checked against its own editor and store.
    auto checked = r.mirror->check(r.editor, r.store);
    EXPECT_TRUE(checked) << checked.error().display();
  }

  // Presence: each publishes where it is; each lists the other two. The
  // edits chose their blocks from what each replica had at the time, so the
  // converged document's shape depends on the timing: each caret goes to a
  // block of its own that exists, one character in where it can.
  const auto caret_block = [&](int index) {
    // With ten blocks, replicas 0, 1 and 2 get blocks 1, 2 and 3. If merges left only three
    // blocks, the last index is 2 and they get 1, 2 and 2.
    return std::min<std::size_t>(1 + static_cast<std::size_t>(index), all[0].editor.blocks().size() - 1);
  };
  for (auto& r : all) {
    const std::size_t block = caret_block(r.index);
    const std::size_t offset = std::min<std::size_t>(1, r.editor.blocks()[block].text.size());
    r.caret = r.mirror->capture_cursor(block, offset, crdt::Side::Middle);
    ASSERT_TRUE(r.caret);
    tsr_sync::presence::State s;
    // The values are derived from the replica's index, so a peer listed under the wrong key shows
    // up in the comparisons below.
    s.slide = 100 + static_cast<std::uint64_t>(r.index);
    s.caret = r.caret->encode();
    s.elements = {static_cast<std::uint64_t>(r.index)};
    s.pointer = std::array<float, 2>{0.5f * static_cast<float>(r.index), 1.0f};
    s.typing = r.index == 1;
    r.shown = s;
    // The replica's id is the key. The account is not set here: the relay adds it, and `lookup`
    // turns it into a name and colour.
    auto bytes = r.presence.encode(r.id.to_string(), s);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(send(r.doc, {ClientMsg::Presence{*bytes}}));
  }
  auto peers_of = [](Replica& r) {
    return r.presence.peers(*r.mirror, [&r](const Uuid& user) { return lookup(r.doc, user); });
  };
  ASSERT_TRUE(until(
      replicas,
      [&] {
        for (auto& r : all)
          if (peers_of(r).size() != 2) return false;
        return true;
      },
      "presence"));
  for (auto& r : all) {
    auto peers = peers_of(r);
    ASSERT_EQ(peers.size(), 2u);
    std::vector<const Replica*> others;
    for (auto& o : all)
      if (o.index != r.index) others.push_back(&o);
    // Peers are compared by position, so the expected ones are put in the order of their keys, the
    // text form of the replica ids.
    std::ranges::sort(others, {}, [](const Replica* o) { return o->id.to_string(); });
    for (std::size_t k = 0; k < 2; ++k) {
      const Replica& o = *others[k];
      const auto& p = peers[k];
      SCOPED_TRACE("replica " + std::to_string(r.index) + " sees " + std::to_string(o.index));
      EXPECT_EQ(p.key, o.id.to_string());
      EXPECT_EQ(p.user, member(o.index).user.to_string());
      EXPECT_EQ(p.name, member(o.index).name);
      EXPECT_EQ(p.colour, member(o.index).colour);
      EXPECT_EQ(p.slide, o.shown->slide);
      ASSERT_TRUE(p.caret);
      // The caret crossed the relay as encoded bytes. Resolving the sender's original cursor in
      // the receiver's own mirror must lead to the same place.
      EXPECT_EQ(p.caret, r.mirror->resolve_cursor(*o.caret));
      EXPECT_EQ(p.caret->block, caret_block(o.index));
      EXPECT_EQ(p.elements, o.shown->elements);
      EXPECT_EQ(p.pointer, o.shown->pointer);
      EXPECT_EQ(p.typing, o.shown->typing);
    }
  }

  // A fourth replica fetches the document as a snapshot and matches.
  Replica late;
  late.index = 3;
  late.id = uuid_of(3, 0x5E);
  // From now on `pump` serves this replica too. It has no mirror yet, so it sends no updates, and
  // its chat link has no socket and is passed over.
  replicas.push_back(&late);
  open(late, late.doc, DocKind::Document, relay, true);
  ASSERT_TRUE(until(
      replicas, [&] { return late.doc.snapshot.has_value(); }, "the snapshot"));
  // With a single part the checks below would not test how offsets continue from one part to the
  // next.
  ASSERT_GE(late.doc.parts.size(), 2u);
  // Part i must begin at i times the part size, and each part but the last must be full, so the
  // parts join without a gap or overlap.
  for (std::size_t i = 0; i < late.doc.parts.size(); ++i) {
    EXPECT_EQ(late.doc.parts[i].first, i * tsr_sync_protocol::kSnapshotPartBytes) << "part " << i;
    if (i + 1 < late.doc.parts.size()) {
      EXPECT_EQ(late.doc.parts[i].second, tsr_sync_protocol::kSnapshotPartBytes) << "part " << i;
    }
  }
  auto mirror = Mirror::from_snapshot(*late.doc.snapshot, late.peer());
  ASSERT_TRUE(mirror) << mirror.error().display();
  late.mirror.emplace(std::move(*mirror));
  late.editor = Editor::create({Block(9, BlockKind::Paragraph, "")});
  ASSERT_TRUE(late.mirror->rebuild_into(late.editor, late.store));
  EXPECT_EQ(late.editor.blocks(), all[0].editor.blocks());
  EXPECT_EQ(tsr_sync::props::from_store(late.store), tsr_sync::props::from_store(all[0].store));
  // An equal version shows that the snapshot carried the history the others hold, not merely the
  // same visible content.
  EXPECT_EQ(late.mirror->document().version(), all[0].mirror->document().version());
  EXPECT_TRUE(late.mirror->check(late.editor, late.store));
}

// A socket with the events taken from it but not yet read.
struct Client {
  Socket<> socket;
  std::deque<Event<ServerMsg>> held;
  std::expected<bool, std::string> try_send(const ClientMsg& m) { return socket.try_send(m); }
};

// The next relay message, skipping the connection event; none when the
// connection ends or nothing comes in time.
std::optional<ServerMsg> next_message(Client& client, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (auto& e : client.socket.poll()) client.held.push_back(std::move(e));
    while (!client.held.empty()) {
      auto e = std::move(client.held.front());
      client.held.pop_front();
      if (auto* m = std::get_if<Event<ServerMsg>::Message>(&e.value)) return std::move(m->message);
      if (std::holds_alternative<Event<ServerMsg>::Closed>(e.value)) return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
}

// Sends no `Hello`, so a test chooses its first message itself, even a wrong one.
Client connect_to(Relay& relay, std::string_view ticket) {
  auto [socket, job] = Socket<>::connect(relay.url(ticket));
  runtime().spawn(std::move(job));
  return {std::move(socket), {}};
}

// Uses the same id kind as the replicas above and leaves the lane for the relay to choose.
ClientMsg hello_of(int replica, DocKind kind = DocKind::Document, crdt::Bytes versions = {0}) {
  return {ClientMsg::Hello{tsr_sync_protocol::kProtocolVersion, uuid_of(replica, 0x5E), kDocument,
                           kind, std::nullopt, std::move(versions), false}};
}

// A one-change update of a fresh document under a peer.
crdt::Bytes one_change(crdt::PeerId peer, std::string_view key) {
  crdt::Doc d;
  EXPECT_TRUE(d.set_peer_id(peer));
  EXPECT_TRUE(d.map("m").set(key, crdt::Value(std::int64_t{1})));
  d.commit();
  return *d.export_updates({});
}

TEST(Relay, RefusesWhatAConnectionMayNotDo) {
  testing::RelayOptions options;
  options.accounts = accounts();
  options.accounts.push_back({"viewer", {uuid_of(9, 0xAC), "Vi", 1, Role::Viewer}});
  auto relay = Relay::start(options);
  ASSERT_TRUE(relay) << relay.error();
  struct Case {
    const char* name;
    const char* ticket;
    std::vector<ClientMsg> sent;
    tsr_sync_protocol::RejectCode code;
    const char* message;
  };
  const ClientMsg update1{ClientMsg::Update{1, one_change(5, "a")}};
  const ClientMsg garbage{ClientMsg::Update{1, {0xFF, 0xFF}}};
  // The cases run in turn against one relay, so what one stores is there for the next. The two
  // zero and gap cases share a message but differ in cause: a 0 is refused even as the first
  // number, while 3 is refused because it follows 1.
  const Case cases[] = {
      {"unknown ticket",
       "nobody",
       {hello_of(1)},
       tsr_sync_protocol::RejectCode::Denied,
       "unknown ticket"},
      {"no Hello first",
       "ticket-1",
       {update1},
       tsr_sync_protocol::RejectCode::Failed,
       "Hello expected"},
      {"a zero sequence number",
       "ticket-1",
       {hello_of(1), ClientMsg{ClientMsg::Update{0, one_change(5, "a")}}},
       tsr_sync_protocol::RejectCode::Failed,
       "update out of sequence"},
      {"a gap in the sequence",
       "ticket-1",
       {hello_of(1), update1, ClientMsg{ClientMsg::Update{3, one_change(5, "b")}}},
       tsr_sync_protocol::RejectCode::Failed,
       "update out of sequence"},
      {"a viewer's update",
       "viewer",
       {hello_of(9), update1},
       tsr_sync_protocol::RejectCode::Forbidden,
       "This account cannot edit the shared document."},
      {"an update that does not import",
       "ticket-1",
       {hello_of(1), garbage},
       tsr_sync_protocol::RejectCode::Refused,
       ""},
  };
  for (const auto& c : cases) {
    auto socket = connect_to(**relay, c.ticket);
    for (const auto& m : c.sent) ASSERT_EQ(socket.try_send(m), true) << c.name;
    std::optional<ServerMsg> got;
    // Skips the `Welcome` and any `Ack` that come before the refusal. The loop also ends when the
    // connection closes or nothing arrives, which the next line reports as a failure.
    do got = next_message(socket);
    while (got && !std::holds_alternative<ServerMsg::Rejected>(got->msg));
    ASSERT_TRUE(got) << c.name;
    const auto& rejected = std::get<ServerMsg::Rejected>(got->msg);
    EXPECT_EQ(rejected.code, c.code) << c.name;
    // An empty text means that the message is not compared: that refusal repeats the import's own
    // error.
    if (*c.message) {
      EXPECT_EQ(rejected.message, c.message) << c.name;
    }
  }
  // The zero, viewer and garbage cases are turned away before anything is counted.
  EXPECT_EQ((*relay)->stats().updates, 1u) << "only the first update before the gap";
}

TEST(Relay, StoresForwardsAndCatchesUpAndTagsPresence) {
  testing::RelayOptions options;
  // No faults are set, so nothing is delayed or doubled, and the messages can be read in a fixed
  // order.
  options.accounts = accounts();
  auto started = Relay::start(options);
  ASSERT_TRUE(started) << started.error();
  auto& relay = **started;
  auto a = connect_to(relay, "ticket-0");
  auto b = connect_to(relay, "ticket-1");
  ASSERT_EQ(a.try_send(hello_of(0)), true);
  auto wa = next_message(a);
  ASSERT_TRUE(wa && std::holds_alternative<ServerMsg::Welcome>(wa->msg));
  EXPECT_TRUE(std::get<ServerMsg::Welcome>(wa->msg).bootstrap);  // the owner, nothing stored yet
  // `b` is welcomed before `a` sends its change, so the change reaches it as a forwarded update
  // and not as part of its welcome.
  ASSERT_EQ(b.try_send(hello_of(1)), true);
  auto wb = next_message(b);
  ASSERT_TRUE(wb && std::holds_alternative<ServerMsg::Welcome>(wb->msg));
  EXPECT_NE(std::get<ServerMsg::Welcome>(wa->msg).lane, std::get<ServerMsg::Welcome>(wb->msg).lane);

  const auto change = one_change(5, "a");
  ASSERT_EQ(a.try_send({ClientMsg::Update{1, change}}), true);
  auto ack = next_message(a);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->msg, ServerMsg::Variant(ServerMsg::Ack{1}));
  auto forwarded = next_message(b);
  ASSERT_TRUE(forwarded);
  // The relay passes on the bytes unchanged and names the sending replica, not the account.
  EXPECT_EQ(forwarded->msg, ServerMsg::Variant(ServerMsg::Update{change, uuid_of(0, 0x5E)}));

  // Presence reaches the others with the sender's account as "user".
  crdt::EphemeralStore store(30'000);
  // The entry arrives with a false "user", to show that the relay replaces it and does not just
  // fill in a missing one.
  store.set("k", crdt::Value(
                     crdt::ValueMap{{"data", crdt::Value("{}")}, {"user", crdt::Value("forged")}}));
  ASSERT_EQ(a.try_send({ClientMsg::Presence{*store.encode("k")}}), true);
  auto presence = next_message(b);
  ASSERT_TRUE(presence && std::holds_alternative<ServerMsg::Presence>(presence->msg));
  crdt::EphemeralStore seen(30'000);
  ASSERT_TRUE(seen.apply(std::get<ServerMsg::Presence>(presence->msg).state));
  EXPECT_EQ(seen.get("k"),
            crdt::Value(crdt::ValueMap{{"data", crdt::Value("{}")},
                                       {"user", crdt::Value(member(0).user.to_string())}}));

  // A later connection that lacks the change is sent it, and the welcome
  // carries the relay's version.
  auto c = connect_to(relay, "ticket-2");
  ASSERT_EQ(c.try_send(hello_of(2)), true);
  auto wc = next_message(c);
  ASSERT_TRUE(wc && std::holds_alternative<ServerMsg::Welcome>(wc->msg));
  auto relay_version = crdt::VersionVector::decode(std::get<ServerMsg::Welcome>(wc->msg).versions);
  ASSERT_TRUE(relay_version);
  // `one_change` made a single change as peer 5, so the relay's end for that peer is 1. No
  // bootstrap is asked for either, since a plain update also counts as stored content.
  EXPECT_EQ(relay_version->get(5), 1);
  EXPECT_FALSE(std::get<ServerMsg::Welcome>(wc->msg).bootstrap);
  std::optional<ServerMsg> caught;
  do caught = next_message(c);
  while (caught && !std::holds_alternative<ServerMsg::Update>(caught->msg));
  ASSERT_TRUE(caught);
  crdt::Doc d;
  ASSERT_TRUE(d.import(std::get<ServerMsg::Update>(caught->msg).update));
  // The catch-up update imported into an empty document gives the relay's whole version, so it
  // left nothing out.
  EXPECT_EQ(d.version(), *relay_version);
}

TEST(Relay, ReplicasConvergeThroughTheRelayUnderDelaysDuplicatesAndReordering) {
  // With TSR_RELAY_SEED set, that one seed replaces the five below, with 80 edits unless
  // TSR_RELAY_STEPS gives another number.
  if (const char* one = std::getenv("TSR_RELAY_SEED")) {
    run(std::strtoull(one, nullptr, 10),
        std::getenv("TSR_RELAY_STEPS") ? std::atoi(std::getenv("TSR_RELAY_STEPS")) : 80);
    return;
  }
  for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
    run(seed, 80);
    // Stops at the first failing seed, so its trace is not buried under those of later runs.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tsr_sync_transport
