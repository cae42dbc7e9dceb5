/*
 * Stores typed properties in a CRDT document under two root maps: "props" has a child map per
 * target, and "orders" has a movable list of item ids per owner and collection. Targets become
 * text keys and are parsed back; parsing accepts looser spellings than are written, so projection
 * prefers the canonical key when two name the same target. Writes first compare with what is
 * stored and leave equal values alone. Comments can also be captured and restored apart from other
 * properties, and exported operations can be tested for touching them.
 */
#include "tsr_sync/props.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <set>

#include "json_text/parse.hpp"

namespace tsr_sync::props {

using tsr_model::props::kCollections;

namespace {

// An optional single "+", then digits only, no overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // Leading zeros are accepted too, so "+7" and "007" both read as 7. A key that parses is
  // therefore not necessarily in canonical form.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first non-digit, so the end must be compared as well: "7a"
  // would otherwise read as 7.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Collection> collection_named(std::string_view name) {
  for (Collection c : kCollections)
    if (tsr_model::props::name(c) == name) return c;
  return std::nullopt;
}

// An item-order property: "@" + a collection name.
std::optional<Collection> order_collection(std::string_view key) {
  for (Collection c : kCollections)
    if (tsr_model::props::order_key(c) == key) return c;
  return std::nullopt;
}

Target owner_target(const Owner& owner) { return Target::from(owner); }

// The ids an order property's value names: split at commas, trimmed, the
// unreadable and repeated ones left out.
std::vector<std::uint64_t> order_ids(const std::optional<PropValue>& value) {
  // A missing value counts as empty text and yields no ids. The text "3, 1,,3,x" yields 3 and 1:
  // the blank piece and "x" do not parse, and the second 3 is a repeat.
  const std::string text = value ? value->display() : std::string();
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> seen;
  std::string_view rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    std::string_view piece = tsr_model::props::trim_unicode_space(rest.substr(0, comma));
    if (auto id = parse_u64(piece); id && seen.insert(*id).second) ids.push_back(*id);
    // Tested after the piece is handled, so the text behind the last comma, or a text without
    // commas, is still read.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

// Just text, finite doubles and booleans have a property form; integers and containers give
// nothing.
std::optional<PropValue> read_value(const crdt::Value& value) {
  if (const auto* s = std::get_if<std::string>(&value.data)) return PropValue::text(*s);
  if (const auto* d = std::get_if<double>(&value.data)) {
    // All exponent bits set marks an infinity or NaN, so both are caught by one test on the bits.
    if ((std::bit_cast<std::uint64_t>(*d) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) return std::nullopt;
    return PropValue::number(*d);
  }
  if (const auto* b = std::get_if<bool>(&value.data)) return PropValue::boolean(*b);
  return std::nullopt;
}

crdt::Value to_crdt(const PropValue& value) {
  if (value.is_bool()) return crdt::Value(*value.as_bool());
  if (value.is_number()) {
    // as_f64 refuses non-finite numbers; the stored bits are what count.
    auto n = value.as_f64();
    if (n) return crdt::Value(*n);
    // A non-finite number is recognised by its displayed text; what is neither "NaN" nor "inf" is
    // taken as negative infinity.
    const std::string shown = value.display();
    return crdt::Value(shown == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                       : shown == "inf" ? std::numeric_limits<double>::infinity()
                                        : -std::numeric_limits<double>::infinity());
  }
  // Booleans and numbers have returned by now, so the dereference relies on text being the one
  // remaining kind.
  return crdt::Value(std::string(*value.as_str()));
}

bool is_plain(const crdt::Value& value) { return value.container() == nullptr; }

// The item ids of a movable list, in order; non-integers have none.
std::vector<std::optional<std::uint64_t>> list_ids(crdt::ListHandle& list) {
  // An entry that is not an integer keeps its place as an empty slot, so index i here is index i
  // in the list; apply_order() removes and moves by these indices.
  std::vector<std::optional<std::uint64_t>> out;
  const std::size_t size = list.size();
  out.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    auto v = list.get(i);
    const auto* n = v ? std::get_if<std::int64_t>(&v->data) : nullptr;
    // Ids are stored as signed integers with the same 64 bits: the largest id is stored as -1 and
    // the cast turns it back.
    out.push_back(n ? std::optional(static_cast<std::uint64_t>(*n)) : std::nullopt);
  }
  return out;
}

// Gives nothing when the value is missing, plain, or a container of another kind, so callers need
// a single test.
std::optional<crdt::ContainerId> child_of(const std::optional<crdt::Value>& v, crdt::ContainerKind kind) {
  const auto* c = v ? v->container() : nullptr;
  return c && c->kind() == kind ? std::optional(*c) : std::nullopt;
}

// Accepts a comment item on a slide or an element, with nonzero ids, whose key is spelled exactly
// as target_key() writes it. An owner spelled "slide:07" parses as slide 7 but is written back as
// "slide:7", so that key is refused.
bool canonical_comment_item(std::string_view key) {
  auto target = read_target(key);
  if (!target || !target->is_item() || target->collection != Collection::Comments || target->item == 0) return false;
  if (target->owner.kind == Owner::Deck || target->owner.id == 0) return false;
  return target_key(*target) == key;
}

// The same round-trip test for the key of a comment order, again without deck owners and zero ids.
bool canonical_comment_order(std::string_view key) {
  auto read = read_collection(key);
  if (!read || read->second != Collection::Comments) return false;
  if (read->first.kind == Owner::Deck || read->first.id == 0) return false;
  return order_key(read->first, Collection::Comments) == key;
}

}  // namespace

Projection from_store(const tsr_model::props::Props& store) {
  Projection out;
  for (const Target& target : store.targets()) {
    const auto* entries = store.entries(target);
    // Targets without entries are left out, as in project(), so the two projections can be
    // compared directly.
    if (entries && !entries->empty()) out[target] = *entries;
  }
  return out;
}

// Slide 4 becomes "slide:4". Ids are written without sign or leading zeros, which makes this the
// canonical spelling.
std::string owner_key(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck: return "deck";
    case Owner::Slide: return "slide:" + std::to_string(owner.id);
    case Owner::Element: return "element:" + std::to_string(owner.id);
  }
  return "deck";
}

// Item 9 of a collection X on slide 4 becomes "item:slide:4:X:9"; a target that is not an item
// uses its owner's key.
std::string target_key(const Target& target) {
  if (target.is_item())
    return "item:" + owner_key(target.owner) + ":" + std::string(tsr_model::props::name(target.collection)) + ":" +
           std::to_string(target.item);
  return owner_key(*target.as_owner());
}

// Has the form "slide:4:X", without the "item:" prefix or an item id, and is used in the "orders"
// map.
std::string order_key(const Owner& owner, Collection collection) {
  return owner_key(owner) + ":" + std::string(tsr_model::props::name(collection));
}

Result<Owner> read_owner(std::string_view text) {
  if (text == "deck") return Owner::deck();
  // Splits at the first colon, so a further colon ends up in the id part and fails to parse. The
  // id is checked before the kind, which decides the error reported when both are bad.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::unexpected(Error::invalid("invalid property owner"));
  auto id = parse_u64(text.substr(colon + 1));
  if (!id) return std::unexpected(Error::invalid("invalid property owner id"));
  const auto kind = text.substr(0, colon);
  if (kind == "element") return Owner::element(*id);
  if (kind == "slide") return Owner::slide(*id);
  return std::unexpected(Error::invalid("invalid property owner kind"));
}

Result<std::pair<Owner, Collection>> read_collection(std::string_view text) {
  // Splits at the last colon because the owner part may contain one: "slide:4:X" gives "slide:4"
  // and "X", and "deck:X" works too.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(Error::invalid("invalid collection key"));
  auto collection = collection_named(text.substr(colon + 1));
  if (!collection) return std::unexpected(Error::invalid("unknown collection"));
  auto owner = read_owner(text.substr(0, colon));
  if (!owner) return std::unexpected(owner.error());
  return std::pair{*owner, *collection};
}

Result<Target> read_target(std::string_view text) {
  if (text.starts_with("item:")) {
    // Skips the five characters of "item:" and then peels from the right: "slide:4:X:9" gives item
    // id 9 and leaves "slide:4:X" for read_collection().
    const auto rest = text.substr(5);
    const auto colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(Error::invalid("invalid item key"));
    auto collection = read_collection(rest.substr(0, colon));
    if (!collection) return std::unexpected(collection.error());
    auto id = parse_u64(rest.substr(colon + 1));
    if (!id) return std::unexpected(Error::invalid("invalid item id"));
    return Target::item_of(collection->first, collection->second, *id);
  }
  auto owner = read_owner(text);
  if (!owner) return std::unexpected(owner.error());
  return owner_target(*owner);
}

// Covers both places where comments live: items of that collection, and the property on an owner
// that holds their order.
bool is_comment(const Target& target, std::string_view key) {
  if (target.is_item()) return target.collection == Collection::Comments;
  return key == tsr_model::props::order_key(Collection::Comments);
}

// Sets a property, or removes it when the value is absent. An order key on an owner is routed to
// the movable list in "orders"; on an item the same key is an ordinary property.
Result<void> apply(crdt::Doc& doc, const Target& target, std::string_view key, const std::optional<PropValue>& value) {
  if (auto owner = target.as_owner()) {
    if (auto collection = order_collection(key)) {
      // An absent value gives no ids here, so removing an order property empties its list.
      const auto ids = order_ids(value);
      return apply_order(doc, *owner, *collection, ids);
    }
  }
  auto root = doc.map("props");
  const std::string tkey = target_key(target);
  if (value) {
    auto child = root.child(tkey, crdt::ContainerKind::Map);
    if (!child) return crdt_error(child.error());
    auto map = doc.map_at(*child);
    crdt::Value wanted = to_crdt(*value);
    // An equal value is not written again, so repeating a write adds no operation to the document.
    if (auto stored = map.get(key); stored && *stored == wanted) return {};
    if (auto r = map.set(key, std::move(wanted)); !r) return crdt_error(r.error());
    return {};
  }
  // Looked up without creating, so removing a property from a target that has no map does not make
  // one.
  const auto child = child_of(root.get(tkey), crdt::ContainerKind::Map);
  if (!child) return {};
  if (auto r = doc.map_at(*child).remove(key); !r) return crdt_error(r.error());
  return {};
}

// Follows the same routing as apply() but creates just the container, and returns true when it
// did. The caller can then commit the creation before the content.
Result<bool> ensure_container(crdt::Doc& doc, const Target& target, std::string_view key,
                              const std::optional<PropValue>& value) {
  if (!value) return false;
  if (auto owner = target.as_owner()) {
    if (auto collection = order_collection(key)) {
      // An order without readable ids needs no list, matching the early return in apply_order().
      if (order_ids(value).empty()) return false;
      auto root = doc.map("orders");
      const std::string okey = order_key(*owner, *collection);
      if (child_of(root.get(okey), crdt::ContainerKind::MovableList)) return false;
      if (auto r = root.child(okey, crdt::ContainerKind::MovableList); !r) return crdt_error(r.error());
      return true;
    }
  }
  auto root = doc.map("props");
  const std::string tkey = target_key(target);
  if (child_of(root.get(tkey), crdt::ContainerKind::Map)) return false;
  if (auto r = root.child(tkey, crdt::ContainerKind::Map); !r) return crdt_error(r.error());
  return true;
}

// Edits the stored list into the wanted order by removals, moves and inserts instead of rewriting
// it, so entries already in place are left alone. The ids must not repeat, since a repeat would
// find its own earlier position and move it; both callers here strip repeats first.
Result<void> apply_order(crdt::Doc& doc, const Owner& owner, Collection collection,
                         std::span<const std::uint64_t> ids) {
  auto root = doc.map("orders");
  const std::string okey = order_key(owner, collection);
  // Clearing an order that was never stored must not create an empty list.
  if (ids.empty() && !root.get(okey)) return {};
  auto child = root.child(okey, crdt::ContainerKind::MovableList);
  if (!child) return crdt_error(child.error());
  auto list = doc.list_at(*child);
  // A local copy that follows each edit below, so positions can be looked up without rereading the
  // list.
  auto work = list_ids(list);

  const std::set<std::uint64_t> wanted(ids.begin(), ids.end());
  std::vector<bool> drop(work.size(), false);
  // Filled going forward, so the first occurrence of an id stays and later ones are dropped. An id
  // gets here just when it is readable and wanted.
  std::set<std::uint64_t> seen;
  for (std::size_t i = 0; i < work.size(); ++i)
    drop[i] = !work[i] || !wanted.contains(*work[i]) || !seen.insert(*work[i]).second;
  // Removing from the back keeps the lower indices, and with them the drop flags, valid.
  for (std::size_t i = work.size(); i-- > 0;) {
    if (!drop[i]) continue;
    if (auto r = list.remove(i); !r) return crdt_error(r.error());
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // At the start of round n the first n entries already match. With stored 1, 2, 3 and wanted 3,
  // 1, 4, the 2 is removed, 3 moves to the front, 1 is in place and 4 is inserted at index 2.
  for (std::size_t n = 0; n < ids.size(); ++n) {
    if (n < work.size() && work[n] == ids[n]) continue;
    auto found = std::find(work.begin(), work.end(), std::optional(ids[n]));
    if (found != work.end()) {
      const std::size_t i = static_cast<std::size_t>(found - work.begin());
      if (auto r = list.move(i, n); !r) return crdt_error(r.error());
      // Repeats the move on the copy. The entry lies behind position n, because the entries before
      // n hold other ids, so erasing it first does not shift n.
      auto v = work[i];
      work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
      work.insert(work.begin() + static_cast<std::ptrdiff_t>(n), v);
    } else {
      if (auto r = list.insert(n, crdt::Value(static_cast<std::int64_t>(ids[n]))); !r) return crdt_error(r.error());
      work.insert(work.begin() + static_cast<std::ptrdiff_t>(n), ids[n]);
    }
  }
  return {};
}

// Unreadable keys, children of the wrong kind and values without a property form are skipped, so
// one bad entry does not fail the whole projection.
Projection project(crdt::Doc& doc) {
  Projection out;
  auto root = doc.map("props");
  for (const auto& key : root.keys()) {
    auto target = read_target(key);
    if (!target) continue;
    const auto child = child_of(root.get(key), crdt::ContainerKind::Map);
    if (!child) continue;
    auto map = doc.map_at(*child);
    tsr_model::props::KeyMap entries;
    for (const auto& k : map.keys()) {
      if (auto v = map.get(k)) {
        if (auto value = read_value(*v)) entries.insert_or_assign(k, std::move(*value));
      }
    }
    if (entries.empty()) continue;
    // Two keys naming one target: the canonical one wins.
    auto& slot = out[*target];
    // A non-canonical key fills just an empty slot, while the canonical one replaces whatever is
    // there, so the order of keys does not matter between them. The maps are not merged.
    if (slot.empty() || target_key(*target) == key) slot = std::move(entries);
  }
  auto orders = doc.map("orders");
  // Remembers which orders came from a canonical key, so that a looser spelling visited later does
  // not replace them. Among looser spellings alone the last visited wins, unlike above, where the
  // first does.
  std::set<std::pair<Target, std::string>> from_canonical;
  for (const auto& key : orders.keys()) {
    auto read = read_collection(key);
    if (!read) continue;
    const auto child = child_of(orders.get(key), crdt::ContainerKind::MovableList);
    if (!child) continue;
    auto list = doc.list_at(*child);
    std::vector<std::uint64_t> ids;
    std::set<std::uint64_t> seen;
    // Concurrent inserts can leave an id in the list twice; the first occurrence counts.
    for (const auto& id : list_ids(list))
      if (id && seen.insert(*id).second) ids.push_back(*id);
    if (ids.empty()) continue;
    std::string text;
    // Joined with plain commas, as in "3,1", the form order_ids() reads back.
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    const Target target = owner_target(read->first);
    const std::string property = tsr_model::props::order_key(read->second);
    const bool canonical = order_key(read->first, read->second) == key;
    if (!canonical && from_canonical.contains({target, property})) continue;
    if (canonical) from_canonical.insert({target, property});
    // Replaces a property of the same name that came from the "props" map, so the list has the
    // last word.
    out[target].insert_or_assign(property, PropValue::text(std::move(text)));
  }
  return out;
}

// Captures comments under their raw keys, with no merging of spellings and no removal of repeated
// ids, unlike project(). Nested containers are left out; just plain values are copied.
Comments comments(crdt::Doc& doc) {
  Comments out;
  auto root = doc.map("props");
  for (const auto& key : root.keys()) {
    auto target = read_target(key);
    if (!target || !target->is_item() || target->collection != Collection::Comments) continue;
    const auto child = child_of(root.get(key), crdt::ContainerKind::Map);
    if (!child) continue;
    auto map = doc.map_at(*child);
    // Creates the entry even if the map holds no plain value, so restoring brings back an empty
    // map as well.
    auto& entries = out.entries[key];
    for (const auto& k : map.keys())
      if (auto v = map.get(k); v && is_plain(*v)) entries.emplace(k, *v);
  }
  auto orders = doc.map("orders");
  for (const auto& key : orders.keys()) {
    auto read = read_collection(key);
    if (!read || read->second != Collection::Comments) continue;
    const auto child = child_of(orders.get(key), crdt::ContainerKind::MovableList);
    if (!child) continue;
    auto list = doc.list_at(*child);
    auto& ids = out.orders[key];
    for (const auto& id : list_ids(list))
      if (id) ids.push_back(*id);
  }
  return out;
}

// Brings the comments back to the saved state by writing differences: surplus keys are removed,
// then missing or changed values are set, then the orders are adjusted. Maps unknown to the saved
// state are emptied, not deleted.
Result<void> restore_comments(crdt::Doc& doc, const Comments& saved) {
  // Taken before the first edit; the steps below compare against this picture and not against the
  // document as it changes.
  const Comments current = comments(doc);
  auto root = doc.map("props");
  for (const auto& [tkey, entries] : current.entries) {
    const auto child = child_of(root.get(tkey), crdt::ContainerKind::Map);
    if (!child) continue;
    auto map = doc.map_at(*child);
    auto kept = saved.entries.find(tkey);
    for (const auto& [key, value] : entries) {
      if (kept != saved.entries.end() && kept->second.contains(key)) continue;
      if (auto r = map.remove(key); !r) return crdt_error(r.error());
    }
  }
  for (const auto& [tkey, entries] : saved.entries) {
    auto child = root.child(tkey, crdt::ContainerKind::Map);
    if (!child) return crdt_error(child.error());
    auto map = doc.map_at(*child);
    for (const auto& [key, value] : entries) {
      // Compared with the live document, so values that are already right produce no operation.
      if (auto stored = map.get(key); stored && *stored == value) continue;
      if (auto r = map.set(key, value); !r) return crdt_error(r.error());
    }
  }
  static const std::vector<std::uint64_t> kNone;
  auto restore_order = [&](const std::string& okey) -> Result<void> {
    auto have = current.orders.find(okey);
    auto want = saved.orders.find(okey);
    if (have == current.orders.end() && want == saved.orders.end()) return {};
    // An order that exists now but was not saved is treated as wanted empty, which clears its
    // list.
    const auto& want_list = want == saved.orders.end() ? kNone : want->second;
    if (have != current.orders.end() && want != saved.orders.end() && have->second == want->second) return {};
    auto read = read_collection(okey);
    if (!read) return {};
    // Concurrent inserts can repeat an id; the first occurrence stays.
    std::vector<std::uint64_t> ids;
    std::set<std::uint64_t> seen;
    for (auto id : want_list)
      if (seen.insert(id).second) ids.push_back(id);
    return apply_order(doc, read->first, read->second, ids);
  };
  // Two passes are needed to reach orders present on just one side. A key on both sides may come
  // through twice, but apply_order() writes differences alone, so the repeat adds nothing once the
  // list matches.
  for (const auto& [okey, ids] : current.orders)
    if (auto r = restore_order(okey); !r) return r;
  for (const auto& [okey, ids] : saved.orders)
    if (auto r = restore_order(okey); !r) return r;
  return {};
}

// Flattens exported changes into one list in document order, pairing each operation with the peer
// of its change: a change with two operations gives two pairs. A malformed structure rejects the
// whole text, so the caller does not get a partial list.
std::optional<std::vector<std::pair<crdt::PeerId, ChangeOp>>> change_ops(std::string_view json) {
  auto parsed = json_text::parse(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<std::pair<crdt::PeerId, ChangeOp>> out;
  for (const auto& change : parsed->items()) {
    if (!change.is_object()) return std::nullopt;
    std::optional<crdt::PeerId> peer;
    // Points into the parsed value, which outlives the loop. The members may come in any order, so
    // both are collected before the operations are read.
    const json_text::Value* ops = nullptr;
    for (const auto& m : change.members()) {
      // The peer is written as a decimal text, which a double could not hold.
      if (m.key == "peer" && m.value.is_string()) peer = parse_u64(m.value.as_string());
      if (m.key == "ops" && m.value.is_array()) ops = &m.value;
    }
    if (!peer || !ops) return std::nullopt;
    for (const auto& op : ops->items()) {
      if (!op.is_object()) return std::nullopt;
      // A field that is missing or not text keeps its default and does not reject the operation.
      ChangeOp read;
      for (const auto& m : op.members()) {
        if (m.key == "container" && m.value.is_string()) read.container = m.value.as_string();
        if (m.key == "kind" && m.value.is_string()) read.kind = m.value.as_string();
        if (m.key == "key" && m.value.is_string()) read.key = m.value.as_string();
      }
      out.emplace_back(*peer, std::move(read));
    }
  }
  return out;
}

// Tells whether an operation touches a comment or a comment order, judged by container and key
// alone. A container id that does not parse gives false.
bool targets_comments(const ChangeOp& op) {
  auto container = crdt::ContainerId::parse(op.container);
  if (!container) return false;
  const bool map_op = op.kind == "map_set" && op.key.has_value();
  // On a root map the operation's own key names the target, so it must be a "map_set" that carries
  // a key.
  if (container->is_root()) {
    if (container->kind() != crdt::ContainerKind::Map || !map_op) return false;
    if (container->key() == "props") return canonical_comment_item(*op.key);
    if (container->key() == "orders") return canonical_comment_order(*op.key);
    return false;
  }
  // Containers below the root count at a depth of one: the parent has to be a root map.
  auto parent = container->parent();
  if (!parent || !parent->is_root() || parent->kind() != crdt::ContainerKind::Map) return false;
  // Inside a child the container's own key names the target, so the kind of operation is not
  // looked at. The container kind must fit its root: a map under "props", a movable list under
  // "orders".
  if (container->kind() == crdt::ContainerKind::Map && parent->key() == "props")
    return canonical_comment_item(container->key());
  if (container->kind() == crdt::ContainerKind::MovableList && parent->key() == "orders")
    return canonical_comment_order(container->key());
  return false;
}

}  // namespace tsr_sync::props
