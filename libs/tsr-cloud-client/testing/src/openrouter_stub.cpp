#include "tsr_cloud_client/testing/openrouter_stub.hpp"

namespace tsr_cloud_client::testing {

using net::testing::HttpReply;
using net::testing::HttpRequest;

std::expected<std::unique_ptr<OpenRouterStub>, std::string> OpenRouterStub::start() {
  std::unique_ptr<OpenRouterStub> stub(new OpenRouterStub());
  OpenRouterStub* raw = stub.get();
  auto server = net::testing::HttpServer::start({}, [raw](const HttpRequest& r) {
    if (r.method != "POST" || r.target != "/api/v1/chat/completions")
      return HttpReply::json(404, R"({"error":{"message":"No such route"}})");
    std::lock_guard lock(raw->mutex_);
    return raw->reply_;
  });
  if (!server) return std::unexpected(server.error());
  stub->server_ = std::move(*server);
  return stub;
}

openrouter::Endpoint OpenRouterStub::endpoint(std::chrono::milliseconds timeout) const {
  openrouter::Endpoint e;
  e.origin = server_->url();
  e.timeout = timeout;
  return e;
}

void OpenRouterStub::answer(HttpReply reply) {
  std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
}

void OpenRouterStub::stream(std::vector<std::string> chunks) {
  HttpReply reply;
  reply.headers.emplace_back("Content-Type", "text/event-stream; charset=utf-8");
  reply.chunks = std::move(chunks);
  answer(std::move(reply));
}

std::vector<HttpRequest> OpenRouterStub::requests() const { return server_->requests(); }

}  // namespace tsr_cloud_client::testing
