// An HTTP/1.1 client for network jobs: http and https URLs, a pool of
// kept-alive connections per origin, a connect limit and a limit on the
// whole exchange (connecting, sending, and reading the body to its end),
// redirects never followed (a 3xx comes back as it is), and response
// bodies read chunk by chunk as they arrive, so a caller can stream them
// or stop at its own limit. Boost.Beast stays in the .cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/task.hpp"
#include "net/tls.hpp"

namespace net::http {

struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};

struct Request {
  std::string method;  // as sent: "GET", "POST", ...
  std::string url;     // absolute http or https URL
  // Sent in this order, after "Host" and "User-Agent"; "Content-Length" is
  // added for a body (and as 0 for POST, PUT and PATCH without one).
  std::vector<Header> headers;
  std::string body;
  // The limit on the whole exchange; none: the client's overall limit.
  std::optional<std::chrono::milliseconds> timeout;
};

enum class ErrorKind : std::uint8_t {
  InvalidUrl,  // not an absolute http or https URL with a host
  Connect,     // name resolution, TCP, TLS
  Timeout,     // the connect limit or the exchange's limit passed
  Io,          // the connection failed after it was made
  Protocol,    // the peer's bytes are not HTTP/1.1
};

struct Error {
  ErrorKind kind = ErrorKind::Io;
  std::string detail;  // for logs; never shown as a sentence
};

struct ClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds overall_timeout{600'000};
  // Roots that https peers are verified against; none: the public roots.
  std::shared_ptr<const tls::ClientConfig> trust;
  std::size_t max_idle_per_origin = 8;
  std::chrono::milliseconds idle_timeout{90'000};
};

class Client;

// A response whose header has arrived. The body is read with `next_chunk`;
// a response read to its end hands its connection back to the pool, one
// dropped before that closes it.
class Response {
 public:
  struct Impl;
  explicit Response(std::unique_ptr<Impl> impl);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  unsigned status() const;
  const std::vector<Header>& headers() const;
  // The first header of that name (compared without case).
  std::optional<std::string_view> header(std::string_view name) const;

  // The next piece of the body as it arrives; none at its end.
  Awaitable<std::expected<std::optional<std::string>, Error>> next_chunk();

 private:
  std::unique_ptr<Impl> impl_;
};

class Client {
 public:
  static std::expected<std::shared_ptr<Client>, std::string> create(ClientOptions options);
  ~Client();

  // One exchange up to the response header; a response of any status is
  // a success.
  Awaitable<std::expected<Response, Error>> send(Request request);
  // The same with the body handed over piece by piece instead of
  // `request.body`: `source` is asked for the next piece until it gives an
  // empty one, and `length` is the body's exact length (sent as
  // "Content-Length"). A source error, or pieces that do not add up to
  // `length`, end the exchange (Io). A request whose body was begun is
  // never sent again.
  using BodySource = std::function<Awaitable<std::expected<std::string, std::string>>()>;
  Awaitable<std::expected<Response, Error>> send_streamed(Request request, BodySource source,
                                                          std::uint64_t length);

  // Connections opened so far (for tests of the pool).
  std::size_t connections_opened() const;

  struct Impl;

 private:
  explicit Client(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The request target of an absolute URL as it goes on the request line:
// the percent-encoded path (at least "/"), then "?" and the query when the
// URL has one. None for a URL that does not parse.
std::optional<std::string> request_target(std::string_view url);

// The standard reason phrase of a status ("Found" for 302); empty for a
// status without one.
std::string_view reason_phrase(unsigned status);

}  // namespace net::http
