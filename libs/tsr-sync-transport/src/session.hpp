// The session of the connection task, generic over the WebSocket stream:
// connect (bounded, racing the shutdown signal), then the write, read and
// watch loops of one WebSocket connection. The loops run as three
// coroutines on the task's strand; the first to end gives the result,
// stops the others and closes the TCP stream under them.
//
// Instantiating all of it is most of the transport's build time, so each
// stream type has a translation unit of its own (ws_session.cpp,
// wss_session.cpp) and the two compile in parallel.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket.hpp>

#include "metered.hpp"
#include "net/asio.hpp"
#include "net/tls_asio.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_transport::detail {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = boost::asio::ssl;
using net::Clock;
using net::Deadline;
using Result = std::expected<void, std::string>;
using namespace std::chrono_literals;

inline constexpr std::string_view kCannotConnect = "Could not connect to the collaboration relay";
inline constexpr std::string_view kReceiveTimedOut = "Receiving from the collaboration relay timed out";
// The WebSocket layer's read and write buffers; also the least a message
// under way must bring in every `stall` period (see watch_loop).
inline constexpr std::size_t kBufferBytes = 131'072;

inline Result fail(std::string_view text) { return std::unexpected(std::string(text)); }

inline bool is_ready(net::Waitable& source) {
  const std::uint64_t id = source.subscribe([] {});
  if (id == 0) return true;
  source.unsubscribe(id);
  return false;
}

// Waits until the notify is set; its setter is on the same strand and
// prompt, the slices only keep every wait bounded.
inline net::Task join(net::Notify& done) {
  while (!done.is_set()) co_await net::wait_any(Clock::now() + 1s, done);
}

struct Target {
  std::string scheme;
  std::string host;
  std::string port;
  std::string host_header;
  std::string path;
};

// The race of a connection attempt against its time limit and the shutdown
// signal; the loser's socket is closed under it.
struct Race {
  explicit Race(const net::asio::any_io_executor& ex) : resolver(ex) {}
  net::asio::ip::tcp::resolver resolver;
  net::asio::ip::tcp::socket* socket = nullptr;
  net::Notify done;
  net::Notify watchdog_done;
  enum class Outcome : std::uint8_t { None, Shutdown, TimedOut } outcome = Outcome::None;
};

inline net::Task watchdog(std::shared_ptr<Race> race, net::Waitable* shutdown, Deadline deadline) {
  co_await net::wait_any(deadline, *shutdown, race->done);
  if (!race->done.is_set()) {
    race->outcome = is_ready(*shutdown) ? Race::Outcome::Shutdown : Race::Outcome::TimedOut;
    race->resolver.cancel();
    native::error_code ignored;
    race->socket->close(ignored);
  }
  race->watchdog_done.notify();
}

// What the three loops share.
struct Shared {
  std::atomic<bool> sending = false;
  std::atomic<bool> receiving = false;
  bool close_received = false;            // touched on the strand only
  std::optional<Deadline> drain_deadline;  // set when shutdown meets a write
  // A message under way (strand only): when its current `stall` period
  // began, and the bytes of it that arrived since.
  std::optional<Clock::time_point> message_window;
  std::size_t window_bytes = 0;
  net::Notify stop;
  net::Notify all_done;
  int running = 3;
  std::optional<Result> result;
};

enum class Connected : std::uint8_t { Open, Shutdown };

template <class Ws>
void configure(Ws& ws) {
  ws.read_message_max(tsr_sync_protocol::kMaxFrameBytes);
  ws.write_buffer_bytes(kBufferBytes);
  ws.auto_fragment(false);
  // Only the standard handshake headers go out.
  ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
    req.erase(beast::http::field::user_agent);
  }));
}

template <class Ws>
net::Awaitable<std::expected<void, std::string>> open(Ws& ws, const Target& target, Race& race,
                                                      const native::Timing& timing) {
  auto& socket = beast::get_lowest_layer(ws);
  auto [resolve_ec, endpoints] = co_await race.resolver.async_resolve(target.host, target.port, net::ec_token);
  if (race.outcome != Race::Outcome::None || resolve_ec) co_return fail(kCannotConnect);
  bool connected = false;
  for (const auto& entry : endpoints) {
    native::error_code ec;
    socket.open(entry.endpoint().protocol(), ec);
    if (ec) co_return fail(kCannotConnect);
    socket.set_option(net::asio::socket_base::send_buffer_size(timing.send_buffer), ec);  // a refusal is fine
    auto [connect_ec] = co_await socket.async_connect(entry.endpoint(), net::ec_token);
    if (race.outcome != Race::Outcome::None) co_return fail(kCannotConnect);
    if (!connect_ec) {
      connected = true;
      break;
    }
    socket.close(ec);
  }
  if (!connected) co_return fail(kCannotConnect);
  native::error_code ec;
  socket.set_option(net::asio::ip::tcp::no_delay(true), ec);
  if (ec) co_return fail(kCannotConnect);
  // Only ws and wss speak WebSocket; another scheme with a port got this far.
  if (target.scheme != "ws" && target.scheme != "wss") co_return fail(kCannotConnect);
  if constexpr (!std::is_same_v<typename Ws::next_layer_type, native::Metered>) {
    if (!net::tls::expect_server(ws.next_layer().native_handle(), target.host)) co_return fail(kCannotConnect);
    auto [tls_ec] = co_await ws.next_layer().async_handshake(ssl::stream_base::client, net::ec_token);
    if (race.outcome != Race::Outcome::None || tls_ec) co_return fail(kCannotConnect);
  }
  configure(ws);
  auto [hs_ec] = co_await ws.async_handshake(target.host_header, target.path, net::ec_token);
  if (race.outcome != Race::Outcome::None || hs_ec) co_return fail(kCannotConnect);
  // From now on the limit bounds only the closing handshake: a relay that
  // sends its close frame but keeps the TCP stream open is left after 2 s.
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = std::chrono::seconds(2);
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  ws.set_option(limits);
  co_return Result{};
}

template <class Ws>
net::Awaitable<std::expected<Connected, std::string>> connect_bounded(Ws& ws, const Target& target,
                                                                      net::Receiver<net::Unit>& shutdown,
                                                                      const native::Timing& timing) {
  auto ex = co_await net::asio::this_coro::executor;
  auto race = std::make_shared<Race>(ex);
  race->socket = &beast::get_lowest_layer(ws);
  net::asio::co_spawn(ex, watchdog(race, &shutdown, Clock::now() + timing.connect_limit), net::asio::detached);
  auto opened = co_await open(ws, target, *race, timing);
  race->done.notify();
  co_await join(race->watchdog_done);
  switch (race->outcome) {
    case Race::Outcome::Shutdown: co_return Connected::Shutdown;
    case Race::Outcome::TimedOut: co_return std::unexpected(std::string("WebSocket connection timed out"));
    case Race::Outcome::None: break;
  }
  if (!opened) co_return std::unexpected(opened.error());
  co_return Connected::Open;
}

using Deliver = std::function<net::Awaitable<Result>(std::span<const std::uint8_t>, net::Notify&)>;

// Closes the TCP stream at the deadline unless disarmed first.
class Guard {
 public:
  Guard(const net::asio::any_io_executor& ex, native::tcp::socket& socket, Deadline deadline)
      : timer_(std::make_shared<net::asio::steady_timer>(ex, deadline)), armed_(std::make_shared<bool>(true)) {
    // An expiry already queued when the guard goes must not close anything.
    timer_->async_wait([&socket, timer = timer_, armed = armed_](native::error_code ec) {
      if (!ec && *armed) socket.close(ec);
    });
  }
  ~Guard() {
    *armed_ = false;
    timer_->cancel();
  }

 private:
  std::shared_ptr<net::asio::steady_timer> timer_;
  std::shared_ptr<bool> armed_;
};

enum class Wrote : std::uint8_t { Ok, Failed, ShutDown };

// When the shutdown signal comes during a write, the write gets what is
// left of the 2 s that shutting down may take; one still unfinished then
// is abandoned (the TCP stream is closed under it). A write that was about
// to complete is not lost to a signal that merely arrived first.
inline net::Task shutdown_watch(net::Waitable* shutdown, std::shared_ptr<net::Notify> written,
                                std::shared_ptr<bool> aborted, native::tcp::socket* socket, Shared* shared,
                                std::shared_ptr<net::Notify> finished) {
  while (!written->is_set()) {
    co_await net::wait_any(Clock::now() + 1s, *shutdown, *written);
    if (!written->is_set() && is_ready(*shutdown)) {
      if (!shared->drain_deadline) shared->drain_deadline = Clock::now() + 2s;
      while (!written->is_set() && Clock::now() < *shared->drain_deadline)
        co_await net::wait_any(*shared->drain_deadline, *written);
      if (!written->is_set()) {
        *aborted = true;
        native::error_code ignored;
        socket->close(ignored);
      }
      break;
    }
  }
  finished->notify();
}

template <class Ws>
net::Awaitable<Wrote> write_message(Ws& ws, const Bytes* frame, net::Receiver<net::Unit>& shutdown, Shared& shared,
                                    native::Meter& meter) {
  auto ex = co_await net::asio::this_coro::executor;
  meter.mark(native::Meter::Stamp::LastWrite);
  shared.sending.store(true, std::memory_order_release);
  auto written = std::make_shared<net::Notify>();
  auto finished = std::make_shared<net::Notify>();
  auto aborted = std::make_shared<bool>(false);
  net::asio::co_spawn(ex,
                      shutdown_watch(&shutdown, written, aborted, &beast::get_lowest_layer(ws), &shared, finished),
                      net::asio::detached);
  const std::uint64_t read_before = meter.value(native::Meter::Stamp::LastRead);
  native::error_code ec;
  if (frame) {
    ws.binary(true);
    std::tie(ec, std::ignore) = co_await ws.async_write(net::asio::buffer(*frame), net::ec_token);
  } else {
    std::tie(ec) = co_await ws.async_ping({}, net::ec_token);
  }
  written->notify();
  co_await join(*finished);
  if (*aborted) co_return Wrote::ShutDown;
  if (ec) co_return Wrote::Failed;
  shared.sending.store(false, std::memory_order_release);
  if (!frame) {
    meter.mark(native::Meter::Stamp::LastPing);
    // On a fast link the pong can arrive before this write's completion
    // runs; bytes that came in during the write count as after the ping.
    if (meter.value(native::Meter::Stamp::LastRead) != read_before) meter.mark(native::Meter::Stamp::LastRead);
  }
  co_return Wrote::Ok;
}

template <class Ws>
net::Task close_within(Ws& ws, std::chrono::milliseconds limit) {
  auto ex = co_await net::asio::this_coro::executor;
  Guard guard(ex, beast::get_lowest_layer(ws), Clock::now() + limit);
  co_await ws.async_close(websocket::close_reason(websocket::close_code::none), net::ec_token);
}

template <class Ws>
net::Awaitable<Result> write_loop(Ws& ws, net::Receiver<Bytes>& outgoing, net::Receiver<net::Unit>& shutdown,
                                  net::Receiver<net::Unit> ping, std::shared_ptr<Shared> shared,
                                  std::shared_ptr<native::Meter> meter, native::Timing timing) {
  for (;;) {
    if (shared->stop.is_set()) co_return Result{};
    if (shutdown.try_recv().status != net::Received<net::Unit>::Status::Empty) {
      // Whatever is still queued goes out, then a close frame; 2 s in all.
      auto ex = co_await net::asio::this_coro::executor;
      Guard guard(ex, beast::get_lowest_layer(ws), shared->drain_deadline.value_or(Clock::now() + 2s));
      for (;;) {
        auto frame = outgoing.try_recv();
        if (frame.status != net::Received<Bytes>::Status::Value) break;
        ws.binary(true);
        auto [ec, n] = co_await ws.async_write(net::asio::buffer(*frame.value), net::ec_token);
        if (ec) break;
      }
      co_await ws.async_close(websocket::close_reason(websocket::close_code::none), net::ec_token);
      co_return Result{};
    }
    auto request = ping.try_recv();
    if (request.status == net::Received<net::Unit>::Status::Closed) co_return Result{};
    if (request.status == net::Received<net::Unit>::Status::Value) {
      const Wrote wrote = co_await write_message(ws, nullptr, shutdown, *shared, *meter);
      if (wrote == Wrote::ShutDown) co_return Result{};
      if (wrote == Wrote::Failed) co_return fail("Could not send to the collaboration relay");
      continue;
    }
    auto frame = outgoing.try_recv();
    if (frame.status == net::Received<Bytes>::Status::Closed) {
      co_await close_within(ws, 1s);
      co_return Result{};
    }
    if (frame.status == net::Received<Bytes>::Status::Value) {
      const Wrote wrote = co_await write_message(ws, &*frame.value, shutdown, *shared, *meter);
      if (wrote == Wrote::ShutDown) co_return Result{};
      if (wrote == Wrote::Failed) co_return fail("Could not send to the collaboration relay");
      continue;
    }
    co_await net::wait_any(Clock::now() + timing.tick, shutdown, ping, outgoing, shared->stop);
  }
}

template <class Ws>
net::Awaitable<Result> read_loop(Ws& ws, Deliver& deliver, std::shared_ptr<Shared> shared,
                                 std::shared_ptr<native::Meter> meter) {
  for (;;) {
    beast::flat_buffer buffer;
    // Piece by piece, so that the watch loop sees a message under way.
    native::error_code ec;
    do {
      std::size_t n = 0;
      std::tie(ec, n) = co_await ws.async_read_some(buffer, kBufferBytes, net::ec_token);
      if (ec) break;
      if (!shared->message_window) {
        shared->message_window = Clock::now();
        shared->window_bytes = 0;
      }
      shared->window_bytes += n;
    } while (!ws.is_message_done());
    shared->message_window.reset();
    if (shared->stop.is_set()) co_return Result{};
    // A timeout can only be the closing handshake's (no idle limit is set).
    if (ec == websocket::error::closed || ec == beast::error::timeout) co_return Result{};
    if (ec && shared->close_received) co_return Result{};
    if (ec == net::asio::error::eof || ec == ssl::error::stream_truncated) co_return Result{};
    if (ec) co_return fail("Could not read from the collaboration relay");
    if (!ws.got_binary()) co_return fail("The relay sent a non-binary WebSocket message");
    shared->receiving.store(true, std::memory_order_release);
    const auto data = buffer.cdata();
    auto delivered =
        co_await deliver(std::span(static_cast<const std::uint8_t*>(data.data()), data.size()), shared->stop);
    shared->receiving.store(false, std::memory_order_release);
    meter->mark(native::Meter::Stamp::LastRead);
    if (!delivered) co_return delivered;
  }
}

inline net::Awaitable<Result> watch_loop(std::shared_ptr<Shared> shared, std::shared_ptr<native::Meter> meter,
                                         net::Sender<net::Unit> ping, native::Timing timing) {
  using Stamp = native::Meter::Stamp;
  Deadline next = Clock::now();
  for (;;) {
    if (Clock::now() < next) co_await net::wait_any(next, shared->stop);
    if (shared->stop.is_set()) co_return Result{};
    if (Clock::now() < next) continue;
    next += timing.tick;
    // Bytes trickling into a message keep `last_read` fresh, so the pong
    // check never sees them: a message under way must bring at least a
    // buffer's worth in every `stall` period, or be complete by its end
    // (one byte a second into a large frame would hold the socket for hours).
    if (shared->message_window && Clock::now() - *shared->message_window > timing.stall) {
      if (shared->window_bytes < kBufferBytes) co_return fail(kReceiveTimedOut);
      shared->message_window = Clock::now();
      shared->window_bytes = 0;
    }
    if (shared->sending.load(std::memory_order_acquire)) {
      if (meter->since(Stamp::LastWrite) > timing.stall) co_return fail("Sending to the collaboration relay timed out");
      continue;
    }
    if (shared->receiving.load(std::memory_order_acquire)) continue;
    const std::uint64_t last_read = meter->value(Stamp::LastRead);
    const std::uint64_t last_ping = meter->value(Stamp::LastPing);
    if (last_read < last_ping) {
      const auto waiting = std::min(meter->since(Stamp::LastPing), meter->since(Stamp::WriteResumed));
      if (waiting > timing.pong) co_return fail("The collaboration relay stopped responding");
      continue;
    }
    if (meter->since(Stamp::LastRead) >= timing.idle &&
        (last_ping == 0 || meter->since(Stamp::LastPing) >= timing.idle)) {
      ping.try_send(net::Unit{});  // dropped when a request is already pending
    }
  }
}

template <class Ws>
net::Awaitable<Result> session(Ws& ws, net::Receiver<Bytes>& outgoing, net::Receiver<net::Unit>& shutdown,
                               Deliver& deliver, native::Timing timing, std::shared_ptr<native::Meter> meter) {
  auto ex = co_await net::asio::this_coro::executor;
  auto shared = std::make_shared<Shared>();
  // Once the relay's close frame is in, the rest of the closing (our reply,
  // TLS shutdown, the relay dropping TCP first) cannot fail the connection.
  ws.control_callback([shared](websocket::frame_type kind, beast::string_view) {
    if (kind == websocket::frame_type::close) shared->close_received = true;
  });
  auto [ping_tx, ping_rx] = net::channel<net::Unit>(1);
  auto* socket = &beast::get_lowest_layer(ws);
  auto finish = [shared, socket](std::exception_ptr failure, Result result, std::string_view thrown) {
    if (!shared->result) {
      shared->result = failure ? fail(thrown) : std::move(result);
      shared->stop.notify();
      native::error_code ignored;
      socket->close(ignored);
    }
    if (--shared->running == 0) shared->all_done.notify();
  };
  net::asio::co_spawn(ex, write_loop(ws, outgoing, shutdown, std::move(ping_rx), shared, meter, timing),
                      [finish](std::exception_ptr e, Result r) {
                        finish(e, std::move(r), "Could not send to the collaboration relay");
                      });
  net::asio::co_spawn(ex, read_loop(ws, deliver, shared, meter), [finish](std::exception_ptr e, Result r) {
    finish(e, std::move(r), "Could not read from the collaboration relay");
  });
  net::asio::co_spawn(ex, watch_loop(shared, meter, std::move(ping_tx), timing),
                      [finish](std::exception_ptr e, Result r) {
                        finish(e, std::move(r), "The collaboration relay stopped responding");
                      });
  co_await join(shared->all_done);
  ws.control_callback();
  co_return *shared->result;
}

template <class Ws>
net::Awaitable<Result> connect_and_run(Ws& ws, const Target& target, net::Receiver<Bytes>& outgoing,
                                       net::Receiver<net::Unit>& shutdown, Deliver& connected, Deliver& deliver,
                                       native::Timing timing, std::shared_ptr<native::Meter> meter) {
  auto opened = co_await connect_bounded(ws, target, shutdown, timing);
  if (!opened) co_return std::unexpected(opened.error());
  if (*opened == Connected::Shutdown) co_return Result{};
  net::Notify never;
  if (auto sent = co_await connected({}, never); !sent) co_return sent;
  co_return co_await session(ws, outgoing, shutdown, deliver, timing, std::move(meter));
}

// The connection over plain TCP (ws_session.cpp) and over TLS checked
// against trust (wss_session.cpp), from the TCP connect to the session's end.
net::Awaitable<Result> run_ws(const Target& target, net::Receiver<Bytes>& outgoing,
                              net::Receiver<net::Unit>& shutdown, Deliver& connected, Deliver& deliver,
                              native::Timing timing, std::shared_ptr<native::Meter> meter);
net::Awaitable<Result> run_wss(const Target& target, const net::tls::ClientConfig& trust,
                               net::Receiver<Bytes>& outgoing, net::Receiver<net::Unit>& shutdown,
                               Deliver& connected, Deliver& deliver, native::Timing timing,
                               std::shared_ptr<native::Meter> meter);

}  // namespace tsr_sync_transport::detail
