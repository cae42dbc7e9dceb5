// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <csignal>
#include <future>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "mcp/client.hpp"
#include "mcp/stdio.hpp"
#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "tessarine/agent/mcp/server.hpp"

namespace tessarine::agent::mcp {

namespace {

bool relayed(std::string_view method) {
  return method == "tools/list" || method == "tools/call" || method == "prompts/list" || method == "prompts/get";
}

using Outcome = std::expected<void, std::string>;

net::Task bridge_run(std::string endpoint, std::shared_ptr<std::promise<Outcome>> done) {
  // 1, 2. The endpoint's connection first: nothing is read from the agent
  // while the application cannot be reached.
  auto transport = ::mcp::http_transport(endpoint);
  if (!transport) {
    done->set_value(std::unexpected(transport.error()));
    co_return;
  }
  auto client = co_await ::mcp::Client::connect(*transport);
  if (!client) {
    done->set_value(std::unexpected(client.error()));
    co_return;
  }
  // 3-5. The agent on the standard streams, until its input ends.
  auto served = co_await ::mcp::stdio::serve(std::make_shared<StdioBridge>(*client), STDIN_FILENO, STDOUT_FILENO);
  // 6. The endpoint's session ends with the bridge.
  co_await (*client)->close();
  done->set_value(std::move(served));
}

}  // namespace

::mcp::jsonrpc::Error relay_error(const ::mcp::ClientError& error) {
  return ::mcp::jsonrpc::Error{::mcp::jsonrpc::kInternalError, error.text(), std::nullopt};
}

net::Awaitable<::mcp::Outcome> StdioBridge::request(std::string method, json_text::Value params,
                                                    ::mcp::RequestContext context) {
  if (!relayed(method)) co_return std::unexpected(::mcp::method_not_found(method));
  // An agent that cancels a relayed call withdraws it at the endpoint too:
  // a caller that gave up must not edit the deck.
  auto got = co_await endpoint_->request(std::move(method), std::move(params), context.cancelled.get());
  if (!got) co_return std::unexpected(relay_error(got.error()));
  co_return std::move(*got);
}

std::optional<std::string> check_endpoint(std::string_view endpoint) {
  auto url = boost::urls::parse_absolute_uri(endpoint);
  if (!url) return std::string(kInvalidEndpoint);
  std::string scheme(url->scheme());
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" || !url->has_authority() || url->host_type() != boost::urls::host_type::ipv4 ||
      url->host_ipv4_address().to_uint() != 0x7f000001u)
    return std::string(kNotLocal);
  return std::nullopt;
}

std::expected<void, std::string> stdio_bridge(std::string_view endpoint) {
  if (auto refused = check_endpoint(endpoint)) return std::unexpected(std::move(*refused));
  // An agent that hangs up must not kill the bridge mid-write.
  std::signal(SIGPIPE, SIG_IGN);
  auto runtime = net::Runtime::create({1, 1, "tsr-mcp-bridge"});
  if (!runtime) return std::unexpected(runtime.error());
  auto done = std::make_shared<std::promise<Outcome>>();
  auto outcome = done->get_future();
  (*runtime)->spawn([url = std::string(endpoint), done]() -> net::Task { co_await bridge_run(url, done); });
  Outcome result = outcome.get();
  if (!result) return std::unexpected(redacted(result.error()));
  return result;
}

}  // namespace tessarine::agent::mcp
