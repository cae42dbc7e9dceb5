/*
 * Screens model replies and sorts tool failures, and tells when a tool call keeps failing against
 * an unchanged deck. output_problem rejects a reply that was cut off or whose tool calls are
 * malformed. Failure::classify turns an error message into a kind, from which the code and
 * recovery hint in the JSON report are looked up. State counts failures per call fingerprint at
 * one revision: record() adds to the count, blocked() reads it, and both drop the counts when they
 * are given a different revision.
 */
#include "tessarine/agent/session/recovery.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "json_text/nlohmann.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tessarine::agent::session::recovery {

namespace {

struct Class {
  std::string_view code;
  std::string_view recovery;
};
// Failure::kind is an index into this table, and kKnown and classify() hold the same numbers as
// literals, so reordering or inserting an entry means renumbering them too.
constexpr std::array<Class, 7> kClasses{{
    {"replan_required", "Read the affected targets in the current deck before planning another edit."},
    {"stale_revision", "Read the current target and use a fresh revision."},
    {"ambiguous_target", "Read the slide and resolve the target or text match before editing."},
    {"invalid_arguments", "Check the tool schema or inspect the control and send corrected arguments."},
    {"unknown_target", "Read the current deck to find a valid target ID."},
    {"repeated_failure", "Read the current state before trying again."},
    {"tool_failed", "Use the error detail to choose whether to retry or report the blocker."},
}};

struct Known {
  std::string_view message;
  std::uint8_t kind;
};
// Compared with the whole message: "Unknown slide" gives 4, while "Unknown slide 9" matches
// nothing here and ends as 6, tool_failed.
constexpr std::array<Known, 17> kKnown{{
    {"Unknown slide", 4},
    {"Unknown image", 4},
    {"Unknown group", 4},
    {"Invalid element ID", 3},
    {"Supply 1 to 32 edits", 3},
    {"That block was removed", 4},
    {"Invalid tool arguments", 3},
    {"Invalid element selection", 3},
    {"Select elements on one slide", 2},
    {"Select layers from one slide", 2},
    {"The target slide was removed", 4},
    {"The exact text was not found", 4},
    {"Expected a stable numeric ID", 3},
    {"Design revision or target changed. Inspect again.", 1},
    {"The match is ambiguous. Include more surrounding text.", 2},
    {"Unknown element. Use read_slides to inspect element IDs.", 4},
    {"The deck changed while the agent was working. Read the new state before editing.", 1},
}};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

std::optional<std::string_view> output_problem(const tsr_cloud_client::cloud::Reply& reply) {
  const std::string& finish = reply.finish_reason;
  if (finish == "max_tokens" || finish == "length" || finish == "max_output_tokens") return kOutputLimit;
  const bool tool_finish = finish == "tool_calls";
  // Catches both mismatches: a "tool_calls" finish with no calls, and calls that arrive under
  // another finish such as "stop". A plain "stop" without calls passes.
  if (tool_finish == reply.tool_calls.empty()) return kIncompleteCall;
  // Holds views of the ids inside `reply`, which outlives the set.
  std::set<std::string_view> ids;
  for (const auto& call : reply.tool_calls) {
    const std::string_view id = trim(call.id);
    if (id.empty() || trim(call.function.name).empty()) return kIncompleteCall;
    // Ids are compared as sent; two calls differing only in padding are
    // still two calls.
    if (!ids.insert(call.id).second) return kIncompleteCall;
    // With exceptions off, bad JSON comes back as a discarded value. Empty arguments fail to parse
    // and are refused as well; a call without parameters has to send {}.
    const auto arguments = nlohmann::json::parse(call.function.arguments, nullptr, false);
    if (arguments.is_discarded() || !arguments.is_object()) return kIncompleteCall;
  }
  return std::nullopt;
}

Failure Failure::classify(std::string message) {
  std::uint8_t kind = 6;
  const std::string_view text = message;
  if (text.starts_with("replan_required.")) {
    kind = 0;
  } else {
    bool found = false;
    for (const Known& known : kKnown) {
      if (known.message == text) {
        kind = known.kind;
        found = true;
        break;
      }
    }
    // Looser patterns for messages with variable text, tried only after the exact table: "Missing
    // slide_id" becomes 3, invalid_arguments.
    if (!found && (text.starts_with("Missing ") || text.find(": Invalid value.") != std::string_view::npos ||
                   text.find(": This control requires a value") != std::string_view::npos))
      kind = 3;
  }
  return {std::move(message), kind};
}

Failure Failure::repeated() { return {std::string(kRepeated), 5}; }

// A kind past the end of the table reads as 6, tool_failed, so the lookup stays in range.
std::string_view Failure::code() const { return kClasses[kind < kClasses.size() ? kind : 6].code; }
std::string_view Failure::recovery() const { return kClasses[kind < kClasses.size() ? kind : 6].recovery; }

std::string Failure::json() const {
  nlohmann::json out = nlohmann::json::object();
  out["code"] = std::string(code());
  out["message"] = message;
  out["outcome"] = "failed";
  out["recovery"] = std::string(recovery());
  return json_text::dump(out);
}

Fingerprint fingerprint(const tsr_cloud_client::cloud::ToolCall& call) {
  const auto arguments = nlohmann::json::parse(call.function.arguments, nullptr, false);
  if (arguments.is_discarded()) return {call.function.name, call.function.arguments};
  // Dumping the parsed value evens out spacing and key order, so {"b":1,"a":2} and { "a": 2, "b":
  // 1 } count as the same call. Text that is not JSON is compared as it came.
  return {call.function.name, json_text::dump(arguments)};
}

void State::record(const tsr_cloud_client::cloud::ToolCall& call, workspace::Rev current, const Failure& failure) {
  if (!failure.deterministic()) return;
  if (revision != current) {
    revision = current;
    counts.clear();
  }
  auto& count = counts[fingerprint(call)];
  // Holds at 255; blocked() only needs to see more than 1.
  if (count < 255) ++count;
}

bool State::blocked(const tsr_cloud_client::cloud::ToolCall& call, workspace::Rev current) {
  if (revision != current) {
    revision = current;
    counts.clear();
    return false;
  }
  if (counts.empty()) return false;
  const auto found = counts.find(fingerprint(call));
  // The first failure leaves a count of 1 and the call may be tried again; after the second the
  // count is 2 and the same call is blocked until the revision changes.
  return found != counts.end() && found->second > 1;
}

}  // namespace tessarine::agent::session::recovery
