// The session over TLS (wss://).
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "session.hpp"

namespace tsr_sync_transport::detail {

// Layers a WebSocket stream over TLS over a metered TCP socket, then returns what connect_and_run
// makes of it. The meter sits below the TLS layer, so it wraps encrypted traffic. `trust` supplies
// the TLS context and is passed by reference.
net::Awaitable<Result> run_wss(const Target& target, const net::tls::ClientConfig& trust,
                               net::Receiver<Bytes>& outgoing, net::Receiver<net::Unit>& shutdown,
                               Deliver& connected, Deliver& deliver, native::Timing timing,
                               std::shared_ptr<native::Meter> meter) {
  auto ex = co_await net::asio::this_coro::executor;
  websocket::stream<ssl::stream<native::Metered>> ws(native::Metered(native::tcp::socket(ex), meter),
                                                     trust.impl().context);
  co_return co_await connect_and_run(ws, target, outgoing, shutdown, connected, deliver, timing, meter);
}

}  // namespace tsr_sync_transport::detail
