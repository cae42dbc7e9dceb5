// Replay files, the trace of a headless run and the scripted reply queue.
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "tessarine/agent/session/harness.hpp"

namespace tessarine::agent::session::harness {

namespace {

using tsr_cloud_client::cloud::Reply;
using tsr_cloud_client::cloud::ToolCall;

// save_tool_renders looks for this prefix and cuts it off before decoding; URLs of another form
// are passed over.
constexpr std::string_view kPngData = "data:image/png;base64,";

std::string system_text(const std::error_code& error) { return error.message(); }

json_text::Value member_object(json_text::Value::Object members) { return json_text::Value::object(std::move(members)); }

// Appends without checking for the key; put() is the one to use where the key may already be
// there.
void add(json_text::Value::Object& object, std::string key, json_text::Value value) {
  object.push_back(json_text::Member{std::move(key), {}, {}, std::move(value)});
}

// The member `key` of an object, replaced or added.
void put(json_text::Value& object, std::string_view key, json_text::Value value) {
  // The value is copied here because every member with this key gets it and it may still be needed
  // below. The lookup afterwards adds a member only if there was none to replace.
  for (json_text::Member& m : object.members())
    if (m.key == key) m.value = value;
  if (object.find(key) == nullptr) add(object.members(), std::string(key), std::move(value));
}

// "$revision" is 0, "$revision:N" is N; anything else is no reference.
std::optional<std::size_t> revision_reference(std::string_view text) {
  if (text == "$revision") return 0;
  constexpr std::string_view kPrefix = "$revision:";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = text.substr(kPrefix.size());
  // std::from_chars takes no plus sign, so a single one is removed first: "$revision:+2" gives 2,
  // while a lone "+" leaves nothing and is no reference.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The number must fill the rest of the text and fit the type. "$revision:2x", "$revision:-1" and
  // a number too large are therefore ordinary text, not references.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// Reads the shared data without locking, so the caller must hold the lock, as record_reply does.
// It gives an array in every case, so the items can be read without a further check.
json_text::Value messages_of_last_request(const TraceData& data) {
  if (data.requests.empty()) return json_text::Value::array();
  const json_text::Value* messages = data.requests.back().find("messages");
  return messages != nullptr && messages->is_array() ? *messages : json_text::Value::array();
}

// Turns a tool call into the form that a replay file uses. For edit_design a concrete revision is
// replaced by its place among the earlier results, because a later run produces other revisions;
// into_reply does the reverse.
json_text::Value call_record(const ToolCall& call, const std::vector<json_text::Value>& messages) {
  json_text::Value arguments = json_text::Value::string(call.function.arguments);
  if (call.function.name == "edit_design") {
    if (auto parsed = json_text::parse(call.function.arguments); parsed && parsed->is_object()) {
      const json_text::Value* revision = parsed->find("revision");
      if (revision != nullptr && revision->is_string()) {
        const json_text::Value* target = parsed->find("target");
        // A missing target is looked up as an empty value, just as in into_reply, so that
        // recording and replaying count over the same list.
        const std::vector<std::string> known = design_revisions(messages, target ? *target : json_text::Value{});
        for (std::size_t n = 0; n < known.size(); ++n) {
          // The list runs from newest to oldest and the first match wins. With known revisions
          // "r7" and "r5", a call that names "r5" is recorded as "$revision:1".
          if (known[n] != revision->as_string()) continue;
          put(*parsed, "revision", json_text::Value::string("$revision:" + std::to_string(n)));
          // Only a call whose revision was replaced is stored as an object; all others keep their
          // argument text exactly as it came. The loop must end here, since the revision it
          // compares with belongs to the value just changed and moved.
          arguments = std::move(*parsed);
          break;
        }
      }
    }
  }
  json_text::Value::Object record;
  add(record, "arguments", std::move(arguments));
  add(record, "id", json_text::Value::string(call.id));
  add(record, "name", json_text::Value::string(call.function.name));
  return member_object(std::move(record));
}

}  // namespace

// ---- Reading

json_text::Result<RecordedCall> read_json(const json_text::Reader& r, const json_text::Value& v,
                                          std::type_identity<RecordedCall>) {
  RecordedCall call;
  auto done = json_text::Record(r, v, "struct RecordedCall")
                  .optional("id", call.id)
                  .required("name", call.name)
                  .optional("arguments", call.arguments)
                  .finish();
  return json_text::finished(std::move(done), std::move(call));
}

// No member is required, so an empty object is a valid reply; into_reply then gives it the finish
// reason "stop".
json_text::Result<RecordedReply> read_json(const json_text::Reader& r, const json_text::Value& v,
                                           std::type_identity<RecordedReply>) {
  RecordedReply reply;
  auto done = json_text::Record(r, v, "struct RecordedReply")
                  .optional("text", reply.text)
                  .optional("calls", reply.calls)
                  .optional("error", reply.error)
                  .optional("finish_reason", reply.finish_reason)
                  .finish();
  return json_text::finished(std::move(done), std::move(reply));
}

namespace {
// The file as it is read, before Replay::parse moves it into the type that callers see. The prompt
// and the replies must be present, while the effort falls back to medium.
struct ReplayFile {
  std::string prompt;
  tsr_cloud_client::Effort effort = tsr_cloud_client::Effort::Medium;
  std::vector<RecordedReply> replies;
};
json_text::Result<ReplayFile> read_json(const json_text::Reader& r, const json_text::Value& v,
                                        std::type_identity<ReplayFile>) {
  ReplayFile file;
  auto done = json_text::Record(r, v, "struct Replay")
                  .required("prompt", file.prompt)
                  .optional("effort", file.effort)
                  .required("replies", file.replies)
                  .finish();
  return json_text::finished(std::move(done), std::move(file));
}
}  // namespace

json_text::Value empty_arguments() { return json_text::Value::object(); }

std::expected<RecordedReply, std::string> RecordedReply::from_value(const json_text::Value& value) {
  auto read = json_text::read_value<RecordedReply>(value);
  if (!read) return std::unexpected(read.error().display());
  return std::move(*read);
}

// A malformed file gives the reader's message as the error, and no partly filled Replay gets out.
std::expected<Replay, std::string> Replay::parse(std::string_view text) {
  auto read = json_text::read_text<ReplayFile>(text);
  if (!read) return std::unexpected(read.error().display());
  Replay out;
  out.prompt = std::move(read->prompt);
  out.effort = read->effort;
  for (RecordedReply& reply : read->replies) out.replies.push_back(std::move(reply));
  return out;
}

// Turns a recorded reply into one that looks as if it came from the model, using up the record. A
// recorded error wins over anything else in it. The messages must be those sent with the current
// request, because revision references are resolved against them.
ReplyResult RecordedReply::into_reply(const std::vector<json_text::Value>& messages) && {
  if (error) return std::move(*error);
  Reply reply;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    RecordedCall& call = calls[i];
    // Arguments recorded as a string are left alone, so a reference inside such a string is not
    // resolved.
    if (call.name == "edit_design" && call.arguments.is_object()) {
      const json_text::Value* revision = call.arguments.find("revision");
      const std::optional<std::size_t> n =
          revision != nullptr && revision->is_string() ? revision_reference(revision->as_string()) : std::nullopt;
      if (n) {
        const json_text::Value* target = call.arguments.find("target");
        const json_text::Value wanted = target != nullptr ? *target : json_text::Value{};
        const std::vector<std::string> known = design_revisions(messages, wanted);
        // A reference that reaches too far back becomes an error reply naming the target:
        // "$revision:1" needs at least two earlier results for it.
        if (*n >= known.size())
          return "Replay needs an earlier design result for " + json_text::write(wanted);
        put(call.arguments, "revision", json_text::Value::string(known[*n]));
      }
    }
    // A string is passed on word for word, which lets a replay carry arguments that are not valid
    // JSON; any other value is written out as JSON.
    std::string arguments =
        call.arguments.is_string() ? call.arguments.as_string() : json_text::write(call.arguments);
    // An id made up from the message count and the call's position: the first call after 4
    // messages is "replay-4-0". Calls within a reply differ by position, and replies differ as
    // long as the history grows between them.
    std::string id = call.id ? *call.id : "replay-" + std::to_string(messages.size()) + "-" + std::to_string(i);
    reply.tool_calls.push_back(ToolCall::replay(std::move(id), std::move(call.name), std::move(arguments)));
  }
  // Worked out after the loop because the default depends on whether there were any tool calls.
  reply.finish_reason = finish_reason ? *finish_reason : (reply.tool_calls.empty() ? "stop" : "tool_calls");
  reply.text = std::move(text);
  return reply;
}

// Collects the revisions that earlier tool results gave for one target, newest first, so index 0
// is the latest. Both recording and replaying count by this order, and changing it would shift the
// references in existing replay files.
std::vector<std::string> design_revisions(const std::vector<json_text::Value>& messages,
                                          const json_text::Value& target) {
  std::vector<std::string> out;
  // Tests before it decrements, so the unsigned index runs from the last message to 0 and an empty
  // list ends at once without wrapping round.
  for (std::size_t i = messages.size(); i-- > 0;) {
    const json_text::Value& message = messages[i];
    if (!message.is_object()) continue;
    const json_text::Value* role = message.find("role");
    if (role == nullptr || !role->is_string() || role->as_string() != "tool") continue;
    const json_text::Value* content = message.find("content");
    const std::string* text = nullptr;
    // A tool result is either plain text or an array of parts, as when pictures come with it. In
    // an array only the first part is searched for the text.
    if (content != nullptr && content->is_string()) {
      text = &content->as_string();
    } else if (content != nullptr && content->is_array() && !content->items().empty()) {
      const json_text::Value* first = content->items().front().find("text");
      if (first != nullptr && first->is_string()) text = &first->as_string();
    }
    if (text == nullptr) continue;
    auto parsed = json_text::parse(*text);
    // Tool results that are not JSON objects, such as plain messages, are passed over without an
    // error.
    if (!parsed || !parsed->is_object()) continue;
    const json_text::Value* seen = parsed->find("target");
    // A result must name its target to count, and the whole value must be equal to the one asked
    // for.
    if (seen == nullptr || !(*seen == target)) continue;
    const json_text::Value* revision = parsed->find("revision");
    if (revision != nullptr && revision->is_string()) out.push_back(revision->as_string());
  }
  return out;
}

// Walks the value in place and turns each string that is exactly "$slide" into a number. Longer
// strings containing it and the keys of objects stay as they are.
void substitute_slide(json_text::Value& value, std::uint64_t slide) {
  if (value.is_string() && value.as_string() == "$slide") {
    value = json_text::Value::unsigned_integer(slide);
  } else if (value.is_array()) {
    for (json_text::Value& item : value.items()) substitute_slide(item, slide);
  } else if (value.is_object()) {
    for (json_text::Member& m : value.members()) substitute_slide(m.value, slide);
  }
}

// ---- The trace

double milliseconds(std::chrono::nanoseconds elapsed) {
  // Whole seconds and the remaining nanoseconds are converted separately and then added: 1.5
  // seconds gives 1000 + 500,000,000 / 1,000,000 = 1500.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = (elapsed - seconds).count();
  return static_cast<double>(seconds.count()) * 1000.0 + static_cast<double>(nanos) / 1'000'000.0;
}

Trace::Trace(std::optional<std::deque<RecordedReply>> replay) : shared_(std::make_shared<Shared>()) {
  shared_->data.replay = std::move(replay);
}

// Writes the reply with the same member names that RecordedReply reads, so the entry can serve in
// a replay file. It looks up revisions in the last stored request, so it must be called before a
// newer request is added. The lock is held throughout to keep that request and the new entry
// together.
void Trace::record_reply(const ReplyResult& result) const {
  std::lock_guard lock(shared_->lock);
  json_text::Value::Object record;
  if (const auto* error = std::get_if<std::string>(&result)) {
    add(record, "error", json_text::Value::string(*error));
  } else {
    const Reply& reply = std::get<Reply>(result);
    const json_text::Value messages = messages_of_last_request(shared_->data);
    json_text::Value::Array calls;
    for (const ToolCall& call : reply.tool_calls) calls.push_back(call_record(call, messages.items()));
    add(record, "calls", json_text::Value::array(std::move(calls)));
    add(record, "finish_reason", json_text::Value::string(reply.finish_reason));
    add(record, "text", json_text::Value::string(reply.text));
  }
  shared_->data.replies.push_back(member_object(std::move(record)));
}

void Trace::response(const ReplyResult& result, std::chrono::nanoseconds elapsed) const {
  // record_reply takes the same lock itself, so it has to return before this method takes it for
  // the timing.
  record_reply(result);
  json_text::Value::Object event;
  add(event, "kind", json_text::Value::string("provider"));
  add(event, "ms", json_text::Value::floating(milliseconds(elapsed)));
  std::lock_guard lock(shared_->lock);
  shared_->data.timings.push_back(member_object(std::move(event)));
}

// The event is built before the lock is taken, which keeps the locked part down to the append.
void Trace::render(std::string call, std::chrono::nanoseconds elapsed) const {
  json_text::Value::Object event;
  add(event, "call", json_text::Value::string(std::move(call)));
  add(event, "kind", json_text::Value::string("render"));
  add(event, "ms", json_text::Value::floating(milliseconds(elapsed)));
  std::lock_guard lock(shared_->lock);
  shared_->data.timings.push_back(member_object(std::move(event)));
}

void Trace::tool(std::string call, std::string name, std::optional<std::string> error,
                 std::chrono::nanoseconds elapsed) const {
  json_text::Value::Object event;
  add(event, "call", json_text::Value::string(std::move(call)));
  // The key is written on success too, with an empty value, so every tool event has the same
  // members.
  add(event, "error", error ? json_text::Value::string(std::move(*error)) : json_text::Value{});
  add(event, "kind", json_text::Value::string("tool"));
  add(event, "ms", json_text::Value::floating(milliseconds(elapsed)));
  add(event, "name", json_text::Value::string(std::move(name)));
  std::lock_guard lock(shared_->lock);
  shared_->data.timings.push_back(member_object(std::move(event)));
}

// ---- Scripted replies

Scripted::Scripted() : shared_(std::make_shared<Shared>()) {}

// Const because only the shared queue changes, not this object.
void Scripted::push(RecordedReply reply) const {
  std::lock_guard lock(shared_->lock);
  shared_->queue.push_back(std::move(reply));
}

std::size_t Scripted::size() const {
  std::lock_guard lock(shared_->lock);
  return shared_->queue.size();
}

// Gives the next scripted reply in the order in which they were pushed, with its placeholders
// filled in for this slide and these messages.
ReplyResult Scripted::next(const std::vector<json_text::Value>& messages, std::uint64_t slide) const {
  std::optional<RecordedReply> taken;
  {
    // The lock covers only taking the entry out. The rest works on a reply that no longer belongs
    // to the queue, so other callers need not wait for it.
    std::lock_guard lock(shared_->lock);
    if (!shared_->queue.empty()) {
      taken = std::move(shared_->queue.front());
      shared_->queue.pop_front();
    }
  }
  // An empty queue is not an error: it gives a closing reply without tool calls.
  if (!taken) {
    Reply done;
    done.finish_reason = "stop";
    done.text = "Done.";
    return done;
  }
  // Must come before into_reply, which compares each call's target with earlier results. A target
  // still holding "$slide" would not match the real slide number found in them.
  for (RecordedCall& call : taken->calls) substitute_slide(call.arguments, slide);
  return std::move(*taken).into_reply(messages);
}

// ---- Tool renders

std::expected<void, std::string> save_tool_renders(const std::filesystem::path& output,
                                                   const std::vector<json_text::Value>& history) {
  // Counts all messages, not just those with pictures, so the number in a file name is the
  // message's place in the history.
  for (std::size_t i = 0; i < history.size(); ++i) {
    const json_text::Value& message = history[i];
    if (!message.is_object()) continue;
    const json_text::Value* role = message.find("role");
    const json_text::Value* content = message.find("content");
    if (role == nullptr || !role->is_string() || role->as_string() != "tool") continue;
    if (content == nullptr || !content->is_array() || content->items().empty()) continue;
    for (std::size_t j = 0; j < content->items().size(); ++j) {
      const json_text::Value* image = content->items()[j].find("image_url");
      const json_text::Value* url = image != nullptr ? image->find("url") : nullptr;
      if (url == nullptr || !url->is_string() || !url->as_string().starts_with(kPngData)) continue;
      // Reached only once a picture is found, so a history without any leaves no folder behind.
      // Creating it again for later pictures is no error.
      const std::filesystem::path folder = output / "renders";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) return std::unexpected(system_text(error));
      auto bytes = common::base64_decode(std::string_view(url->as_string()).substr(kPngData.size()));
      if (!bytes) return std::unexpected(std::string("Invalid base64 picture data"));
      std::string number = std::to_string(i);
      // Pads to three digits so that names sort in order up to 999: part 1 of message 7 becomes
      // "007-1.png", and longer numbers stay whole.
      if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
      const std::filesystem::path file = folder / (number + "-" + std::to_string(j) + ".png");
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
      // Closed before the check because buffered bytes may reach the disk only now, and a failure
      // then shows in the stream's state.
      out.close();
      // The first failure ends the work; pictures written before it stay in place.
      if (!out) return std::unexpected(file.string() + ": could not be written");
    }
  }
  return {};
}

}  // namespace tessarine::agent::session::harness
