// The TCP stream under TLS and the WebSocket codec, marking the connection's
// meter with raw socket activity (TLS records, pings and pongs included).
#pragma once

#include <memory>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include "tsr_sync_transport/meter.hpp"

namespace tsr_sync_transport::native {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Forwards reads and writes to the TCP socket and stamps the shared meter when bytes move, so the
// session's watch loop can tell a slow peer from a dead one. Reads go straight to the socket with
// a wrapped handler; writes go through write_now, which tries at once and waits for writability
// only when refused. write_blocked_ carries a refusal over to the next write that takes bytes.
// Pending operations hold `this`, so the object must neither move nor be destroyed before they
// complete.
class Metered {
 public:
  using executor_type = tcp::socket::executor_type;
  using next_layer_type = tcp::socket;
  using lowest_layer_type = tcp::socket::lowest_layer_type;

  Metered(tcp::socket socket, std::shared_ptr<Meter> meter) : socket_(std::move(socket)), meter_(std::move(meter)) {}
  Metered(Metered&&) = default;

  executor_type get_executor() { return socket_.get_executor(); }
  tcp::socket& next_layer() { return socket_; }
  lowest_layer_type& lowest_layer() { return socket_.lowest_layer(); }
  bool write_blocked() const { return write_blocked_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) {
          // The wrapping lambda hides the handler's own executor; binding it again keeps the
          // completion, and the code resumed by it, on the strand the caller chose.
          auto ex = asio::get_associated_executor(handler, socket_.get_executor());
          socket_.async_read_some(b, asio::bind_executor(ex, [this, h = std::move(handler)](error_code ec,
                                                                                           std::size_t n) mutable {
                                    // Counts bytes, not success: an end of stream with n == 0
                                    // leaves the stamp alone.
                                    if (n > 0) meter_->mark(Meter::Stamp::LastRead);
                                    std::move(h)(ec, n);
                                  }));
        },
        token, buffers);
  }

  // Tries the write at once; when the socket takes nothing (it would
  // block), notes that and waits for it to become writable.
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) { this->write_now(std::move(handler), b); }, token, buffers);
  }

 private:
  template <class Handler, class Buffers>
  void write_now(Handler handler, Buffers buffers) {
    error_code ec;
    // In blocking mode write_some would hold up the network thread. If the switch fails, the write
    // is skipped and ec reaches the handler with 0 bytes.
    if (!socket_.non_blocking()) socket_.non_blocking(true, ec);
    const std::size_t n = ec ? 0 : socket_.write_some(buffers, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      write_blocked_ = true;
      auto ex = asio::get_associated_executor(handler, socket_.get_executor());
      socket_.async_wait(tcp::socket::wait_write,
                         asio::bind_executor(ex, [this, h = std::move(handler), buffers](error_code wait) mutable {
                           if (wait) {
                             std::move(h)(wait, 0);
                             return;
                           }
                           // Retries with the same buffer descriptors; the bytes they point to
                           // belong to the caller and must stay valid until the handler runs.
                           write_now(std::move(h), buffers);
                         }));
      return;
    }
    if (!ec && n > 0) {
      meter_->mark(Meter::Stamp::LastWrite);
      // Stamps once per blocked spell, however many refusals it had. watch_loop takes the shorter
      // of the times since LastPing and WriteResumed: a ping 40 s old with writing resumed 5 s ago
      // counts as 5 s of waiting.
      if (write_blocked_) {
        write_blocked_ = false;
        meter_->mark(Meter::Stamp::WriteResumed);
      }
    }
    auto ex = asio::get_associated_executor(handler, socket_.get_executor());
    // Posted even though the result is known: calling the handler inside the initiating call would
    // let a run of instant writes recurse. n may be less than was offered; the caller sends the
    // rest.
    asio::post(ex, [h = std::move(handler), ec, n]() mutable { std::move(h)(ec, n); });
  }

  tcp::socket socket_;
  std::shared_ptr<Meter> meter_;
  bool write_blocked_ = false;
};

// The WebSocket layer's closing of the TCP stream under it.
inline void teardown(boost::beast::role_type role, Metered& stream, error_code& ec) {
  boost::beast::websocket::teardown(role, stream.next_layer(), ec);
}
// Beast finds these overloads through the stream's type, so they must stay in Metered's namespace.
template <class Handler>
void async_teardown(boost::beast::role_type role, Metered& stream, Handler&& handler) {
  boost::beast::websocket::async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace tsr_sync_transport::native
