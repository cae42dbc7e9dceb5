/*
 * Translates a walkthrough between the store, where references are item ids, and flat named
 * fields, where they are positions counted from 1. export_fields writes fields such as
 * "version-2", "step-1-focus" and "mark-3-from". finish_import works on values already placed in
 * the store and turns positions back into ids, so the versions, steps and marks must exist before
 * it is called. What it cannot resolve is cleared and reported as a warning.
 */
#include "tsr_model/walkthrough/fields.hpp"
#include "../decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tsr_model/walkthrough/follow.hpp"
#include "tsr_model/walkthrough/legacy.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

using props::Collection;
using props::PropValue;

namespace {

// For ids 7 and 9, looking up 9 gives 2; an id that is not in the list gives no value.
std::optional<std::size_t> position_of(const std::vector<std::uint64_t>& order, std::uint64_t id) {
  const auto it = std::find(order.begin(), order.end(), id);
  if (it == order.end()) return std::nullopt;
  return static_cast<std::size_t>(it - order.begin()) + 1;
}

// A number holding an item id, as that item's position.
std::optional<PropValue> id_as_position(const PropValue& value, const std::vector<std::uint64_t>& order) {
  // Text, negative and fractional numbers, and ids no longer in the list give no value, and the
  // callers then leave the field out.
  if (value.is_text()) return std::nullopt;
  const auto n = value.as_f64();
  if (!n || *n < 0 || *n != std::trunc(*n)) return std::nullopt;
  const auto at = position_of(order, static_cast<std::uint64_t>(*n));
  if (!at) return std::nullopt;
  return PropValue::text(std::to_string(*at));
}

std::string quoted(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

}  // namespace

std::vector<Field> export_fields(const props::Props& store, std::uint64_t element) {
  const auto owner = props::Owner::element(element);
  const auto versions = store.items(owner, Collection::CodeVersions);
  const auto steps = store.items(owner, Collection::Walkthrough);
  const auto marks = store.items(owner, Collection::CodeMarks);
  std::vector<Field> out;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const auto t = version_target(element, versions[i]);
    const std::string n = std::to_string(i + 1);
    // The text is written even when empty, so that the numbering of versions has no gaps; a name
    // is written only if there is one.
    out.emplace_back("version-" + n, PropValue::text(text(store, t, "text")));
    if (const std::string name = text(store, t, "name"); !name.empty()) {
      out.emplace_back("version-" + n + "-name", PropValue::text(name));
    }
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto t = target(element, steps[i]);
    const std::string prefix = "step-" + std::to_string(i + 1);
    const std::size_t before = out.size();
    for (const std::string& key : store.keys(t)) {
      const PropValue value = *store.get(t, key);
      if (key == "version") {
        const VersionRef ref = VersionRef::parse(value);
        if (ref.kind == VersionRef::Final) out.emplace_back(prefix, PropValue::text("final"));
        if (ref.kind == VersionRef::Version) {
          // A reference to a version that is not in the list writes nothing, which leaves the step
          // to be exported like one that inherits.
          if (const auto at = position_of(versions, ref.id)) out.emplace_back(prefix, PropValue::text(std::to_string(*at)));
        }
      } else if (key == "focus-version") {
        if (auto at = id_as_position(value, versions)) out.emplace_back(prefix + "-" + key, std::move(*at));
      } else {
        out.emplace_back(prefix + "-" + key, value);
      }
    }
    // A step that wrote no field would vanish from the export and shift the numbers of those after
    // it, so it is written as "same".
    if (out.size() == before) out.emplace_back(prefix, PropValue::text("same"));
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const auto t = mark_target(element, marks[i]);
    const std::string prefix = "mark-" + std::to_string(i + 1);
    out.emplace_back(prefix, PropValue::text(text(store, t, "kind")));
    for (const std::string& key : store.keys(t)) {
      if (key == "kind") continue;
      const PropValue value = *store.get(t, key);
      const std::string name = prefix + "-" + key;
      // The words "start" and "end" pass through unchanged, while step ids become positions: with
      // steps 4 and 6, "6" is written as "2".
      if (key == "from" || key == "until") {
        const std::string shown = value.display();
        if (shown == "end" || shown == "start") {
          out.emplace_back(name, PropValue::text(shown));
        } else if (const auto id = detail::decimal_id(shown)) {
          if (const auto at = position_of(steps, *id)) out.emplace_back(name, PropValue::text(std::to_string(*at)));
        }
      } else if (key == "to-mark") {
        if (auto at = id_as_position(value, marks)) out.emplace_back(name, std::move(*at));
      } else if (key == "at-version" || key == "to-version") {
        if (auto at = id_as_position(value, versions)) out.emplace_back(name, std::move(*at));
      } else {
        out.emplace_back(name, value);
      }
    }
  }
  return out;
}

// Resolves the references of steps first, then those of marks, and runs migrate last, when ids are
// back in place. The item lists are read once at the top, and positions in the fields index into
// them.
void finish_import(props::Props& store, std::uint64_t element, std::string_view code, std::vector<std::string>& warnings) {
  const auto owner = props::Owner::element(element);
  const auto versions = store.items(owner, Collection::CodeVersions);
  const auto steps = store.items(owner, Collection::Walkthrough);
  const auto marks = store.items(owner, Collection::CodeMarks);
  for (const std::uint64_t step : steps) {
    const auto t = target(element, step);
    if (const auto value = store.get(t, "version")) {
      const std::string shown = value->display();
      // Copied into its own string, since it is used in the comparisons and the warning below.
      const std::string tv(props::trim_unicode_space(shown));
      std::optional<PropValue> stored;
      bool error = false;
      // These leave stored empty, so the property is removed and the step inherits.
      if (tv.empty() || tv == "same" || tv == "inherit") {
      } else if (tv == "final") {
        stored = PropValue::text("final");
      } else if (const auto n = detail::decimal_id(tv)) {
        // Numbers are tried before names, so a version named "2" cannot be reached by that name.
        // With versions 7 and 9, the value "2" is stored as "9".
        if (*n >= 1 && *n <= versions.size()) {
          stored = PropValue::text(std::to_string(versions[static_cast<std::size_t>(*n - 1)]));
        } else {
          error = true;
        }
      } else {
        const auto named = std::find_if(versions.begin(), versions.end(), [&](std::uint64_t v) {
          return text(store, version_target(element, v), "name") == tv;
        });
        if (named != versions.end()) {
          stored = PropValue::text(std::to_string(*named));
        } else {
          error = true;
        }
      }
      if (error) warnings.push_back("Walkthrough step version " + quoted(tv) + " is not one of the code\u2019s versions.");
      // An unresolved reference also ends up here with no value, so after the warning the step
      // simply inherits.
      store.set(t, "version", stored);
    }
    // Runs for steps without a version too, because a focus does not depend on one being set.
    fix_anchor(store, t, "focus", element, code, versions, warnings);
  }
  for (const std::uint64_t mark : marks) {
    const auto t = mark_target(element, mark);
    for (const char* key : {"from", "until"}) {
      const auto value = store.get(t, key);
      if (!value) continue;
      const std::string shown = value->display();
      const std::string tv(props::trim_unicode_space(shown));
      if (tv.empty() || tv == "end" || tv == "same" || tv == "start") {
        store.set(t, key, tv.empty() || tv == "same" ? std::nullopt : std::optional(PropValue::text(tv)));
        continue;
      }
      const auto n = detail::decimal_id(tv);
      if (n && *n >= 1 && *n <= steps.size()) {
        store.set(t, key, PropValue::text(std::to_string(steps[static_cast<std::size_t>(*n - 1)])));
      } else {
        warnings.push_back("Walkthrough mark " + std::string(key) + " " + quoted(shown) + " is not a step number.");
        store.set(t, key, std::nullopt);
      }
    }
    // Has to follow the loop above, which may have just removed an invalid "from". The mark then
    // begins at the first step, or at "start" if there are no steps.
    if (!store.get(t, "from")) {
      store.set(t, "from", PropValue::text(steps.empty() ? std::string("start") : std::to_string(steps.front())));
    }
    fix_anchor(store, t, "at", element, code, versions, warnings);
    fix_anchor(store, t, "to", element, code, versions, warnings);
    if (const auto value = store.get(t, "to-mark")) {
      const std::string shown = value->display();
      // Both "mark-3" and "3" are accepted. rest is a view into shown, so shown must stay alive
      // until the number is read.
      std::string_view rest = props::trim_unicode_space(shown);
      while (rest.starts_with("mark-")) rest.remove_prefix(5);
      const auto n = detail::decimal_id(rest);
      if (n && *n >= 1 && *n <= marks.size()) {
        // Stored as a number, unlike the step references above, because export_fields reads it
        // through id_as_position, which turns text away.
        store.set(t, "to-mark", PropValue::number(static_cast<double>(marks[static_cast<std::size_t>(*n - 1)])));
      } else {
        warnings.push_back("Walkthrough arrow destination " + quoted(shown) + " is not a mark number.");
        store.set(t, "to-mark", std::nullopt);
      }
    }
  }
  (void)migrate(store, element, code);
}

}  // namespace tsr_model::walkthrough
