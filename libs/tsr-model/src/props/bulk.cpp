// Operations over many properties at once: clearing a key family, copying a
// target, removing an owner, renumbering ids, repairing order lists.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "order.hpp"
#include "tsr_model/keyframes/remap.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::props {

namespace {

// Keys whose values name an element by id.
constexpr std::string_view kElementReferenceKeys[] = {"mask.element", "trigger.target"};

bool is_element_reference(std::string_view key) {
  return std::find(std::begin(kElementReferenceKeys), std::end(kElementReferenceKeys), key) !=
         std::end(kElementReferenceKeys);
}

std::optional<std::uint64_t> parse_id(std::string_view text) {
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

using Mapping = std::map<Target, Target>;

Target moved(const Target& target, const Mapping& mapping) {
  if (target.is_item()) {
    auto found = mapping.find(Target::from(target.owner));
    if (found == mapping.end()) return target;
    return Target::item_of(*found->second.as_owner(), target.collection, target.item);
  }
  auto found = mapping.find(target);
  return found == mapping.end() ? target : found->second;
}

// An element reference pointing at a renumbered element names its new id,
// kept a number when it was one.
std::optional<PropValue> moved_reference(const std::optional<PropValue>& value, const Mapping& mapping) {
  if (!value) return value;
  auto id = parse_id(value->display());
  if (!id) return value;
  auto found = mapping.find(Target::element(*id));
  if (found == mapping.end() || found->second.kind != Target::Element) return value;
  if (value->is_number()) return id_value(found->second.id);
  return PropValue::text(std::to_string(found->second.id));
}

// A keyframe track naming elements follows them to their new ids.
std::optional<PropValue> moved_payload(const PropValue& value, const Mapping& mapping) {
  const auto text = value.as_str();
  if (!text) return std::nullopt;
  auto renamed = keyframes::remap_element_references(*text, [&](std::uint64_t id) -> std::optional<std::uint64_t> {
    auto found = mapping.find(Target::element(id));
    if (found == mapping.end() || found->second.kind != Target::Element) return std::nullopt;
    return found->second.id;
  });
  if (!renamed) return std::nullopt;
  return PropValue::text(std::move(*renamed));
}

}  // namespace

void Props::clear_prefix(const Target& target, std::string_view prefix) {
  std::vector<std::string> matching;
  for (auto& key : keys(target)) {
    if (std::string_view(key).starts_with(prefix)) matching.push_back(std::move(key));
  }
  for (const auto& key : matching) {
    set(target, key, std::nullopt);
    if (!undo_.empty()) undo_.back().at = std::min(undo_.back().at, now() - kCoalesceWindow);
  }
}

void Props::copy_target(const Target& from, const Target& to) {
  struct Copy {
    Target target;
    std::string key;
    PropValue value;
  };
  std::vector<Copy> copies;
  for (const auto& key : content_keys(from)) copies.push_back({to, key, *get(from, key)});
  const auto from_owner = from.as_owner();
  const auto to_owner = to.as_owner();
  if (from_owner && to_owner) {
    std::vector<Target> items;
    for (const auto& [target, map] : values_) {
      if (target.is_item() && target.owner == *from_owner && target.collection != Collection::Comments) {
        items.push_back(target);
      }
    }
    std::sort(items.begin(), items.end());
    for (const auto& item : items) {
      const Target copy = Target::item_of(*to_owner, item.collection, item.item);
      for (const auto& [key, value] : values_.at(item)) copies.push_back({copy, key, value});
    }
  }
  for (auto& c : copies) set(c.target, c.key, std::move(c.value));
}

void Props::remove_owner(const Owner& owner) {
  std::vector<Target> owned;
  for (const auto& [target, map] : values_) {
    if (target == Target::from(owner) || (target.is_item() && target.owner == owner)) owned.push_back(target);
  }
  std::sort(owned.begin(), owned.end());
  grouped([&](Props& store) {
    for (const auto& target : owned) {
      for (const auto& key : store.keys(target)) store.set(target, key, std::nullopt);
    }
  });
}

bool Props::rekey(const std::vector<std::pair<Target, Target>>& pairs) {
  Mapping mapping;
  std::set<Target> destinations;
  for (const auto& [from, to] : pairs) {
    const bool same_kind = (from.kind == Target::Slide || from.kind == Target::Element) && from.kind == to.kind;
    if (!same_kind || from.id == to.id || mapping.contains(from) || destinations.contains(to)) continue;
    mapping.emplace(from, to);
    destinations.insert(to);
  }
  // Chains collapse onto their last target; a pure cycle stays as it is and
  // swaps its members' properties.
  for (auto& [from, to] : mapping) {
    if (destinations.contains(from)) continue;
    for (std::size_t steps = 0; steps < mapping.size(); ++steps) {
      auto next = mapping.find(to);
      if (next == mapping.end()) break;
      to = next->second;
    }
  }
  if (mapping.empty()) return false;

  std::unordered_map<Target, KeyMap> table;
  for (auto& [target, map] : values_) {
    const Target destination = moved(target, mapping);
    for (auto& [key, value] : map) {
      if (is_element_reference(key)) {
        if (auto renamed = moved_reference(value, mapping)) value = *renamed;
      }
    }
    if (target.is_item() && target.collection == Collection::Keyframes) {
      if (auto payload = map.find("payload"); payload != map.end()) {
        if (auto renamed = moved_payload(payload->second, mapping)) payload->second = *renamed;
      }
    }
    table[destination] = std::move(map);
  }
  values_ = std::move(table);
  for (auto* history : {&undo_, &redo_}) {
    for (auto& change : *history) {
      change.target = moved(change.target, mapping);
      if (is_element_reference(change.key)) {
        change.before = moved_reference(change.before, mapping);
        change.after = moved_reference(change.after, mapping);
      } else if (change.target.is_item() && change.target.collection == Collection::Keyframes &&
                 change.key == "payload") {
        for (auto* side : {&change.before, &change.after}) {
          if (*side) {
            if (auto renamed = moved_payload(**side, mapping)) *side = *renamed;
          }
        }
      }
    }
  }
  ++revision_;
  return true;
}

void Props::sanitize_orders() {
  struct Repair {
    Target target;
    std::string key;
    std::optional<PropValue> value;
  };
  std::vector<Repair> repairs;
  for (const auto& [target, map] : values_) {
    const auto owner = target.as_owner();
    if (!owner) continue;
    // Every order key begins with "@"; most targets hold none.
    const auto first_order = map.lower_bound(std::string_view("@"));
    if (first_order == map.end() || !first_order->first.starts_with('@')) continue;
    for (auto collection : kCollections) {
      const std::string key = order_key(collection);
      auto stored = map.find(key);
      if (stored == map.end()) continue;
      std::optional<PropValue> canonical;
      const auto ids = items(*owner, collection);
      if (!ids.empty()) canonical = PropValue::text(detail::order_text(ids));
      if (!same_value(stored->second, canonical)) repairs.push_back({target, key, std::move(canonical)});
    }
  }
  for (const auto& r : repairs) write(r.target, r.key, r.value);
}

}  // namespace tsr_model::props
