/*
 * Serves JSON-RPC messages over HTTP on a socket that is already listening, with sessions kept in
 * a map shared by the connections. The accept loop starts a detached coroutine per connection,
 * which reads requests one after another and passes each through the path, Host and Origin checks.
 * A POST goes to the session its header names, or opens a new one for initialize; a DELETE removes
 * a session and cancels its running calls. One cancellation token stops the whole: it closes the
 * acceptor, ends idle reads and turns further requests away, and it is also set when serving ends
 * by itself.
 */
#include "mcp/http_server.hpp"
// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "mcp/jsonrpc.hpp"
#include "net/asio.hpp"

namespace mcp::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = beast::http;
using net::asio::ip::tcp;
using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;

constexpr std::string_view kSessionHeader = "Mcp-Session-Id";

// The options are filled in before the first connection starts and are only read after that. The
// mutex guards the session map, not the sessions in it.
struct Shared {
  ServerOptions options;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<ServerSession>> sessions;

  // Returns a shared owner, so a session stays alive for the request using it even if a DELETE
  // removes it from the map meanwhile.
  std::shared_ptr<ServerSession> find(std::string_view id) {
    std::lock_guard lock(mutex);
    auto it = sessions.find(std::string(id));
    return it == sessions.end() ? nullptr : it->second;
  }
};

// Sixteen random bytes become 32 hexadecimal digits, the high half of each byte first: 0x3f gives
// "3f".
std::string session_id() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on until the
  // array is full and no byte keeps its initial zero.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Sets no length; the connection calls prepare_payload once the response is complete.
Response text(unsigned version, bhttp::status status, std::string body) {
  Response res{status, version};
  res.set(bhttp::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(body);
  return res;
}

Response json_body(unsigned version, bhttp::status status, std::string body) {
  Response res{status, version};
  res.set(bhttp::field::content_type, "application/json");
  res.body() = std::move(body);
  return res;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Takes unsigned char because tolower is undefined for negative values, which a plain char above
  // 127 may be.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

net::Awaitable<Response> post(const Request& req, Shared& shared) {
  const unsigned v = req.version();
  auto read = jsonrpc::read(std::string_view(req.body()));
  // The body is a JSON-RPC error carrying whatever id could be recovered, so the client can still
  // match it to its request.
  if (auto* bad = std::get_if<jsonrpc::ReadError>(&read))
    co_return json_body(v, bhttp::status::bad_request, jsonrpc::write_error(bad->id, bad->error));
  jsonrpc::Message message = std::get<jsonrpc::Message>(std::move(read));
  const auto header = req.find(kSessionHeader);
  const auto* request = std::get_if<jsonrpc::Request>(&message);

  std::shared_ptr<ServerSession> session;
  std::string id;
  // Only an initialize without a session header opens a session. With the header it goes to the
  // session named there, like any other message.
  if (request != nullptr && request->method == "initialize" && header == req.end()) {
    session = std::make_shared<ServerSession>(shared.options.factory());
    id = session_id();
    // The lock ends with this branch, so it is not held while the session works on the message
    // below.
    std::lock_guard lock(shared.mutex);
    shared.sessions.emplace(id, session);
  } else {
    if (header == req.end())
      co_return text(v, bhttp::status::bad_request, "Bad Request: Mcp-Session-Id header is required");
    id = std::string(header->value());
    session = shared.find(id);
    if (!session) co_return text(v, bhttp::status::not_found, "Not Found: Session not found");
  }
  std::optional<std::string> answer = co_await session->receive(std::move(message));
  // Notifications and responses have no answer text and are acknowledged with 202 and no body.
  Response res = answer ? json_body(v, bhttp::status::ok, std::move(*answer)) : Response{bhttp::status::accepted, v};
  // This is how a client learns the id of a session just opened; later answers repeat it.
  res.set(kSessionHeader, id);
  co_return res;
}

net::Awaitable<Response> handle(const Request& req, Shared& shared) {
  const unsigned v = req.version();
  std::string_view target = req.target();
  // Without a question mark find gives npos and the whole target is kept; "/a?b=1" is compared as
  // "/a".
  target = target.substr(0, target.find('?'));
  if (target != shared.options.path) co_return text(v, bhttp::status::not_found, "Not Found");
  const auto host = req.find(bhttp::field::host);
  // A missing Host header is passed on as an empty name, which check_host refuses.
  if (auto refused = check_host(host == req.end() ? std::string_view() : std::string_view(host->value()),
                                shared.options))
    co_return text(v, bhttp::status::forbidden, *refused);
  if (shared.options.validate_origin)
    if (const auto origin = req.find(bhttp::field::origin); origin != req.end())
      if (auto refused = check_origin(origin->value(), shared.options))
        co_return text(v, bhttp::status::forbidden, *refused);

  switch (req.method()) {
    case bhttp::verb::post:
      co_return co_await post(req, shared);
    case bhttp::verb::delete_: {
      const auto header = req.find(kSessionHeader);
      if (header == req.end())
        co_return text(v, bhttp::status::bad_request, "Bad Request: Mcp-Session-Id header is required");
      std::shared_ptr<ServerSession> session;
      {
        // Finding and erasing under one lock lets only one of two simultaneous DELETEs get the
        // session; the other answers 404. The calls are cancelled after the lock is released.
        std::lock_guard lock(shared.mutex);
        auto it = shared.sessions.find(std::string(header->value()));
        if (it != shared.sessions.end()) {
          session = it->second;
          shared.sessions.erase(it);
        }
      }
      if (!session) co_return text(v, bhttp::status::not_found, "Not Found: Session not found");
      session->cancel_all();
      co_return Response{bhttp::status::ok, v};
    }
    default: {
      // No server-initiated stream is offered: this server sends nothing
      // unasked.
      Response res = text(v, bhttp::status::method_not_allowed, "Method Not Allowed");
      res.set(bhttp::field::allow, "POST, DELETE");
      co_return res;
    }
  }
}

// Owns the socket until the coroutine ends. Requests on one connection are handled strictly in
// turn, so a slow call holds back the next one on the same connection.
net::Task connection(std::shared_ptr<tcp::socket> socket, std::shared_ptr<Shared> shared) {
  // Stopping ends idle keep-alive reads at once; an exchange under way
  // still writes its answer.
  auto executor = socket->get_executor();
  // The callback may run on whichever thread cancels, so it only posts the shutdown to the
  // socket's executor. Shutting down the receiving side alone ends a waiting read and leaves
  // writing possible.
  const std::uint64_t subscription = shared->options.token.waitable().subscribe([socket, executor] {
    net::asio::post(executor, [socket] {
      boost::system::error_code ignored;
      socket->shutdown(tcp::socket::shutdown_receive, ignored);
    });
  });
  // A zero subscription is taken to mean that the stop has already happened: the loop is skipped
  // and the socket closed.
  const bool stopping = subscription == 0;
  // Lives across requests, because a read may bring in bytes that already belong to the next one.
  beast::flat_buffer buffer;
  while (!stopping) {
    // A parser serves one message, so each turn needs a new one.
    bhttp::request_parser<bhttp::string_body> parser;
    parser.body_limit(shared->options.body_limit);
    auto [read_ec, read] = co_await bhttp::async_read(*socket, buffer, parser, net::ec_token);
    (void)read;
    // No request has been released yet, so the answer uses 11, that is HTTP/1.1. The connection
    // must close because the rest of the body is still unread and would be taken for the next
    // request.
    if (read_ec == bhttp::error::body_limit) {
      Response res = text(11, bhttp::status::payload_too_large, "Payload Too Large");
      res.keep_alive(false);
      res.prepare_payload();
      (void)co_await bhttp::async_write(*socket, res, net::ec_token);
      break;
    }
    if (read_ec) break;
    Request req = parser.release();
    // Stopping serves no new exchange, even on a connection kept alive.
    Response res;
    if (shared->options.token.is_cancelled())
      res = text(req.version(), bhttp::status::service_unavailable, "Service Unavailable");
    else
      res = co_await handle(req, *shared);
    // The token is tested again since it may have been set while the request was handled; the
    // answer then tells the client that the connection closes.
    res.keep_alive(req.keep_alive() && !shared->options.token.is_cancelled());
    // Must follow the last change to the body, from which it sets the length header.
    res.prepare_payload();
    auto [write_ec, written] = co_await bhttp::async_write(*socket, res, net::ec_token);
    (void)written;
    if (write_ec || !res.keep_alive()) break;
  }
  if (subscription != 0) shared->options.token.waitable().unsubscribe(subscription);
  boost::system::error_code ignored;
  socket->shutdown(tcp::socket::shutdown_both, ignored);
  socket->close(ignored);
}

}  // namespace

// Returns nothing when the host is allowed and the refusal text otherwise. The port plays no part
// in the comparison.
std::optional<std::string> check_host(std::string_view host, const ServerOptions& options) {
  std::string_view name = host;
  if (name.starts_with('[')) {
    const auto end = name.find(']');
    // "[::1]:8080" becomes "::1"; without the closing bracket the name is empty and is refused
    // below.
    name = end == std::string_view::npos ? std::string_view() : name.substr(1, end - 1);
  } else if (std::ranges::count(name, ':') == 1) {
    // A single colon introduces a port, so "localhost:80" becomes "localhost". A bare IPv6 address
    // has several colons and is kept whole.
    name = name.substr(0, name.find(':'));
  }
  // Only the header is lowered here, so entries in allowed_hosts have to be lower case to match.
  const std::string wanted = lower(name);
  if (!wanted.empty() && std::ranges::find(options.allowed_hosts, wanted) != options.allowed_hosts.end())
    return std::nullopt;
  return "Forbidden: Host header is not allowed";
}

std::optional<std::string> check_origin(std::string_view origin, const ServerOptions& options) {
  // Control characters other than tab, and bytes outside ASCII, get a message of their own before
  // the shape is examined.
  for (unsigned char c : origin)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return "Forbidden: Invalid Origin header encoding";
  // scheme "://" host [":" port], nothing after.
  const auto sep = origin.find("://");
  // Requiring sep to be above zero also guards origin[0]. The opaque origin "null" has no "://"
  // and is therefore invalid.
  bool valid = sep != std::string_view::npos && sep > 0 && std::isalpha(static_cast<unsigned char>(origin[0]));
  if (valid) {
    for (char c : origin.substr(0, sep))
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') valid = false;
    const std::string_view rest = origin.substr(sep + 3);
    if (rest.empty() || rest.find_first_of("/?#@ \t") != std::string_view::npos) valid = false;
  }
  if (!valid) return "Forbidden: Invalid Origin header";
  const std::string wanted = lower(origin);
  for (const std::string& allowed : options.allowed_origins)
    if (lower(allowed) == wanted) return std::nullopt;
  return "Forbidden: Origin header is not allowed";
}

// Takes over the listening descriptor: it is closed on every way out, by the acceptor or by hand.
net::Task serve(int listening_fd, ServerOptions options) {
  auto shared = std::make_shared<Shared>();
  shared->options = std::move(options);
  const CancellationToken token = shared->options.token;
  auto executor = co_await net::asio::this_coro::executor;
  auto acceptor = std::make_shared<tcp::acceptor>(executor);
  boost::system::error_code ec;
  acceptor->assign(tcp::v4(), listening_fd, ec);
  // The acceptor did not take the descriptor, so it is closed directly. The token is set so that
  // others waiting on it learn that no serving will happen.
  if (ec) {
    ::close(listening_fd);
    token.cancel();
    co_return;
  }
  // Closing the acceptor makes the pending accept finish with an error, which ends the loop. The
  // close is posted so that it runs on the acceptor's executor.
  const std::uint64_t subscription = token.waitable().subscribe([acceptor, executor] {
    net::asio::post(executor, [acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    });
  });
  if (subscription != 0) {
    for (;;) {
      auto [accept_ec, socket] = co_await acceptor->async_accept(net::ec_token);
      if (accept_ec || token.is_cancelled()) break;
      net::asio::co_spawn(executor, connection(std::make_shared<tcp::socket>(std::move(socket)), shared),
                          net::asio::detached);
    }
    token.waitable().unsubscribe(subscription);
  }
  acceptor->close(ec);
  // Whatever ended serving, waiting calls must hear of it.
  token.cancel();
}

}  // namespace mcp::http
