/*
 * Reads and edits the emphasis animations of an element, which can be stored in two forms: one
 * legacy "emphasis" value with "emphasis." settings beside it, or items in a collection.
 * emphasis_entries merges both into one list, and reading, conflict checks and moves work from
 * that list. add_emphasis and move_emphasis first call materialize_emphasis, which turns the
 * legacy value into an item, so that ordering deals with items alone. Stagger, stagger delay and
 * trigger stay on the element and are shared by its emphasis effects.
 */
#include "tsr_model/anim/emphasis.hpp"

#include <algorithm>

#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_model::anim {

using props::Collection;
using props::Owner;
using props::PropValue;
using props::Props;
using props::Target;

namespace {

constexpr std::string_view kPrefix = "emphasis.";

bool is_entry_name(std::string_view name) { return !name.empty() && name != "off"; }

// The legacy setting keys to clear: every "emphasis.{setting}" but the shared ones.
std::vector<std::string> legacy_keys(const Props& props, std::uint64_t element) {
  std::vector<std::string> keys;
  for (auto& [setting, value] : legacy_emphasis_fields(props, element)) keys.push_back(std::string(kPrefix) + setting);
  return keys;
}

void clear_legacy(Props& props, std::uint64_t element) {
  const Target own = Target::element(element);
  // legacy_keys returns copies of the names, so the property map is not being walked while its
  // entries are cleared.
  for (const std::string& k : legacy_keys(props, element)) props.set(own, k, std::nullopt);
  props.set(own, "emphasis", std::nullopt);
}

}  // namespace

// These settings are read from the element even for an item, so they must survive when the legacy
// form is cleared.
bool shared_emphasis_field(std::string_view name) {
  return name == "stagger" || name == "stagger-delay" || name == "trigger";
}

// The legacy entry comes first and has no item id. Items with a missing, empty or "off" type are
// left out, so an index into this list can differ from the position in the collection.
std::vector<EmphasisEntry> emphasis_entries(const Props& props, std::uint64_t element) {
  std::vector<EmphasisEntry> out;
  if (const auto legacy = props.get(Target::element(element), "emphasis")) {
    if (const auto name = legacy->as_str(); name && is_entry_name(*name)) {
      out.push_back({std::nullopt, std::string(*name)});
    }
  }
  for (const std::uint64_t item : props.items(Owner::element(element), Collection::Emphasis)) {
    const auto type = props.get(emphasis_target(element, item), "type");
    if (!type) continue;
    if (const auto name = type->as_str(); name && is_entry_name(*name)) out.push_back({item, std::string(*name)});
  }
  return out;
}

std::vector<Anim> emphasis_animations(const Props& props, std::uint64_t element, const std::optional<Scope>& scope,
                                      std::optional<std::uint64_t> slide) {
  const auto entries = emphasis_entries(props, element);
  std::vector<Anim> read;
  if (entries.empty()) {
    // With no entries on the element, a read without an item can still find an emphasis in the
    // theme.
    if (auto a = Anim::read_effect(props, element, Phase::Emphasis, scope, slide, std::nullopt)) {
      read.push_back(std::move(*a));
    }
    return read;
  }
  for (const EmphasisEntry& entry : entries) {
    if (auto a = Anim::read_effect(props, element, Phase::Emphasis, scope, slide, entry.item)) {
      read.push_back(std::move(*a));
    }
  }
  // Duplicates are removed after reading, because "default" has become a real effect name by then
  // and entries that yield no animation are gone.
  return dedupe_emphasis(std::move(read));
}

std::optional<std::string_view> emphasis_conflict(const Props& props, std::uint64_t element,
                                                  std::string_view effect) {
  const std::string_view wanted = emphasis_property(effect);
  for (const EmphasisEntry& entry : emphasis_entries(props, element)) {
    std::string name = entry.effect;
    // "default" has to be resolved before the comparison, otherwise emphasis_property would label
    // it "Highlight". The lookup mirrors the one in read_effect.
    if (name == "default") name = resolve::element_default(props, "emphasis").value_or("pulse");
    if (emphasis_property(name) == wanted) return wanted;
  }
  return std::nullopt;
}

// Returns the names without their prefix, so "emphasis.duration" comes back as "duration", the
// form in which an item stores it.
std::vector<std::pair<std::string, PropValue>> legacy_emphasis_fields(const Props& props, std::uint64_t element) {
  std::vector<std::pair<std::string, PropValue>> out;
  const props::KeyMap* entries = props.entries(Target::element(element));
  if (!entries) return out;
  // Keys with a common prefix lie next to each other in the sorted map, so the walk can stop at
  // the first mismatch. The bare "emphasis" key has no dot and is not matched.
  for (auto it = entries->lower_bound(kPrefix); it != entries->end() && it->first.starts_with(kPrefix); ++it) {
    std::string rest = it->first.substr(kPrefix.size());
    if (shared_emphasis_field(rest)) continue;
    out.emplace_back(std::move(rest), it->second);
  }
  return out;
}

void materialize_emphasis(Props& props, std::uint64_t element) {
  props.grouped([&](Props& p) {
    const auto legacy = p.get(Target::element(element), "emphasis");
    const auto name = legacy ? legacy->as_str() : std::nullopt;
    if (name && is_entry_name(*name)) {
      auto values = legacy_emphasis_fields(p, element);
      values.emplace_back("type", PropValue::text(std::string(*name)));
      (void)p.insert_item(Owner::element(element), Collection::Emphasis, 0, values);
    }
    // Runs even when there was no usable legacy name, which removes settings left behind by an
    // "off" value. A second call finds nothing to convert.
    clear_legacy(p, element);
  });
}

// Both checks come before the group, so a refused effect changes nothing, not even the legacy
// form.
std::optional<std::uint64_t> add_emphasis(Props& props, std::uint64_t element, std::string_view effect) {
  if (std::ranges::find(kEmphasisEffects, effect) == kEmphasisEffects.end()) return std::nullopt;
  if (emphasis_conflict(props, element, effect)) return std::nullopt;
  return props
      .grouped([&](Props& p) -> std::optional<std::uint64_t> {
        materialize_emphasis(p, element);
        const Owner owner = Owner::element(element);
        // Counted after the conversion, so the new effect lands behind a legacy one that has just
        // become an item.
        const std::size_t end = p.items(owner, Collection::Emphasis).size();
        auto id = p.insert_item(owner, Collection::Emphasis, end, {{"type", PropValue::text(std::string(effect))}});
        if (!id) return std::nullopt;
        return *id;
      })
      .first;
}

// Both positions are indexes into emphasis_entries, not into the collection. Equal or out-of-range
// positions return false before anything is converted.
bool move_emphasis(Props& props, std::uint64_t element, std::size_t from, std::size_t to) {
  if (from == to || std::max(from, to) >= emphasis_entries(props, element).size()) return false;
  return props
      .grouped([&](Props& p) {
        materialize_emphasis(p, element);
        const auto entries = emphasis_entries(p, element);
        const Owner owner = Owner::element(element);
        const auto items = p.items(owner, Collection::Emphasis);
        // Translates an entry index to a collection index. With items A, B and C where B is "off",
        // the entries are A and C, so entry 1 maps to position 2.
        const auto place = [&](std::size_t entry) -> std::optional<std::size_t> {
          if (entry >= entries.size() || !entries[entry].item) return std::nullopt;
          const auto it = std::ranges::find(items, *entries[entry].item);
          if (it == items.end()) return std::nullopt;
          return static_cast<std::size_t>(it - items.begin());
        };
        const auto a = place(from);
        const auto b = place(to);
        // Every entry is an item once the legacy one is materialized; a
        // missing one means the order list is damaged, so nothing moves.
        if (!a || !b) return false;
        return p.move_item(owner, Collection::Emphasis, *a, *b);
      })
      .first;
}

// Without an item id the legacy effect is meant, and clear_legacy leaves the shared settings in
// place.
void remove_emphasis(Props& props, std::uint64_t element, std::optional<std::uint64_t> item) {
  props.grouped([&](Props& p) {
    if (item) {
      p.remove_item(Owner::element(element), Collection::Emphasis, *item);
    } else {
      clear_legacy(p, element);
    }
  });
}

}  // namespace tsr_model::anim
