// The session over plain TCP (ws://).
#include "session.hpp"

namespace tsr_sync_transport::detail {

// Builds a WebSocket stream over a metered TCP socket on the coroutine's own executor and returns
// what connect_and_run makes of it. The stream lives in this coroutine's frame, so it outlasts
// that call.
net::Awaitable<Result> run_ws(const Target& target, net::Receiver<Bytes>& outgoing,
                              net::Receiver<net::Unit>& shutdown, Deliver& connected, Deliver& deliver,
                              native::Timing timing, std::shared_ptr<native::Meter> meter) {
  auto ex = co_await net::asio::this_coro::executor;
  websocket::stream<native::Metered> ws(native::Metered(native::tcp::socket(ex), meter));
  co_return co_await connect_and_run(ws, target, outgoing, shutdown, connected, deliver, timing, meter);
}

}  // namespace tsr_sync_transport::detail
