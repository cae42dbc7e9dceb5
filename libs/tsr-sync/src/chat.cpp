/*
 * Keeps a chat in a CRDT document, with messages as a list of maps and agent runs as a map keyed
 * by run id. The free functions decode single maps and report malformed ones, and Chat builds on
 * them: its writing methods check limits, duplicates or ownership, write the fields and end in a
 * commit. A run goes through begin_run, then record for each history entry, then finish_run, the
 * latter two passing the ownership check in owned_run. Separate helpers find @ mentions in message
 * text and cut text to a byte limit.
 */
#include "tsr_sync/chat.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>

#include "json_text/write.hpp"
#include "tsr_model/textdiff.hpp"

namespace tsr_sync::chat {

namespace {

// The position in each table is the numeric value of the enumerator, so the order has to follow
// AuthorKind and RunState. The strings are what documents store; after a rename, read_author would
// reject messages written with the old kind.
constexpr std::array<std::string_view, 5> kKinds{"human", "agent", "tool", "error", "system"};
constexpr std::array<std::string_view, 4> kStates{"working", "done", "stopped", "error"};

std::unexpected<Error> invalid(std::string_view text) {
  return std::unexpected(Error::invalid(text));
}

// The result points into v, so callers keep the value in a local variable and do not pass a
// temporary. The same holds for map_value.
const std::string* text_of(const std::optional<crdt::Value>& v) {
  return v ? std::get_if<std::string>(&v->data) : nullptr;
}

const crdt::ValueMap* map_value(const std::optional<crdt::Value>& v) {
  if (!v) return nullptr;
  const auto* m = std::get_if<std::shared_ptr<crdt::ValueMap>>(&v->data);
  return m && *m ? m->get() : nullptr;
}

std::optional<crdt::TextHandle> text_container(crdt::Doc& doc, const crdt::MapHandle& map,
                                               std::string_view key) {
  auto v = map.get(key);
  if (!v || !v->container() || v->container()->kind() != crdt::ContainerKind::Text)
    return std::nullopt;
  return doc.text_at(*v->container());
}

// An absent id is written as an explicit null, which uuid reads back as none because it is not a
// string.
crdt::Value optional_uuid(const std::optional<Uuid>& id) {
  if (!id) return crdt::Value(crdt::Null{});
  return crdt::Value(id->to_string());
}

}  // namespace

std::string_view kind_name(AuthorKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }
std::string_view state_name(RunState state) { return kStates[static_cast<std::size_t>(state)]; }

std::optional<std::string> string(const crdt::MapHandle& map, std::string_view key) {
  auto v = map.get(key);
  const auto* s = text_of(v);
  if (!s) return std::nullopt;
  return *s;
}

// A missing key, a value that is not a string and text that does not parse all give none.
std::optional<Uuid> uuid(const crdt::MapHandle& map, std::string_view key) {
  auto s = string(map, key);
  if (!s) return std::nullopt;
  return Uuid::parse(*s);
}

std::optional<crdt::MapHandle> as_map(crdt::Doc& doc, const std::optional<crdt::Value>& entry) {
  if (!entry || !entry->container() || entry->container()->kind() != crdt::ContainerKind::Map)
    return std::nullopt;
  return doc.map_at(*entry->container());
}

// The author is one plain map value, not a child container, so it is written as a whole. User and
// kind are required; a missing name is left at its default.
Result<Author> read_author(const crdt::MapHandle& map) {
  const auto entry = map.get("author");
  const auto* author = map_value(entry);
  if (!author) return invalid("missing chat author");
  // The returned pointers refer into the value held by entry, which has to stay alive until the
  // fields are copied.
  auto field = [&](const char* key) -> const std::string* {
    auto it = author->find(key);
    return it == author->end() ? nullptr : std::get_if<std::string>(&it->second.data);
  };
  const auto* user_text = field("user");
  auto user = user_text ? Uuid::parse(*user_text) : std::nullopt;
  if (!user) return invalid("invalid chat author user");
  const auto* kind_text = field("kind");
  if (!kind_text) return invalid("missing chat author kind");
  Author out;
  out.user = *user;
  bool known = false;
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (*kind_text == kKinds[i]) {
      out.kind = static_cast<AuthorKind>(i);
      known = true;
    }
  if (!known) return invalid("unknown message author kind");
  if (const auto* name = field("name")) out.name = *name;
  return out;
}

// Time, id, author and text are required, and a message lacking one of them reads as none. The
// other fields fall back: detail to empty, run and reply_to to none.
std::optional<Message> read_message(crdt::Doc& doc, const crdt::MapHandle& map) {
  auto at = map.get("at");
  const auto* at_ms = at ? std::get_if<std::int64_t>(&at->data) : nullptr;
  if (!at_ms) return std::nullopt;
  auto id = uuid(map, "id");
  if (!id) return std::nullopt;
  auto author = read_author(map);
  if (!author) return std::nullopt;
  auto text = text_container(doc, map, "text");
  if (!text) return std::nullopt;
  Message m;
  m.id = *id;
  m.at = *at_ms;
  m.author = std::move(*author);
  m.text = text->to_string();
  m.detail = string(map, "detail").value_or("");
  m.run = uuid(map, "run");
  m.reply_to = uuid(map, "reply_to");
  if (auto addressed = map.get("addressed")) {
    if (const auto* list = std::get_if<std::shared_ptr<crdt::ValueList>>(&addressed->data);
        list && *list)
      for (const auto& v : **list)
        if (const auto* s = std::get_if<std::string>(&v.data); s && *s == "agent")
          m.addressed = true;
  }
  return m;
}

// The peer id is set before the document is wrapped, so a rejected id gives an error and no Chat.
Result<Chat> Chat::create(crdt::PeerId peer) {
  crdt::Doc doc;
  if (auto set = doc.set_peer_id(peer); !set) return crdt_error(set.error());
  return Chat(std::move(doc));
}

Result<bool> Chat::import(std::span<const std::uint8_t> bytes) {
  auto status = doc_.import(bytes);
  if (!status) return crdt_error(status.error());
  return status->changed;
}

Result<crdt::Bytes> Chat::updates_since(const crdt::VersionVector& since) {
  auto bytes = doc_.export_updates(since);
  if (!bytes) return std::unexpected(Error::encode(bytes.error()));
  return std::move(*bytes);
}

// Messages come in list order, not sorted by time, and unreadable entries are skipped without an
// error.
std::vector<Message> Chat::messages() {
  std::vector<Message> out;
  auto list = doc_.list("messages");
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto map = as_map(doc_, list.get(i));
    if (!map) continue;
    if (auto m = read_message(doc_, *map)) out.push_back(std::move(*m));
  }
  return out;
}

// Searches from the end, so recent messages are found quickly. Should two entries share an id, for
// instance after two replicas each added it before merging, the later one is found. An entry
// without a readable id never matches.
std::optional<crdt::MapHandle> Chat::find(const Uuid& id) {
  auto list = doc_.list("messages");
  for (std::size_t i = list.size(); i-- > 0;) {
    auto map = as_map(doc_, list.get(i));
    if (!map) continue;
    if (uuid(*map, "id") == id) return map;
  }
  return std::nullopt;
}

std::optional<Message> Chat::get(const Uuid& id) {
  auto map = find(id);
  if (!map) return std::nullopt;
  return read_message(doc_, *map);
}

// All limits are checked before the first write, so a refused message leaves no half-filled map.
// The limits count bytes, not characters.
Result<void> Chat::add(const Message& message) {
  if (find(message.id)) return invalid("duplicate chat message");
  if (message.text.size() > kMaxText)
    return invalid("the chat message is longer than the shared chat accepts");
  if (message.detail.size() > kMaxDetail)
    return invalid("the chat message detail is longer than the shared chat accepts");
  if (message.author.name.size() > kMaxAuthorName)
    return invalid("the author name is longer than the shared chat accepts");
  auto list = doc_.list("messages");
  auto id = list.insert_container(list.size(), crdt::ContainerKind::Map);
  if (!id) return crdt_error(id.error());
  auto map = doc_.map_at(*id);
  crdt::ValueMap author{{"user", crdt::Value(message.author.user.to_string())},
                        {"name", crdt::Value(message.author.name)},
                        {"kind", crdt::Value(std::string(kind_name(message.author.kind)))}};
  crdt::ValueList addressed;
  if (message.addressed) addressed.emplace_back("agent");
  // The braced list runs all three writes before the loop looks at the first result; the loop then
  // returns the first error.
  for (auto r :
       {map.set("id", crdt::Value(message.id.to_string())), map.set("at", crdt::Value(message.at)),
        map.set("author", crdt::Value(std::move(author)))})
    if (!r) return crdt_error(r.error());
  auto text = map.child("text", crdt::ContainerKind::Text);
  if (!text) return crdt_error(text.error());
  // An empty message still gets its text container, which read_message requires.
  if (!message.text.empty())
    if (auto r = doc_.text_at(*text).insert(0, message.text, crdt::PosKind::Utf8); !r)
      return crdt_error(r.error());
  for (auto r :
       {map.set("detail", crdt::Value(message.detail)), map.set("run", optional_uuid(message.run)),
        map.set("reply_to", optional_uuid(message.reply_to)),
        map.set("addressed", crdt::Value(std::move(addressed)))})
    if (!r) return crdt_error(r.error());
  doc_.commit();
  return {};
}

// Writes the difference as character edits and does not replace the text, so a concurrent edit
// elsewhere in the message can survive. Only the user is compared here, whereas human_text also
// demands the kind Human.
Result<void> Chat::edit_text(const Uuid& id, const Uuid& editor, std::string_view text) {
  if (text.size() > kMaxText)
    return invalid("the chat message is longer than the shared chat accepts");
  auto map = find(id);
  if (!map) return invalid("missing chat message");
  auto author = read_author(*map);
  if (!author) return std::unexpected(author.error());
  if (author->user != editor) return invalid("chat message belongs to another author");
  auto handle = text_container(doc_, *map, "text");
  if (!handle) return invalid("missing chat text");
  const std::string old = handle->to_string();
  const auto edits = tsr_model::textdiff::character_edits(old, text);
  // Last edit first, so that the byte offsets of the edits still to come stay valid.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    const auto& [was, now] = *it;
    if (!was.empty())
      if (auto r = handle->remove(was.start, was.size(), crdt::PosKind::Utf8); !r)
        return crdt_error(r.error());
    if (!now.empty())
      if (auto r =
              handle->insert(was.start, text.substr(now.start, now.size()), crdt::PosKind::Utf8);
          !r)
        return crdt_error(r.error());
  }
  doc_.commit();
  return {};
}

// Matching the user is not enough: a message of kind agent that carries the same user id is
// refused too.
Result<std::string> Chat::human_text(const Uuid& id, const Uuid& asking) {
  auto map = find(id);
  if (!map) return invalid("missing chat message");
  auto author = read_author(*map);
  if (!author) return std::unexpected(author.error());
  if (author->user != asking || author->kind != AuthorKind::Human)
    return invalid("Only the author can edit this message");
  auto handle = text_container(doc_, *map, "text");
  if (!handle) return invalid("missing chat text");
  return handle->to_string();
}

// The state starts as working with a null end time, both of which finish_run overwrites. The
// history list is created here because record refuses a run without one.
Result<void> Chat::begin_run(const Uuid& run, const Uuid& owner, std::int64_t started_ms) {
  auto runs = doc_.map("runs");
  const std::string key = run.to_string();
  if (runs.get(key)) return invalid("duplicate agent run");
  auto id = runs.child(key, crdt::ContainerKind::Map);
  if (!id) return crdt_error(id.error());
  auto map = doc_.map_at(*id);
  for (auto r :
       {map.set("owner", crdt::Value(owner.to_string())),
        map.set("state", crdt::Value(std::string(state_name(RunState::Working)))),
        map.set("started", crdt::Value(started_ms)), map.set("ended", crdt::Value(crdt::Null{}))})
    if (!r) return crdt_error(r.error());
  if (auto history = map.child("history", crdt::ContainerKind::List); !history)
    return crdt_error(history.error());
  doc_.commit();
  return {};
}

// An owner that is missing or does not parse compares unequal to every account, so such a run
// belongs to nobody.
Result<crdt::MapHandle> Chat::owned_run(const Uuid& run, const Uuid& account) {
  auto map = as_map(doc_, doc_.map("runs").get(run.to_string()));
  if (!map) return invalid("missing agent run");
  if (uuid(*map, "owner") != account) return invalid("agent run belongs to another user");
  return *map;
}

// The entry is stored as one compact JSON string, so the size limit applies to the serialized
// bytes. It is appended at the end, which keeps the history in recording order.
Result<void> Chat::record(const Uuid& run, const Uuid& owner, const json_text::Value& entry) {
  auto map = owned_run(run, owner);
  if (!map) return std::unexpected(map.error());
  auto history = map->get("history");
  if (!history || !history->container() ||
      history->container()->kind() != crdt::ContainerKind::List)
    return invalid("missing agent run history");
  std::string text = json_text::write(entry, json_text::Layout::Compact);
  if (text.size() > kMaxHistoryEntry)
    return invalid("the agent run history entry is longer than the shared chat accepts");
  auto list = doc_.list_at(*history->container());
  if (auto r = list.insert(list.size(), crdt::Value(std::move(text))); !r)
    return crdt_error(r.error());
  doc_.commit();
  return {};
}

Result<void> Chat::finish_run(const Uuid& run, const Uuid& owner, RunState state,
                              std::int64_t ended_ms) {
  // Working is refused because the end time is written together with the state.
  if (state == RunState::Working) return invalid("a finished run must be terminal");
  auto map = owned_run(run, owner);
  if (!map) return std::unexpected(map.error());
  for (auto r : {map->set("state", crdt::Value(std::string(state_name(state)))),
                 map->set("ended", crdt::Value(ended_ms))})
    if (!r) return crdt_error(r.error());
  doc_.commit();
  return {};
}

namespace {

// Letters and numbers of any script count, as does the underscore, but punctuation does not. A
// negative value is what the ICU macros give for malformed UTF-8, and it counts as a word
// boundary.
bool word_char(UChar32 c) {
  if (c < 0) return false;
  if (c == '_') return true;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The root locale keeps the result independent of the user's language; Turkish rules, for example,
// would lower "I" to a dotless i. Lowering can change the byte length, so offsets into the result
// do not fit the original text.
std::string lower(std::string_view text) {
  auto s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace

// Looks for "@" plus the name with no word character on either side. For the name "ann", "hi
// @ann!" matches, while "joe@ann" and "@anna" do not. The comparison is exact, so callers lower
// both strings first.
bool contains_mention(std::string_view text, std::string_view name) {
  // An empty name would otherwise match a bare "@".
  if (name.empty()) return false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at > 0) {
      auto i = static_cast<std::int32_t>(at);
      UChar32 before = 0;
      // Steps back from the "@" over one whole code point, since the character before it may take
      // several bytes.
      U8_PREV(s, 0, i, before);
      if (word_char(before)) continue;
    }
    if (text.substr(at + 1, name.size()) != name) continue;
    const std::size_t end = at + 1 + name.size();
    if (end == text.size()) return true;
    auto i = static_cast<std::int32_t>(end);
    UChar32 after = 0;
    U8_NEXT(s, i, length, after);
    // A longer word such as "@anna" is no match, but a later "@" in the text still may be.
    if (!word_char(after)) return true;
  }
  return false;
}

bool mentions(std::string_view text, std::string_view member_name) {
  return contains_mention(lower(text), lower(member_name));
}

// The word "agent" works even when the agent has a name of its own.
bool addressed_to_agent(std::string_view text, std::optional<std::string_view> agent_name) {
  const std::string lowered = lower(text);
  if (contains_mention(lowered, "agent")) return true;
  return agent_name && contains_mention(lowered, lower(*agent_name));
}

// Cuts without splitting a UTF-8 character: while the first byte left out is a continuation byte,
// the cut moves back. "aé" is 61 C3 A9; with a limit of 2 the byte at 2 is A9, so the cut moves to
// 1 and the result is "a". The result is a view into text and may be shorter than the limit.
std::string_view prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace tsr_sync::chat
