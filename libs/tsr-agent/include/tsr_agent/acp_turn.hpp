// One prompt turn with an external agent over the Agent Client Protocol:
// the conversation flattened into the prompt's content blocks (`prompt`),
// the agent's streamed message text and its permission questions
// (`Approval`), and `turn`, which starts the agent in a fresh folder, tells
// it about our MCP server, applies the saved model and effort, sends the
// prompt and returns the agent's text. A turn is stoppable at any point;
// every failure comes back as one sentence.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/acp_rpc.hpp"
#include "tsr_agent/acp_session.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tsr_agent::acp {

inline constexpr std::size_t kMaxReplyBytes = 1'048'576;
inline constexpr std::size_t kMaxApprovalTitle = 300;  // characters
inline constexpr std::string_view kDefaultApprovalTitle = "Run an agent tool";
// The variable through which the stdio bridge learns the endpoint, so that
// it never shows in the process list.
inline constexpr std::string_view kEndpointVariable = "TESSARINE_MCP_ENDPOINT";
inline constexpr std::string_view kMcpNote =
    "Use the Tessarine MCP server for deck tools. The deck is open in Tessarine. When entering scripting, "
    "retrieve the tessarine-scripting prompt or follow the instructions returned by use_scripting.";

// One permission question for the user. Sending true allows, false denies;
// dropping `reply` unanswered counts as no answer.
struct Approval {
  std::string title;
  net::OneshotSender<bool> reply;
  bool allow_always = false;
};

using ApprovalSink = std::function<void(Approval)>;

// The prompt of a turn: one text block with the instructions, the MCP note
// and every user and assistant message, then the newest message's PNG
// pictures when the agent takes images.
std::vector<json_text::Value> prompt(std::string_view instructions, std::span<const json_text::Value> messages,
                                     bool images);

// Runs the turn; `timeouts` are the 30 s handshake, the 60 s session/new,
// the 30 s options and the 100 ms look at `stop` unless a test says
// otherwise.
net::Awaitable<std::expected<tsr_cloud_client::cloud::Reply, std::string>> turn(
    Launch launch, Options options, std::string endpoint, std::string bridge_flag, std::string instructions,
    std::vector<json_text::Value> messages, tsr_cloud_client::cloud::StopFlag stop, ApprovalSink on_approval,
    tsr_cloud_client::cloud::TextSink on_text, Timeouts timeouts = {});

}  // namespace tsr_agent::acp
