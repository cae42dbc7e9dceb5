// A loopback HTTP/1.1 server for tests, plain or TLS (with a `TestCa`). It
// keeps connections alive, hands every request to one handler on its own
// thread, and answers with what the handler gives: a status with headers
// and a body, optionally late, in chunks with pauses between them, cut
// short, or as raw bytes. Every request is recorded with its headers in the
// order they came.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/testing/ca.hpp"

namespace net::testing {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;
  std::size_t connection = 0;  // which connection (counting from 1) carried it

  std::optional<std::string_view> header(std::string_view name) const;  // case-insensitive
  std::vector<std::string> header_names() const;                        // lower-cased, in order
};

struct HttpReply {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before the status line goes out
  // When not empty, the body goes as these chunks (chunked transfer), with
  // `chunk_pause` before each one after the first.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunk_pause{0};
  // Called on the server's thread before chunk i goes out (after its
  // pause), so a test can hold the stream until the client has seen more.
  std::function<void(std::size_t)> before_chunk;
  // The body's length is announced but only this many bytes are sent, then
  // the connection closes.
  std::optional<std::size_t> cut_after;
  std::optional<std::string> raw;  // sent instead of a response
  bool close = false;              // close the connection afterwards

  static HttpReply json(unsigned status, std::string body);
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

struct HttpServerOptions {
  const TestCa* tls = nullptr;
  std::chrono::seconds lifetime{120};
  std::size_t max_body = std::size_t{80} << 20;
};

class HttpServer {
 public:
  static std::expected<std::unique_ptr<HttpServer>, std::string> start(HttpServerOptions options,
                                                                       HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}/" (or https).
  std::string url() const;

  std::vector<HttpRequest> requests() const;
  std::size_t connections() const;
  // Waits until at least n requests have come, at most timeout.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
std::uint16_t closed_port();

}  // namespace net::testing
