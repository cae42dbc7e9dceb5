/*
 * Checks how steps written with the older keys, such as lines, columns, show and hide, are turned
 * into focus anchors, marks and code versions. The legacy function builds that record from a list
 * of step ids and reports bad values through a callback. Reading with of applies the same
 * conversion without touching the store, whereas migrate writes it back and drops the old keys.
 * Migration must therefore be followed by a fresh read, and a second run has to find nothing to
 * do.
 */
#include "tsr_model/walkthrough/legacy.hpp"

#include <gtest/gtest.h>

#include "tsr_model/walkthrough/read.hpp"

namespace tsr_model::walkthrough {
namespace {

using props::Collection;
using props::PropValue;

constexpr std::uint64_t kElement = 6;
const std::string kCode = "one\nabcdef\nthree\nfour\nfive";

// Holds a store for one element and adds steps to it, so tests refer to a step by its returned id
// rather than by position.
struct Doc {
  props::Props store;
  // Inserting at the current size appends the step, so call order is step order and warnings can
  // be matched to numbers. The insert must succeed, because its optional id is dereferenced at
  // once.
  std::uint64_t step(std::vector<std::pair<std::string, PropValue>> values) {
    const auto owner = props::Owner::element(kElement);
    return *store.insert_item(owner, Collection::Walkthrough, store.items(owner, Collection::Walkthrough).size(), values);
  }
  std::vector<std::string> keys(std::uint64_t id) const { return store.keys(target(kElement, id)); }
};

TEST(LegacyWalkthrough, ReadsFocusMarksAndWarnings) {
  Doc doc;
  // This step uses a current key and is left out of the ids passed to legacy. It still counts in
  // the numbering, which is why the third id passed is reported as step 4.
  doc.step({{"notes", PropValue::text("current")}});
  const auto cols = doc.step({{"lines", PropValue::number(2)}, {"columns", PropValue::text("2-4")},
                              {"highlight", PropValue::text("yes")}});
  const auto wide = doc.step({{"lines", PropValue::text("3-5")}, {"columns", PropValue::text("1")},
                              {"highlight", PropValue::boolean(true)}, {"tint", PropValue::number(3)},
                              {"label", PropValue::text(" note ")}, {"placement", PropValue::text("above")},
                              {"gap", PropValue::number(20)}, {"connector", PropValue::text("line")},
                              {"enter", PropValue::text("draw")}});
  const auto bad = doc.step({{"lines", PropValue::text("9")}, {"show", PropValue::text("1, x")}});
  const auto cols_bad = doc.step({{"lines", PropValue::text("2")}, {"columns", PropValue::text("2-9")},
                                  {"connector", PropValue::text("arrow")}, {"to", PropValue::text("7")}});
  std::vector<std::string> warnings;
  const Legacy record = legacy(doc.store, kElement, kCode, {cols, wide, bad, cols_bad},
                               [&](std::string w) { warnings.push_back(std::move(w)); });
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Walkthrough step 4 cannot show lines \u2018x\u2019. Use line numbers from 1 to 5.",
                          "Walkthrough step 4 needs a line or range between 1 and 5.",
                          "Walkthrough step 5 needs a single focus line and columns within its text.",
                          "Walkthrough step 5 needs a connector destination between 1 and 5.",
                      }));
  ASSERT_EQ(record.steps.size(), 4u);
  EXPECT_EQ(record.steps[0].focus, (Anchor{std::nullopt, "bcd", 5, AnchorKind::Text}));
  EXPECT_EQ(record.steps[1].focus, (Anchor{std::nullopt, "three\nfour\nfive", 11, AnchorKind::Lines}));
  // Without a valid line there is no focus, and dimming is zero as well, so the code is not
  // darkened around nothing.
  EXPECT_EQ(record.steps[2].focus, std::nullopt);
  EXPECT_EQ(record.steps[2].dim, 0.0f);
  EXPECT_EQ(record.steps[3].focus, (Anchor{std::nullopt, "abcdef", 4, AnchorKind::Lines}));
  EXPECT_EQ(record.effects.size(), 3u);

  std::vector<std::pair<MarkKind, std::uint64_t>> marks;
  for (const Mark& m : record.marks) marks.emplace_back(m.kind, *m.from);
  // A bracket comes with a focus on whole lines, not with one on columns: the first step has none,
  // while the last gets one through its fallback. The step with no focus adds no mark.
  EXPECT_EQ(marks, (std::vector<std::pair<MarkKind, std::uint64_t>>{{MarkKind::Highlight, wide},
                                                                    {MarkKind::Bracket, wide},
                                                                    {MarkKind::Label, wide},
                                                                    {MarkKind::Bracket, cols_bad}}));
  const Mark& label = record.marks[2];
  // Label text keeps its outer blanks, and a gap of 20 is cut to 8.
  EXPECT_EQ(label.text, " note ");
  EXPECT_EQ(label.placement, Placement::Below);
  EXPECT_EQ(label.gap, 8.0f);
  EXPECT_EQ(label.connector, Connector::Line);
  EXPECT_EQ(label.enter, Effect::Fade);  // draw is not a label's entrance
  // The step's tint is a number, not text, so it yields no colour.
  EXPECT_FALSE(record.marks[0].color);
  EXPECT_EQ(record.marks[1].enter, Effect::Draw);
  EXPECT_TRUE(record.versions.size() == 5u);
}

TEST(LegacyWalkthrough, MigratesOnceToTheCurrentForm) {
  Doc doc;
  const auto plain = doc.step({{"notes", PropValue::text("kept")}});
  const auto first = doc.step({{"lines", PropValue::text("1")}, {"hide", PropValue::text("4-5")},
                               {"enter", PropValue::text("wobble")}, {"highlight", PropValue::boolean(true)}});
  const auto second = doc.step({{"lines", PropValue::text("4-5")}, {"show", PropValue::text("4-5")},
                                {"exit", PropValue::text("pop")}});
  const Walkthrough shown = of(doc.store, kElement, kCode);  // in memory only
  EXPECT_TRUE(shown.legacy);
  EXPECT_EQ(shown.steps[2].version, VersionRef::final_code());
  EXPECT_EQ(shown.steps[2].motion.exit, Effect::Pop);
  // The old key is still there after the read, which proves that of did not write to the store.
  EXPECT_TRUE(doc.store.get(target(kElement, first), "lines"));

  ASSERT_TRUE(migrate(doc.store, kElement, kCode));
  // A step without old keys gains just keep-space, and its notes survive.
  EXPECT_EQ(doc.keys(plain), (std::vector<std::string>{"keep-space", "notes"}));
  // The unknown entrance "wobble" is dropped, while the valid exit of the other step is kept.
  EXPECT_EQ(doc.keys(first), (std::vector<std::string>{"dim", "focus", "focus-hint", "focus-kind", "keep-space",
                                                        "version"}));
  // The value was widened from float, so the expectation must widen 0.68f too: the double 0.68 is
  // a different number and would not compare equal.
  EXPECT_EQ(doc.store.get(target(kElement, first), "dim"), PropValue::number(static_cast<double>(0.68f)));
  EXPECT_EQ(doc.store.get(target(kElement, second), "version"), PropValue::text("final"));
  EXPECT_EQ(doc.store.get(target(kElement, second), "exit"), PropValue::text("pop"));
  const auto versions = doc.store.items(props::Owner::element(kElement), Collection::CodeVersions);
  // Two texts are stored: the full code and the shortened one. The step points to its text by the
  // id of the version item, not by its position.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(text(doc.store, version_target(kElement, versions[0]), "text"), "one\nabcdef\nthree\nfour\nfive");
  EXPECT_EQ(text(doc.store, version_target(kElement, versions[1]), "text"), "one\nabcdef\nthree");
  EXPECT_EQ(text(doc.store, target(kElement, first), "version"), std::to_string(versions[1]));

  const Walkthrough after = of(doc.store, kElement, kCode);
  EXPECT_FALSE(after.legacy);
  EXPECT_EQ(after.marks.size(), 3u);  // highlight and bar of step 2, bar of step 3
  EXPECT_EQ(after.steps[1].focus, (Anchor{std::nullopt, "one", 0, AnchorKind::Lines}));

  // The unchanged revision is the stronger check: a run that rewrote equal values could still
  // return false but would show up here.
  const auto revision = doc.store.revision();
  EXPECT_FALSE(migrate(doc.store, kElement, kCode));
  EXPECT_EQ(doc.store.revision(), revision);
  // Element 99 has nothing stored and is passed over, and the batch reports false when no element
  // changed.
  EXPECT_FALSE(migrate_all(doc.store, {{kElement, kCode}, {99, "x"}}));
}

}  // namespace
}  // namespace tsr_model::walkthrough
