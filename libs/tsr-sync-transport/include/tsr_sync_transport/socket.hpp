// The one WebSocket client: a `Socket<Out, In>` is three bounded channels
// (16 outgoing frames, 32 events, 1 shutdown) in front of one connection
// task on the network runtime. The application never blocks: it queues
// frames with `try_send` and drains events with `poll` once per frame.
// Dropping the `Socket` ends the connection; nothing here reconnects.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/channel.hpp"
#include "net/task.hpp"
#include "net/tls.hpp"
#include "tsr_sync_protocol/live.hpp"
#include "tsr_sync_protocol/protocol.hpp"

namespace tsr_sync_transport {

using Bytes = tsr_sync_protocol::Bytes;
using tsr_sync_protocol::FrameError;

template <class In>
concept Incoming = requires(std::span<const std::uint8_t> bytes) {
  { In::decode(bytes) } -> std::same_as<std::expected<In, FrameError>>;
};
template <class Out>
concept Outgoing = requires(const Out& m) {
  { m.encode() } -> std::same_as<std::expected<Bytes, FrameError>>;
};

inline constexpr std::size_t kOutgoingFrames = 16;
inline constexpr std::size_t kEvents = 32;

template <class In>
struct Event {
  struct Connected {};
  struct Message {
    In message;
  };
  struct Closed {
    std::string reason;
  };
  std::variant<Connected, Message, Closed> value;
};

using Wake = std::shared_ptr<const std::function<void()>>;

// The task's side of the events channel.
template <class In>
struct Events {
  net::Sender<Event<In>> sender;
  Wake wake;

  // Waits for room, then wakes the event loop; "Collaboration document
  // closed" when the application has dropped its `Socket`.
  net::Awaitable<std::expected<void, std::string>> send(Event<In> event);
  net::Awaitable<std::expected<void, std::string>> binary(std::span<const std::uint8_t> bytes);
};

namespace native {

struct Timing {
  std::chrono::milliseconds tick{5'000};
  std::chrono::milliseconds idle{15'000};
  std::chrono::milliseconds pong{30'000};
  std::chrono::milliseconds stall{30'000};
  std::chrono::milliseconds connect_limit{15'000};
  int send_buffer = 262'144;
};

// Who the TLS peer must prove to be signed by; none means the public roots.
using Trust = std::shared_ptr<const net::tls::ClientConfig>;

// The whole life of one connection; nothing on an orderly end, else the reason.
template <class In>
net::Awaitable<std::expected<void, std::string>> run(std::string url, net::Receiver<Bytes> outgoing,
                                                     net::Receiver<net::Unit> shutdown, Events<In> events,
                                                     Timing timing, Trust trust = nullptr);

// Runs `run`, then queues `Closed` with its reason.
template <class In>
net::Task connection(std::string url, net::Receiver<Bytes> outgoing, net::Receiver<net::Unit> shutdown,
                     Events<In> events, Timing timing, Trust trust);

}  // namespace native

struct ConnectOptions {
  native::Timing timing;
  native::Trust trust;  // tests only: a root of their own
};

template <Outgoing Out = tsr_sync_protocol::ClientMsg, Incoming In = tsr_sync_protocol::ServerMsg>
class Socket {
 public:
  // The handle, and the connection task that the caller spawns at once on
  // the network runtime (`tsr_cloud_client::runtime::spawn`).
  static std::pair<Socket, net::Job> connect(std::string url, Wake wake = nullptr, ConnectOptions options = {}) {
    auto [out_tx, out_rx] = net::channel<Bytes>(kOutgoingFrames);
    auto [ev_tx, ev_rx] = net::channel<Event<In>>(kEvents);
    auto [stop_tx, stop_rx] = net::channel<net::Unit>(1);
    struct Parts {
      std::string url;
      net::Receiver<Bytes> outgoing;
      net::Receiver<net::Unit> shutdown;
      Events<In> events;
      ConnectOptions options;
    };
    auto parts = std::make_shared<Parts>(Parts{std::move(url), std::move(out_rx), std::move(stop_rx),
                                               Events<In>{std::move(ev_tx), std::move(wake)}, std::move(options)});
    net::Job job = [parts]() {
      return native::connection<In>(std::move(parts->url), std::move(parts->outgoing), std::move(parts->shutdown),
                                    std::move(parts->events), parts->options.timing, parts->options.trust);
    };
    return {Socket(std::move(out_tx), std::move(ev_rx), std::move(stop_tx)), std::move(job)};
  }

  // True when queued, false when 16 frames are waiting (the frame is
  // dropped); an error text when it does not encode or the task has ended.
  std::expected<bool, std::string> try_send(const Out& message) {
    auto frame = message.encode();
    if (!frame) return std::unexpected(frame.error().display());
    switch (outgoing_.try_send(*frame)) {
      case net::SendStatus::Sent: return true;
      case net::SendStatus::Full: return false;
      case net::SendStatus::Closed: break;
    }
    return std::unexpected(std::string("WebSocket closed"));
  }

  // For tasks: the next event, waiting at most until the deadline (Empty
  // then); Closed once the task has ended and every event was taken.
  // Defined in "tsr_sync_transport/next.hpp".
  net::Awaitable<net::Received<Event<In>>> next(std::chrono::steady_clock::time_point deadline);

  // Every event already queued, without waiting.
  std::vector<Event<In>> poll() {
    std::vector<Event<In>> out;
    for (;;) {
      auto got = events_.try_recv();
      if (got.status != net::Received<Event<In>>::Status::Value) break;
      out.push_back(std::move(*got.value));
    }
    return out;
  }

 private:
  Socket(net::Sender<Bytes> outgoing, net::Receiver<Event<In>> events, net::Sender<net::Unit> shutdown)
      : outgoing_(std::move(outgoing)), events_(std::move(events)), shutdown_(std::move(shutdown)) {}

  net::Sender<Bytes> outgoing_;
  net::Receiver<Event<In>> events_;
  net::Sender<net::Unit> shutdown_;  // never sent on: dropping it is the signal
};

using LiveSocket = Socket<tsr_sync_protocol::live::LiveHostMsg, tsr_sync_protocol::live::LiveServerMsg>;

}  // namespace tsr_sync_transport
