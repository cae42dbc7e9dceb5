// A loopback stand-in for OpenRouter's chat-completions endpoint: answers
// POST "/api/v1/chat/completions" with the reply a test sets (a whole JSON
// answer, a scripted stream, a delay), 404 for anything else, and records
// every request. Turns reach it only through `openrouter::Endpoint`.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/testing/http_server.hpp"
#include "tsr_cloud_client/openrouter.hpp"

namespace tsr_cloud_client::testing {

class OpenRouterStub {
 public:
  static std::expected<std::unique_ptr<OpenRouterStub>, std::string> start();

  // The built-in endpoint with this stub's origin and the given limit.
  openrouter::Endpoint endpoint(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  void answer(net::testing::HttpReply reply);
  // An event stream of these chunks.
  void stream(std::vector<std::string> chunks);
  std::vector<net::testing::HttpRequest> requests() const;

 private:
  OpenRouterStub() = default;
  mutable std::mutex mutex_;
  net::testing::HttpReply reply_;
  std::unique_ptr<net::testing::HttpServer> server_;
};

}  // namespace tsr_cloud_client::testing
