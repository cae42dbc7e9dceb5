/*
 * Runs a scripted WebSocket peer on the loopback address for tests. One background thread drives
 * an io_context on which a loop accepts sockets and starts a coroutine for each. That coroutine
 * does the TLS handshake if certificates were given, reads the HTTP request, answers the upgrade
 * if asked to, and then hands the connection to the script. The script exchanges frames through
 * the connection, whose single buffer carries unread bytes from one step to the next. Progress is
 * recorded as text notes, which the server thread and the test thread share under a mutex.
 */
#include "net/testing/ws_server.hpp"

#include <openssl/sha.h>

#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "common/base64.hpp"
#include "net/asio.hpp"

namespace net::testing {

namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

struct WsServer::Impl {
  ServerOptions options;
  Script script;
  asio::io_context io;
  std::optional<ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::thread thread;

  // Guards notes. Both are mutable so that the const readers can lock and wait.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::string> notes;

  // The lock ends before the notification, so a woken waiter can take the mutex at once.
  void note(std::string text) {
    {
      std::lock_guard lock(mutex);
      notes.push_back(std::move(text));
    }
    changed.notify_all();
  }
};

struct Connection::Impl {
  WsServer::Impl* server = nullptr;
  tcp::socket socket;
  // Refers to the socket above, so closing the socket also ends a pending TLS operation. The Impl
  // must therefore stay at one address, which holding it by pointer ensures.
  std::optional<ssl::stream<tcp::socket&>> tls;
  // Bytes received but not yet consumed; one read may bring the end of one message and the start
  // of the next.
  std::vector<std::uint8_t> buffer;
  std::string request;

  explicit Impl(tcp::socket s) : socket(std::move(s)) {}

  // At most one read, bounded by the deadline: past it the socket closes.
  Awaitable<bool> read_more(Deadline deadline) {
    std::array<std::uint8_t, 16384> chunk;
    asio::steady_timer timer(socket.get_executor(), deadline);
    timer.async_wait([this](boost::system::error_code ec) {
      // Cancelling the timer also runs this handler, but with an error set, so only a real expiry
      // closes the socket.
      if (!ec) {
        boost::system::error_code ignored;
        socket.close(ignored);
      }
    });
    boost::system::error_code ec;
    std::size_t n = 0;
    if (tls) {
      std::tie(ec, n) = co_await tls->async_read_some(asio::buffer(chunk), ec_token);
    } else {
      std::tie(ec, n) = co_await socket.async_read_some(asio::buffer(chunk), ec_token);
    }
    timer.cancel();
    buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    // Bytes that came along with an error still count as progress; a lasting error shows up at the
    // next read.
    co_return !ec || n > 0;
  }

  // Sends the whole span or fails, with ten seconds for all of it. The bytes are not copied, so
  // the caller keeps them alive until the await ends.
  Awaitable<bool> write(std::span<const std::uint8_t> bytes) {
    asio::steady_timer timer(socket.get_executor(), Clock::now() + std::chrono::seconds(10));
    timer.async_wait([this](boost::system::error_code ec) {
      if (!ec) {
        boost::system::error_code ignored;
        socket.close(ignored);
      }
    });
    boost::system::error_code ec;
    if (tls) {
      std::tie(ec, std::ignore) = co_await asio::async_write(*tls, asio::buffer(bytes.data(), bytes.size()), ec_token);
    } else {
      std::tie(ec, std::ignore) = co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), ec_token);
    }
    timer.cancel();
    co_return !ec;
  }
};

Connection::Connection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Connection::~Connection() = default;
const std::string& Connection::request() const { return impl_->request; }

// Drops the TCP connection at once, with neither a WebSocket close frame nor a TLS shutdown, so
// the peer sees an abrupt end.
void Connection::close() {
  boost::system::error_code ignored;
  impl_->socket.close(ignored);
}

// Adds no framing, so a script can send a handshake answer of its own, fragments or malformed
// frames.
Awaitable<bool> Connection::send_raw(std::span<const std::uint8_t> bytes) { return impl_->write(bytes); }

// Builds one complete frame: the final bit is always set, so opcode 1 gives 0x81 as the first
// byte. Fragments have to go through send_raw.
Awaitable<bool> Connection::send(std::uint8_t opcode, std::span<const std::uint8_t> payload, bool masked) {
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(0x80 | opcode));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  // The shortest length form is chosen: 125 fits in the second byte, 126 becomes 126, 0x00, 0x7E,
  // and 65536 takes the eight-byte form.
  if (payload.size() < 126) {
    out.push_back(static_cast<std::uint8_t>(mask_bit | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    out.push_back(mask_bit | 126);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  } else {
    out.push_back(mask_bit | 127);
    // Highest byte first: 65536 is written as 0, 0, 0, 0, 0, 1, 0, 0.
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> (8 * i)));
  }
  // A constant key makes the bytes on the wire the same on every run.
  const std::uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
  if (masked) out.insert(out.end(), key, key + 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(masked ? payload[i] ^ key[i % 4] : payload[i]);
  co_return co_await impl_->write(out);
}

// Yields a frame only once all of it is buffered; until then nothing is removed from the buffer.
// An empty result means that the stream ended, the deadline passed or the length was refused.
Awaitable<std::optional<Frame>> Connection::read_frame(Deadline deadline) {
  auto& b = impl_->buffer;
  // Reads until at least n bytes are buffered, perhaps more. The buffer may reallocate meanwhile,
  // so the code below uses indexes and keeps no iterators across a call.
  auto need = [&](std::size_t n) -> Awaitable<bool> {
    while (b.size() < n) {
      if (!co_await impl_->read_more(deadline)) co_return false;
    }
    co_return true;
  };
  // A passed deadline is noted as "eof" too, since it closes the socket. Failures later in the
  // frame leave no note.
  if (!co_await need(2)) {
    impl_->server->note("eof");
    co_return std::nullopt;
  }
  Frame f;
  f.fin = (b[0] & 0x80) != 0;
  f.opcode = b[0] & 0x0F;
  f.masked = (b[1] & 0x80) != 0;
  // Values up to 125 are the length itself, while 126 and 127 announce a longer field. A second
  // byte of 0xFE thus means masked, with a 16-bit length to follow.
  std::uint64_t len = b[1] & 0x7F;
  std::size_t header = 2;
  if (len == 126) {
    if (!co_await need(4)) co_return std::nullopt;
    len = (std::uint64_t{b[2]} << 8) | b[3];
    header = 4;
  } else if (len == 127) {
    if (!co_await need(10)) co_return std::nullopt;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | b[2 + i];
    header = 10;
  }
  // Checked before any payload is awaited: it bounds the buffer at about 64 MiB and keeps header +
  // len from overflowing.
  if (len > (std::uint64_t{64} << 20)) co_return std::nullopt;
  // The key lies between the length and the payload. With a 16-bit length it starts at 4, and the
  // payload of a masked frame at 8.
  const std::size_t key_at = header;
  if (f.masked) header += 4;
  if (!co_await need(header + len)) co_return std::nullopt;
  f.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(header),
                   b.begin() + static_cast<std::ptrdiff_t>(header + len));
  if (f.masked)
    for (std::size_t i = 0; i < f.payload.size(); ++i) f.payload[i] ^= b[key_at + i % 4];
  // Must follow the unmasking, which reads the key from this buffer. Bytes past the frame stay for
  // the next call.
  b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(header + len));
  impl_->server->note("frame " + std::to_string(f.opcode) + " " + std::to_string(f.payload.size()));
  co_return f;
}

namespace {

// Derives the handshake answer from the key text as sent, without decoding it. The 20 raw digest
// bytes are encoded, not their hex form.
std::string accept_key(std::string_view key) {
  const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::uint8_t digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return common::base64_encode(std::span<const std::uint8_t>(digest, sizeof digest));
}

// Finds the first header with this name, or returns an empty string. Only the request's side is
// lowered, so name must be given in lower case. The search begins after the first line break,
// which skips the request line.
std::string header_value(const std::string& request, std::string_view name) {
  std::size_t at = 0;
  while ((at = request.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t colon = request.find(':', at);
    const std::size_t end = request.find("\r\n", at);
    // A line without a colon of its own is passed over; the next search moves on from its start.
    if (colon == std::string::npos || end == std::string::npos || colon > end) continue;
    std::string key = request.substr(at, colon - at);
    for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (key == name) {
      std::size_t v = colon + 1;
      while (v < end && request[v] == ' ') ++v;
      return request.substr(v, end - v);
    }
  }
  return {};
}

// Owns the connection for its whole life: each return destroys it and so closes the socket.
Task serve(WsServer::Impl* server, tcp::socket socket) {
  auto impl = std::make_unique<Connection::Impl>(std::move(socket));
  impl->server = server;
  // Still valid after the move below, which passes on ownership but leaves the object in place.
  Connection::Impl* raw = impl.get();
  Connection connection(std::move(impl));
  // Shared by the TLS handshake and the request, so both together get ten seconds.
  const Deadline deadline = Clock::now() + std::chrono::seconds(10);
  if (server->tls) {
    raw->tls.emplace(raw->socket, *server->tls);
    asio::steady_timer timer(raw->socket.get_executor(), deadline);
    timer.async_wait([raw](boost::system::error_code ec) {
      if (!ec) raw->socket.close(ec);
    });
    auto [ec] = co_await raw->tls->async_handshake(ssl::stream_base::server, ec_token);
    timer.cancel();
    if (ec) {
      server->note("tls failed");
      co_return;
    }
    server->note("tls");
  }
  // The opening request, at most 16 KiB.
  while (raw->buffer.size() < 16384) {
    const std::string_view seen(reinterpret_cast<const char*>(raw->buffer.data()), raw->buffer.size());
    if (seen.find("\r\n\r\n") != std::string_view::npos) break;
    if (!co_await raw->read_more(deadline)) {
      server->note("no request");
      co_return;
    }
  }
  std::string text(raw->buffer.begin(), raw->buffer.end());
  // Searched again because the loop may also end on size, with or without the blank line in its
  // last read.
  const std::size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos) co_return;
  raw->request = text.substr(0, end + 4);
  // What follows the blank line may already be the first frame, so it stays buffered for
  // read_frame.
  raw->buffer.erase(raw->buffer.begin(), raw->buffer.begin() + static_cast<std::ptrdiff_t>(end + 4));
  server->note("request");
  // When this is off, the script starts right after the request and can answer it with send_raw.
  if (server->options.answer_handshake) {
    const std::string response =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept_key(header_value(raw->request, "sec-websocket-key")) + "\r\n\r\n";
    if (!co_await raw->write(std::span(reinterpret_cast<const std::uint8_t*>(response.data()), response.size())))
      co_return;
    server->note("open");
  }
  co_await server->script(connection);
  server->note("script done");
}

Task accept_loop(WsServer::Impl* server) {
  for (;;) {
    auto [ec, socket] = co_await server->acceptor->async_accept(ec_token);
    // The first accept error ends the loop for good; connections already being served go on.
    if (ec) co_return;
    server->note("accepted");
    // Detached: an exception from a script ends its own connection and leaves the loop running.
    asio::co_spawn(server->io, serve(server, std::move(socket)), asio::detached);
  }
}

}  // namespace

WsServer::WsServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WsServer::~WsServer() {
  // Stop before join: run() returns after the handler in progress, and only then may the Impl go,
  // since the thread and the coroutines use it.
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::expected<std::unique_ptr<WsServer>, std::string> WsServer::start(ServerOptions options, Script script) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->script = std::move(script);
  if (options.tls) {
    impl->tls.emplace(ssl::context::tls_server);
    boost::system::error_code ec;
    impl->tls->use_certificate_chain(asio::buffer(options.tls->server_cert_pem), ec);
    if (!ec) impl->tls->use_private_key(asio::buffer(options.tls->server_key_pem), ssl::context::pem, ec);
    if (ec) return std::unexpected("test server certificate: " + ec.message());
  }
  boost::system::error_code ec;
  const auto address = options.ipv6 ? asio::ip::make_address("::1") : asio::ip::make_address("127.0.0.1");
  impl->acceptor.emplace(impl->io);
  // Port 0 lets the system pick a free port, so servers can run side by side; the chosen one is
  // read back below.
  const tcp::endpoint endpoint(address, 0);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("test server: " + ec.message());
  impl->port = impl->acceptor->local_endpoint().port();
  Impl* raw = impl.get();
  // Queued before the thread starts, because run() returns at once when it has no work. Clients
  // can already connect, as the socket is listening.
  asio::co_spawn(raw->io, accept_loop(raw), asio::detached);
  // Ends the server even if a script hangs. The handler holds the shared pointer, which keeps the
  // timer alive after this function returns.
  auto lifetime = std::make_shared<asio::steady_timer>(raw->io, options.lifetime);
  lifetime->async_wait([raw, lifetime](boost::system::error_code e) {
    if (!e) raw->io.stop();
  });
  raw->thread = std::thread([raw] {
    try {
      raw->io.run();
    } catch (...) {
      // An exception leaving the thread function would terminate the process, so it becomes a note
      // instead.
      raw->note("server failed");
    }
  });
  return std::unique_ptr<WsServer>(new WsServer(std::move(impl)));
}

std::uint16_t WsServer::port() const { return impl_->port; }

// The path is appended unchanged, so the caller supplies its leading slash. An IPv6 address needs
// brackets to set it apart from the port.
std::string WsServer::url(std::string_view path) const {
  const std::string host = impl_->options.ipv6 ? "[::1]" : "127.0.0.1";
  return std::string(impl_->options.tls ? "wss" : "ws") + "://" + host + ":" + std::to_string(impl_->port) +
         std::string(path);
}

void WsServer::note(std::string text) { impl_->note(std::move(text)); }

std::vector<std::string> WsServer::notes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->notes;
}

// The predicate runs with the mutex held, so it must not call note() or notes(), which would
// deadlock. It is tested before the first wait, so earlier notes count, and once more at the
// timeout.
bool WsServer::wait_for(const std::function<bool(const std::vector<std::string>&)>& pred,
                        std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return pred(impl_->notes); });
}

// Passing the last hit plus one as from finds the next match, which lets a test check the order of
// notes.
std::optional<std::size_t> find_note(const std::vector<std::string>& notes, std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < notes.size(); ++i)
    if (notes[i] == text) return i;
  return std::nullopt;
}

}  // namespace net::testing
