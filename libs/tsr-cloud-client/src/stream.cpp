// The server-sent events parser, the reading loop and the helpers that the
// cloud and OpenRouter streams share.
#include "tsr_cloud_client/stream.hpp"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in pipeline.cpp).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "common/utf8.hpp"
#include "json_text/write.hpp"
#include "net/asio.hpp"
#include "text.hpp"
#include "tsr_cloud_client/cloud.hpp"

namespace tsr_cloud_client::cloud {

namespace {

constexpr std::string_view kOversizedEvent = "The server sent an oversized event";
constexpr std::string_view kInvalidStreamEvent = "The server sent an invalid event";
constexpr std::string_view kNotCompleted = "Vandrel Cloud could not complete the request";

using text::fail;

// Rebuilds a value with object members in byte order of their keys, at every depth; arrays keep
// their order. {"b":1,"a":[3,2]} becomes {"a":[3,2],"b":1}.
json_text::Value sorted(const json_text::Value& value) {
  if (value.is_array()) {
    json_text::Value::Array items;
    items.reserve(value.items().size());
    for (const auto& item : value.items()) items.push_back(sorted(item));
    return json_text::Value::array(std::move(items));
  }
  if (!value.is_object()) return value;
  // The last of repeated keys wins, as a map keeps it.
  std::map<std::string, const json_text::Value*> members;
  // Pointers into value, which outlives the map, so members are not copied before they are sorted.
  for (const auto& m : value.members()) members[m.key] = &m.value;
  json_text::Value::Object out;
  out.reserve(members.size());
  for (const auto& [key, v] : members) out.push_back(json_text::Member{key, {}, {}, sorted(*v)});
  return json_text::Value::object(std::move(out));
}

void add(json_text::Value::Object& object, std::string key, json_text::Value value) {
  object.push_back(json_text::Member{std::move(key), {}, {}, std::move(value)});
}

}  // namespace

// Takes the stream in pieces of any size and calls the handler once per complete event. Returns
// true when the handler has finished and false when more input is needed. line_, event_ and data_
// carry over between calls: "da" followed by "ta: hi" and two newlines delivers "hi" once.
std::expected<bool, std::string> Events::feed(std::string_view chunk, const std::atomic<bool>& stop,
                                              const EventHandler& handler) {
  std::size_t at = 0;
  while (at < chunk.size()) {
    if (stop.load()) return fail(kStopped);
    const std::size_t feed_end = chunk.find('\n', at);
    const std::size_t end = feed_end == std::string_view::npos ? chunk.size() : feed_end + 1;
    const std::string_view taken = chunk.substr(at, end - at);
    at = end;
    // Checked before appending, so a line that never ends cannot grow the buffer past the limit.
    if (line_.size() + taken.size() > kMaxEventBytes) return fail(kOversizedEvent);
    line_ += taken;
    // The line is still open; its start waits in line_ for the next chunk.
    if (feed_end == std::string_view::npos) return false;

    std::string line = std::move(line_);
    line_.clear();
    // Tested on whole lines, because a chunk may end in the middle of a multi-byte character.
    if (!common::is_valid_utf8(line)) return fail(kInvalidStreamEvent);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();

    if (line.empty()) {
      // A blank line ends an event. With no data there is nothing to deliver, so the event name is
      // forgotten and the handler is not called.
      if (data_.empty()) {
        event_.clear();
        continue;
      }
      auto flow = handler(event_, data_);
      if (!flow) return std::unexpected(std::move(flow.error()));
      event_.clear();
      data_.clear();
      // Lines after this one in the same chunk are not looked at.
      if (*flow == Flow::Finished) return true;
      continue;
    }
    const std::string_view text(line);
    if (text.starts_with("event:")) {
      // A repeated "event:" line replaces the name, while repeated "data:" lines add up.
      event_ = text::trim(text.substr(6));
    } else if (text.starts_with("data:")) {
      std::string_view value = text.substr(5);
      // Using >= keeps one byte free for the newline that may be put between two data lines.
      if (data_.size() + value.size() >= kMaxEventBytes) return fail(kOversizedEvent);
      // Two lines "data: a" and "data: b" give "a", a newline and "b".
      if (!data_.empty()) data_ += '\n';
      // Just one space belongs to the syntax; a second one is part of the data.
      if (value.starts_with(' ')) value.remove_prefix(1);
      data_ += value;
    }
    // Comments, "id:", "retry:" and any other field are ignored.
  }
  return false;
}

// Tests only how the type begins, so parameters such as "; charset=utf-8" may follow. The
// comparison is case-sensitive, and a missing header or a byte outside printable ASCII and tab
// gives false.
bool is_event_stream(const net::http::Response& response) {
  const auto type = response.header("content-type");
  if (!type) return false;
  const bool visible = std::ranges::all_of(*type, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b <= 0x7E) || b == '\t';
  });
  return visible && type->starts_with("text/event-stream");
}

// The response is held by reference and must outlive the awaitable; the other arguments are taken
// by value and live in the coroutine. Ends well when the handler finishes or the body ends.
net::Awaitable<std::expected<void, std::string>> read_events(net::http::Response& response,
                                                             StopFlag stop, std::string service,
                                                             std::optional<std::size_t> budget,
                                                             EventHandler handler) {
  if (!is_event_stream(response)) co_return fail(service + " returned an invalid event stream");
  Events events;
  for (;;) {
    // Looked at between chunks, so a stop set during a wait takes effect once that wait returns.
    if (stop->load()) co_return fail(kStopped);
    auto chunk = co_await response.next_chunk();
    if (!chunk) co_return fail("The " + service + " connection ended early");
    // The body has ended. An event not yet closed by a blank line is dropped without an error.
    if (!*chunk) co_return std::expected<void, std::string>{};
    const std::string& bytes = **chunk;
    if (budget) {
      // Compared before subtracting, since the unsigned budget would wrap. With 10 bytes allowed,
      // a chunk of 6 leaves 4 and a following chunk of 5 is refused.
      if (bytes.size() > *budget) co_return fail(service + " sent an oversized reply");
      *budget -= bytes.size();
    }
    auto fed = events.feed(bytes, *stop, handler);
    if (!fed) co_return std::unexpected(std::move(fed.error()));
    if (*fed) co_return std::expected<void, std::string>{};
  }
}

ToolCall ToolCall::replay(std::string id, std::string name, std::string arguments) {
  ToolCall call;
  call.id = std::move(id);
  call.function.name = std::move(name);
  call.function.arguments = std::move(arguments);
  return call;
}

// Members are added in key order already, so the result matches what sorted would give.
json_text::Value ToolCall::to_json() const {
  json_text::Value::Object function;
  add(function, "arguments", json_text::Value::string(this->function.arguments));
  add(function, "name", json_text::Value::string(this->function.name));
  json_text::Value::Object out;
  add(out, "function", json_text::Value::object(std::move(function)));
  add(out, "id", json_text::Value::string(id));
  add(out, "type", json_text::Value::string(std::string(kind)));
  return json_text::Value::object(std::move(out));
}

std::string sorted_json(const json_text::Value& value) { return json_text::write(sorted(value)); }

// Builds the request text with sorted keys, so equal inputs give equal text. The model hint and
// the profile go in only when with_profile is set.
std::string turn_body(const std::vector<json_text::Value>& messages,
                      const std::vector<json_text::Value>& tools, const common::Uuid& session,
                      const TurnSettings& settings, bool with_profile) {
  json_text::Value::Object body;
  add(body, "effort", json_text::Value::string(std::string(settings.effort.id())));
  add(body, "max_tokens", json_text::Value::unsigned_integer(settings.max_tokens));
  add(body, "messages", json_text::Value::array(messages));
  if (with_profile && settings.model_hint) {
    std::string hint = text::trim(*settings.model_hint);
    // A hint of blanks is left out rather than sent empty.
    if (!hint.empty()) add(body, "model_hint", json_text::Value::string(std::move(hint)));
  }
  add(body, "parallel_tool_calls", json_text::Value::boolean(false));
  if (with_profile && settings.profile)
    add(body, "profile", json_text::Value::string(std::string(*settings.profile)));
  add(body, "run_tool_call_limit",
      json_text::Value::unsigned_integer(settings.run_tool_call_limit));
  add(body, "session_id", json_text::Value::string(session.to_string()));
  add(body, "tools", json_text::Value::array(tools));
  return sorted_json(json_text::Value::object(std::move(body)));
}

// Only the exact value "1" turns this on; "true" or an unset variable gives false.
bool profile_fields() {
  const char* value = std::getenv("TESSARINE_AGENT_PROFILE_FIELDS");
  return value && std::string_view(value) == "1";
}

// Prefers the server's own message, cut by first_chars with a limit of 500, and falls back to a
// fixed text when there is no string to show.
std::string stream_error(const json_text::Value& data) {
  const json_text::Value* message = data.is_object() ? data.find("message") : nullptr;
  if (message && message->is_string()) return first_chars(message->as_string(), 500);
  return std::string(kNotCompleted);
}

// Accepts 1 to 4096; 0, 4097 and an absent value fail. The kind is tested before as_unsigned is
// called.
std::expected<std::uint64_t, std::string> limited_count(const json_text::Value* value) {
  if (!value || !value->is_number() || value->number_kind() != json_text::NumberKind::Unsigned ||
      value->as_unsigned() < 1 || value->as_unsigned() > 4096)
    return fail("Invalid Cloud result chunk count");
  return value->as_unsigned();
}

// Matches the whole type exactly, so one with parameters, such as "image/png; q=1", gives nullopt.
std::optional<std::string_view> media_extension(std::string_view content_type) {
  if (content_type == "image/png") return "png";
  if (content_type == "image/jpeg") return "jpg";
  if (content_type == "image/webp") return "webp";
  if (content_type == "image/svg+xml") return "svg";
  if (content_type == "video/mp4") return "mp4";
  return std::nullopt;
}

}  // namespace tsr_cloud_client::cloud
