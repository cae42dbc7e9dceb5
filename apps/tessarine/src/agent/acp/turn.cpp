// g++ 12 reports a false mismatched delete on Asio's coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tessarine/agent/acp.hpp"

#include <utility>

#include "net/asio.hpp"
#include "tsr_agent/acp_turn.hpp"

namespace tessarine::agent::acp {

namespace {

// Built outside the coroutine: g++ 12 mishandles lambdas made inside one.
tsr_agent::acp::ApprovalSink approvals(session::Dispatch dispatch, common::Uuid run) {
  return [dispatch = std::move(dispatch), run](tsr_agent::acp::Approval approval) mutable {
    dispatch.emit(session::Event{session::Event::Approval{std::move(approval), run}});
  };
}

}  // namespace

net::Awaitable<std::expected<tsr_cloud_client::cloud::Reply, std::string>> turn(
    tsr_agent::acp::Launch launch, std::string model, std::string effort, std::string endpoint,
    std::vector<json_text::Value> messages, session::CancelFlag cancel, session::Dispatch dispatch, common::Uuid run,
    tsr_cloud_client::cloud::TextSink on_text) {
  tsr_agent::acp::Options options;
  options.model = std::move(model);
  options.effort = std::move(effort);
  // Scripting requests get the design prompt too: the agent reaches the
  // scripting instructions through the MCP server when it needs them.
  co_return co_await tsr_agent::acp::turn(std::move(launch), std::move(options), std::move(endpoint),
                                          std::string(kBridgeFlag), std::string(session::design_prompt()),
                                          std::move(messages), std::move(cancel),
                                          approvals(std::move(dispatch), run), std::move(on_text));
}

}  // namespace tessarine::agent::acp
