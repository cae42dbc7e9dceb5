// The HTTP/1.1 client. One exchange runs on the calling job's strand; its
// time limits are timers on that strand that close the socket (nothing is
// cancelled through Asio). Idle connections wait in the client's pool,
// keyed by scheme, host and port, and are checked for a peer's close before
// they are used again.
#include "net/http.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "net/asio.hpp"
#include "net/tls_asio.hpp"

namespace net::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

struct Target {
  bool tls = false;
  std::string host;  // without the brackets of an IPv6 literal
  std::string port;
  std::string host_header;
  std::string target;
  std::string key;  // scheme://host:port, the pool's key
};

// Gives none for anything `send_streamed` should answer with InvalidUrl. A fragment parses but is
// copied to no field, so it is never sent.
std::optional<Target> parse_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  const boost::urls::url_view& u = *parsed;
  std::string scheme(u.scheme());
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  Target t;
  if (scheme == "https") {
    t.tls = true;
  } else if (scheme != "http") {
    return std::nullopt;
  }
  // Credentials in a URL are refused rather than silently dropped.
  if (u.has_userinfo()) return std::nullopt;
  t.host = std::string(u.encoded_host());
  // The resolver and the certificate check take a bare address, while the "Host" header below
  // keeps the brackets.
  if (t.host.starts_with('[') && t.host.ends_with(']'))
    t.host = t.host.substr(1, t.host.size() - 2);
  if (t.host.empty()) return std::nullopt;
  if (u.has_port() && !u.port().empty()) {
    const std::string_view port = u.port();
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    t.port = std::to_string(value);
  } else {
    t.port = t.tls ? "443" : "80";
  }
  t.host_header = std::string(u.encoded_host_and_port());
  t.target = std::string(u.encoded_path());
  if (t.target.empty()) t.target = "/";
  if (u.has_query()) t.target += "?" + std::string(u.encoded_query());
  t.key = scheme + "://" + t.host + ":" + t.port;
  return t;
}

// One socket with its optional TLS layer and read buffer, owned by the pool, an exchange or a
// response in turn. `tls` holds a reference to `socket`, so a Connection stays at one heap address
// and only its unique_ptr moves. Members are destroyed in reverse order: the stream goes before
// the context in `trust` and the socket it uses.
struct Connection {
  explicit Connection(const asio::any_io_executor& ex) : socket(ex) {}
  std::string key;
  tcp::socket socket;
  std::shared_ptr<const tls::ClientConfig> trust;  // keeps the TLS context alive
  std::optional<ssl::stream<tcp::socket&>> tls;
  // Bytes read past what the parser has consumed stay here between reads, so each read on this
  // connection must use this same buffer.
  beast::flat_buffer buffer;
  Clock::time_point idle_since{};

  // An idle connection the peer has not closed and sent nothing on.
  bool still_open() {
    if (!socket.is_open()) return false;
    char byte = 0;
    // Peeks without blocking or consuming. A result of 0 means the peer closed; 1 means bytes no
    // request asked for, which would be taken for the next answer. Only "would block" shows a
    // quiet, open connection.
    const ssize_t n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
};

// A time limit for one phase: on expiry, `expire` runs on the strand that
// made the watch (typically closing the socket), unless the watch was
// stopped first.
class Watch {
 public:
  Watch(const asio::any_io_executor& ex, Deadline deadline, std::function<void()> expire)
      : timer_(ex, deadline), state_(std::make_shared<State>()) {
    // The handler holds the state by shared_ptr, because it can still run after the Watch itself
    // is gone.
    state_->expire = std::move(expire);
    timer_.async_wait([state = state_](error_code ec) {
      // A timer that expired just before `stop` may already have its handler queued with no error,
      // and cancelling cannot take that back. The `active` flag makes such a late handler do
      // nothing, which matters because `expire` usually refers to locals of the coroutine.
      if (ec || !state->active) return;
      state->fired = true;
      state->expire();
    });
  }
  ~Watch() { stop(); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Safe to repeat, and the destructor does so. Neither flag is atomic, so this must be called on
  // the strand the timer runs on. `fired` keeps its value, so callers stop first and then ask
  // whether the limit was hit.
  void stop() {
    state_->active = false;
    timer_.cancel();
  }
  bool fired() const { return state_->fired; }

 private:
  struct State {
    bool active = true;
    bool fired = false;
    std::function<void()> expire;
  };
  asio::steady_timer timer_;
  std::shared_ptr<State> state_;
};

void close_quietly(tcp::socket& socket) {
  error_code ignored;
  socket.close(ignored);
}

Error fail(ErrorKind kind, std::string detail) { return Error{kind, std::move(detail)}; }

// Methods whose repetition leaves the server in the same state as one call. POST and PATCH are
// left out, and the comparison is case-sensitive, so "get" is not retried either.
bool retry_safe(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "PUT" || method == "DELETE" ||
         method == "OPTIONS";
}

}  // namespace

// State shared by the client and its running exchanges. `mutex` guards `idle` alone; `options` is
// filled in before the client is handed out and only read afterwards.
struct Client::Impl {
  ClientOptions options;
  std::mutex mutex;
  std::map<std::string, std::vector<std::unique_ptr<Connection>>> idle;
  std::atomic<std::size_t> opened{0};

  // Takes a usable idle connection out of the pool, or gives null when the caller must connect.
  // The caller becomes its sole owner, so two exchanges never share one.
  std::unique_ptr<Connection> checkout(const std::string& key) {
    std::lock_guard lock(mutex);
    auto it = idle.find(key);
    if (it == idle.end()) return nullptr;
    auto& list = it->second;
    const auto now = Clock::now();
    while (!list.empty()) {
      // The most recently returned connection is tried first, as it is the likeliest to be still
      // open. Those that are too old or closed by the peer are dropped on the way, so a stale list
      // empties itself here.
      auto conn = std::move(list.back());
      list.pop_back();
      if (now - conn->idle_since < options.idle_timeout && conn->still_open()) return conn;
      close_quietly(conn->socket);
    }
    return nullptr;
  }

  void checkin(std::unique_ptr<Connection> conn) {
    conn->idle_since = Clock::now();
    std::lock_guard lock(mutex);
    auto& list = idle[conn->key];
    if (list.size() >= options.max_idle_per_origin) {
      close_quietly(list.front()->socket);
      list.erase(list.begin());
    }
    list.push_back(std::move(conn));
  }

  std::expected<std::shared_ptr<const tls::ClientConfig>, std::string> trust() {
    if (options.trust) return options.trust;
    return tls::ClientConfig::public_roots();
  }
};

// Everything a response needs after `send_streamed` has returned. The client is held weakly: a
// response may outlive it, and then its connection is closed instead of pooled.
struct Response::Impl {
  std::weak_ptr<Client::Impl> client;
  std::unique_ptr<Connection> conn;
  bhttp::response_parser<bhttp::buffer_body> parser;
  std::vector<Header> headers;
  unsigned status = 0;
  // The same point in time that limited sending, so time the caller spends between chunks counts
  // too.
  Deadline deadline{};
  bool done = false;
  bool failed = false;  // a failed body stays failed; it never reads as complete

  // Called once the parser has read the whole message. The connection is reusable only if the
  // response allows keep-alive and no bytes are left over; leftovers would be read as the start of
  // the next response.
  void finish() {
    done = true;
    auto owner = client.lock();
    if (owner && conn && parser.get().keep_alive() && conn->buffer.size() == 0) {
      owner->checkin(std::move(conn));
    } else if (conn) {
      close_quietly(conn->socket);
    }
    conn.reset();
  }
};

namespace {

// Resolves, connects and, for https, does the TLS handshake, all against one deadline. On failure
// the caller drops the connection, so the error paths need not tidy it up.
Awaitable<std::expected<void, Error>> connect(Client::Impl& client, Connection& c, const Target& t,
                                              Deadline deadline) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  Watch resolving(ex, deadline, [&resolver] { resolver.cancel(); });
  auto [resolve_ec, endpoints] = co_await resolver.async_resolve(t.host, t.port, ec_token);
  resolving.stop();
  // Checked before the error code, because an expired limit shows up there as a mere cancellation.
  // The later phases use the same order.
  if (resolving.fired()) co_return std::unexpected(fail(ErrorKind::Timeout, "resolving " + t.host));
  if (resolve_ec) co_return std::unexpected(fail(ErrorKind::Connect, resolve_ec.message()));
  error_code last;
  bool connected = false;
  // Addresses are tried in the resolver's order until one connects. The deadline is not renewed
  // for each, so a slow first address leaves less time for the others; if all fail, the last error
  // is reported.
  for (const auto& entry : endpoints) {
    error_code ec;
    c.socket.open(entry.endpoint().protocol(), ec);
    if (ec) {
      last = ec;
      continue;
    }
    Watch connecting(ex, deadline, [&c] { close_quietly(c.socket); });
    auto [connect_ec] = co_await c.socket.async_connect(entry.endpoint(), ec_token);
    connecting.stop();
    if (connecting.fired()) co_return std::unexpected(fail(ErrorKind::Timeout, "connecting"));
    if (!connect_ec) {
      connected = true;
      break;
    }
    last = connect_ec;
    // The socket must be closed before the next address, which may be of another family and opens
    // it anew.
    close_quietly(c.socket);
  }
  if (!connected) co_return std::unexpected(fail(ErrorKind::Connect, last.message()));
  error_code ec;
  // Small writes, such as a header followed by a short piece, go out without waiting for earlier
  // data to be acknowledged. A failure here costs only speed and is ignored.
  c.socket.set_option(tcp::no_delay(true), ec);
  if (t.tls) {
    auto trust = client.trust();
    if (!trust) co_return std::unexpected(fail(ErrorKind::Connect, trust.error()));
    // Stored in the connection before the stream is built on its context, since the connection may
    // outlive the client that supplied it.
    c.trust = *trust;
    c.tls.emplace(c.socket, c.trust->impl().context);
    // Has to come before the handshake: the SNI name travels in its first message, and the peer's
    // certificate is checked during it.
    if (!tls::expect_server(c.tls->native_handle(), t.host))
      co_return std::unexpected(fail(ErrorKind::Connect, "server name"));
    Watch handshaking(ex, deadline, [&c] { close_quietly(c.socket); });
    auto [tls_ec] = co_await c.tls->async_handshake(ssl::stream_base::client, ec_token);
    handshaking.stop();
    if (handshaking.fired()) co_return std::unexpected(fail(ErrorKind::Timeout, "TLS handshake"));
    if (tls_ec) co_return std::unexpected(fail(ErrorKind::Connect, tls_ec.message()));
  }
  c.key = t.key;
  co_return std::expected<void, Error>{};
}

// How far an exchange got, which together with the error decides whether it may be sent again.
struct Exchanged {
  error_code ec;
  bool wrote = false;       // the whole request went out
  bool got_header = false;  // a response header arrived
};

// Sends a request held in memory and reads the response header only. Body bytes that arrive with
// it remain in `c.buffer` for `next_chunk`.
template <class Stream>
Awaitable<Exchanged> exchange_on(Stream& stream, Connection& c,
                                 bhttp::request<bhttp::string_body>& msg,
                                 bhttp::response_parser<bhttp::buffer_body>& parser) {
  Exchanged out;
  auto [write_ec, written] = co_await bhttp::async_write(stream, msg, ec_token);
  (void)written;
  if (write_ec) {
    out.ec = write_ec;
    co_return out;
  }
  out.wrote = true;
  auto [read_ec, read] = co_await bhttp::async_read_header(stream, c.buffer, parser, ec_token);
  (void)read;
  out.ec = read_ec;
  out.got_header = !read_ec;
  co_return out;
}

// Outside the coroutines, like the header copy below.
std::string header_text(const bhttp::request<bhttp::string_body>& msg) {
  // Printing only the base gives the request line, the fields and the closing blank line; the body
  // follows from the source.
  std::ostringstream out;
  out << msg.base();
  return out.str();
}

// The header as Beast prints it, then the source's pieces as they come.
template <class Stream>
Awaitable<Exchanged> exchange_streamed_on(Stream& stream, Connection& c,
                                          bhttp::request<bhttp::string_body>& msg,
                                          const Client::BodySource& source, std::uint64_t length,
                                          bool& pulled,
                                          bhttp::response_parser<bhttp::buffer_body>& parser) {
  Exchanged out;
  const std::string header = header_text(msg);
  error_code ec;
  std::tie(ec, std::ignore) = co_await asio::async_write(stream, asio::buffer(header), ec_token);
  if (ec) {
    out.ec = ec;
    co_return out;
  }
  std::uint64_t sent = 0;
  for (;;) {
    // Set before the source is asked, as a piece once taken cannot be had again. If writing the
    // header fails, this is still false and the request may go out on another connection.
    pulled = true;
    auto piece = co_await source();
    // The length was already promised in the header. With a length of 10 and 8 bytes sent, a piece
    // of 3 makes 11 and ends the exchange before any of that piece is written.
    if (!piece || sent + piece->size() > length) {
      out.ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
      co_return out;
    }
    if (piece->empty()) break;
    sent += piece->size();
    std::tie(ec, std::ignore) = co_await asio::async_write(stream, asio::buffer(*piece), ec_token);
    if (ec) {
      out.ec = ec;
      co_return out;
    }
  }
  // Too short a body is just as fatal: the peer would go on waiting for the missing bytes.
  if (sent != length) {
    out.ec = boost::system::errc::make_error_code(boost::system::errc::io_error);
    co_return out;
  }
  out.wrote = true;
  std::tie(ec, std::ignore) = co_await bhttp::async_read_header(stream, c.buffer, parser, ec_token);
  out.ec = ec;
  out.got_header = !ec;
  co_return out;
}

// Outside the coroutines: g++ 12 mishandles braced lists inside them.
std::vector<Header> copy_headers(
    const bhttp::response_parser<bhttp::buffer_body>::value_type& message) {
  std::vector<Header> out;
  // Order and repeats are kept, so two "Set-Cookie" fields become two entries.
  for (const auto& field : message)
    out.push_back(Header{std::string(field.name_string()), std::string(field.value())});
  return out;
}

// Gives plain and TLS streams the same return type, so `next_chunk` can choose between them in one
// expression.
template <class Stream>
Awaitable<std::pair<error_code, std::size_t>> read_some_on(
    Stream& stream, Connection& c, bhttp::response_parser<bhttp::buffer_body>& parser) {
  auto [ec, n] = co_await bhttp::async_read_some(stream, c.buffer, parser, ec_token);
  co_return std::make_pair(ec, n);
}

}  // namespace

Response::Response(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
// A connection still held here has an unread or unfinished body, so it cannot serve another
// request. A moved-from response has no `impl_`, and a finished one no connection.
Response::~Response() {
  if (impl_ && impl_->conn) close_quietly(impl_->conn->socket);
}

unsigned Response::status() const { return impl_->status; }
const std::vector<Header>& Response::headers() const { return impl_->headers; }

// The view points into this response's own header list and is valid only as long as that is.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : impl_->headers) {
    if (std::ranges::equal(h.name, name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        }))
      return std::string_view(h.value);
  }
  return std::nullopt;
}

// Gives a piece of at most 65,536 bytes. When the last bytes and the end arrive together, the
// bytes are returned now and the next call gives none.
Awaitable<std::expected<std::optional<std::string>, Error>> Response::next_chunk() {
  Impl& r = *impl_;
  if (r.failed) co_return std::unexpected(fail(ErrorKind::Io, "the body failed earlier"));
  if (r.done) co_return std::optional<std::string>();
  if (!r.conn) co_return std::unexpected(fail(ErrorKind::Io, "the connection is gone"));
  auto ex = co_await asio::this_coro::executor;
  Connection& c = *r.conn;
  Watch reading(ex, r.deadline, [&c] { close_quietly(c.socket); });
  std::string out;
  std::vector<char> buffer(65'536);
  for (;;) {
    auto& body = r.parser.get().body();
    // The parser writes straight into this buffer and moves `data` and `size` along as it fills,
    // so both are set afresh before each read.
    body.data = buffer.data();
    body.size = buffer.size();
    auto [ec, n] = c.tls ? co_await read_some_on(*c.tls, c, r.parser)
                         : co_await read_some_on(c.socket, c, r.parser);
    (void)n;
    // Means only that the buffer is full while more body is to come, which is normal here.
    if (ec == bhttp::error::need_buffer) ec = {};
    // `size` now holds the room left: 64,536 of 65,536 means 1,000 bytes arrived.
    const std::size_t got = buffer.size() - r.parser.get().body().size;
    out.append(buffer.data(), got);
    // Bytes that came with the error are dropped, and `failed` makes later calls fail too, so a
    // truncated body cannot pass for a whole one.
    if (ec) {
      reading.stop();
      const bool timed_out = reading.fired();
      close_quietly(c.socket);
      r.conn.reset();
      r.failed = true;
      co_return std::unexpected(fail(timed_out ? ErrorKind::Timeout : ErrorKind::Io, ec.message()));
    }
    if (r.parser.is_done()) {
      // The watch must be stopped before `finish` gives the connection away, or its expiry could
      // close a socket another job has since taken from the pool.
      reading.stop();
      r.finish();
      break;
    }
    // A read can bring framing without any body bytes. Returning then would look like the end of
    // the body, so the loop reads on.
    if (!out.empty()) break;
  }
  if (out.empty()) co_return std::optional<std::string>();
  co_return std::optional<std::string>(std::move(out));
}

Client::Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::~Client() = default;

std::expected<std::shared_ptr<Client>, std::string> Client::create(ClientOptions options) {
  auto impl = std::make_shared<Impl>();
  impl->options = std::move(options);
  // Plain `new`, because make_shared cannot reach the private constructor.
  return std::shared_ptr<Client>(new Client(std::move(impl)));
}

std::size_t Client::connections_opened() const { return impl_->opened.load(); }

Awaitable<std::expected<Response, Error>> Client::send(Request request) {
  // A null source is what tells `send_streamed` to use `request.body`.
  co_return co_await send_streamed(std::move(request), nullptr, 0);
}

Awaitable<std::expected<Response, Error>> Client::send_streamed(Request request, BodySource source,
                                                                std::uint64_t length) {
  // A reference of its own keeps the pool and options alive if the Client is destroyed while this
  // coroutine is suspended.
  std::shared_ptr<Impl> client = impl_;
  auto target = parse_target(request.url);
  if (!target) co_return std::unexpected(fail(ErrorKind::InvalidUrl, "not an http or https URL"));
  auto ex = co_await asio::this_coro::executor;
  // Fixed before connecting, so every phase, both attempts and the later body reads draw on one
  // budget.
  const Deadline deadline =
      Clock::now() + (request.timeout ? *request.timeout : client->options.overall_timeout);

  bhttp::request<bhttp::string_body> msg;
  msg.version(11);
  msg.method_string(request.method);
  msg.target(target->target);
  msg.set(bhttp::field::host, target->host_header);
  if (!client->options.user_agent.empty())
    msg.set(bhttp::field::user_agent, client->options.user_agent);
  // `insert` adds a field beside one of the same name, where `set` replaces it. Content-Length is
  // set after this loop and so overrides a value given by the caller.
  for (const auto& h : request.headers) msg.insert(h.name, h.value);
  const bool has_payload_meaning =
      request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  const bool streamed = static_cast<bool>(source);
  if (streamed)
    msg.content_length(length);
  else if (!request.body.empty() || has_payload_meaning)
    msg.content_length(request.body.size());
  if (!streamed) msg.body() = std::move(request.body);
  bool pulled = false;
  msg.keep_alive(true);

  // A pooled connection the peer closed just now fails before any answer;
  // such a request goes once more on a fresh connection when sending it
  // twice is harmless or it never went out.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<Connection> conn = client->checkout(target->key);
    const bool reused = conn != nullptr;
    if (!conn) {
      conn = std::make_unique<Connection>(ex);
      // The earlier limit wins: with the defaults connecting may take 15 seconds, but a request
      // with a 5-second timeout gives up after 5.
      auto connected =
          co_await connect(*client, *conn, *target,
                           std::min(deadline, Clock::now() + client->options.connect_timeout));
      // A connection that could not be made is reported at once; the second attempt is only for
      // pooled ones.
      if (!connected) co_return std::unexpected(connected.error());
      ++client->opened;
    }
    auto impl = std::make_unique<Response::Impl>();
    impl->client = client;
    impl->deadline = deadline;
    // No cap on the body, since it is handed out in pieces and the caller stops where it likes.
    // The header, which is held in memory whole, is limited to 65,536 bytes.
    impl->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    impl->parser.header_limit(65'536);
    // Without this the parser would wait for the body that the answer's Content-Length announces.
    if (request.method == "HEAD") impl->parser.skip(true);  // a HEAD answer has no body
    Connection& c = *conn;
    Watch exchanging(ex, deadline, [&c] { close_quietly(c.socket); });
    // Plain statements: g++ 12 miscompiles co_await inside a conditional
    // expression that assigns.
    Exchanged done;
    if (streamed && c.tls) {
      done = co_await exchange_streamed_on(*c.tls, c, msg, source, length, pulled, impl->parser);
    } else if (streamed) {
      done = co_await exchange_streamed_on(c.socket, c, msg, source, length, pulled, impl->parser);
    } else if (c.tls) {
      done = co_await exchange_on(*c.tls, c, msg, impl->parser);
    } else {
      done = co_await exchange_on(c.socket, c, msg, impl->parser);
    }
    exchanging.stop();
    if (exchanging.fired())
      co_return std::unexpected(fail(ErrorKind::Timeout, "waiting for the response"));
    if (done.ec) {
      close_quietly(c.socket);
      const bool nothing_back = c.buffer.size() == 0 && !impl->parser.got_some();
      // A reused connection on which a POST could not be fully written is tried again; a POST that
      // went out whole is not, as the server may have acted on it, while a GET is. Any byte
      // received, or any piece pulled from the source, rules out a retry.
      if (reused && nothing_back && !pulled && (!done.wrote || retry_safe(request.method)))
        continue;
      // Beast's parsing errors share one category, which also contains `end_of_stream`. That one
      // means the peer closed before answering, so it counts as Io.
      const bool protocol =
          done.ec.category() == bhttp::make_error_code(bhttp::error::bad_version).category() &&
          done.ec != bhttp::error::end_of_stream;
      co_return std::unexpected(
          fail(protocol ? ErrorKind::Protocol : ErrorKind::Io, done.ec.message()));
    }
    impl->status = impl->parser.get().result_int();
    impl->headers = copy_headers(impl->parser.get());
    impl->conn = std::move(conn);
    // With no body to read, as for HEAD or 204, the connection is settled here, before the caller
    // sees the response.
    if (impl->parser.is_done()) impl->finish();
    co_return Response(std::move(impl));
  }
  // Reached when both attempts drew a pooled connection and neither brought anything back.
  co_return std::unexpected(fail(ErrorKind::Io, "the connection closed"));
}

std::optional<std::string> request_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  std::string target(parsed->encoded_path());
  if (target.empty()) target = "/";
  if (parsed->has_query()) target += "?" + std::string(parsed->encoded_query());
  return target;
}

std::string_view reason_phrase(unsigned status) {
  // The registered phrases only: Beast also knows a few servers' own codes.
  if (status == 444 || status == 499 || status == 599) return {};
  if (status == 418) return "I'm a teapot";
  const bhttp::status s = bhttp::int_to_status(status);
  // Codes Beast does not know, such as 299, end here.
  if (s == bhttp::status::unknown) return {};
  const std::string_view text = bhttp::obsolete_reason(s);
  // Beast marks a missing phrase with a placeholder in angle brackets, which must not reach a
  // caller as text.
  if (text.starts_with('<')) return {};
  return text;
}

}  // namespace net::http
