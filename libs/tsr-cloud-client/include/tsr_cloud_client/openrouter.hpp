// Agent turns on OpenRouter's chat-completions API with the user's own key:
// one streaming request per turn, parsed into the `Reply` that cloud turns
// give, text pieces handed to the session's sink as they arrive, and
// OpenRouter's error objects turned into short texts with the key masked.
// The host is built in, so the key goes nowhere else; only tests point a
// turn at a loopback stub, through `Endpoint`.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"
#include "net/http.hpp"
#include "net/task.hpp"
#include "net/tls.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tsr_cloud_client::openrouter {

using cloud::Reply;
using cloud::StopFlag;
using cloud::TextSink;
using cloud::ToolCall;
using cloud::TurnSettings;

// OpenRouter's public HTTPS API origin.
inline constexpr std::string_view kOrigin = "https://openrouter.ai/";
inline constexpr std::string_view kPath = "api/v1/chat/completions";
inline constexpr std::size_t kMaxReplyBytes = 4'194'304;
inline constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";

// Where a turn goes: the built-in origin and limit unless a test says
// otherwise. Never read from the environment or the preferences.
struct Endpoint {
  std::string origin{kOrigin};
  std::chrono::milliseconds timeout{180'000};
  std::shared_ptr<const net::tls::ClientConfig> trust;  // none: the public roots
};

// The accumulator of one streamed answer.
struct Incoming {
  std::string text;
  std::vector<json_text::Value> reasoning;
  std::optional<std::string> finish_reason;
  std::map<std::uint64_t, ToolCall> tool_calls;
  bool done = false;

  std::expected<cloud::Flow, std::string> event(std::string_view name, std::string_view data,
                                                unsigned status, std::string_view key,
                                                const TextSink& sink);
  std::expected<Reply, std::string> finish();
};

// The request body, compact JSON with sorted keys.
std::string body(std::string_view model, const TurnSettings& settings,
                 const std::vector<json_text::Value>& messages,
                 const std::vector<json_text::Value>& tools);

net::Awaitable<std::expected<Reply, std::string>> turn(std::string key, std::string model,
                                                       TurnSettings settings,
                                                       std::vector<json_text::Value> messages,
                                                       std::vector<json_text::Value> tools,
                                                       StopFlag stop, TextSink text,
                                                       Endpoint endpoint = {});
net::Awaitable<std::expected<Reply, std::string>> read_response(net::http::Response& response,
                                                                std::string key, StopFlag stop,
                                                                TextSink text);
// A whole (not streamed) answer.
std::expected<Reply, std::string> reply(const json_text::Value& answer);
// "OpenRouter ({status} {reason}): {message}", the key masked.
std::string provider_error(unsigned status, const json_text::Value* error, std::string_view key);
// The conversation as sent: tool messages with content arrays become text,
// their pictures a user message after them.
std::vector<json_text::Value> supported_messages(const std::vector<json_text::Value>& messages);

}  // namespace tsr_cloud_client::openrouter
