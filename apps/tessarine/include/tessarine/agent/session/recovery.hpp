// Keeps an agent run from going in circles: replies cut off or carrying
// broken tool calls, tool failures as a class and a hint the model can act
// on, and the memory of deterministic failures against one deck revision.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tessarine/agent/workspace.hpp"

namespace tsr_cloud_client::cloud {
struct Reply;
struct ToolCall;
}  // namespace tsr_cloud_client::cloud

namespace tessarine::agent::session::recovery {

inline constexpr std::string_view kOutputLimit = "The provider stopped at its output limit.";
inline constexpr std::string_view kIncompleteCall = "The provider returned an incomplete tool call.";
inline constexpr std::string_view kRepeated =
    "Stopped after repeating the same deterministic tool failure against unchanged state.";

// None for a usable reply, else the problem sentence.
std::optional<std::string_view> output_problem(const tsr_cloud_client::cloud::Reply& reply);

struct Failure {
  std::string message;
  // 0 replan, 1 stale revision, 2 ambiguous, 3 invalid arguments, 4 unknown
  // target, 5 repeated, 6 plain tool failure (the only one not deterministic).
  std::uint8_t kind = 6;

  static Failure classify(std::string message);
  static Failure repeated();
  bool deterministic() const { return kind < 6; }
  std::string_view code() const;
  std::string_view recovery() const;
  // {"code","message","outcome":"failed","recovery"}, compact, sorted keys.
  std::string json() const;
  friend bool operator==(const Failure&, const Failure&) = default;
};

// (tool name, arguments rewritten compactly with sorted keys, or the raw
// text when they are not JSON).
using Fingerprint = std::pair<std::string, std::string>;
Fingerprint fingerprint(const tsr_cloud_client::cloud::ToolCall& call);

struct State {
  std::optional<workspace::Rev> revision;
  std::map<Fingerprint, std::uint8_t> counts;

  void record(const tsr_cloud_client::cloud::ToolCall& call, workspace::Rev current, const Failure& failure);
  bool blocked(const tsr_cloud_client::cloud::ToolCall& call, workspace::Rev current);
};

}  // namespace tessarine::agent::session::recovery
