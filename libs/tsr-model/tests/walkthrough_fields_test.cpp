/*
 * Tests how a walkthrough is written out as flat named fields and read back. In the store, steps
 * and marks refer to other items by id. Export turns those ids into positions counted from 1, so
 * the fields mean the same in another store. Import goes in two stages: raw fields are first put
 * onto new items, then `finish_import` replaces positions and names with the new ids. It has to
 * run last because it looks up items that must already exist, and what it can't resolve it removes
 * with a warning.
 */
#include "tsr_model/walkthrough/fields.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {
namespace {

using props::Collection;
using props::PropValue;

std::uint64_t append(props::Props& store, std::uint64_t element, Collection c,
                     std::vector<std::pair<std::string, PropValue>> values) {
  const auto owner = props::Owner::element(element);
  // Inserting at the current size keeps items in call order, and the exported numbers depend on
  // that order.
  return *store.insert_item(owner, c, store.items(owner, c).size(), values);
}

// What the Markdown import does with a fence: raw fields onto new items.
void store_fields(props::Props& store, std::uint64_t element, const std::vector<Field>& fields) {
  // Maps a prefix such as `step-2` to the item made for it, so the first field of an item creates
  // it and later ones add to it.
  std::map<std::string, std::uint64_t> made;
  for (const auto& [name, value] : fields) {
    // Only the first two hyphens split the name: `step-3-focus-hint` gives kind `step`, item
    // `step-3` and key `focus-hint`. A bare `step-3` has no second hyphen, so the item is the
    // whole name and the key stays empty.
    const std::size_t first = name.find('-');
    const std::size_t second = name.find('-', first + 1);
    const std::string kind = name.substr(0, first);
    const std::string item = name.substr(0, second);
    const std::string key = second == std::string::npos ? "" : name.substr(second + 1);
    const Collection c = kind == "version" ? Collection::CodeVersions : kind == "step" ? Collection::Walkthrough
                                                                                     : Collection::CodeMarks;
    if (!made.contains(item)) made[item] = append(store, element, c, {});
    const auto t = props::Target::item_of(props::Owner::element(element), c, made[item]);
    // A field without a key holds the item's main value: the text of a version, the version of a
    // step or the kind of a mark.
    const std::string stored = !key.empty() ? key : kind == "version" ? "text" : kind == "step" ? "version" : "kind";
    store.set(t, stored, value);
  }
}

TEST(WalkthroughFields, ExportAndImportRoundTrip) {
  props::Props store;
  const std::uint64_t el = 2;
  const auto v1 = append(store, el, Collection::CodeVersions, {{"text", PropValue::text("a")}, {"name", PropValue::text("One")}});
  const auto v2 = append(store, el, Collection::CodeVersions, {{"text", PropValue::text("a\nb")}, {"name", PropValue::text("Two")}});
  (void)v1;
  // This step has no version of its own, which export writes as `same`.
  append(store, el, Collection::Walkthrough, {});
  const auto s2 = append(store, el, Collection::Walkthrough, {{"version", PropValue::text(std::to_string(v2))},
                                                               {"delay", PropValue::number(1)}});
  append(store, el, Collection::Walkthrough, {{"version", PropValue::text("final")},
                                              {"focus", PropValue::text("b")}, {"focus-hint", PropValue::number(2)},
                                              {"focus-version", PropValue::number(static_cast<double>(v2))}});
  const auto m1 = append(store, el, Collection::CodeMarks, {{"kind", PropValue::text("highlight")},
                                                             {"at", PropValue::text("a")}, {"from", PropValue::text("start")}});
  append(store, el, Collection::CodeMarks, {{"kind", PropValue::text("arrow")}, {"from", PropValue::text(std::to_string(s2))},
                                            {"until", PropValue::text("end")},
                                            {"to-mark", PropValue::number(static_cast<double>(m1))}});
  const auto fields = export_fields(store, el);
  std::vector<std::string> names;
  for (const auto& f : fields) names.push_back(f.first);
  // Items are grouped as versions, steps, then marks. The bare field comes first for versions and
  // marks, but after the other fields for steps, as with `step-2-delay` and `step-2`.
  EXPECT_EQ(names, (std::vector<std::string>{"version-1", "version-1-name", "version-2", "version-2-name", "step-1",
                                             "step-2-delay", "step-2", "step-3-focus", "step-3-focus-hint",
                                             "step-3-focus-version", "step-3", "mark-1", "mark-1-at", "mark-1-from",
                                             "mark-2", "mark-2-from", "mark-2-to-mark", "mark-2-until"}));
  EXPECT_EQ(fields[4].second, PropValue::text("same"));
  // The step stores the id of the second version, and export gives its position, 2. The same
  // happens to the focus version and the arrow's target mark, which come out as text although they
  // are stored as numbers.
  EXPECT_EQ(fields[6].second, PropValue::text("2"));
  EXPECT_EQ(fields[9].second, PropValue::text("2"));
  EXPECT_EQ(fields[16].second, PropValue::text("1"));

  props::Props other;
  // The second store has its own id lane and uses element 9 instead of 2, yet its export must
  // match, since the fields carry positions and not ids.
  other.set_id_lane(3);
  store_fields(other, 9, fields);
  std::vector<std::string> warnings;
  finish_import(other, 9, "a\nb", warnings);
  // The message after `<<` is evaluated only on failure, so `front()` isn't called on an empty
  // list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(export_fields(other, 9), fields);
}

TEST(WalkthroughFields, ImportWarnsAndFallsBack) {
  props::Props store;
  const std::uint64_t el = 5;
  // There is a single version, so a step asking for version 2 can't be resolved, while ` Version 1
  // ` matches by name once the spaces are trimmed.
  append(store, el, Collection::CodeVersions, {{"text", PropValue::text("x")}, {"name", PropValue::text("Version 1")}});
  const auto by_position = append(store, el, Collection::Walkthrough, {{"version", PropValue::text("2")}});
  const auto by_name = append(store, el, Collection::Walkthrough, {{"version", PropValue::text(" Version 1 ")}});
  // Step numbers start at 1, so an `until` of 0 is refused. `mark-x` fails because no number
  // follows the prefix, whereas `mark-1` below is accepted.
  const auto mark = append(store, el, Collection::CodeMarks, {{"kind", PropValue::text("arrow")},
                                                               {"until", PropValue::text("0")},
                                                               {"to-mark", PropValue::text("mark-x")}});
  const auto second = append(store, el, Collection::CodeMarks, {{"kind", PropValue::text("label")},
                                                                 {"to-mark", PropValue::text("mark-1")}});
  std::vector<std::string> warnings;
  finish_import(store, el, "x", warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Walkthrough step version \u201c2\u201d is not one of the code\u2019s versions.",
                          "Walkthrough mark until \u201c0\u201d is not a step number.",
                          "Walkthrough arrow destination \u201cmark-x\u201d is not a mark number.",
                      }));
  // The step itself survives; just its unresolved version is removed.
  EXPECT_FALSE(store.get(target(el, by_position), "version"));
  EXPECT_EQ(store.get(target(el, by_name), "version"),
            PropValue::text(std::to_string(store.items(props::Owner::element(el), Collection::CodeVersions)[0])));
  // The mark was given no `from`, so import starts it at the first step.
  EXPECT_EQ(store.get(mark_target(el, mark), "from"), PropValue::text(std::to_string(by_position)));
  EXPECT_FALSE(store.get(mark_target(el, mark), "until"));
  // A resolved mark reference is stored as a number, unlike the step's version and the mark's
  // `from`, which are ids in text form.
  EXPECT_EQ(store.get(mark_target(el, second), "to-mark"), PropValue::number(static_cast<double>(mark)));
}

}  // namespace
}  // namespace tsr_model::walkthrough
