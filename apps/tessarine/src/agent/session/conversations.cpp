// The deck's stored agent conversations and their exchange with the live
// session: the session is the working copy, the list its durable shadow.
#include "tessarine/agent/session/conversations.hpp"

#include <algorithm>

#include "common/utf8.hpp"
#include "json_text/write.hpp"
#include "tessarine/agent/session.hpp"

namespace tessarine::agent::session::conversations {

namespace {

using json_text::Member;
using json_text::Value;

// Appends without looking for the key, so each caller must add a key once per object; read()
// refuses duplicates.
void add(Value::Object& object, std::string key, Value value) {
  object.push_back(Member{std::move(key), {}, {}, std::move(value)});
}

// Decodes the scalar at `at` of valid UTF-8 and gives its length.
char32_t scalar_at(std::string_view s, std::size_t at, std::size_t& length) {
  // A length of at least one keeps the loop in scalars() moving forward.
  length = std::max<std::size_t>(1, common::utf8_sequence_length(s, at));
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  if (length == 1) return byte(0);
  // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For C3 A9, C3 gives 3, and shifting by six and adding 0x29 from A9 gives E9, which is é.
  char32_t c = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// Unicode White_Space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Each scalar is paired with a view of its own bytes, so the text passed in must outlive the list.
std::vector<std::pair<char32_t, std::string_view>> scalars(std::string_view s) {
  std::vector<std::pair<char32_t, std::string_view>> out;
  for (std::size_t at = 0, n = 0; at < s.size(); at += n) {
    const char32_t c = scalar_at(s, at, n);
    out.emplace_back(c, s.substr(at, n));
  }
  return out;
}

bool idle(const Session& s) { return !s.run && s.phase.idle(); }

json_text::Error error_at(const json_text::Reader& r, const Value& v, std::string_view expected) {
  return r.invalid_type(v, expected);
}

// A value that is not a string and a string that does not parse give different errors, the first
// about type and the second about the value.
json_text::Result<common::Uuid> read_uuid(const json_text::Reader& r, const Value& v) {
  if (!v.is_string()) return std::unexpected(error_at(r, v, "a UUID string"));
  auto id = common::Uuid::parse(v.as_string());
  if (!id) return std::unexpected(r.invalid_value(v, "a UUID string"));
  return *id;
}

json_text::Result<Conversation> read_conversation(const json_text::Reader& r, const Value& v) {
  Conversation c;
  // The returned reader writes through a reference to a field of c, so c has to stay where it is
  // until the record is finished.
  const auto uuid_into = [&r](common::Uuid& out) {
    return [&r, &out](const Value& field) -> json_text::Result<void> {
      auto id = read_uuid(r, field);
      if (!id) return std::unexpected(std::move(id.error()));
      out = *id;
      return {};
    };
  };
  auto done =
      json_text::Record(r, v, "struct Conversation")
          .object_only()
          .required_with("id", uuid_into(c.id))
          .required_with("conversation", uuid_into(c.conversation))
          .required("rows", c.rows)
          .optional("history", c.history)
          .optional_with("provider",
                         [&](const Value& field) -> json_text::Result<void> {
                           // Null leaves the provider unset, which matches what to_json() writes
                           // for a conversation without one.
                           if (field.is_null()) return {};
                           // The count is tested before either item is read, so a short array ends
                           // in an error and not in a read past its end.
                           if (!field.is_array() || field.items().size() != 2 || !field.items()[0].is_string() ||
                               !field.items()[1].is_string())
                             return std::unexpected(r.invalid_type(field, "a [provider, identity] pair"));
                           auto provider = tsr_agent::Provider::from_id(field.items()[0].as_string());
                           if (!provider)
                             return std::unexpected(r.custom("unknown variant `" + field.items()[0].as_string() +
                                                                 "`, expected one of `cloud`, `open_router`, `acp`",
                                                             field.items()[0]));
                           c.provider = Identity{*provider, field.items()[1].as_string()};
                           return {};
                         })
          .finish();
  return json_text::finished(std::move(done), std::move(c));
}

}  // namespace

// The title is the first message of the user, trimmed, or a fixed text when there is none. It is
// cut by scalars and not by bytes, so a multi-byte character is never split.
std::string Conversation::title() const {
  const auto first = std::ranges::find_if(rows, [](const auto& row) { return row.label == tsr_agent::transcript::kYou; });
  if (first == rows.end()) return std::string(kNewConversation);
  auto chars = scalars(first->text);
  while (!chars.empty() && is_space(chars.back().first)) chars.pop_back();
  std::size_t begin = 0;
  while (begin < chars.size() && is_space(chars[begin].first)) ++begin;
  constexpr std::size_t kTitleChars = 65;
  std::string out;
  // For two leading spaces and 70 letters, begin is 2 and end is 67: 65 letters are kept and the
  // ellipsis is added. Each inner space, tab or line break becomes one plain space, so the title
  // stays on one line.
  const std::size_t end = std::min(chars.size(), begin + kTitleChars);
  for (std::size_t i = begin; i < end; ++i) out += is_space(chars[i].first) ? std::string_view(" ") : chars[i].second;
  if (end < chars.size()) out += "\u2026";
  return out;
}

// The revision counts real changes, so choosing the selected conversation again must not raise it.
void Conversations::select(std::optional<common::Uuid> id) {
  if (selected == id) return;
  selected = id;
  ++revision;
}

// The selection is not touched here. If it named the removed conversation, restore() finds no
// match and gives an empty session.
void Conversations::remove(const common::Uuid& id) {
  if (std::erase_if(threads, [&](const Conversation& c) { return c.id == id; }) > 0) ++revision;
}

void Conversations::capture(Session& session) {
  // Looks the conversation up afresh on each call, because private_id may be set in between. The
  // pointer goes into threads and is good only until that list changes.
  const auto stored = [&]() -> Conversation* {
    if (!session.private_id) return nullptr;
    auto at = std::ranges::find_if(threads, [&](const Conversation& c) { return c.id == *session.private_id; });
    return at == threads.end() ? nullptr : &*at;
  };
  // An empty session is never stored as a new conversation, though a
  // stored one can be emptied.
  if (session.rows.empty() && stored() == nullptr) return;
  // The new id is written back to the session, so the next capture finds this conversation and
  // does not add another.
  if (!session.private_id) session.private_id = common::Uuid::new_v4();
  const bool at_rest = idle(session);
  if (Conversation* c = stored()) {
    // Changed rows are stored in any case; context, history and provider follow only at rest. With
    // equal rows and the same context nothing is written, so repeated captures leave the revision
    // alone. Equal rows under a new context still settle at rest.
    bool settle = at_rest;
    if (c->rows != session.rows) {
      c->rows = session.rows;
      ++revision;
    } else if (c->conversation == session.context_id) {
      // While a turn runs only the transcript follows the session.
      settle = false;
    }
    if (settle) {
      c->conversation = session.context_id;
      c->history = durable_history(session.history, c->rows);
      c->provider = session.identity;
      ++revision;
    }
  } else {
    Conversation fresh;
    fresh.id = *session.private_id;
    fresh.conversation = session.context_id;
    fresh.rows = session.rows;
    // A conversation first stored while a turn is running gets its rows but no model history, as
    // that history is still being built.
    if (at_rest) fresh.history = durable_history(session.history, session.rows);
    fresh.provider = session.identity;
    threads.push_back(std::move(fresh));
    ++revision;
  }
  // Selecting comes last, when the conversation is sure to be in the list.
  select(session.private_id);
}

// Gives an empty session when nothing is selected or the selected id has no conversation.
// Otherwise private_id ties the session to its stored entry, so that capture() writes back to the
// same one.
Session Conversations::restore() const {
  Session out;
  if (!selected) return out;
  const auto at = std::ranges::find_if(threads, [&](const Conversation& c) { return c.id == *selected; });
  if (at == threads.end()) return out;
  out.rows = at->rows;
  out.history = at->history;
  out.identity = at->provider;
  out.context_id = at->conversation;
  out.private_id = at->id;
  // This takes the last row's id and not the number of rows: with ids 3 and 7 it is 7, which keeps
  // the count from falling behind ids already in use.
  out.row_count = at->rows.empty() ? 0 : at->rows.back().id;
  return out;
}

// A missing provider or selection is written as null and not left out, and read() accepts both
// forms.
Value Conversations::to_json() const {
  Value::Array list;
  for (const Conversation& c : threads) {
    Value::Array rows;
    for (const auto& row : c.rows) rows.push_back(tsr_agent::transcript::to_value(row));
    Value::Object object;
    add(object, "conversation", Value::string(c.conversation.to_string()));
    add(object, "history", Value::array(c.history));
    add(object, "id", Value::string(c.id.to_string()));
    add(object, "provider",
        c.provider ? Value::array({Value::string(std::string(c.provider->provider.id())), Value::string(c.provider->text)})
                   : Value());
    add(object, "rows", Value::array(std::move(rows)));
    list.push_back(Value::object(std::move(object)));
  }
  Value::Object out;
  add(out, "selected", selected ? Value::string(selected->to_string()) : Value());
  add(out, "threads", Value::array(std::move(list)));
  return Value::object(std::move(out));
}

// Both fields are optional, so an empty object reads as an empty list.
json_text::Result<Conversations> Conversations::read(const Value& value) {
  const json_text::Reader r(json_text::ReadOptions{json_text::Duplicates::Refuse, json_text::Positions::Omit});
  Conversations out;
  auto done = json_text::Record(r, value, "struct Conversations")
                  .object_only()
                  .optional_with("selected",
                                 [&](const Value& v) -> json_text::Result<void> {
                                   if (v.is_null()) return {};
                                   auto id = read_uuid(r, v);
                                   if (!id) return std::unexpected(std::move(id.error()));
                                   out.selected = *id;
                                   return {};
                                 })
                  .optional_with("threads",
                                 [&](const Value& v) -> json_text::Result<void> {
                                   if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
                                   for (std::size_t i = 0; i < v.items().size(); ++i) {
                                     auto c = read_conversation(r, v.items()[i]);
                                     // The first conversation that cannot be read ends the whole
                                     // read with its error; the list is not returned in part.
                                     if (!c) return std::unexpected(r.settle_in_array(std::move(c.error()), v, i));
                                     out.threads.push_back(std::move(*c));
                                   }
                                   return {};
                                 })
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

std::vector<Value> durable_history(const std::vector<Value>& history,
                                   const std::vector<tsr_agent::transcript::Row>& rows) {
  std::vector<Value> copies;
  copies.reserve(history.size());
  std::size_t total = 0;
  bool fits = true;
  for (const Value& message : history) {
    // Works on a copy, so the live session keeps its pictures and only the stored history loses
    // them.
    Value copy = message;
    if (copy.is_object()) {
      for (Member& m : copy.members()) {
        if (m.key != "content" || !m.value.is_array()) continue;
        std::erase_if(m.value.items(), [](const Value& part) {
          const Value* type = part.is_object() ? part.find("type") : nullptr;
          return type != nullptr && type->is_string() && type->as_string() == "image_url";
        });
        // A message that held nothing but pictures would be left with no content, so a short text
        // part takes their place.
        if (m.value.items().empty()) {
          Value::Object text;
          add(text, "type", Value::string("text"));
          add(text, "text", Value::string(std::string(kImageAttachment)));
          m.value.items().push_back(Value::object(std::move(text)));
        }
      }
    }
    total += json_text::write(copy).size();
    // The budget is measured on the written JSON after the pictures are gone. One message too many
    // gives up this whole copy, and the history is rebuilt from the transcript.
    if (total > kStoredBudget) {
      fits = false;
      break;
    }
    copies.push_back(std::move(copy));
  }
  if (fits) return copies;

  // Too large even without pictures: the messages of the transcript, newest
  // first while they fit.
  std::vector<Value> kept;
  std::size_t left = kStoredBudget;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    const bool agent = row->label == tsr_agent::transcript::kAgent;
    // Only the user's and the agent's rows are messages to a model; tool errors and other rows are
    // passed over.
    if (!agent && row->label != tsr_agent::transcript::kYou) continue;
    Value::Object entry;
    add(entry, "role", Value::string(agent ? "assistant" : "user"));
    add(entry, "content", Value::string(row->text));
    add(entry, "row", Value::unsigned_integer(row->id));
    Value value = Value::object(std::move(entry));
    const std::size_t size = json_text::write(value).size();
    // Stopping here, and not skipping ahead, leaves no gap in the conversation. With 100 bytes
    // left and sizes of 40, 50, 30 and 5 from the newest back, the first two are kept and the 5 is
    // not tried.
    if (size > left) break;
    left -= size;
    kept.push_back(std::move(value));
  }
  // A model history starts with the user's message.
  while (!kept.empty() && kept.back().find("role")->as_string() != "user") kept.pop_back();
  // Until now the list ran newest first, which put the oldest message at the back, where leading
  // agent messages could be popped. Reversing must come after that step and restores the order of
  // the chat.
  std::ranges::reverse(kept);
  return kept;
}

}  // namespace tessarine::agent::session::conversations
