/*
 * Runs a small HTTP/1.1 server on one background thread, so tests can script replies and inspect
 * what a client sent. Each accepted connection becomes a coroutine that reads a request, calls the
 * handler, records the request and writes the reply, until a reply or an error ends the
 * connection. Everything on the io_context shares that thread; the test's threads see requests and
 * the connection count through a mutex. The handler and before_chunk must therefore not block for
 * long, as they hold up all connections, while delays and pauses are timers and do not.
 */
#include "net/testing/http_server.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "net/asio.hpp"

namespace net::testing {

namespace ssl = boost::asio::ssl;
namespace bhttp = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

std::string status_line(unsigned status) {
  std::string_view reason = bhttp::obsolete_reason(bhttp::int_to_status(status));
  // A code without a known reason still goes out with its own number, for example "HTTP/1.1 299
  // Other".
  if (bhttp::int_to_status(status) == bhttp::status::unknown) reason = "Other";
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
}

std::string hex(std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Digits come out lowest first and are put in front: 26 gives "a", then "1a". The do loop makes
  // 0 come out as "0" rather than as empty text.
  do {
    out.insert(out.begin(), digits[n % 16]);
    n /= 16;
  } while (n);
  return out;
}

}  // namespace

// Gives the first match when a name is repeated. The view points into this request, so it must not
// outlive it.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return std::string_view(v);
  return std::nullopt;
}

std::vector<std::string> HttpRequest::header_names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    std::string lower = k;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out.push_back(std::move(lower));
  }
  return out;
}

HttpReply HttpReply::json(unsigned status, std::string body) {
  HttpReply r;
  r.status = status;
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = std::move(body);
  return r;
}

// State shared by the server thread and the test. The mutex guards requests and connections, and
// changed signals a new request; the other members are set in start() before the thread runs. The
// acceptor is declared after io because it must be destroyed first.
struct HttpServer::Impl {
  HttpServerOptions options;
  HttpHandler handler;
  asio::io_context io;
  std::optional<ssl::context> tls;
  std::optional<tcp::acceptor> acceptor;
  std::uint16_t port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<HttpRequest> requests;
  std::size_t connections = 0;
};

namespace {

template <class Stream>
Awaitable<bool> write_all(Stream& stream, std::string_view bytes) {
  auto [ec, n] =
      co_await asio::async_write(stream, asio::buffer(bytes.data(), bytes.size()), ec_token);
  (void)n;
  co_return !ec;
}

Awaitable<void> pause(std::chrono::milliseconds d) {
  if (d.count() > 0) co_await sleep_until(Clock::now() + d);
}

// Writes one reply and gives true only if the connection can carry another request. When several
// forms are set, raw wins over chunks, and chunks win over cut_after and body.
template <class Stream>
Awaitable<bool> answer(Stream& stream, const HttpReply& reply) {
  co_await pause(reply.delay);
  if (reply.raw) {
    co_await write_all(stream, *reply.raw);
    // Raw bytes may not form a complete response, so the connection cannot be reused after them.
    co_return false;
  }
  std::string head = status_line(reply.status);
  for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
  if (!reply.chunks.empty()) {
    head += "Transfer-Encoding: chunked\r\n";
  } else {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  if (reply.close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!co_await write_all(stream, head)) co_return false;
  if (!reply.chunks.empty()) {
    bool first = true;
    std::size_t index = 0;
    for (const auto& chunk : reply.chunks) {
      if (!first) co_await pause(reply.chunk_pause);
      first = false;
      if (reply.before_chunk) reply.before_chunk(index);
      ++index;
      // Each chunk is its length in hex, then its bytes: "hello" goes out as 5, a line break,
      // hello, a line break. An empty chunk would look like the end marker below and finish the
      // body early.
      if (!co_await write_all(stream, hex(chunk.size()) + "\r\n" + chunk + "\r\n")) co_return false;
    }
    if (!co_await write_all(stream, "0\r\n\r\n")) co_return false;
  } else if (reply.cut_after) {
    // With a body of 10 bytes and cut_after 4, the header promises 10 but 4 are sent before the
    // close. A value beyond the body's size sends all of it.
    co_await write_all(stream, std::string_view(reply.body).substr(0, *reply.cut_after));
    co_return false;
  } else if (!co_await write_all(stream, reply.body)) {
    co_return false;
  }
  co_return !reply.close;
}

template <class Stream>
Task serve_on(HttpServer::Impl* server, Stream& stream, std::size_t number) {
  // Kept across requests, because one read may already bring in the start of the next request; the
  // parser, in contrast, is good for one message and is made anew each time.
  boost::beast::flat_buffer buffer;
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.body_limit(server->options.max_body);
    auto [ec, n] = co_await bhttp::async_read(stream, buffer, parser, ec_token);
    (void)n;
    // The end of the stream, malformed input and a body over max_body all end the connection here,
    // with nothing recorded.
    if (ec) co_return;
    const auto& msg = parser.get();
    HttpRequest request;
    request.method = std::string(msg.method_string());
    request.target = std::string(msg.target());
    for (const auto& field : msg)
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = msg.body();
    request.connection = number;
    HttpReply reply = server->handler(request);
    {
      std::lock_guard lock(server->mutex);
      // Recorded after the handler returns and before the reply goes out, so a test woken by
      // wait_for_requests() may still find the reply unsent.
      server->requests.push_back(std::move(request));
    }
    server->changed.notify_all();
    if (!co_await answer(stream, reply)) co_return;
  }
}

Task serve(HttpServer::Impl* server, tcp::socket socket) {
  std::size_t number = 0;
  {
    std::lock_guard lock(server->mutex);
    number = ++server->connections;
  }
  if (server->tls) {
    // The stream only refers to socket, which stays owned by this coroutine, so the shutdown below
    // works for plain and TLS connections alike.
    ssl::stream<tcp::socket&> stream(socket, *server->tls);
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, ec_token);
    if (ec) co_return;
    co_await serve_on(server, stream, number);
  } else {
    co_await serve_on(server, socket, number);
  }
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

Task accept_loop(HttpServer::Impl* server) {
  for (;;) {
    auto [ec, socket] = co_await server->acceptor->async_accept(ec_token);
    if (ec) co_return;
    // The socket moves into the new coroutine, so a slow connection does not keep the loop from
    // accepting the next one.
    asio::co_spawn(server->io, serve(server, std::move(socket)), asio::detached);
  }
}

}  // namespace

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The thread works on *impl_, so it must be stopped and joined before the members go away. A
// handler that is still running is waited for.
HttpServer::~HttpServer() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::start(HttpServerOptions options,
                                                                          HttpHandler handler) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->handler = std::move(handler);
  if (options.tls) {
    impl->tls.emplace(ssl::context::tls_server);
    error_code ec;
    // The PEM texts are parsed into the context here; connections later use the context and not
    // the TestCa.
    impl->tls->use_certificate_chain(asio::buffer(options.tls->server_cert_pem), ec);
    if (!ec)
      impl->tls->use_private_key(asio::buffer(options.tls->server_key_pem), ssl::context::pem, ec);
    if (ec) return std::unexpected("test server certificate: " + ec.message());
  }
  error_code ec;
  // Port 0 lets the system choose a free port, which is read back once the acceptor is bound.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl->acceptor.emplace(impl->io);
  impl->acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor->bind(endpoint, ec);
  if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected("test server: " + ec.message());
  impl->port = impl->acceptor->local_endpoint().port();
  Impl* raw = impl.get();
  asio::co_spawn(raw->io, accept_loop(raw), asio::detached);
  auto lifetime = std::make_shared<asio::steady_timer>(raw->io, options.lifetime);
  // The callback holds the only lasting reference to the timer, which keeps it alive until it
  // fires. From then on the server answers nothing, though its records stay readable.
  lifetime->async_wait([raw, lifetime](error_code e) {
    if (!e) raw->io.stop();
  });
  // Started last, so the accept loop and timer are already queued; run() would return at once if
  // it had no work.
  raw->thread = std::thread([raw] {
    try {
      raw->io.run();
    } catch (...) {
    }
  });
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::string HttpServer::url() const {
  return std::string(impl_->options.tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(impl_->port) + "/";
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t HttpServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

bool HttpServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // n counts from the server's start, not from this call, so a number already reached returns at
  // once. A timeout gives false unless the count has been reached by then.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

std::uint16_t closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  error_code ec;
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // Port 1 stands in when no port could be bound.
  if (ec) return 1;
  const std::uint16_t port = acceptor.local_endpoint().port();
  acceptor.close(ec);
  return port;
}

}  // namespace net::testing
