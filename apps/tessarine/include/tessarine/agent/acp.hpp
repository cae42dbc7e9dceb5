// One model request of a run whose backend is an external agent over the
// Agent Client Protocol: the agent starts in a fresh folder with the run's
// MCP endpoint, its text streams to the session and its permission
// questions reach the author as `Event::Approval`. The agent edits the deck
// itself through the endpoint, so the reply never carries tool calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "json_text/value.hpp"
#include "net/task.hpp"
#include "tessarine/agent/session.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tessarine::agent::acp {

// The bridge flag of the MCP server entry an agent is given: our own
// executable with it as the only argument relays the agent's standard
// streams to the endpoint in its environment.
inline constexpr std::string_view kBridgeFlag = "--tessarine-mcp-stdio";

// The request's result: the agent's text (or the sentence of its stop
// reason) as a reply with finish reason "stop", or an error sentence;
// "Stopped" once `cancel` is seen set. The instructions are always the
// design prompt. `run` marks the permission events.
net::Awaitable<std::expected<tsr_cloud_client::cloud::Reply, std::string>> turn(
    tsr_agent::acp::Launch launch, std::string model, std::string effort, std::string endpoint,
    std::vector<json_text::Value> messages, session::CancelFlag cancel, session::Dispatch dispatch, common::Uuid run,
    tsr_cloud_client::cloud::TextSink on_text);

}  // namespace tessarine::agent::acp
