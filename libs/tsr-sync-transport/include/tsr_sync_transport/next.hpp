// `Socket::next` for code that drives a socket from a network task.
#pragma once

#include "net/asio.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_transport {

template <Outgoing Out, Incoming In>
net::Awaitable<net::Received<Event<In>>> Socket<Out, In>::next(std::chrono::steady_clock::time_point deadline) {
  auto got = co_await net::recv(events_, deadline);
  co_return got;
}

}  // namespace tsr_sync_transport
