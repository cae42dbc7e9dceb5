// The connection task: parses the relay URL and hands the connection to the
// plain or the TLS session (session.hpp), then queues what it ends with.
#include <algorithm>
#include <charconv>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "session.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_transport {

using detail::Clock;
using detail::Deliver;
using detail::fail;
using detail::kCannotConnect;
using detail::Result;
using detail::Target;
using namespace std::chrono_literals;

namespace {

// Turns a relay URL into a connection target, runs the plain or TLS session on it and puts what
// arrives on the application's event queue. connection calls run, which hides the message type
// behind two callbacks, so that run_erased and the sessions need no knowledge of it. Both
// callbacks end in send_event, the one place that queues an event and wakes the application. The
// session's result travels back up to connection, which reports it as the closing event.
constexpr std::string_view kInvalidUrl = "Invalid collaboration relay URL";
constexpr std::string_view kDocumentClosed = "Collaboration document closed";

std::expected<Target, std::string> parse_target(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected(std::string(kInvalidUrl));
  const boost::urls::url_view& u = *parsed;
  Target t;
  t.scheme = std::string(u.scheme());
  // Schemes are case-insensitive, and the later comparisons expect lower case. The unsigned char
  // matters because tolower is undefined for negative values.
  std::ranges::transform(t.scheme, t.scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  t.host = std::string(u.encoded_host());
  // The resolver takes a bare IPv6 address; host_header below keeps the brackets.
  if (t.host.starts_with('[')) t.host.erase(0, 1);
  if (t.host.ends_with(']')) t.host.pop_back();
  if (t.host.empty()) return std::unexpected(std::string(kInvalidUrl));
  if (u.has_port() && !u.port().empty()) {
    const std::string_view port = u.port();
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Rejects 0, 70000 and numbers too large for unsigned, which from_chars reports in ec.
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::unexpected(std::string(kInvalidUrl));
    t.port = std::string(port);
  } else if (t.scheme == "ws") {
    t.port = "80";
  } else if (t.scheme == "wss") {
    t.port = "443";
  } else {
    return std::unexpected(std::string(kInvalidUrl));
  }
  t.host_header = std::string(u.encoded_host_and_port());
  t.path = std::string(u.encoded_path());
  if (t.path.empty()) t.path = "/";
  if (u.has_query()) t.path += "?" + std::string(u.encoded_query());
  return t;
}

// Parameters are taken by value so that they live in this coroutine's frame: the sessions hold
// references to them until the co_await ends.
net::Awaitable<Result> run_erased(std::string url, net::Receiver<Bytes> outgoing, net::Receiver<net::Unit> shutdown,
                                  Deliver connected, Deliver deliver, native::Timing timing, native::Trust trust) {
  auto meter = std::make_shared<native::Meter>();
  auto target = parse_target(url);
  if (!target) co_return std::unexpected(target.error());
  if (target->scheme == "wss") {
    // Public roots are loaded only for wss without a trust of its own. The local pointer keeps the
    // configuration alive for the whole session.
    if (!trust) {
      auto roots = net::tls::ClientConfig::public_roots();
      if (!roots) co_return fail(kCannotConnect);
      trust = *roots;
    }
    co_return co_await detail::run_wss(*target, *trust, outgoing, shutdown, connected, deliver, timing, meter);
  }
  co_return co_await detail::run_ws(*target, outgoing, shutdown, connected, deliver, timing, meter);
}

// Queues event, waiting for room while the application lets the queue
// fill; a stopping connection gives up the wait.
template <class In>
net::Awaitable<Result> send_event(Events<In>& events, Event<In> event, net::Notify* stop) {
  for (;;) {
    // Not moved from, since a full queue means offering the same event again.
    const net::SendStatus status = events.sender.try_send(event);
    if (status == net::SendStatus::Sent) {
      // Woken after queuing, so that a poll prompted by the wake finds the event. Both the pointer
      // and the function in it may be empty.
      if (events.wake && *events.wake) (*events.wake)();
      co_return Result{};
    }
    if (status == net::SendStatus::Closed) co_return fail(kDocumentClosed);
    // Checked only once the queue is full, so an event that fits is still delivered while
    // stopping. The session stores its result before it sets stop, so this text does not replace
    // the real reason.
    if (stop && stop->is_set()) co_return fail(kDocumentClosed);
    if (stop) {
      co_await net::wait_any(Clock::now() + 1s, events.sender, *stop);
    } else {
      co_await net::wait_any(Clock::now() + 1s, events.sender);
    }
  }
}

template <class In>
net::Awaitable<Result> deliver_binary(Events<In>& events, std::span<const std::uint8_t> bytes, net::Notify* stop) {
  // A frame that does not decode ends the connection, with the decoder's text as the reason.
  auto message = In::decode(bytes);
  if (!message) co_return fail(message.error().display());
  Event<In> event{typename Event<In>::Message{std::move(*message)}};
  auto sent = co_await send_event(events, std::move(event), stop);
  co_return sent;
}

}  // namespace

template <class In>
net::Awaitable<Result> Events<In>::send(Event<In> event) {
  // Without a stop signal the wait lasts until there is room or the application drops its
  // `Socket`.
  co_return co_await send_event(*this, std::move(event), nullptr);
}

template <class In>
net::Awaitable<Result> Events<In>::binary(std::span<const std::uint8_t> bytes) {
  co_return co_await deliver_binary(*this, bytes, nullptr);
}

namespace native {

template <class In>
net::Awaitable<Result> run(std::string url, net::Receiver<Bytes> outgoing, net::Receiver<net::Unit> shutdown,
                           Events<In> events, Timing timing, Trust trust) {
  // Both callbacks refer to this coroutine's own events, so run must await run_erased to its end
  // rather than hand the callbacks on and return.
  Deliver connected = [&events](std::span<const std::uint8_t>, net::Notify& stop) {
    return send_event(events, Event<In>{typename Event<In>::Connected{}}, &stop);
  };
  Deliver deliver = [&events](std::span<const std::uint8_t> bytes, net::Notify& stop) {
    return deliver_binary(events, bytes, &stop);
  };
  co_return co_await run_erased(std::move(url), std::move(outgoing), std::move(shutdown), std::move(connected),
                                std::move(deliver), timing, std::move(trust));
}

template <class In>
net::Task connection(std::string url, net::Receiver<Bytes> outgoing, net::Receiver<net::Unit> shutdown,
                     Events<In> events, Timing timing, Trust trust) {
  // events is copied, not moved, because the closing event below still needs it.
  auto result = co_await run<In>(std::move(url), std::move(outgoing), std::move(shutdown), events, timing,
                                 std::move(trust));
  // Named values, not temporaries, around co_await: g++ 12 destroys some
  // temporaries of a co_await expression twice.
  std::string reason = "WebSocket closed";
  if (!result) reason = std::move(result.error());
  Event<In> closed{typename Event<In>::Closed{std::move(reason)}};
  // Failure here means the application has dropped its `Socket`, so nobody is left to tell.
  auto sent = co_await events.send(std::move(closed));
  (void)sent;
}

}  // namespace native

// The templates are defined in this source file only, so a new incoming message type needs a line
// below or its users will not link.
#define TSR_TRANSPORT_INSTANCE(In)                                                                               \
  template struct Events<In>;                                                                                    \
  template net::Awaitable<Result> native::run<In>(std::string, net::Receiver<Bytes>, net::Receiver<net::Unit>, \
                                                  Events<In>, native::Timing, native::Trust);                  \
  template net::Task native::connection<In>(std::string, net::Receiver<Bytes>, net::Receiver<net::Unit>,       \
                                            Events<In>, native::Timing, native::Trust);

TSR_TRANSPORT_INSTANCE(tsr_sync_protocol::ServerMsg)
TSR_TRANSPORT_INSTANCE(tsr_sync_protocol::live::LiveServerMsg)

}  // namespace tsr_sync_transport
