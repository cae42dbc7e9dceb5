/*
 * Runs one chat turn against OpenRouter and turns the answer into a `Reply`. `turn` builds a
 * client and a signed-in request, sends it, and passes the response to `read_response`, which
 * picks a path by status and content type. A successful event stream is gathered piece by piece in
 * an `Incoming`, whose `finish` must come after the last event; any other body is read whole, and
 * a successful one goes through `reply`. The text sink gets each streamed piece as it arrives, or
 * the whole text once. Provider errors go through `provider_error`, which masks the key.
 */
#include "tsr_cloud_client/openrouter.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "json_text/parse.hpp"
#include "net/asio.hpp"
#include "text.hpp"
#include "tsr_cloud_client/cloud.hpp"

namespace tsr_cloud_client::openrouter {

namespace {

constexpr std::string_view kService = "OpenRouter";

using text::fail;

// Accepts null and non-objects, so lookups can be chained without checks between them: a missing
// "delta" makes the following search for "content" give null too.
const json_text::Value* member(const json_text::Value* v, std::string_view key) {
  return v && v->is_object() ? v->find(key) : nullptr;
}

// The pointer refers into the given value and is good only while that value lives unchanged.
const std::string* string_of(const json_text::Value* v) {
  return v && v->is_string() ? &v->as_string() : nullptr;
}

const json_text::Value* first_choice(const json_text::Value& v) {
  const json_text::Value* choices = member(&v, "choices");
  if (!choices || !choices->is_array() || choices->items().empty()) return nullptr;
  return &choices->items().front();
}

// A status with no known phrase keeps its number, as in "599 <unknown status code>".
std::string status_text(unsigned status) {
  const std::string_view reason = net::http::reason_phrase(status);
  return std::to_string(status) + " " +
         std::string(reason.empty() ? "<unknown status code>" : reason);
}

// Appends without looking for an existing key, so the caller must add each key once.
void add(json_text::Value::Object& object, std::string key, json_text::Value value) {
  object.push_back(json_text::Member{std::move(key), {}, {}, std::move(value)});
}

net::http::Request make_request(const Endpoint& endpoint, std::string_view key, std::string body) {
  net::http::Request request;
  request.method = "POST";
  request.url = endpoint.origin + std::string(kPath);
  request.headers.push_back({"Authorization", "Bearer " + std::string(key)});
  request.headers.push_back({"content-type", "application/json"});
  request.body = std::move(body);
  request.timeout = endpoint.timeout;
  return request;
}

// The single endpoint timeout sets both the connect limit and the overall limit. `turn` calls this
// every time, so no client is carried from one turn to the next.
std::expected<std::shared_ptr<net::http::Client>, std::string> make_client(
    const Endpoint& endpoint) {
  net::http::ClientOptions options;
  options.user_agent = std::string(cloud::kUserAgent);
  options.connect_timeout = endpoint.timeout;
  options.overall_timeout = endpoint.timeout;
  options.trust = endpoint.trust;
  return net::http::Client::create(std::move(options));
}

}  // namespace

// Accepts a null `error` or one without a string "message" and then uses a general sentence.
// Masking comes before the cut to 500 characters; the other way round, a key lying across the cut
// would no longer match and its first part would show.
std::string provider_error(unsigned status, const json_text::Value* error, std::string_view key) {
  const std::string* text = string_of(member(error, "message"));
  std::string message = text ? *text : std::string("The request failed");
  // An empty key would be found at every position without moving `at` forward, and the loop would
  // never end.
  if (!key.empty()) {
    std::string masked;
    // Copies the text between hits and puts the mask in place of each hit. With key "abc" and
    // message "bad abc!", the hit at 4 appends "bad " and the mask, `at` becomes 7, and the last
    // round appends "!".
    for (std::size_t at = 0;;) {
      const std::size_t found = message.find(key, at);
      if (found == std::string::npos) {
        masked.append(message, at);
        break;
      }
      masked.append(message, at, found - at);
      masked += kMask;
      at = found + key.size();
    }
    message = std::move(masked);
  }
  return "OpenRouter (" + status_text(status) + "): " + cloud::first_chars(message, 500);
}

// Rewrites tool results whose content is a list of parts: the text stays in the tool message as
// one string, and the pictures move to a user message placed right after it. Parts "a", a picture
// and "b" give a tool message with "a\nb", then a user message with the picture.
std::vector<json_text::Value> supported_messages(const std::vector<json_text::Value>& messages) {
  std::vector<json_text::Value> out;
  out.reserve(messages.size());
  for (const auto& message : messages) {
    const std::string* role = string_of(member(&message, "role"));
    const json_text::Value* content = member(&message, "content");
    // Other roles, and tool results whose content is already a plain string, pass through
    // unchanged.
    if (!role || *role != "tool" || !content || !content->is_array()) {
      out.push_back(message);
      continue;
    }
    std::string text;
    bool first = true;
    json_text::Value::Array pictures;
    for (const auto& part : content->items()) {
      // Text is taken from a part by its "text" member, whatever its type says; parts with neither
      // text nor a picture are dropped.
      if (const std::string* piece = string_of(member(&part, "text"))) {
        if (!first) text += '\n';
        text += *piece;
        first = false;
      }
      const std::string* type = string_of(member(&part, "type"));
      if (type && *type == "image_url") pictures.push_back(part);
    }
    if (text.empty()) text = "See the attached rendering.";
    // Starting from a copy keeps the other members, such as the id that ties the result to its
    // call; only "content" is replaced.
    json_text::Value tool = message;
    for (auto& m : tool.members())
      if (m.key == "content") m.value = json_text::Value::string(text);
    out.push_back(std::move(tool));
    if (!pictures.empty()) {
      json_text::Value::Object user;
      add(user, "role", json_text::Value::string("user"));
      add(user, "content", json_text::Value::array(std::move(pictures)));
      out.push_back(json_text::Value::object(std::move(user)));
    }
  }
  return out;
}

// Streaming is always requested, though `read_response` also copes with a plain JSON answer.
// "require_parameters" keeps the routing to providers that support the parameters sent, so that
// tools are not silently ignored.
std::string body(std::string_view model, const TurnSettings& settings,
                 const std::vector<json_text::Value>& messages,
                 const std::vector<json_text::Value>& tools) {
  json_text::Value::Object provider;
  add(provider, "require_parameters", json_text::Value::boolean(true));
  json_text::Value::Object out;
  add(out, "max_completion_tokens", json_text::Value::unsigned_integer(settings.max_tokens));
  add(out, "messages", json_text::Value::array(supported_messages(messages)));
  add(out, "model", json_text::Value::string(std::string(model)));
  add(out, "provider", json_text::Value::object(std::move(provider)));
  add(out, "stream", json_text::Value::boolean(true));
  add(out, "tools", json_text::Value::array(tools));
  return cloud::sorted_json(json_text::Value::object(std::move(out)));
}

// Takes in one server event and adds its pieces to the members. An event without choices or a
// delta, such as one that carries only usage figures, changes nothing and reading goes on.
std::expected<cloud::Flow, std::string> Incoming::event(std::string_view name, std::string_view raw,
                                                        unsigned status, std::string_view key,
                                                        const TextSink& sink) {
  // The end marker is not JSON, so it has to be caught before parsing.
  if (raw == "[DONE]") {
    done = true;
    return cloud::Flow::Finished;
  }
  auto parsed = json_text::parse(raw);
  if (!parsed) return fail("OpenRouter sent an invalid event");
  const json_text::Value& data = *parsed;
  // An error can arrive in the middle of a stream that began with a success status. It comes
  // either as an "error" member or, in an event named "error", as the data itself, which is why
  // the next check passes the whole of `data`.
  if (const json_text::Value* error = member(&data, "error"); error && !error->is_null())
    return std::unexpected(provider_error(status, error, key));
  if (name == "error") return std::unexpected(provider_error(status, &data, key));
  const json_text::Value* choice = first_choice(data);
  // A later reason replaces an earlier one. The reason alone does not end the stream; `finish`
  // also wants the end marker.
  if (const std::string* reason = string_of(member(choice, "finish_reason"))) {
    if (*reason == "error") return fail("OpenRouter could not complete the request");
    finish_reason = *reason;
  }
  const json_text::Value* delta = member(choice, "delta");
  if (const std::string* content = string_of(member(delta, "content"));
      content && !content->empty()) {
    text += *content;
    if (sink) sink(*content);
  }
  if (const json_text::Value* details = member(delta, "reasoning_details");
      details && details->is_array())
    for (const auto& d : details->items()) reasoning.push_back(d);
  if (const json_text::Value* calls = member(delta, "tool_calls"); calls && calls->is_array()) {
    // A call arrives in fragments that share an index, and each string is appended to what is
    // there. Arguments `{"a"` followed by `:1}` under index 0 join to `{"a":1}`. The first
    // fragment for an index creates its entry.
    for (const auto& call : calls->items()) {
      const json_text::Value* index = member(&call, "index");
      // Without a usable index a fragment can't be matched to its call, so the whole reply fails
      // rather than mixing arguments of different calls.
      if (!index || !index->is_number() || index->number_kind() != json_text::NumberKind::Unsigned)
        return fail("OpenRouter sent an invalid tool call index");
      ToolCall& entry = tool_calls[index->as_unsigned()];
      if (const std::string* id = string_of(member(&call, "id"))) entry.id += *id;
      const json_text::Value* function = member(&call, "function");
      if (const std::string* n = string_of(member(function, "name"))) entry.function.name += *n;
      if (const std::string* a = string_of(member(function, "arguments")))
        entry.function.arguments += *a;
    }
  }
  return cloud::Flow::Continue;
}

// Needs both the end marker and a finish reason, so a connection cut midway gives an error even
// though the sink has already received text. The collected parts are moved out, so call it once.
std::expected<Reply, std::string> Incoming::finish() {
  if (!done || !finish_reason)
    return fail("OpenRouter ended the reply before confirming completion");
  Reply out;
  out.text = std::move(text);
  out.finish_reason = std::move(*finish_reason);
  for (auto& [i, call] : tool_calls) out.tool_calls.push_back(std::move(call));
  if (!reasoning.empty()) out.reasoning = json_text::Value::array(std::move(reasoning));
  return out;
}

namespace {

// Outside the coroutine: the handler captures the accumulator and the key.
cloud::EventHandler handler_for(Incoming& incoming, unsigned status, const std::string& key,
                                const TextSink& sink) {
  // Everything but the status is captured by reference. The accumulator, key and sink must outlive
  // the handler; in `read_response` they live in the coroutine frame until the read is over.
  return [&incoming, status, &key, &sink](std::string_view name, std::string_view data) {
    return incoming.event(name, data, status, key, sink);
  };
}

}  // namespace

// The response is only borrowed and must stay alive until this finishes, while the key, flag and
// sink are owned by the frame.
net::Awaitable<std::expected<Reply, std::string>> read_response(net::http::Response& response,
                                                                std::string key, StopFlag stop,
                                                                TextSink text) {
  const unsigned status = response.status();
  const bool ok = status >= 200 && status <= 299;
  // An error status skips the stream path even when the body is labelled as an event stream, and
  // its body is then parsed as JSON.
  if (ok && cloud::is_event_stream(response)) {
    Incoming incoming;
    auto read = co_await cloud::read_events(response, stop, std::string(kService), kMaxReplyBytes,
                                            handler_for(incoming, status, key, text));
    if (!read) co_return std::unexpected(std::move(read.error()));
    co_return incoming.finish();
  }
  auto bytes = co_await cloud::body(response, kMaxReplyBytes);
  if (!bytes) co_return fail("OpenRouter sent an incomplete or oversized response");
  // A stop that came in while the body was loading discards the answer before any text reaches the
  // sink.
  if (stop->load()) co_return fail(cloud::kStopped);
  auto parsed = json_text::parse(*bytes);
  if (!parsed)
    co_return fail("OpenRouter returned an invalid response (" + status_text(status) + ")");
  if (!ok) co_return std::unexpected(provider_error(status, member(&*parsed, "error"), key));
  // A success status can still carry an error object; a null "error" counts as none.
  if (const json_text::Value* error = member(&*parsed, "error"); error && !error->is_null())
    co_return std::unexpected(provider_error(status, error, key));
  auto whole = reply(*parsed);
  if (whole && !whole->text.empty() && text) text(whole->text);
  co_return whole;
}

// The arguments are taken by value so that the frame owns them across each suspension. A stop
// raised while `send` is waiting is noticed only in `read_response`.
net::Awaitable<std::expected<Reply, std::string>> turn(std::string key, std::string model,
                                                       TurnSettings settings,
                                                       std::vector<json_text::Value> messages,
                                                       std::vector<json_text::Value> tools,
                                                       StopFlag stop, TextSink text,
                                                       Endpoint endpoint) {
  if (stop->load()) co_return fail(cloud::kStopped);
  auto client = make_client(endpoint);
  if (!client) co_return fail("Could not create the OpenRouter client");
  auto request = make_request(endpoint, key, body(model, settings, messages, tools));
  auto response = co_await (*client)->send(std::move(request));
  if (!response) co_return fail("Could not reach OpenRouter");
  co_return co_await read_response(*response, std::move(key), std::move(stop), std::move(text));
}

// Reads a complete, unstreamed answer. Missing text is allowed, but a choice without a message
// object is refused.
std::expected<Reply, std::string> reply(const json_text::Value& answer) {
  const json_text::Value* choice = first_choice(answer);
  const json_text::Value* message = member(choice, "message");
  const std::string* reason = string_of(member(choice, "finish_reason"));
  if (!message || !message->is_object() || (reason && *reason == "error"))
    return fail("OpenRouter did not return an agent response");
  Reply out;
  if (const std::string* content = string_of(member(message, "content"))) out.text = *content;
  if (const json_text::Value* calls = member(message, "tool_calls"); calls && calls->is_array()) {
    for (const auto& call : calls->items()) {
      const std::string* id = string_of(member(&call, "id"));
      const json_text::Value* function = member(&call, "function");
      const std::string* name = string_of(member(function, "name"));
      const std::string* arguments = string_of(member(function, "arguments"));
      // One call lacking an id, name or arguments rejects the whole answer, so no partial list of
      // calls is returned.
      if (!id || id->empty() || !name || name->empty() || !arguments || arguments->empty())
        return fail("OpenRouter returned an invalid tool call");
      out.tool_calls.push_back(ToolCall::replay(*id, *name, *arguments));
    }
  }
  // Without a stated reason it is worked out from the content: no calls give "stop", one or more
  // give "tool_calls".
  out.finish_reason = reason ? *reason : out.tool_calls.empty() ? "stop" : "tool_calls";
  if (const json_text::Value* details = member(message, "reasoning_details");
      details && details->is_array())
    out.reasoning = *details;
  return out;
}

}  // namespace tsr_cloud_client::openrouter
