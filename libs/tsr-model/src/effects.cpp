/*
 * Keeps the ordered list of visual effects on an owner, and the deck-wide presets made from such
 * lists. An element's first shadow and blur live as plain keys on the element under the reserved
 * ids kShadow and kBlur, while other effects are items with their own keys. The stack function
 * merges both kinds into one order, and edits that depend on position first call settle to write
 * that order to the store. Presets flatten a list of effects into numbered keys on one deck item
 * and are expanded again when read.
 */
#include "tsr_model/effects.hpp"
#include "decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "tsr_model/groups.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tsr_model::effects {

using props::Collection;
using props::Owner;
using props::PropValue;
using props::Props;
using props::Target;

namespace {

// Opacity must stay last: has_shadow tests just the first five keys. The enabled flag is absent on
// purpose of reset, which clears these keys and so leaves the on/off state as it was.
constexpr std::string_view kShadowKeys[] = {"shadow.color", "shadow.x", "shadow.y",
                                            "shadow.blur", "shadow.spread", "shadow.opacity"};
constexpr std::string_view kUntitled = "Untitled Preset";

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); }

// The stored order alone; it may lack a shadow or blur that exists only through its keys, which
// stack adds.
std::vector<std::uint64_t> order(const Props& store, const Owner& owner) {
  return store.items(owner, Collection::Effects);
}

bool has_type(const Values& values) {
  return std::ranges::any_of(values, [](const auto& pair) { return pair.first == "type"; });
}

// Rebuilds a preset from flat keys of the form "fx.<index>.<key>". Keys that do not fit are
// skipped, and a preset left with no usable effect yields nothing.
std::optional<Preset> read_preset(const Props& store, std::uint64_t id) {
  const auto* entries = store.entries(preset_target(id));
  if (!entries) return std::nullopt;
  // Numeric keys keep effects in index order, so 10 follows 2, where sorting as text would put it
  // before. Gaps in the numbering disappear when the groups are listed.
  std::map<std::uint64_t, Values> groups;
  std::optional<std::string> name;
  for (const auto& [key, value] : *entries) {
    if (key == "name") {
      name = value.display();
      continue;
    }
    std::string_view rest = key;
    if (!rest.starts_with("fx.")) continue;
    rest.remove_prefix(3);
    // Only the first dot ends the index, so "fx.0.shadow.color" gives index 0 and the key
    // "shadow.color".
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    const auto index = detail::decimal_id(rest.substr(0, dot));
    if (!index) continue;
    groups[*index].emplace_back(std::string(rest.substr(dot + 1)), value);
  }
  Preset preset;
  preset.id = id;
  for (auto& [index, values] : groups) {
    const auto type = std::ranges::find_if(values, [](const auto& pair) { return pair.first == "type"; });
    if (type == values.end()) continue;
    // Brings the type to the front while the other values keep their relative order.
    std::rotate(values.begin(), type, type + 1);
    preset.entries.push_back(std::move(values));
  }
  if (preset.entries.empty()) return std::nullopt;
  // A missing or all-space name shows as the placeholder; any other name is returned untrimmed.
  const bool blank = !name || props::trim_unicode_space(*name).empty();
  preset.name = blank ? std::string(kUntitled) : *name;
  return preset;
}

}  // namespace

// True when the reserved id is listed or one of the shadow's own keys is set, so a shadow never
// written to the order list is still found. Owners other than elements have no such shadow; theirs
// are ordinary items.
bool has_shadow(const Props& store, const Owner& owner) {
  if (owner.kind != Owner::Element) return false;
  if (contains(order(store, owner), kShadow)) return true;
  const Target target = Target::from(owner);
  // The opacity alone does not make a shadow.
  return std::ranges::any_of(std::span(kShadowKeys).first(5),
                             [&](std::string_view key) { return store.get(target, key).has_value(); });
}

bool has_blur(const Props& store, const Owner& owner) {
  if (owner.kind != Owner::Element) return false;
  return contains(order(store, owner), kBlur) || store.get(Target::from(owner), "blur").has_value();
}

// The reserved shadow and blur keep their flag beside their other keys on the owner, while other
// entries keep it on their item.
std::pair<Target, std::string> enabled_key(const Owner& owner, std::uint64_t entry) {
  if (entry == kShadow) return {Target::from(owner), "shadow.enabled"};
  if (entry == kBlur) return {Target::from(owner), "blur.enabled"};
  return {item_target(owner, entry), "enabled"};
}

Target item_target(const Owner& owner, std::uint64_t entry) {
  return Target::item_of(owner, Collection::Effects, entry);
}

// Empty for the reserved shadow and blur, whose values sit on the owner rather than on an item.
Values item_values(const Props& store, const Owner& owner, std::uint64_t entry) {
  Values out;
  if (entry == kShadow || entry == kBlur) return out;
  if (const auto* entries = store.entries(item_target(owner, entry))) {
    for (const auto& [key, value] : *entries) out.emplace_back(key, value);
  }
  return out;
}

// Translates the two short names into the type stored on an item; any other kind passes through
// unchanged. The function add needs this when a second shadow or blur becomes an item.
std::string_view engine_kind(std::string_view kind) {
  if (kind == "blur") return "gaussian_blur";
  if (kind == "shadow") return "drop_shadow";
  return kind;
}

std::vector<Entry> stack(const Props& store, const Owner& owner) {
  const auto stored = order(store, owner);
  const bool shadow = has_shadow(store, owner);
  const bool blur = has_blur(store, owner);
  std::vector<std::uint64_t> ids;
  // Reserved effects missing from the stored order go in front, shadow before blur: a stored list
  // of just 7 becomes shadow, blur, 7.
  if (shadow && !contains(stored, kShadow)) ids.push_back(kShadow);
  if (blur && !contains(stored, kBlur)) ids.push_back(kBlur);
  ids.insert(ids.end(), stored.begin(), stored.end());

  std::vector<Entry> out;
  for (const auto id : ids) {
    Entry entry;
    entry.id = id;
    if (id == kShadow) {
      // On an element a listed shadow always counts as present, so this skip applies to other
      // owners, where the reserved id has no meaning. The blur check below works the same way.
      if (!shadow) continue;
      entry.kind = "shadow";
    } else if (id == kBlur) {
      if (!blur) continue;
      entry.kind = "blur";
    } else {
      const auto type = store.get(item_target(owner, id), "type");
      if (!type) continue;
      entry.kind = type->display();
    }
    const auto [target, key] = enabled_key(owner, id);
    const auto enabled = store.get(target, key);
    // Only a stored false turns an effect off; a missing or non-boolean value counts as on.
    entry.enabled = !(enabled && enabled->as_bool() == false);
    out.push_back(std::move(entry));
  }
  return out;
}

bool make_3d_enabled(const Props& store, std::uint64_t element) {
  const Target target = Target::element(element);
  // The "make-3d.enabled" key wins, and the prototype key is read only if that one is absent. If
  // the value found is not a boolean, the answer comes from the element's group, and is false
  // without one.
  auto stored = store.get(target, "make-3d.enabled");
  if (!stored) stored = store.get(target, "prototype.make-3d");
  if (stored) {
    if (const auto on = stored->as_bool()) return *on;
  }
  const auto group = groups::group_of(store, element);
  return group && groups::scene_enabled(store, *group);
}

// Writes the merged order back, giving a key-only shadow or blur a real position and dropping
// entries that stack skips. Callers rely on this so that an index into the returned ids is also an
// index into the stored list.
std::vector<std::uint64_t> settle(Props& store, const Owner& owner) {
  std::vector<std::uint64_t> ids;
  for (const auto& entry : stack(store, owner)) ids.push_back(entry.id);
  store.set_items(owner, Collection::Effects, ids);
  return ids;
}

std::optional<std::uint64_t> add(Props& store, const Owner& owner, std::string_view kind) {
  const bool element = owner.kind == Owner::Element;
  // The reserved slot is used only for an element's first blur or shadow; a further one, or one on
  // another kind of owner, becomes an item.
  const bool new_blur = kind == "blur" && element && !has_blur(store, owner);
  const bool new_shadow = kind == "shadow" && element && !has_shadow(store, owner);
  return store
      .grouped([&](Props& s) -> std::optional<std::uint64_t> {
        const auto settled = settle(s, owner);
        const Target target = Target::from(owner);
        if (new_blur || new_shadow) {
          const std::uint64_t id = new_blur ? kBlur : kShadow;
          if (new_blur) {
            s.set(target, "blur", PropValue::number(8));
          } else {
            // The color key by itself is enough for has_shadow to report a shadow.
            s.set(target, "shadow.color", PropValue::text("#000000"));
          }
          s.insert_item_with_id(owner, Collection::Effects, id, settled.size(), {});
          return id;
        }
        const auto id = s.insert_item(owner, Collection::Effects, settled.size(),
                                      {{"type", PropValue::text(std::string(engine_kind(kind)))}});
        if (!id) return std::nullopt;
        return *id;
      })
      .first;
}

// Handles a menu choice, either "preset:12" or an effect kind. A malformed or unknown preset id
// adds nothing rather than being tried as a kind. Returns the ids of the effects added.
std::vector<std::uint64_t> pick(Props& store, const Owner& owner, std::string_view choice) {
  if (choice.starts_with("preset:")) {
    const auto id = detail::decimal_id(choice.substr(7));
    if (!id) return {};
    const auto found = preset(store, *id);
    if (!found) return {};
    return apply_preset(store, owner, *found);
  }
  if (choice.empty()) return {};
  if (const auto id = add(store, owner, choice)) return {*id};
  return {};
}

bool move_entry(Props& store, const Owner& owner, std::uint64_t entry, std::size_t position) {
  return store
      .grouped([&](Props& s) {
        // Settling first lets a shadow or blur known only by its keys be moved like any listed
        // entry.
        const auto settled = settle(s, owner);
        const auto at = std::ranges::find(settled, entry);
        if (at == settled.end()) return false;
        return s.move_item(owner, Collection::Effects, static_cast<std::size_t>(at - settled.begin()), position);
      })
      .first;
}

bool set_enabled(Props& store, const Owner& owner, std::uint64_t entry, bool enabled) {
  const auto [target, key] = enabled_key(owner, entry);
  // Turning an effect on removes the flag, since a missing flag already means on.
  return store.set(target, key, enabled ? std::nullopt : std::optional(PropValue::boolean(false)));
}

void reset(Props& store, const Owner& owner, std::uint64_t entry) {
  store.grouped([&](Props& s) {
    const Target target = Target::from(owner);
    if (entry == kShadow) {
      for (const auto key : kShadowKeys) s.set(target, key, std::nullopt);
      // Sets the same color as add does; with all the keys cleared, an unlisted shadow would
      // vanish instead of being reset.
      s.set(target, "shadow.color", PropValue::text("#000000"));
    } else if (entry == kBlur) {
      s.set(target, "blur", PropValue::number(8));
    } else {
      const Target item = item_target(owner, entry);
      for (const auto& key : s.keys(item)) {
        // The type must survive, because stack skips an item without one, and the on/off state is
        // not part of a reset.
        if (key != "type" && key != "enabled") s.set(item, key, std::nullopt);
      }
    }
  });
}

void remove(Props& store, const Owner& owner, std::uint64_t entry) {
  store.grouped([&](Props& s) {
    const Target target = Target::from(owner);
    if (entry == kBlur) {
      // Removing the id from the list is not enough: has_blur would still find the key and stack
      // would bring the blur back. The shadow keys below are cleared for the same reason.
      s.set(target, "blur", std::nullopt);
      s.set(target, "blur.enabled", std::nullopt);
    } else if (entry == kShadow) {
      s.clear_prefix(target, "shadow.");
    }
    keyframes::remove_effect_tracks(s, owner, entry);
    s.remove_item(owner, Collection::Effects, entry);
  });
}

// The copy goes in right after its source as an item of its own, even when the source is the
// reserved shadow or blur. Values come through the reader, because item_values returns nothing for
// those two.
std::optional<std::uint64_t> duplicate(Props& store, const Owner& owner, std::uint64_t entry,
                                       const ValuesReader& reader) {
  const auto entries = stack(store, owner);
  const auto at = std::ranges::find(entries, entry, &Entry::id);
  if (at == entries.end()) return std::nullopt;
  // A position in the stack stays valid after settle, which stores that same order.
  const auto position = static_cast<std::size_t>(at - entries.begin());
  const Values values = reader(store, owner, entry);
  if (!has_type(values)) return std::nullopt;
  return store
      .grouped([&](Props& s) -> std::optional<std::uint64_t> {
        settle(s, owner);
        const auto id = s.insert_item(owner, Collection::Effects, position + 1, values);
        if (!id) return std::nullopt;
        return *id;
      })
      .first;
}

// Presets that cannot be read are left out, so a position in this result may differ from one in
// the stored list; move_preset allows for that.
std::vector<Preset> presets(const Props& store) {
  std::vector<Preset> out;
  for (const auto id : store.items(Owner::deck(), Collection::Presets)) {
    if (auto found = read_preset(store, id)) out.push_back(std::move(*found));
  }
  return out;
}

std::optional<Preset> preset(const Props& store, std::uint64_t id) {
  // The id must be in the deck's preset list; properties found under an unlisted id do not count.
  if (!contains(store.items(Owner::deck(), Collection::Presets), id)) return std::nullopt;
  return read_preset(store, id);
}

std::string preset_choice(std::uint64_t id) { return "preset:" + std::to_string(id); }

Target preset_target(std::uint64_t id) { return Target::item_of(Owner::deck(), Collection::Presets, id); }

Values preset_values(const ValuesReader& reader, const Props& store, const Owner& owner, std::uint64_t entry) {
  Values values = reader(store, owner, entry);
  // Dropping the flag means effects that were off when saved come back on when the preset is
  // applied.
  std::erase_if(values, [](const auto& pair) { return pair.first == "enabled"; });
  return values;
}

std::optional<std::uint64_t> save_preset(Props& store, std::string_view name, const std::vector<Values>& entries) {
  if (entries.empty()) return std::nullopt;
  Values values{{"name", PropValue::text(std::string(name))}};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string prefix = "fx." + std::to_string(i) + ".";
    // Each value gets its effect's position as a prefix, so "type" of the second effect is stored
    // as "fx.1.type", the form read_preset takes apart.
    for (const auto& [key, value] : entries[i]) values.emplace_back(prefix + key, value);
  }
  const Owner deck = Owner::deck();
  const auto id = store.insert_item(deck, Collection::Presets, store.items(deck, Collection::Presets).size(), values);
  if (!id) return std::nullopt;
  return *id;
}

std::optional<std::uint64_t> save_entry_as_preset(Props& store, const Owner& owner, std::uint64_t entry,
                                                  std::string_view name, const ValuesReader& reader) {
  const auto entries = stack(store, owner);
  if (std::ranges::find(entries, entry, &Entry::id) == entries.end()) return std::nullopt;
  Values values = preset_values(reader, store, owner, entry);
  // An effect without a type would be dropped on reading, leaving a preset that never shows up, so
  // it is not saved.
  if (!has_type(values)) return std::nullopt;
  return save_preset(store, name, {std::move(values)});
}

std::optional<std::uint64_t> save_stack_as_preset(Props& store, const Owner& owner, std::string_view name,
                                                  const ValuesReader& reader) {
  std::vector<Values> entries;
  for (const auto& entry : stack(store, owner)) {
    Values values = preset_values(reader, store, owner, entry.id);
    // Effects without a type are passed over; if none remain, save_preset gets an empty list and
    // saves nothing.
    if (has_type(values)) entries.push_back(std::move(values));
  }
  return save_preset(store, name, entries);
}

std::vector<std::uint64_t> apply_preset(Props& store, const Owner& owner, const Preset& preset) {
  return store
      .grouped([&](Props& s) {
        settle(s, owner);
        std::vector<std::uint64_t> ids;
        for (const auto& values : preset.entries) {
          // The size is read again on each pass, so effects are appended after the existing ones
          // in preset order.
          const auto id = s.insert_item(owner, Collection::Effects, s.items(owner, Collection::Effects).size(), values);
          if (!id) break;  // an exhausted id lane adds nothing more
          ids.push_back(*id);
        }
        return ids;
      })
      .first;
}

// Both positions count within the readable presets, as listed by presets, and are translated to
// the stored list, so unreadable ones in between are kept. A target past the end is clamped.
bool move_preset(Props& store, std::size_t from, std::size_t to) {
  std::vector<std::uint64_t> shown;
  for (const auto& p : presets(store)) shown.push_back(p.id);
  if (from == to || from >= shown.size()) return false;
  const Owner deck = Owner::deck();
  auto stored = store.items(deck, Collection::Presets);
  const std::uint64_t moving = shown[from];
  shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(from));
  std::erase(stored, moving);
  const std::size_t c = std::min(to, shown.size());
  // With 1, 9, 2, 3 stored and 9 unreadable, moving position 0 to 1 leaves 2, 3 shown, so 1 goes
  // before 3, giving 9, 2, 1, 3. A move to the end goes right after the last readable preset. The
  // iterator is taken after the erase, which would have invalidated it.
  auto place = stored.end();
  if (c < shown.size()) {
    place = std::ranges::find(stored, shown[c]);
  } else if (!shown.empty()) {
    place = std::ranges::find(stored, shown.back());
    if (place != stored.end()) ++place;
  }
  stored.insert(place, moving);
  store.grouped([&](Props& s) { s.set_items(deck, Collection::Presets, stored); });
  return true;
}

void delete_preset(Props& store, std::uint64_t id) { store.remove_item(Owner::deck(), Collection::Presets, id); }

}  // namespace tsr_model::effects
