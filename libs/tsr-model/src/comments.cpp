/*
 * Keeps comment threads in a property store and reads them back. A thread is an item in its
 * owner's comments collection: the anchor and the resolved flag are plain properties of that item,
 * and each message is a JSON text under a key of its own. Writing checks its input first and then
 * changes the store, with the changes for a new thread or a reply made inside one grouped call.
 * Reading goes through read_thread, which skips messages it can't read and gives no thread when no
 * message or no usable anchor is left. Replying depends on that same reading, because the next
 * sequence number comes from the messages found.
 */
#include "tsr_model/comments.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "json_text/reader.hpp"

namespace tsr_model::comments {

using props::Collection;
using props::Props;
using props::PropValue;
using props::Target;

// Found by argument-dependent lookup, so it lives beside Author.
json_text::Result<Author> read_json(const json_text::Reader& r, const json_text::Value& v,
                                    std::type_identity<Author>) {
  Author author;
  auto done = json_text::Record(r, v, "struct Author")
                  .required("id", author.id)
                  .required("name", author.name)
                  .finish();
  return json_text::finished(std::move(done), std::move(author));
}

namespace {

// Sets message keys apart from the thread's own properties. The dot matters: "resolved" also
// starts with "r" but must not be taken for a message.
constexpr std::string_view kMessagePrefix = "r.";

Target thread_target(const Owner& owner, std::uint64_t thread) {
  return Target::item_of(owner, Collection::Comments, thread);
}

// The owner's ordered list decides whether a thread exists. Properties stored for an item that is
// not in the list do not count, so callers test this before they read or change a thread.
bool listed(const Props& store, const Owner& owner, std::uint64_t thread) {
  const auto order = store.items(owner, Collection::Comments);
  return std::ranges::find(order, thread) != order.end();
}

// Plain decimal digits only: no sign, no spaces, no overflow.
template <typename T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  T out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops without an error at the first character that is not a digit. The check on
  // `end` is what rejects "12a" or "4.5", which would otherwise read as 12 and 4.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// The message as stored: the id stays text until it is checked against the key.
struct StoredMessage {
  std::string id;
  Author author;
  std::string text;
  // Milliseconds from the wall clock, as given by clock_ms.
  std::uint64_t at = 0;
  // The opening message has 0 and a reply has one more than the highest number found in its
  // thread.
  std::uint64_t sequence = 0;
};

// All five members are required. A message lacking one fails here, and read_thread then leaves it
// out.
json_text::Result<StoredMessage> read_json(const json_text::Reader& r, const json_text::Value& v,
                                           std::type_identity<StoredMessage>) {
  StoredMessage m;
  auto done = json_text::Record(r, v, "struct Reply")
                  .required("id", m.id)
                  .required("author", m.author)
                  .required("text", m.text)
                  .required("at", m.at)
                  .required("sequence", m.sequence)
                  .finish();
  return json_text::finished(std::move(done), std::move(m));
}

// Gives nothing both for a value that is not text and for text that is not valid base64, so the
// caller has one failure to test.
std::optional<std::vector<std::uint8_t>> decode(const PropValue& value) {
  auto text = value.as_str();
  if (!text) return std::nullopt;
  auto bytes = common::base64_decode(*text);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The "anchor" property names the kind, and each kind then needs its own further properties. An
// unknown kind or a missing or malformed property gives nothing, which makes read_thread drop the
// whole thread.
std::optional<Anchor> read_anchor(const Props& store, const Target& item) {
  auto kind = store.get(item, "anchor");
  auto name = kind ? kind->as_str() : std::nullopt;
  if (!name) return std::nullopt;
  if (*name == "slide") return Anchor{Anchor::Slide{}};
  if (*name == "element") return Anchor{Anchor::Element{}};
  if (*name == "point") {
    auto x = store.get(item, "x");
    auto y = store.get(item, "y");
    auto fx = x ? x->as_f64() : std::nullopt;
    auto fy = y ? y->as_f64() : std::nullopt;
    if (!fx || !fy) return std::nullopt;
    return Anchor{Anchor::Point{*fx, *fy}};
  }
  if (*name != "text") return std::nullopt;
  auto block_value = store.get(item, "block");
  if (!block_value) return std::nullopt;
  // Going through display() accepts any kind of value whose text is plain digits. "12" gives block
  // 12, while "-1" and "1.5" are refused.
  auto block = parse_decimal<std::uint64_t>(block_value->display());
  auto from = store.get(item, "from");
  auto to = store.get(item, "to");
  if (!block || !from || !to) return std::nullopt;
  // The value type tells the two range forms apart: two numbers are offsets, two texts are base64
  // cursors.
  if (from->is_number() && to->is_number()) {
    auto f = parse_decimal<std::uint32_t>(from->display());
    auto t = parse_decimal<std::uint32_t>(to->display());
    if (!f || !t) return std::nullopt;
    return Anchor{Anchor::Text{*block, TextRange{TextRange::Offsets{*f, *t}}}};
  }
  if (from->is_text() && to->is_text()) {
    auto f = decode(*from);
    auto t = decode(*to);
    if (!f || !t) return std::nullopt;
    return Anchor{
        Anchor::Text{*block, TextRange{TextRange::Cursors{std::move(*f), std::move(*t)}}}};
  }
  // One number and one text do not form a range, so a mixed pair is refused.
  return std::nullopt;
}

// A clock before the epoch counts as 0. Casting a negative value would wrap, turning -1 into
// 18446744073709551615.
std::uint64_t clock_ms(const common::WallClock& clock) {
  const std::int64_t now = clock.now_ms();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

}  // namespace

// Refuses text that is empty after trimming but stores it untrimmed, as it was typed. The message
// gets a fresh id, while the caller picks the sequence number because only it knows the thread.
std::expected<Reply, std::string> Reply::create(Author author, std::string text,
                                                std::uint64_t sequence,
                                                const common::WallClock& clock) {
  if (props::trim_unicode_space(text).empty()) return std::unexpected(std::string(kEmptyText));
  return Reply{std::move(author), std::move(text), common::Uuid::new_v4(), clock_ms(clock),
               sequence};
}

// The key comes from the message id, so each message has a property of its own. Adding one leaves
// the others alone, and writing the same message again replaces just that one.
void Reply::write(Props& store, const Target& thread) const {
  store.set(thread, message_key(id), PropValue::text(message_json(*this)));
}

std::string message_key(const common::Uuid& id) {
  return std::string(kMessagePrefix) + id.to_string();
}

// The members written here are exactly those that StoredMessage requires. A change to one side has
// to be made on the other too, or stored messages no longer read back.
std::string message_json(const Reply& reply) {
  nlohmann::ordered_json json;
  json["id"] = reply.id.to_string();
  json["author"] = nlohmann::ordered_json{{"id", reply.author.id}, {"name", reply.author.name}};
  json["text"] = reply.text;
  json["at"] = reply.at;
  json["sequence"] = reply.sequence;
  // Replacing bad UTF-8 keeps writing infallible.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Checks the JSON and the form of the id, but not whether the id fits the key it was stored under;
// read_thread does that.
std::expected<Reply, std::string> read_message(std::string_view json) {
  auto stored = json_text::read_text<StoredMessage>(json);
  if (!stored) return std::unexpected(stored.error().display());
  auto id = common::Uuid::parse(stored->id);
  if (!id) return std::unexpected("invalid message id");
  return Reply{std::move(stored->author), std::move(stored->text), *id, stored->at,
               stored->sequence};
}

// Does not ask whether the owner lists the thread; callers do that or take the ids from the list.
// A result has at least one reply, which reply() relies on when it takes the last one.
std::optional<Thread> read_thread(const Props& store, const Owner& owner, std::uint64_t thread) {
  const Target item = thread_target(owner, thread);
  const auto* entries = store.entries(item);
  if (entries == nullptr) return std::nullopt;
  std::vector<Reply> replies;
  for (const auto& [key, value] : *entries) {
    if (!key.starts_with(kMessagePrefix)) continue;
    auto key_id = common::Uuid::parse(std::string_view(key).substr(kMessagePrefix.size()));
    auto text = value.as_str();
    if (!key_id || !text) continue;
    auto message = read_message(*text);
    // The id inside the message must match the one in its key, so a message copied under another
    // key is ignored. Skipping here loses one bad message and not the thread.
    if (!message || message->id != *key_id) continue;
    replies.push_back(std::move(*message));
  }
  if (replies.empty()) return std::nullopt;
  // Two replies written from the same state can share a sequence number. The id bytes break the
  // tie, so two messages with sequence 3 come out in the same order on every reading.
  std::ranges::sort(replies, [](const Reply& a, const Reply& b) {
    return std::tie(a.sequence, a.id.bytes) < std::tie(b.sequence, b.id.bytes);
  });
  auto anchor = read_anchor(store, item);
  if (!anchor) return std::nullopt;
  auto resolved = store.get(item, "resolved");
  Thread out;
  out.owner = owner;
  // Author and time come from the first message after sorting, not from the "created" properties.
  // If the opening message can't be read, the next one stands in for it.
  out.author = replies.front().author;
  out.created = replies.front().at;
  out.anchor = std::move(*anchor);
  out.id = thread;
  // A missing "resolved" property, or one that is not a boolean, counts as unresolved.
  out.resolved = resolved && resolved->is_bool() && *resolved->as_bool();
  out.replies = std::move(replies);
  return out;
}

// Keeps the owner's list order and silently leaves out threads that can't be read.
std::vector<Thread> threads(const Props& store, const Owner& owner) {
  std::vector<Thread> out;
  for (auto id : store.items(owner, Collection::Comments)) {
    if (auto thread = read_thread(store, owner, id)) out.push_back(std::move(*thread));
  }
  return out;
}

std::vector<Thread> all(const Props& store) {
  // An owner with several threads turns up once per item; the set keeps it to one visit, so
  // threads are not repeated. The result follows the set's order of owners, then each owner's
  // list.
  std::set<Owner> owners;
  for (const auto& target : store.targets()) {
    if (target.is_item() && target.collection == Collection::Comments) owners.insert(target.owner);
  }
  std::vector<Thread> out;
  for (const auto& owner : owners) {
    auto some = threads(store, owner);
    std::ranges::move(some, std::back_inserter(out));
  }
  return out;
}

// Finds a thread when the owner is not known. Owners holding properties for this id are only
// candidates; the first one that also lists the thread is used, and if the thread can't be read
// there, no other owner is tried.
std::optional<Thread> get(const Props& store, std::uint64_t thread) {
  std::set<Owner> owners;
  for (const auto& target : store.targets()) {
    if (target.is_item() && target.collection == Collection::Comments && target.item == thread) {
      const auto* entries = store.entries(target);
      if (entries != nullptr && !entries->empty()) owners.insert(target.owner);
    }
  }
  for (const auto& owner : owners) {
    if (listed(store, owner, thread)) return read_thread(store, owner, thread);
  }
  return std::nullopt;
}

// Everything that can be checked from the arguments is checked before the store is touched, so a
// refused anchor, range or text leaves no half-made item behind.
std::expected<std::uint64_t, std::string> add(Props& store, const Owner& owner,
                                              const Anchor& anchor, const Author& author,
                                              std::string text, const common::WallClock& clock) {
  if (owner.kind == Owner::Deck) return std::unexpected(std::string(kChooseOwner));
  const std::string order = props::order_key(Collection::Comments);
  if (!store.accepts_write(Target::from(owner), order))
    return std::unexpected(std::string(kReadOnly));

  std::vector<std::pair<std::string, PropValue>> values;
  std::string_view kind;
  const auto bad_anchor = std::unexpected(std::string(kInvalidAnchor));
  if (const auto* point = std::get_if<Anchor::Point>(&anchor.value)) {
    // NaN and infinities are no position, so they are refused before they are stored.
    if (!std::isfinite(point->x) || !std::isfinite(point->y)) return bad_anchor;
    values.emplace_back("x", PropValue::number(point->x));
    values.emplace_back("y", PropValue::number(point->y));
    kind = "point";
  } else if (std::holds_alternative<Anchor::Element>(anchor.value)) {
    // An element anchor needs an element as owner, and a slide anchor below needs a slide. Point
    // and text anchors have no such tie.
    if (owner.kind != Owner::Element) return bad_anchor;
    kind = "element";
  } else if (std::holds_alternative<Anchor::Slide>(anchor.value)) {
    if (owner.kind != Owner::Slide) return bad_anchor;
    kind = "slide";
  } else {
    const auto& on_text = std::get<Anchor::Text>(anchor.value);
    if (on_text.block == 0) return bad_anchor;
    values.emplace_back("block", props::id_value(on_text.block));
    if (const auto* offsets = std::get_if<TextRange::Offsets>(&on_text.range.value)) {
      // Equal offsets pass, so 5 to 5 is a valid empty range while 5 to 4 is refused.
      if (offsets->to < offsets->from) return std::unexpected(std::string(kInvalidRange));
      values.emplace_back("from", PropValue::number(offsets->from));
      values.emplace_back("to", PropValue::number(offsets->to));
    } else {
      const auto& cursors = std::get<TextRange::Cursors>(on_text.range.value);
      if (cursors.from.empty() || cursors.to.empty())
        return std::unexpected(std::string(kInvalidRange));
      // Cursors are bytes and are stored as base64 text. Being text also marks them as cursors for
      // read_anchor, since offsets are stored as numbers.
      values.emplace_back("from", PropValue::text(common::base64_encode(cursors.from)));
      values.emplace_back("to", PropValue::text(common::base64_encode(cursors.to)));
    }
    kind = "text";
  }

  auto opening = Reply::create(author, std::move(text), 0, clock);
  if (!opening) return std::unexpected(std::move(opening.error()));

  values.emplace_back("anchor", PropValue::text(std::string(kind)));
  values.emplace_back("created", props::id_value(opening->at));
  values.emplace_back("created-by", PropValue::text(author.id));
  values.emplace_back("created-by-name", PropValue::text(author.name));
  values.emplace_back("resolved", PropValue::boolean(false));

  // The item and its opening message belong in one step: an item without a message would be listed
  // but never read as a thread. If the insert fails, no message is written and its error is
  // returned.
  auto [id, group] = store.grouped([&](Props& s) {
    const std::size_t end = s.items(owner, Collection::Comments).size();
    auto made = s.insert_item(owner, Collection::Comments, end, values);
    if (made) opening->write(s, thread_target(owner, *made));
    return made;
  });
  (void)group;
  return id;
}

std::expected<void, std::string> reply(Props& store, const Owner& owner, std::uint64_t thread,
                                       const Author& author, std::string text,
                                       const common::WallClock& clock) {
  if (!listed(store, owner, thread)) return std::unexpected(std::string(kMissingThread));
  if (!store.accepts_write(Target::from(owner), props::order_key(Collection::Comments))) {
    return std::unexpected(std::string(kReadOnly));
  }
  // The thread is read afresh to find the highest sequence number. The replies are sorted and not
  // empty, so the last one holds it: with 0, 1 and 4 present, the new message gets 5.
  auto current = read_thread(store, owner, thread);
  if (!current) return std::unexpected(std::string(kInvalidThread));
  const std::uint64_t last = current->replies.back().sequence;
  // Adding 1 to the largest value would wrap to 0 and sort the reply to the front, so it is
  // refused.
  if (last == UINT64_MAX) return std::unexpected(std::string(kSequenceExhausted));
  auto message = Reply::create(author, std::move(text), last + 1, clock);
  if (!message) return std::unexpected(std::move(message.error()));
  store.grouped([&](Props& s) { message->write(s, thread_target(owner, thread)); });
  return {};
}

bool resolve(Props& store, const Owner& owner, std::uint64_t thread, bool resolved) {
  if (!listed(store, owner, thread)) return false;
  auto [changed, group] = store.grouped([&](Props& s) {
    return s.set(thread_target(owner, thread), "resolved", PropValue::boolean(resolved));
  });
  (void)group;
  return changed;
}

// Returns false, with nothing changed, for a thread that is not listed or an owner whose list
// can't be written.
bool remove(Props& store, const Owner& owner, std::uint64_t thread) {
  if (!listed(store, owner, thread)) return false;
  if (!store.accepts_write(Target::from(owner), props::order_key(Collection::Comments)))
    return false;
  store.remove_item(owner, Collection::Comments, thread);
  return true;
}

}  // namespace tsr_model::comments
