/*
 * Speaks the client side of JSON-RPC 2.0 over an exchangeable transport, and supplies the HTTP
 * one. Connecting sends initialize, checks the protocol version that comes back and then sends the
 * initialized notification; the client is handed out only once all of that has worked. A request
 * takes a fresh id, passes through the transport's exchange and comes back as a raw response
 * value, which is read again to tell a server error from a result. The HTTP transport posts one
 * message per exchange and repeats the session id the server gave it. Failures travel as
 * ClientError values rather than exceptions.
 */
#include "mcp/client.hpp"
// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <charconv>
#include <mutex>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "mcp/server.hpp"
#include "net/asio.hpp"
#include "net/http.hpp"

namespace mcp {

namespace {

using json_text::Member;
using json_text::Value;

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough and the
// conversion cannot fail.
std::string number(std::int64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  return std::string(buf, end);
}

// PT10S, PT0.5S: whole seconds with the milliseconds only when there are any.
std::string iso_duration(std::chrono::milliseconds d) {
  const auto ms = d.count();
  std::string out = "PT" + number(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: for 10050 ms the rest is 50, 1050 becomes "050", the
    // trailing zero goes, and the result is PT10.05S.
    std::string frac = number(1000 + ms % 1000).substr(1);
    while (frac.ends_with('0')) frac.pop_back();
    out += "." + frac;
  }
  return out + "S";
}

ClientError closed() { return ClientError{ClientError::Kind::TransportClosed, {}, {}, {}}; }
ClientError unexpected() { return ClientError{ClientError::Kind::UnexpectedResponse, {}, {}, {}}; }
ClientError send_error(std::string detail) {
  return ClientError{ClientError::Kind::TransportSend, {}, std::move(detail), {}};
}

// The answer to `id` among the messages of one HTTP body.
std::expected<std::optional<Value>, ClientError> answer_of(std::string_view body, bool event_stream,
                                                           const Value& id) {
  // Accepts only a response whose id equals the one asked for, so notifications and other answers
  // in the same body are passed over. The text is parsed a second time because the caller wants
  // the whole message as a value, not the typed form.
  auto match = [&](std::string_view text) -> std::optional<Value> {
    auto parsed = jsonrpc::read(text);
    auto* message = std::get_if<jsonrpc::Message>(&parsed);
    if (message == nullptr) return std::nullopt;
    auto* response = std::get_if<jsonrpc::Response>(message);
    if (response == nullptr || !(response->id == id)) return std::nullopt;
    auto value = json_text::parse(text);
    return value ? std::optional<Value>(std::move(*value)) : std::nullopt;
  };
  // A plain body holds a single message, so if that one does not match there is nothing further to
  // search.
  if (!event_stream) {
    if (auto v = match(body)) return v;
    return std::unexpected(unexpected());
  }
  // Server-sent events: each event's "data:" lines joined by line feeds.
  std::string data;
  std::size_t at = 0;
  // The bound is inclusive so that a body ending in a line feed yields one last empty line, which
  // closes the event. For "data: x\n" the second turn starts at 8, the size, and finds that empty
  // line.
  while (at <= body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) {
      if (!data.empty())
        if (auto v = match(data)) return v;
      data.clear();
    } else if (line.starts_with("data:")) {
      line.remove_prefix(5);
      // Only one space after the colon belongs to the framing; further ones are part of the data.
      if (line.starts_with(' ')) line.remove_prefix(1);
      if (!data.empty()) data += '\n';
      data += line;
    }
    at = end + 1;
  }
  // A body that stops without a final line feed leaves its last event here, still unmatched.
  if (!data.empty())
    if (auto v = match(data)) return v;
  return std::unexpected(unexpected());
}

// Exchanges may overlap on one transport, so the session id is read and written only under the
// mutex. The url is fixed at construction.
class HttpTransport final : public ClientTransport {
 public:
  HttpTransport(std::shared_ptr<net::http::Client> client, std::string url)
      : client_(std::move(client)), url_(std::move(url)) {}

  // A null id marks a message that expects no answer, and success is then an empty optional.
  // Otherwise the id must stay valid until the coroutine ends, since it is compared after the
  // whole body has arrived.
  net::Awaitable<std::expected<std::optional<Value>, ClientError>> exchange(Value message,
                                                                             const Value* id) override {
    net::http::Request request{"POST", url_, headers(), json_text::write(message), std::nullopt};
    request.headers.insert(request.headers.begin(), {"Content-Type", "application/json"});
    request.headers.insert(request.headers.begin() + 1, {"Accept", "application/json, text/event-stream"});
    auto sent = co_await client_->send(std::move(request));
    if (!sent) co_return std::unexpected(send_error(sent.error().detail));
    net::http::Response& response = *sent;
    if (auto session = response.header("Mcp-Session-Id")) {
      std::lock_guard lock(mutex_);
      // The first session id received is kept; a different one in a later response does not
      // replace it.
      if (session_.empty()) session_ = std::string(*session);
    }
    std::string body;
    // The body is collected to its end before the status is judged, because error texts quote it
    // and the answer is searched in one piece. An event stream therefore gives its answer only
    // once the server ends it.
    for (;;) {
      auto chunk = co_await response.next_chunk();
      if (!chunk) co_return std::unexpected(send_error(chunk.error().detail));
      if (!*chunk) break;
      body += **chunk;
    }
    const unsigned status = response.status();
    // With a session, 404 means that the server no longer knows it, so the caller sees a closed
    // transport. Without one it is an ordinary HTTP failure and is handled below.
    if (status == 404 && has_session()) co_return std::unexpected(closed());
    if (status < 200 || status > 299) {
      // A JSON-RPC error answered with an HTTP error status still reaches
      // the caller as the server's error.
      if (id != nullptr)
        if (auto v = answer_of(body, false, *id); v && *v) co_return *v;
      co_return std::unexpected(send_error("HTTP status " + number(status) + ": " + body));
    }
    if (id == nullptr) co_return std::nullopt;
    // 202 acknowledges a message without answering it, which is not enough for a request that
    // carries an id.
    if (status == 202) co_return std::unexpected(unexpected());
    // The type is searched rather than compared, so parameters such as "; charset=utf-8" do not
    // hide an event stream.
    const auto type = response.header("Content-Type").value_or("");
    co_return answer_of(body, type.find("text/event-stream") != std::string_view::npos, *id);
  }

  net::Awaitable<void> close() override {
    // Without a session the server holds nothing to delete. The outcome of the DELETE is ignored,
    // so closing reports no failure.
    if (!has_session()) co_return;
    net::http::Request request{"DELETE", url_, headers(), {}, std::nullopt};
    (void)co_await client_->send(std::move(request));
  }

 private:
  // Takes the mutex itself, so it must not be called while the lock is held.
  bool has_session() const {
    std::lock_guard lock(mutex_);
    return !session_.empty();
  }
  std::vector<net::http::Header> headers() const {
    std::lock_guard lock(mutex_);
    if (session_.empty()) return {};
    return {{"Mcp-Session-Id", session_}};
  }

  std::shared_ptr<net::http::Client> client_;
  std::string url_;
  mutable std::mutex mutex_;
  std::string session_;
};

// Runs detached from the request that started it, so it owns its arguments: the transport stays
// alive, and the address of id points into this coroutine's own frame for as long as the exchange
// lasts.
net::Task exchange_into(std::shared_ptr<ClientTransport> transport, Value message, Value id,
                        std::shared_ptr<net::OneshotSender<std::expected<std::optional<Value>, ClientError>>> out) {
  auto result = co_await transport->exchange(std::move(message), &id);
  (void)std::move(*out).send(std::move(result));
}

// Null params stand for none and leave the member out, instead of sending "params": null.
Value request_message(const Value& id, std::string method, Value params) {
  Value::Object m{Member{"jsonrpc", {}, {}, Value::string("2.0")}, Member{"id", {}, {}, id},
                  Member{"method", {}, {}, Value::string(std::move(method))}};
  if (!params.is_null()) m.push_back(Member{"params", {}, {}, std::move(params)});
  return Value::object(std::move(m));
}

}  // namespace

std::string ClientError::text() const {
  switch (kind) {
    case Kind::Mcp: {
      // Code -32601 with message "x" and data 5 reads "Mcp error: -32601: x(5)".
      std::string out = "Mcp error: " + number(error.code) + ": " + error.message;
      if (error.data) out += "(" + json_text::write(*error.data) + ")";
      return out;
    }
    case Kind::TransportSend:
      return "Transport send error: " + detail;
    case Kind::TransportClosed:
      return "Transport closed";
    case Kind::UnexpectedResponse:
      return "Unexpected response type";
    case Kind::Timeout:
      return "request timeout after " + iso_duration(timeout);
    case Kind::Cancelled:
      return "task cancelled for reason " + (detail.empty() ? std::string("<unknown>") : detail);
  }
  return {};
}

// Any failed step returns its text and drops the half-connected client, so a caller never holds
// one whose handshake is incomplete.
net::Awaitable<std::expected<std::shared_ptr<Client>, std::string>> Client::connect(
    std::shared_ptr<ClientTransport> transport, ClientInfo info) {
  std::shared_ptr<Client> client(new Client(std::move(transport)));
  Value params = Value::object({
      Member{"protocolVersion", {}, {},
             Value::string(std::string(kProtocolVersions[std::size(kProtocolVersions) - 1]))},
      Member{"capabilities", {}, {}, Value::object()},
      Member{"clientInfo", {}, {},
             Value::object({Member{"name", {}, {}, Value::string(info.name)},
                            Member{"version", {}, {}, Value::string(info.version)}})},
  });
  auto result = co_await client->request("initialize", std::move(params));
  if (!result) co_return std::unexpected(result.error().text());
  const Value* version = result->find("protocolVersion");
  // negotiate returns its argument only when that version is listed and otherwise the last entry,
  // so equality here is a test of membership.
  if (version == nullptr || !version->is_string() || negotiate(version->as_string()) != version->as_string())
    co_return std::unexpected(std::string("Unsupported protocol version from the server"));
  // Kept before the initialized notification goes out, since the result is not available again
  // afterwards.
  client->server_ = std::move(*result);
  Value none;
  auto sent = co_await client->notify("notifications/initialized", std::move(none));
  if (!sent) co_return std::unexpected(sent.error().text());
  co_return client;
}

net::Awaitable<std::expected<std::shared_ptr<Client>, std::string>> Client::connect(
    std::shared_ptr<ClientTransport> transport) {
  return connect(std::move(transport), ClientInfo{});
}

// Without a cancel signal the exchange is awaited directly. With one it runs as a separate task
// and this coroutine waits for whichever comes first, the answer or the signal.
net::Awaitable<std::expected<Value, ClientError>> Client::request(std::string method, Value params,
                                                                  net::Notify* cancel) {
  // The counter is stepped before use, so successive requests carry different ids and their
  // answers can be told apart.
  const Value id = Value::signed_integer(++*next_id_);
  Value message = request_message(id, std::move(method), std::move(params));
  // This is the result that stands if the sender goes away without delivering anything.
  std::expected<std::optional<Value>, ClientError> got = std::unexpected(closed());
  if (cancel == nullptr) {
    got = co_await transport_->exchange(std::move(message), &id);
  } else {
    // The exchange runs on as a task of its own, so giving up the wait
    // leaves it to finish (or fail) unheard.
    auto [tx, rx] = net::oneshot<std::expected<std::optional<Value>, ClientError>>();
    auto out = std::make_shared<decltype(tx)>(std::move(tx));
    net::asio::co_spawn(co_await net::asio::this_coro::executor, exchange_into(transport_, std::move(message), id, out),
                        net::asio::detached);
    for (;;) {
      // The answer is looked for before the signal, so one that has already arrived wins over a
      // cancel set at the same time.
      auto r = rx.try_recv();
      if (r.status == net::Received<std::expected<std::optional<Value>, ClientError>>::Status::Value) {
        got = std::move(*r.value);
        break;
      }
      if (r.status == net::Received<std::expected<std::optional<Value>, ClientError>>::Status::Closed) break;
      if (cancel->is_set()) {
        // The server is told under the same request id. Whether that message gets through makes no
        // difference to the caller, who receives Cancelled either way.
        Value cancelled = Value::object({Member{"requestId", {}, {}, id},
                                         Member{"reason", {}, {}, Value::string(std::string(kAbandoned))}});
        (void)co_await notify("notifications/cancelled", std::move(cancelled));
        co_return std::unexpected(ClientError{ClientError::Kind::Cancelled, {}, std::string(kAbandoned), {}});
      }
      (void)co_await net::wait_any(net::Clock::now() + std::chrono::hours(1), rx, *cancel);
    }
  }
  if (!got) co_return std::unexpected(std::move(got.error()));
  // An empty optional is right for a notification but means that a request went unanswered.
  if (!*got) co_return std::unexpected(unexpected());
  auto read = jsonrpc::read(**got);
  auto* message_read = std::get_if<jsonrpc::Message>(&read);
  auto* response = message_read ? std::get_if<jsonrpc::Response>(message_read) : nullptr;
  if (response == nullptr) co_return std::unexpected(unexpected());
  if (auto* error = std::get_if<jsonrpc::Error>(&response->outcome))
    co_return std::unexpected(ClientError{ClientError::Kind::Mcp, std::move(*error), {}, {}});
  Value& result = std::get<Value>(response->outcome);
  // Only an object counts as a result; an array, a string or null is reported as an unexpected
  // response.
  if (!result.is_object()) co_return std::unexpected(unexpected());
  co_return std::move(result);
}

// The null id tells the transport not to look for an answer. Success means that the message was
// handed over, not that the server acted on it.
net::Awaitable<std::expected<void, ClientError>> Client::notify(std::string method, Value params) {
  Value::Object m{Member{"jsonrpc", {}, {}, Value::string("2.0")},
                  Member{"method", {}, {}, Value::string(std::move(method))}};
  if (!params.is_null()) m.push_back(Member{"params", {}, {}, std::move(params)});
  auto got = co_await transport_->exchange(Value::object(std::move(m)), nullptr);
  if (!got) co_return std::unexpected(std::move(got.error()));
  co_return std::expected<void, ClientError>{};
}

net::Awaitable<void> Client::close() { co_await transport_->close(); }

// Nothing is sent here; the url is stored and first used by an exchange. The error text comes from
// creating the HTTP client.
std::expected<std::shared_ptr<ClientTransport>, std::string> http_transport(std::string url) {
  net::http::ClientOptions options;
  options.user_agent = "mcp-client";
  // A tool call may wait on its user for as long as it takes.
  options.overall_timeout = std::chrono::hours(24);
  auto client = net::http::Client::create(std::move(options));
  if (!client) return std::unexpected(client.error());
  return std::make_shared<HttpTransport>(std::move(*client), std::move(url));
}

}  // namespace mcp
