// The live presenting room: while a deck is presented, the presenter can
// open a room on Vandrel Cloud; guests who join it see pictures of the
// current and the next slide and, as co-presenters, step the presentation.
// Every document entity carries a `LiveRemote`; the `drive` system advances
// its state machine once per frame (room, invitation on the clipboard,
// connection ticket, the relay socket with back-off, the relay's messages,
// pictures and positions, and the label on the presenting bar). Nothing in
// `drive` waits: requests, the socket, the clipboard and the picture worker
// all finish in the background and are polled.
//
// It does not render or send anything while no presentation runs, and it
// never shows the connection's own error texts: the label says
// "Reconnecting…" until the relay welcomes the host again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tessarine/editor/clipboard.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync_protocol/live.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tessarine::agent::live {

using tsr_sync_protocol::live::LiveHostMsg;
using tsr_sync_protocol::live::LiveServerMsg;
using Wake = std::shared_ptr<const std::function<void()>>;

inline constexpr std::string_view kRoomsPath = "shared/tessarine/live";
inline constexpr std::string_view kSignIn = "Sign in under Settings \u2192 Account to invite";
inline constexpr std::string_view kCreating = "Creating invitation\u2026";
inline constexpr std::string_view kRetry = " \u00b7 Retry invite";
inline constexpr std::string_view kExpired = "Session expired \u00b7 Invite again";
inline constexpr std::string_view kOldCloud = "Update Vandrel Cloud to use the remote";
inline constexpr std::string_view kCopied = "Invitation copied \u00b7 Copy again";
inline constexpr std::string_view kReconnecting = "Reconnecting\u2026";
inline constexpr std::string_view kInterrupted = "Connection interrupted";
inline constexpr std::string_view kNoRemote = "the document has no remote";
inline constexpr std::string_view kNoDocument = "no active document";

// Why a background request gave no value: a sentence, or the cloud no
// longer knows the room.
struct Failure {
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  struct Gone {
    friend bool operator==(const Gone&, const Gone&) = default;
  };
  std::variant<Message, Gone> value;
  static Failure message(std::string text) { return {Message{std::move(text)}}; }
  static Failure gone() { return {Gone{}}; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T>
using Outcome = std::variant<T, Failure>;

// One request on the network runtime with exactly one result. The result
// does not wake the event loop; the next frame that runs takes it.
template <class T>
class Request {
 public:
  using Future = std::function<net::Awaitable<Outcome<T>>()>;

  // Spawns the request on the network runtime (defined beside `drive`,
  // its only caller, which keeps the coroutine machinery out of here).
  static Request start(Future make);

  // None while pending; "Connection interrupted" when the task ended
  // without a result.
  std::optional<Outcome<T>> poll() {
    std::lock_guard lock(*mutex_);
    auto got = receiver_.try_recv();
    using Status = typename net::Received<Outcome<T>>::Status;
    if (got.status == Status::Value) return std::move(*got.value);
    if (got.status == Status::Closed) return Outcome<T>(Failure::message(std::string(kInterrupted)));
    return std::nullopt;
  }

 private:
  friend struct RequestAccess;
  explicit Request(net::Receiver<Outcome<T>> receiver)
      : mutex_(std::make_unique<std::mutex>()), receiver_(std::move(receiver)) {}
  std::unique_ptr<std::mutex> mutex_;
  net::Receiver<Outcome<T>> receiver_;
};

// An open room. Dropping a room that has a cloud ends it there (a detached
// DELETE whose result is ignored); the scripted room has none.
class Room {
 public:
  Room(std::string code, common::Uuid id, std::optional<tsr_cloud_client::cloud::Cloud> cloud)
      : code(std::move(code)), id(id), cloud(std::move(cloud)) {}
  Room(Room&& other) noexcept;
  Room& operator=(Room&& other) noexcept;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room();

  // The room's link, a line break and "Access code: {code}".
  std::string invite() const;

  std::string code;
  common::Uuid id;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud;

 private:
  void end_on_cloud();
};

// The scripted room's id: ten zero bytes, then "remote".
common::Uuid scripted_room_id();

struct Link {
  struct Waiting {
    double retry_at;  // no initialiser: the variant value-initialises its first alternative
  };
  struct Connecting {
    Request<std::string> ticket;  // gives the socket's URL
  };
  struct Connected {
    tsr_sync_transport::LiveSocket socket;
    bool open = false;  // the relay's Welcome arrived
  };
  struct Scripted {};
  std::variant<Waiting, Connecting, Connected, Scripted> state;
};

struct Sent {
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };
  struct Paused {
    friend bool operator==(const Paused&, const Paused&) = default;
  };
  using Position = tsr_sync_protocol::live::Position;
  std::variant<Nothing, Paused, Position> value;
  friend bool operator==(const Sent&, const Sent&) = default;
};

namespace pictures {

inline constexpr std::uint32_t kWidth = 640;
inline constexpr std::uint32_t kHeight = 360;
inline constexpr std::uint8_t kQuality = 72;
inline constexpr std::size_t kMaxBytes = 262'144;
inline constexpr std::size_t kReady = 6;
inline constexpr std::size_t kReceived = 4;
inline constexpr std::string_view kTooLarge = "the picture is too large";

using Bytes = std::vector<std::uint8_t>;
using Rendered = std::expected<Bytes, std::string>;

// An unbounded channel between the main thread and the worker: the
// receiving side may wait; either side's handle going away closes it.
template <class T>
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  bool sender = true;
  bool receiver = true;
};
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<Shared<T>> s) : s_(std::move(s)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Sender() { close(); }
  // False when the receiver is gone.
  bool send(T value) {
    std::lock_guard lock(s_->mutex);
    if (!s_->receiver) return false;
    s_->items.push_back(std::move(value));
    s_->ready.notify_one();
    return true;
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->sender = false;
    s_->ready.notify_all();
  }
  std::shared_ptr<Shared<T>> s_;
};
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<Shared<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~Receiver() { close(); }
  std::optional<T> try_recv() {
    std::lock_guard lock(s_->mutex);
    if (s_->items.empty()) return std::nullopt;
    T out = std::move(s_->items.front());
    s_->items.pop_front();
    return out;
  }
  // Waits for an item; none once the sender is gone and nothing is left.
  std::optional<T> recv() {
    std::unique_lock lock(s_->mutex);
    s_->ready.wait(lock, [&] { return !s_->items.empty() || !s_->sender; });
    if (s_->items.empty()) return std::nullopt;
    T out = std::move(s_->items.front());
    s_->items.pop_front();
    return out;
  }
  std::size_t queued() const {
    std::lock_guard lock(s_->mutex);
    return s_->items.size();
  }

 private:
  void close() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->receiver = false;
  }
  std::shared_ptr<Shared<T>> s_;
};
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto s = std::make_shared<Shared<T>>();
  return {Sender<T>(s), Receiver<T>(s)};
}

struct Job {
  std::vector<std::pair<std::uint64_t, deck_model::Slide>> slides;  // in render order
  std::optional<std::vector<deck_comp::ImageData>> images;          // only when the set changed
};
using Result = std::pair<std::uint64_t, Rendered>;

// What draws one slide's JPEG on the worker thread, made over an image
// list; the export renderer unless a `Drawing` resource says otherwise.
using Draw = std::function<Rendered(const deck_model::Slide&)>;
using MakeDraw = std::function<std::expected<Draw, std::string>(const std::vector<deck_comp::ImageData>&)>;
struct Drawing {
  static constexpr const char* ecs_type_name = "tessarine::agent::live::pictures::Drawing";
  MakeDraw make;
};
// The export renderer at 640 × 360, quality 72.
MakeDraw export_renderer();

struct Worker {
  Sender<Job> jobs;
  Receiver<Result> results;
  // Starts the detached "remote-pictures" thread. If it cannot start, the
  // worker is kept all the same and its jobs are never answered.
  static Worker spawn(Wake wake, MakeDraw make = {});
};

// The key of a slide's picture: SipHash-1-3 of its compact JSON, then the
// width, height and quality the picture is rendered at.
std::uint64_t key(const deck_model::Slide& slide);
// The signature of an image list (shared storages and sizes), never 0.
std::uint64_t image_signature(const std::vector<deck_comp::ImageData>& images);
// Bytes over the size limit become "the picture is too large".
Rendered checked(Rendered rendered);
// The newest queued job's slides, and the newest images among them; none
// when the channel is closed. Waits for the first job.
std::optional<Job> next_job(Receiver<Job>& jobs);
// The worker thread's body.
void run(Receiver<Job> jobs, Sender<Result> results, Wake wake, MakeDraw make);

}  // namespace pictures

struct Pictures {
  std::optional<std::uint64_t> current;
  std::optional<std::uint64_t> next;
  std::vector<std::pair<std::uint64_t, pictures::Bytes>> ready;  // oldest first, at most 6
  std::deque<std::uint64_t> received;                            // oldest first, at most 4
  std::optional<std::string> failed;
  std::uint64_t generation = 0;
  std::uint64_t images = 0;
  std::optional<pictures::Worker> worker;

  const pictures::Bytes* ready_bytes(std::uint64_t key) const;  // `ready`
  void mark_received(std::uint64_t key);                        // `received`
  void keep(std::uint64_t key, pictures::Bytes bytes);
  void want(std::vector<std::pair<std::uint64_t, deck_model::Slide>>& wanted) const;
  bool holds(std::uint64_t key) const;
  // The document left the presentation: the worker goes, the keys reset.
  void forget();
};

struct LiveRemote {
  static constexpr const char* ecs_type_name = "tessarine::agent::live::LiveRemote";

  std::optional<tsr_document_session::SessionId> owner;
  std::optional<Request<Room>> request;
  std::optional<Room> room;
  Link link;
  std::optional<editor::clipboard::Transfer> transfer;
  std::string status;
  std::optional<std::pair<std::string, double>> notice;  // text and deadline
  Sent sent;
  Pictures pictures;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> pending_ack;
  std::uint64_t messages = 0;
  std::uint32_t failures = 0;
  std::uint32_t guests = 0;
  std::optional<std::int8_t> scripted_press;

  // True when the relay (or the scripted room) took the message. A socket
  // error counts a connection failure at `now`.
  bool send(const LiveHostMsg& message, double now);
  // Back to the default value, keeping `owner`, with a status line.
  void end(std::string status);
  // The dump's line, or none.
  std::optional<std::string> describe() const;
  // A connection failure: back-off, nothing counted as sent.
  void connection_failed(double now);
};

// The back-off after `failures` failures: 2, 4, 8, 16, 30, 30, … s.
double retry_delay(std::uint32_t failures);

// Registers `LiveRemote` as required by every `Studio`, existing ones too.
class LiveRemotePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::agent::live::LiveRemotePlugin"; }
};

// Adds `drive` to Update after the presentation's own driver.
void install(ecs::App& app);
void drive(ecs::World& world, ecs::Local<editor::clipboard::Clipboard> clipboard);

// For the automation driver.
std::expected<void, std::string> script_press(ecs::World& world, std::int8_t direction);
std::expected<void, std::string> script_offline(ecs::World& world);

}  // namespace tessarine::agent::live
