// Agent turns and media generations: the two cloud calls answered by event
// streams, each with its own handler and accumulator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <map>

#include "common/base64.hpp"
#include "json_text/parse.hpp"
#include "net/asio.hpp"
#include "text.hpp"
#include "tsr_cloud_client/cloud.hpp"

namespace tsr_cloud_client::cloud {

namespace {

constexpr std::string_view kService = "Vandrel Cloud";
constexpr std::string_view kInvalidEvent = "Vandrel Cloud sent an invalid event";
constexpr std::string_view kBadIndex = "Invalid agent tool call index";
constexpr std::string_view kOversizedReply = "Vandrel Cloud sent an oversized agent reply";
constexpr std::string_view kUnconfirmed =
    "Vandrel Cloud ended the agent reply before confirming completion";
constexpr std::string_view kUndelivered = "The Cloud result was not delivered";
// 64 MiB (64 * 1024 * 1024), counted over the decoded bytes of all chunks together, not over their
// base64 text.
constexpr std::uint64_t kMaxResultBytes = 67'108'864;

using text::fail;

// A value that is not an object, a missing key and a value of another type all give nullptr, so
// callers treat a malformed field like an absent one.
const json_text::Value* string_at(const json_text::Value& data, std::string_view key) {
  const json_text::Value* v = data.is_object() ? data.find(key) : nullptr;
  return v && v->is_string() ? v : nullptr;
}

// A JSON non-negative integer (not a float, not a string).
std::optional<std::uint64_t> index_at(const json_text::Value& data, std::string_view key) {
  const json_text::Value* v = data.is_object() ? data.find(key) : nullptr;
  if (!v || !v->is_number() || v->number_kind() != json_text::NumberKind::Unsigned)
    return std::nullopt;
  return v->as_unsigned();
}

// The accumulator of a streaming turn.
struct TurnState {
  TextSink text_sink;
  std::string text;
  std::map<std::uint64_t, ToolCall> calls;
  std::optional<std::string> finish_reason;
  bool done = false;

  // Text and tool call fragments pile up here until done, and finish() then builds the reply. An
  // event with an unknown name changes nothing, but its data must still be valid JSON; one without
  // a name is skipped unparsed.
  std::expected<Flow, std::string> event(std::string_view name, std::string_view raw) {
    if (name.empty()) return Flow::Continue;
    auto parsed = json_text::parse(raw);
    if (!parsed) return fail(kInvalidEvent);
    const json_text::Value& data = *parsed;
    if (name == "done") {
      done = true;
      return Flow::Finished;
    }
    if (name == "error") return std::unexpected(stream_error(data));
    if (name == "delta") {
      if (const auto* piece = string_at(data, "text")) {
        text += piece->as_string();
        if (text_sink) text_sink(piece->as_string());
      }
    } else if (name == "tool_call") {
      // Indexes run from 0 to 15. The limit also bounds the map, and with it the size check below,
      // which visits the calls after each fragment.
      const auto index = index_at(data, "index");
      if (!index || *index >= 16) return fail(kBadIndex);
      // The first fragment of an index creates an empty call and later ones extend it, so
      // arguments "[1," and then "2]" become "[1,2]".
      ToolCall& call = calls[*index];
      if (const auto* v = string_at(data, "id")) call.id += v->as_string();
      if (const auto* v = string_at(data, "name")) call.function.name += v->as_string();
      if (const auto* v = string_at(data, "arguments")) call.function.arguments += v->as_string();
    } else if (name == "finish") {
      if (const auto* reason = string_at(data, "reason")) {
        finish_reason = reason->as_string();
      } else {
        // A finish event without a string reason withdraws an earlier one, so finish() then
        // reports the reply as unconfirmed.
        finish_reason.reset();
      }
    }
    // Exactly the limit still passes. Each call's arguments are measured on their own, not added
    // to the text.
    if (text.size() > kMaxAgentReplyBytes) return fail(kOversizedReply);
    for (const auto& [i, call] : calls)
      if (call.function.arguments.size() > kMaxAgentReplyBytes) return fail(kOversizedReply);
    return Flow::Continue;
  }

  // Needs both done and a finish reason; either alone leaves the reply unconfirmed. It moves the
  // text and calls out, so it is meant to run once. Calls come in index order and gaps close up:
  // indexes 0 and 2 become the first and second entries.
  std::expected<Reply, std::string> finish() {
    if (!done || !finish_reason) return fail(kUnconfirmed);
    Reply reply;
    reply.text = std::move(text);
    reply.finish_reason = std::move(*finish_reason);
    for (auto& [i, call] : calls) reply.tool_calls.push_back(std::move(call));
    return reply;
  }

  // The handler holds a bare pointer to this state, which must therefore stay in place until
  // reading ends. In turn() it is a local of the coroutine and survives the co_await.
  EventHandler handler() {
    return [this](std::string_view name, std::string_view data) { return event(name, data); };
  }
};

// The accumulator of a streaming generation.
struct GenerationState {
  OperationSink operation_sink;
  std::optional<common::Uuid> operation;
  // Both count and content_type stay empty until the first accepted chunk fixes them; later chunks
  // must repeat them.
  std::optional<std::uint64_t> count;
  std::optional<std::string> content_type;
  std::map<std::uint64_t, std::string> chunks;
  std::uint64_t total = 0;
  bool complete = false;

  std::expected<Flow, std::string> event(std::string_view name, std::string_view raw) {
    if (name.empty()) return Flow::Continue;
    auto parsed = json_text::parse(raw);
    if (!parsed) return fail(kInvalidEvent);
    const json_text::Value& data = *parsed;
    // Looked at on every named event, before its kind matters. The first id goes to operation_sink
    // at once, so the caller knows the operation even if the stream fails later; further ids must
    // match it.
    if (const auto* id = string_at(data, "operation_id")) {
      const auto uuid = common::Uuid::parse(id->as_string());
      if (!uuid) return fail("Invalid Cloud operation ID");
      if (!operation) {
        operation = *uuid;
        if (operation_sink) operation_sink(*uuid);
      } else if (*operation != *uuid) {
        return fail("Cloud sent a result for a different operation");
      }
    }
    if (name == "result_chunk") return chunk(data);
    if (name == "completion") {
      auto announced = limited_count(data.find("chunks"));
      if (!announced) return std::unexpected(std::move(announced.error()));
      // Stored indexes are unique and below count, so as many chunks as announced means none is
      // missing. With 3 announced and only 0 and 2 stored, complete stays false and finish()
      // reports an undelivered result. Without any chunk count is empty, which equals no number.
      complete = count == *announced && chunks.size() == *announced;
      return Flow::Finished;
    }
    if (name == "error") return std::unexpected(stream_error(data));
    return Flow::Continue;
  }

  // Chunks may come in any order, but an index may come only once. Apart from total, nothing is
  // stored before all checks have passed.
  std::expected<Flow, std::string> chunk(const json_text::Value& data) {
    auto announced = limited_count(data.find("chunks"));
    if (!announced) return std::unexpected(std::move(announced.error()));
    const auto index = index_at(data, "index");
    if (!index || *index >= *announced) return fail("Invalid Cloud result chunk index");
    const auto* type = string_at(data, "content_type");
    if (!type) return fail("Missing Cloud result content type");
    if ((count && *count != *announced) || (content_type && *content_type != type->as_string()) ||
        chunks.contains(*index))
      return fail("Inconsistent Cloud result chunks");
    const auto* encoded = string_at(data, "data_base64");
    auto bytes = common::base64_decode(encoded ? std::string_view(encoded->as_string()) : "");
    if (!bytes) return fail("Invalid Cloud result encoding");
    total += bytes->size();
    if (bytes->empty() || total > kMaxResultBytes) return fail("Invalid Cloud result size");
    count = *announced;
    content_type = type->as_string();
    chunks[*index] = std::string(bytes->begin(), bytes->end());
    return Flow::Continue;
  }

  // A true complete means that a chunk has set count and content_type together, so content_type
  // can be read without a test. The map yields the pieces in index order, whatever order they came
  // in.
  std::expected<Generated, std::string> finish() {
    if (!complete) return fail(kUndelivered);
    const auto extension = media_extension(*content_type);
    if (!extension) return fail("Vandrel Cloud returned an unsupported media type");
    Generated out;
    out.bytes.reserve(total);
    for (const auto& [i, bytes] : chunks) out.bytes += bytes;
    out.extension = std::string(*extension);
    return out;
  }

  EventHandler handler() {
    return [this](std::string_view name, std::string_view data) { return event(name, data); };
  }
};

std::string input_body(const std::vector<json_text::Value>& input) {
  json_text::Value::Object body;
  body.push_back(json_text::Member{"input", {}, {}, json_text::Value::array(input)});
  return sorted_json(json_text::Value::object(std::move(body)));
}

}  // namespace

net::Awaitable<std::expected<Reply, std::string>> Cloud::turn(
    common::Uuid run, common::Uuid session, common::Uuid request, TurnSettings settings,
    std::vector<json_text::Value> messages, std::vector<json_text::Value> tools, StopFlag stop,
    TextSink text) const {
  if (stop->load()) co_return fail(kStopped);
  std::string path = "v1/agent/runs/" + run.to_string() + "/messages";
  // The key depends only on the request id, so a repeated call with the same id sends the same
  // key.
  std::string key = "tessarine-agent-" + request.to_string();
  std::string body = turn_body(messages, tools, session, settings, profile_fields());
  // The request parameter hides the member function of that name, hence this->.
  auto response =
      co_await this->request(Method::Post, std::move(path), std::move(body), std::move(key), true);
  if (!response) co_return std::unexpected(std::move(response.error()));
  TurnState state;
  state.text_sink = std::move(text);
  auto read =
      co_await read_events(*response, stop, std::string(kService), std::nullopt, state.handler());
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return state.finish();
}

net::Awaitable<std::expected<Generated, std::string>> Cloud::generate(
    common::Uuid generation, std::vector<json_text::Value> input, StopFlag stop,
    OperationSink operation) const {
  if (stop->load()) co_return fail(kStopped);
  std::string key = "tessarine-execute-" + generation.to_string();
  auto response = co_await request(Method::Post, "v1/operations/execute", input_body(input),
                                   std::move(key), true);
  if (!response) co_return std::unexpected(std::move(response.error()));
  GenerationState state;
  state.operation_sink = std::move(operation);
  auto read =
      co_await read_events(*response, stop, std::string(kService), std::nullopt, state.handler());
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return state.finish();
}

}  // namespace tsr_cloud_client::cloud
