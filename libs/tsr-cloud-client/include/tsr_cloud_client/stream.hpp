// Server-sent event streams: the incremental parser `Events` that cloud
// turns, generations and OpenRouter turns share, the reading loop over a
// response body, and the records of one agent model turn (`Reply`,
// `ToolCall`, `TurnSettings`). The library lies below the agent session,
// so a stream hands its text pieces and its operation id to small sinks
// the caller gives, and a stop is a shared atomic flag the caller sets.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "json_text/value.hpp"
#include "net/http.hpp"
#include "net/task.hpp"
#include "tsr_cloud_client/effort.hpp"

namespace tsr_cloud_client::cloud {

inline constexpr std::size_t kMaxEventBytes = 4'194'304;
inline constexpr std::size_t kMaxAgentReplyBytes = 2'097'152;
inline constexpr std::string_view kStopped = "Stopped";

// Set by the session on its own thread; streams only read it.
using StopFlag = std::shared_ptr<const std::atomic<bool>>;
// Called with each text piece of a turn, in stream order, on the job's thread.
using TextSink = std::function<void(std::string piece)>;
// Called once with the first operation id a generation names.
using OperationSink = std::function<void(common::Uuid operation)>;

enum class Flow : std::uint8_t { Continue, Finished };
// Takes the event name (empty: none) and its data.
using EventHandler =
    std::function<std::expected<Flow, std::string>(std::string_view event, std::string_view data)>;

// The parser state of one response body.
class Events {
 public:
  // Parses one chunk; true when the handler finished the stream (the rest of
  // the chunk is not looked at).
  std::expected<bool, std::string> feed(std::string_view chunk, const std::atomic<bool>& stop,
                                        const EventHandler& handler);

 private:
  std::string line_;
  std::string event_;
  std::string data_;
};

// A "content-type" of visible ASCII and tabs that begins "text/event-stream".
bool is_event_stream(const net::http::Response& response);

// Reads a response body through `Events` until the handler finishes or the
// body ends. `service` names the far side in failures; `budget` bounds the
// body's total bytes.
net::Awaitable<std::expected<void, std::string>> read_events(net::http::Response& response,
                                                             StopFlag stop, std::string service,
                                                             std::optional<std::size_t> budget,
                                                             EventHandler handler);

struct TurnSettings {
  std::optional<std::string> model_hint;
  std::optional<std::string_view> profile;  // "scripting", or none for design turns
  std::uint32_t max_tokens = 0;
  std::uint32_t run_tool_call_limit = 0;
  Effort effort = Effort::Medium;
};

struct Function {
  std::string name;
  std::string arguments;  // as streamed; never parsed here
  friend bool operator==(const Function&, const Function&) = default;
};

struct ToolCall {
  std::string id;
  Function function;
  std::string_view kind = "function";

  static ToolCall replay(std::string id, std::string name, std::string arguments);
  // {"function": {"arguments", "name"}, "id", "type"}.
  json_text::Value to_json() const;
  friend bool operator==(const ToolCall& a, const ToolCall& b) {
    return a.id == b.id && a.function == b.function && a.kind == b.kind;
  }
};

struct Reply {
  std::string text;
  std::string finish_reason;
  std::vector<ToolCall> tool_calls;  // ascending stream index
  std::optional<json_text::Value> reasoning;
};

// The body of a cloud turn, compact JSON with sorted keys.
std::string turn_body(const std::vector<json_text::Value>& messages,
                      const std::vector<json_text::Value>& tools, const common::Uuid& session,
                      const TurnSettings& settings, bool with_profile);
// Whether TESSARINE_AGENT_PROFILE_FIELDS is exactly "1"; read on every call.
bool profile_fields();
// The "message" of an error event (at most 500 characters), else
// "Vandrel Cloud could not complete the request".
std::string stream_error(const json_text::Value& data);
// A JSON integer from 1 to 4096, else "Invalid Cloud result chunk count".
std::expected<std::uint64_t, std::string> limited_count(const json_text::Value* value);
// The file extension of a generated media type; none when unsupported.
std::optional<std::string_view> media_extension(std::string_view content_type);

// A compact, sorted JSON text of a value (object keys in ascending order,
// the last of repeated keys kept).
std::string sorted_json(const json_text::Value& value);

}  // namespace tsr_cloud_client::cloud
