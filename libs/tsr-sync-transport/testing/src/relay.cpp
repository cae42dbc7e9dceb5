/*
 * Runs two coroutines per connection on the server's one thread. `serve` reads frames, insists on
 * a `Hello` first, joins the connection's link to the room of its document or chat, and passes
 * later messages to `handle`. Replies and forwarded messages are not sent directly: `queue` puts
 * them in a link's outbox under a due time, and `writer` sends them as they fall due, so an
 * injected delay is simply a later due time. Rooms and links need no lock because of that one
 * thread; commands from the tests are posted to it, and the mutex guards what other threads read.
 */
#include "tsr_sync_transport/testing/relay.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "crdt/doc.hpp"
#include "crdt/ephemeral.hpp"
#include "net/asio.hpp"

namespace tsr_sync_transport::testing {

namespace {

using namespace std::chrono_literals;
using net::testing::Connection;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::DocKind;
using tsr_sync_protocol::RejectCode;
using tsr_sync_protocol::ServerMsg;
using Bytes = tsr_sync_protocol::Bytes;

// A 64-bit linear congruential generator whose arithmetic wraps on overflow. The low bits of such
// a generator repeat after short periods, so the top 31 bits are returned: a value from 0 to 2^31
// - 1.
struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
};

struct Room;

// One open connection: its frames go out through one writer, in the order
// of their due times.
struct Link {
  Connection* connection = nullptr;
  Room* room = nullptr;
  common::Uuid replica;
  DocKind kind = DocKind::Document;
  tsr_sync_protocol::Member member;
  struct Out {
    std::uint64_t order = 0;  // queueing order
    std::uint8_t opcode = net::testing::Binary;
    Bytes bytes;
    bool forwarded = false;
  };
  // Keyed by due time, so a delayed frame sorts behind undelayed ones queued after it. A multimap
  // keeps equal keys in insertion order, so frames without a delay leave in the order they were
  // queued.
  std::multimap<net::Clock::time_point, Out> outbox;
  std::uint64_t queued = 0;
  std::uint64_t highest_sent = 0;
  std::optional<net::asio::steady_timer> wake;
  bool closed = false;
  bool writer_done = false;
  std::uint64_t last_seq = 0;
  tsr_sync_protocol::SnapshotTransfer upload;
  Bytes last_presence;
  std::optional<common::Uuid> document;  // a document connection's
};

struct Room {
  crdt::Doc doc;
  bool stored = false;  // content arrived (a bootstrap or an update)
  // Borrowed: each connection's coroutines own its link, and take it out
  // of the room when they end.
  std::vector<Link*> links;
};

}  // namespace

// Once the server runs, the fields above the mutex are used on its thread alone. Those from the
// mutex down are also read by the threads of the tests, so they are touched under the lock.
struct Relay::State {
  RelayOptions options;
  Rng rng{1};
  std::map<std::pair<common::Uuid, DocKind>, Room> rooms;
  // Keyed by replica and not by connection, so a replica's document and chat connections, and a
  // later reconnect, are given the same lane.
  std::map<common::Uuid, std::uint32_t> lanes;
  std::uint32_t next_lane = 1;

  mutable std::mutex mutex;
  RelayStats stats;
  // The server's one thread, known once a connection came (under mutex).
  std::optional<net::asio::any_io_executor> executor;
  std::map<common::Uuid, std::size_t> open_documents;  // under mutex

  template <class F>
  void count(F&& f) {
    // `f` runs with the mutex held, so it must not call `count` again or wait for anything.
    std::lock_guard lock(mutex);
    f(stats);
  }
};

namespace {

// A message that does not encode is dropped without a word. Cancelling the timer makes the writer
// look at the outbox again, since the new frame may be due before the one it is sleeping for.
void queue(Link& link, const ServerMsg& message, std::chrono::milliseconds delay = 0ms,
           bool forwarded = false) {
  auto frame = message.encode();
  if (!frame) return;
  link.outbox.emplace(net::Clock::now() + delay,
                      Link::Out{++link.queued, net::testing::Binary, std::move(*frame), forwarded});
  if (link.wake) link.wake->cancel();
}

// Shares ownership of the link with `serve`, which waits for `writer_done` before it lets go of
// the connection. Each pass either sleeps until the first due time or sends one frame, so two
// sends never overlap on a connection.
net::Task writer(std::shared_ptr<Link> link, Relay::State* state) {
  while (!link->closed) {
    if (link->outbox.empty() || link->outbox.begin()->first > net::Clock::now()) {
      // An empty outbox means an hour's sleep, cut short by a cancel from `queue` or `serve`. No
      // wake-up is lost: nothing else runs on this thread between the check above and the start of
      // the wait. The wait's result is ignored because the loop checks everything afresh.
      link->wake->expires_at(link->outbox.empty() ? net::Clock::now() + 1h
                                                  : link->outbox.begin()->first);
      co_await link->wake->async_wait(net::ec_token);
      continue;
    }
    // The frame leaves the outbox before the send suspends, because other coroutines may add
    // frames meanwhile. The extracted node keeps the bytes alive until the send is over.
    auto node = link->outbox.extract(link->outbox.begin());
    auto& out = node.mapped();
    if (out.forwarded) {
      // A forwarded frame counts as reordered when one queued after it has already gone out. If
      // orders 4, 6, 5 are written, 5 is below the highest sent, 6, and counts once.
      // Acknowledgements and other undelayed frames raise that highest number too.
      const bool ahead = out.order < link->highest_sent;
      state->count([&](RelayStats& s) {
        ++s.forwarded;
        if (ahead) ++s.reordered;
      });
    }
    link->highest_sent = std::max(link->highest_sent, out.order);
    if (!co_await link->connection->send(out.opcode, out.bytes)) link->closed = true;
  }
  link->writer_done = true;
}

void reject(Link& link, Relay::State& state, RejectCode code, std::string message) {
  queue(link, {ServerMsg::Rejected{code, std::move(message)}});
  state.count([](RelayStats& s) { ++s.rejected; });
}

// The value runs from behind the 7 characters of "ticket=" to the next `&`, space or line end, so
// "/relay?ticket=ticket-1 HTTP/1.1" gives "ticket-1". The first occurrence in the request text
// wins.
std::string ticket_of(const std::string& request) {
  const auto at = request.find("ticket=");
  if (at == std::string::npos) return {};
  const auto from = at + 7;
  const auto end = request.find_first_of("& \r\n", from);
  return request.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Every entry of a presence blob with "user" set to the sender's account.
std::optional<Bytes> with_user(const Bytes& state, const common::Uuid& user) {
  auto entries = crdt::EphemeralStore::decode(state);
  if (!entries) return std::nullopt;
  for (auto& e : *entries) {
    if (!e.value) continue;
    auto* map = std::get_if<std::shared_ptr<crdt::ValueMap>>(&e.value->data);
    if (!map || !*map) continue;
    // The map sits behind a shared pointer, so it is copied before the change. A "user" the client
    // sent itself is overwritten; entries without a value, or whose value is no map, pass through
    // as they came.
    auto copy = **map;
    copy["user"] = crdt::Value(user.to_string());
    e.value = crdt::Value(std::move(copy));
  }
  return crdt::EphemeralStore::encode_entries(*entries);
}

void welcome(Link& link, Relay::State& state, const ClientMsg::Hello& hello) {
  // A replica seen for the first time gets a zero entry here, which the next lines replace with
  // the lane it asks for or with the next free number. With no lane asked for, the first replica
  // gets 1 and the second 2, and the first one's chat connection finds 1 again.
  auto& lane = state.lanes[hello.replica];
  if (hello.lane && *hello.lane != 0) lane = *hello.lane;
  if (lane == 0) lane = state.next_lane++;
  Room& room = *link.room;
  ServerMsg::Welcome w;
  w.lane = lane;
  w.role = link.member.role;
  w.granted = link.member.role;
  w.versions = room.doc.version().encode();
  for (const auto& a : state.options.accounts) w.members.push_back(a.member);
  w.member = link.member;
  w.bootstrap = hello.kind == DocKind::Document && !room.stored;
  queue(link, {std::move(w)});
  if (hello.snapshot && room.stored) {
    auto snapshot = room.doc.export_snapshot();
    if (!snapshot) return reject(link, state, RejectCode::Failed, "snapshot failed");
    const auto total = static_cast<std::uint32_t>(snapshot->size());
    // Parts are queued without delay and so arrive in offset order. With parts of P bytes, a
    // snapshot of 2P + 5 bytes goes out at offsets 0, P and 2P, the last part holding 5 bytes.
    for (std::size_t at = 0; at < snapshot->size(); at += tsr_sync_protocol::kSnapshotPartBytes) {
      const auto end = std::min(snapshot->size(), at + tsr_sync_protocol::kSnapshotPartBytes);
      queue(link,
            {ServerMsg::Snapshot{static_cast<std::uint32_t>(at), total,
                                 Bytes(snapshot->begin() + static_cast<std::ptrdiff_t>(at),
                                       snapshot->begin() + static_cast<std::ptrdiff_t>(end))}});
      state.count([](RelayStats& s) { ++s.snapshot_parts; });
    }
  } else if (room.stored) {
    // A version vector that cannot be read counts as empty, so the client is sent the whole
    // history rather than refused. A client that already holds everything gets no update.
    auto since = crdt::VersionVector::decode(hello.versions);
    if (!since) since = crdt::VersionVector{};
    if (!since->includes_all(room.doc.version())) {
      if (auto missing = room.doc.export_updates(*since))
        queue(link, {ServerMsg::Update{std::move(*missing), {}}});
    }
  }
  // What the others last showed, so a newcomer need not wait for them.
  for (const auto& other : room.links)
    if (other != &link && !other->last_presence.empty())
      queue(link, {ServerMsg::Presence{other->last_presence}});
}

void forward_update(Link& from, Relay::State& state, const Bytes& update) {
  const auto& faults = state.options.faults;
  for (auto& to : from.room->links) {
    if (to == &from || to->closed) continue;
    const ServerMsg message{ServerMsg::Update{update, from.replica}};
    // Draws a delay from 0 to the maximum inclusive: with 15 ms the draw is taken modulo 16. A
    // duplicate draws a second delay of its own, so it can overtake the first delivery. The seed
    // fixes the sequence of draws, but which update gets which draw depends on the order of
    // arrival.
    auto delay = [&] {
      const auto max = static_cast<std::uint64_t>(faults.max_delay.count());
      return std::chrono::milliseconds(
          max == 0 ? 0 : static_cast<std::int64_t>(state.rng.next() % (max + 1)));
    };
    queue(*to, message, delay(), true);
    if (faults.duplicate_percent > 0 &&
        static_cast<int>(state.rng.next() % 100) < faults.duplicate_percent) {
      queue(*to, message, delay(), true);
      state.count([](RelayStats& s) { ++s.duplicated; });
    }
  }
}

// Handles one client message; false ends the connection.
bool handle(Link& link, Relay::State& state, ClientMsg message) {
  Room& room = *link.room;
  if (auto* update = std::get_if<ClientMsg::Update>(&message.msg)) {
    // A commenter's updates carry comments only; this relay takes them on trust.
    if (!link.member.role.can_comment()) {
      reject(link, state, RejectCode::Forbidden, "This account cannot edit the shared document.");
      return false;
    }
    // A connection's first update may carry any number: a session numbers
    // on from its last send (which this relay may never have read, or have
    // refused), a reopened one starts again at 1. Then they follow.
    if (update->seq == 0 || (link.last_seq != 0 && update->seq != link.last_seq + 1)) {
      reject(link, state, RejectCode::Failed, "update out of sequence");
      return false;
    }
    if (auto imported = room.doc.import(update->update); !imported) {
      reject(link, state, RejectCode::Refused, imported.error().display());
      return false;
    }
    // The number moves on only after the import succeeded, and the acknowledgement follows it, so
    // an `Ack` means the relay's copy holds the update.
    link.last_seq = update->seq;
    room.stored = true;
    state.count([](RelayStats& s) { ++s.updates; });
    if (!state.options.hold_acks) queue(link, {ServerMsg::Ack{update->seq}});
    forward_update(link, state, update->update);
    return true;
  }
  if (auto* presence = std::get_if<ClientMsg::Presence>(&message.msg)) {
    auto tagged = with_user(presence->state, link.member.user);
    if (!tagged) return true;  // a relay drops what it cannot read
    link.last_presence = *tagged;
    for (auto& to : room.links) {
      if (to == &link || to->closed) continue;
      queue(*to, {ServerMsg::Presence{*tagged}});
      state.count([](RelayStats& s) { ++s.presence; });
    }
    return true;
  }
  if (auto* part = std::get_if<ClientMsg::SnapshotPart>(&message.msg)) {
    // Once anything is stored the bootstrap is over: a second upload is refused, and so is a part
    // that arrives after another connection's update was stored.
    if (link.member.role != tsr_sync_protocol::Role::Owner || room.stored) {
      reject(link, state, RejectCode::Forbidden, "no bootstrap expected");
      return false;
    }
    auto accepted = link.upload.accept(part->offset, part->total, std::move(part->bytes));
    if (!accepted) {
      reject(link, state, RejectCode::Failed, accepted.error().display());
      return false;
    }
    if (auto* whole = std::get_if<Bytes>(&*accepted)) {
      if (auto imported = room.doc.import(*whole); !imported) {
        reject(link, state, RejectCode::Failed, imported.error().display());
        return false;
      }
      // Set when the last part has been imported, not at the first one, so a half-finished upload
      // leaves the room open for a new bootstrap.
      room.stored = true;
      queue(link, {ServerMsg::Stored{room.doc.version().encode()}});
    }
    return true;
  }
  if (std::holds_alternative<ClientMsg::Hello>(message.msg)) {
    reject(link, state, RejectCode::Failed, "a second Hello");
    return false;
  }
  if (std::holds_alternative<ClientMsg::Checkpoint>(message.msg))
    state.count([](RelayStats& s) { ++s.checkpoints; });
  return true;  // Noop, Checkpoint
}

net::Task serve(Connection& connection, Relay::State* state) {
  auto link = std::make_shared<Link>();
  link->connection = &connection;
  {
    std::lock_guard lock(state->mutex);
    if (!state->executor) state->executor = co_await net::asio::this_coro::executor;
  }
  // The writer uses this timer without checking for it, so it has to exist before the writer is
  // spawned.
  link->wake.emplace(co_await net::asio::this_coro::executor);
  auto executor = co_await net::asio::this_coro::executor;
  net::asio::co_spawn(executor, writer(link, state), net::asio::detached);
  const auto deadline = [state] { return net::Clock::now() + state->options.lifetime; };

  const std::string ticket = ticket_of(connection.request());
  // Points into the options. That stays valid because `push_members` overwrites accounts in place
  // and the list does not change its size while the server runs.
  const RelayAccount* account = nullptr;
  for (const auto& a : state->options.accounts)
    if (a.ticket == ticket) account = &a;

  bool open = true;
  bool hello_seen = false;
  while (open) {
    // The deadline is computed anew for each read, so it limits the silence between frames and not
    // the length of the connection.
    auto frame = co_await connection.read_frame(deadline());
    if (!frame) break;
    if (frame->opcode == net::testing::Close) {
      connection.close();
      break;
    }
    if (frame->opcode == net::testing::Ping) {
      // The `Pong` takes the outbox like the other frames, since a direct send could overlap with
      // one the writer has in progress.
      link->outbox.emplace(net::Clock::now(),
                           Link::Out{++link->queued, net::testing::Pong, frame->payload, false});
      link->wake->cancel();
      continue;
    }
    if (frame->opcode != net::testing::Binary) continue;
    auto message = tsr_sync_protocol::decode<ClientMsg>(frame->payload);
    if (!message) {
      reject(*link, *state, RejectCode::Failed, message.error().display());
      break;
    }
    if (!hello_seen) {
      auto* hello = std::get_if<ClientMsg::Hello>(&message->msg);
      if (!hello || hello->version != tsr_sync_protocol::kProtocolVersion) {
        reject(*link, *state, RejectCode::Failed, "Hello expected");
        break;
      }
      if (!account) {
        reject(*link, *state, RejectCode::Denied, "unknown ticket");
        break;
      }
      hello_seen = true;
      link->member = account->member;
      link->replica = hello->replica;
      link->kind = hello->kind;
      // Rooms are not erased, and a map's elements stay put when others are added, so the pointer
      // in the link stays valid. A document therefore outlives its connections and awaits the next
      // one.
      auto [it, fresh] = state->rooms.try_emplace({hello->document, hello->kind});
      link->room = &it->second;
      // The welcome is queued before the link joins the room, so no forwarded update can get ahead
      // of it. Nothing suspends in between, so no update can fall between the version it states
      // and the first one forwarded.
      welcome(*link, *state, *hello);
      link->room->links.push_back(link.get());
      if (hello->kind == DocKind::Document) {
        link->document = hello->document;
        std::lock_guard lock(state->mutex);
        ++state->open_documents[hello->document];
      }
      continue;
    }
    open = handle(*link, *state, std::move(*message));
  }
  // Leaves the room before the pauses below, so that other connections and `push` find no link
  // that is about to go.
  if (link->room) std::erase(link->room->links, link.get());
  if (link->document) {
    std::lock_guard lock(state->mutex);
    --state->open_documents[*link->document];
  }
  // Let the writer send what is due (a rejection), then stop it.
  for (int i = 0;
       i < 200 && !link->outbox.empty() && link->outbox.begin()->first <= net::Clock::now(); ++i) {
    // At most 200 pauses of 5 ms, about a second. Frames whose delay has not run out are not
    // waited for.
    net::asio::steady_timer pause(executor, 5ms);
    co_await pause.async_wait(net::ec_token);
  }
  // The flag comes first, then the cancel: a writer woken from its sleep must find the link
  // closed. Waiting for `writer_done` also lets a send in progress finish before the connection is
  // closed.
  link->closed = true;
  link->wake->cancel();
  while (!link->writer_done) {
    net::asio::steady_timer pause(executor, 2ms);
    co_await pause.async_wait(net::ec_token);
  }
  connection.close();
}

}  // namespace

std::expected<std::unique_ptr<Relay>, std::string> Relay::start(RelayOptions options) {
  std::unique_ptr<Relay> relay(new Relay());
  relay->state_ = std::make_shared<State>();
  // The seed is read here because the next line moves the options away.
  relay->state_->rng.state = options.faults.seed;
  relay->state_->options = std::move(options);
  net::testing::ServerOptions server;
  server.lifetime = relay->state_->options.lifetime;
  // The handler keeps a plain pointer, which holds because the destructor stops the server before
  // the state is released.
  State* raw = relay->state_.get();
  auto started =
      net::testing::WsServer::start(server, [raw](Connection& c) { return serve(c, raw); });
  if (!started) return std::unexpected(started.error());
  relay->server_ = std::move(*started);
  return relay;
}

Relay::~Relay() { server_.reset(); }

std::string Relay::url(std::string_view ticket) const {
  return server_->url("/relay?ticket=" + std::string(ticket));
}

void Relay::push(const common::Uuid& document, std::vector<ServerMsg> messages, DocKind kind) {
  std::optional<net::asio::any_io_executor> executor;
  {
    std::lock_guard lock(state_->mutex);
    executor = state_->executor;
  }
  // Before the first connection there is no executor and nobody to send to, so the messages are
  // dropped.
  if (!executor) return;
  State* state = state_.get();
  net::asio::post(*executor, [state, document, kind, messages = std::move(messages)] {
    auto room = state->rooms.find({document, kind});
    if (room == state->rooms.end()) return;
    for (auto* link : room->second.links)
      if (!link->closed)
        for (const auto& m : messages) queue(*link, m);
  });
}

void Relay::push_members(const common::Uuid& document,
                         std::vector<tsr_sync_protocol::Member> members, DocKind kind) {
  std::optional<net::asio::any_io_executor> executor;
  {
    std::lock_guard lock(state_->mutex);
    executor = state_->executor;
  }
  if (!executor) return;
  State* state = state_.get();
  net::asio::post(*executor, [state, document, members, kind] {
    // The account records change for later connections to any document, while open links are
    // updated in this one room. The link's member is replaced before the message is built, because
    // `Members` carries the receiver's own role.
    for (auto& account : state->options.accounts)
      for (const auto& m : members)
        if (m.user == account.member.user) account.member = m;
    auto room = state->rooms.find({document, kind});
    if (room == state->rooms.end()) return;
    for (auto* link : room->second.links) {
      if (link->closed) continue;
      for (const auto& m : members)
        if (m.user == link->member.user) link->member = m;
      queue(*link, {ServerMsg::Members{members, link->member.role}});
    }
  });
}

void Relay::push_rejected(const common::Uuid& document, RejectCode code, std::string message,
                          DocKind kind) {
  push(document, {ServerMsg{ServerMsg::Rejected{code, std::move(message)}}}, kind);
}

std::size_t Relay::connections(const common::Uuid& document) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->open_documents.find(document);
  return it == state_->open_documents.end() ? 0 : it->second;
}

RelayStats Relay::stats() const {
  std::lock_guard lock(state_->mutex);
  return state_->stats;
}

}  // namespace tsr_sync_transport::testing
