/*
 * Checks the values a walkthrough is built from: excerpts, version references, named options, and
 * anchors that find their text again in another version of the code. An anchor holds an excerpt, a
 * byte offset as a hint, and the version it was taken from. Resolving it looks near the hint,
 * carries the position through a diff when the versions differ, and yields nothing when the text
 * was replaced. A missing version stands for the element's own code throughout, and offsets count
 * bytes with the end excluded.
 */
#include "tsr_model/walkthrough/model.hpp"

#include <gtest/gtest.h>

namespace tsr_model::walkthrough {
namespace {

using props::PropValue;

// The excerpt is the trimmed first line, with an ellipsis when text was cut off. The limit is 32
// characters: the 40-character sample stops after 26 letters and six digits. A trailing line break
// alone adds no ellipsis.
TEST(Walkthrough, Excerpts) {
  struct Case { std::string_view text; std::string want; };
  const Case cases[] = {
      {"  let a = 1;  \n  b", "let a = 1;\u2026"},
      {std::string_view("abcdefghijklmnopqrstuvwxyz0123456789ABCD"), "abcdefghijklmnopqrstuvwxyz012345\u2026"},
      {"", ""},
      {" \n\t ", ""},
      {"short", "short"},
      {"line\r\n", "line"},
  };
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.text), c.want) << c.text;
}

// A number loses its fraction, so 3.9 means version 3, but the text "3.5" is refused. Text with
// more digits than 64 bits can hold also counts as no reference instead of wrapping round.
TEST(Walkthrough, ParsesVersionReferences) {
  struct Case { std::optional<PropValue> value; VersionRef want; };
  const Case cases[] = {
      {std::nullopt, VersionRef::inherit()},
      {PropValue::number(3.9), VersionRef::version(3)},
      {PropValue::text("+7"), VersionRef::version(7)},
      {PropValue::text("-1"), VersionRef::inherit()},
      {PropValue::text("abc"), VersionRef::inherit()},
      {PropValue::text("3.5"), VersionRef::inherit()},
      {PropValue::text(" final "), VersionRef::final_code()},
      {PropValue::text("same"), VersionRef::inherit()},
      {PropValue::text("+"), VersionRef::inherit()},
      {PropValue::text("99999999999999999999"), VersionRef::inherit()},
      {PropValue::number(-2), VersionRef::inherit()},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionRef::parse(c.value), c.want) << (c.value ? c.value->display() : "none");
  // References are written as text, and inherit has no value, so it is represented by a missing
  // key.
  EXPECT_EQ(VersionRef::version(12).value(), PropValue::text("12"));
  EXPECT_EQ(VersionRef::final_code().value(), PropValue::text("final"));
  EXPECT_EQ(VersionRef::inherit().value(), std::nullopt);
}

// Matching is by exact case and accepts older or alternative words for some options. Triggers and
// cameras fall back to a default on an unknown word, while effects and mark kinds return nothing,
// which lets the caller choose.
TEST(Walkthrough, ParsesEnumerations) {
  EXPECT_EQ(parse_trigger("With"), Trigger::Click);
  EXPECT_EQ(parse_trigger("with"), Trigger::WithPrevious);
  EXPECT_EQ(parse_trigger("after-previous"), Trigger::AfterPrevious);
  EXPECT_EQ(parse_camera("Follow"), Camera::Auto);
  EXPECT_EQ(parse_camera("overview"), Camera::Fit);
  EXPECT_EQ(parse_morph("dissolve"), Morph::Fade);
  EXPECT_EQ(parse_removal("strike-out"), Removal::Strike);
  EXPECT_EQ(parse_effect("retract"), Effect::Draw);
  EXPECT_EQ(parse_effect("slide"), std::nullopt);
  EXPECT_EQ(parse_mark_kind("callout"), MarkKind::Label);
  EXPECT_EQ(parse_mark_kind("Note"), std::nullopt);
  EXPECT_EQ(id(Trigger::WithPrevious), "with-previous");
  EXPECT_EQ(id(Effect::Type), "type");
  EXPECT_EQ(title(MarkKind::Inline), "Inline Note");
  EXPECT_EQ(styles(MarkKind::Strike).back().second, "Cross-out");
}

// The final code and version 11 differ in the call on the second line, and version 10 has no
// second line at all. The resolve cases depend on these byte offsets: in the final code "run"
// starts at 14 and the closing brace is at 21.
Walkthrough sample() {
  Walkthrough w;
  w.text = "fn main() {\n  run();\n}\n";
  w.versions = {{"First", "fn main() {}\n", 10}, {"   ", "fn main() {\n  start();\n}\n", 11}};
  CodeStep a;
  a.id = 40, a.number = 1;
  CodeStep b;
  b.id = 41, b.number = 2;
  w.steps = {a, b};
  return w;
}

TEST(Walkthrough, Accessors) {
  const Walkthrough w = sample();
  // A blank name is replaced by the position in the list, not by the id, so id 11 reads "Version
  // 2". An unknown id reads as the final code.
  EXPECT_EQ(w.version_name(11), "Version 2");
  EXPECT_EQ(w.version_name(10), "First");
  EXPECT_EQ(w.version_name(99), "Final");
  EXPECT_EQ(w.version_name(std::nullopt), "Final");
  // State 0 has no step, and neither has a state past the last, so both give no id. States count
  // from 1, as does step_index.
  EXPECT_EQ(from_for_state(w, 0), std::nullopt);
  EXPECT_EQ(from_for_state(w, 2), 41u);
  EXPECT_EQ(from_for_state(w, 3), std::nullopt);
  EXPECT_EQ(w.step_index(41), 2u);
  EXPECT_EQ(w.step_index(7), std::nullopt);
  EXPECT_EQ(w.text_of(77), w.text);
  EXPECT_EQ(w.steps[1].title(), "Step 2");
  Walkthrough versions_only;
  // Stored versions alone make a walkthrough count as present, even without steps or marks.
  versions_only.versions = {{"", "x", 1}};
  EXPECT_FALSE(versions_only.is_empty());
}

TEST(Anchor, MakesFromByteRanges) {
  // Offsets past the end are pulled back to it, so 5 to 9 in three bytes gives an empty excerpt at
  // 3. A reversed range is empty at its start.
  EXPECT_EQ(Anchor::make(std::nullopt, "abc", 5, 9, AnchorKind::Text), (Anchor{std::nullopt, "", 3, AnchorKind::Text}));
  EXPECT_EQ(Anchor::make(std::nullopt, "abc", 2, 1, AnchorKind::Text), (Anchor{std::nullopt, "", 2, AnchorKind::Text}));
  // The accented letter takes bytes 1 and 2, so a range from 1 to 2 would cut it in half. The
  // excerpt is left empty instead of holding invalid UTF-8, and a range from 1 to 3 takes the
  // whole letter.
  EXPECT_EQ(Anchor::make(4, "a\xC3\xA9z", 1, 2, AnchorKind::Text).excerpt, "");
  EXPECT_EQ(Anchor::make(4, "a\xC3\xA9z", 1, 3, AnchorKind::Lines), (Anchor{4, "\xC3\xA9", 1, AnchorKind::Lines}));
}

// A selection becomes a lines anchor when it covers whole lines with their indentation. Bytes 4 to
// 6 miss the indentation and stay text. Bytes 1 to 5 begin with a break and two blanks, which are
// trimmed, so the anchor starts at 4. An empty selection keeps its place.
TEST(Anchor, GrowsSelectionsToWholeLines) {
  const std::string_view text = "a\n  bc\nd";
  struct Case { std::uint64_t start, end; Anchor want; };
  const Case cases[] = {
      {2, 6, {std::nullopt, "  bc", 2, AnchorKind::Lines}},
      {4, 6, {std::nullopt, "bc", 4, AnchorKind::Text}},
      {1, 5, {std::nullopt, "b", 4, AnchorKind::Text}},
      {0, 8, {std::nullopt, "a\n  bc\nd", 0, AnchorKind::Lines}},
      {3, 3, {std::nullopt, "", 3, AnchorKind::Text}},
  };
  for (const Case& c : cases) EXPECT_EQ(Anchor::for_selection(std::nullopt, text, c.start, c.end), c.want) << c.start;
}

TEST(Anchor, StoredFormRoundTrips) {
  props::Props store;
  const auto t = mark_target(5, 9);
  const Anchor plain{std::nullopt, "run()", 14, AnchorKind::Text};
  // Defaults are left out: no kind key for text and no version key for the element's own code.
  plain.write_with(store, t, "at", true);
  EXPECT_EQ(store.keys(t), (std::vector<std::string>{"at", "at-hint"}));
  EXPECT_EQ(Anchor::read(store, t, "at"), plain);

  const Anchor lines{7, "  run();", 12, AnchorKind::Lines};
  lines.write_with(store, t, "to", false);
  EXPECT_EQ(store.get(t, "to-kind"), PropValue::text("lines"));
  EXPECT_EQ(store.get(t, "to-version"), PropValue::number(7));
  EXPECT_EQ(Anchor::read(store, t, "to"), lines);

  // The keys are spoiled one by one over the stored anchor, so the excerpt survives. The wrongly
  // cased kind reads as text, the negative hint as 0, and the version is accepted as text although
  // it was written as a number.
  store.set(t, "to-kind", PropValue::text("Lines"));
  store.set(t, "to-hint", PropValue::number(-4));
  store.set(t, "to-version", PropValue::text("12"));
  EXPECT_EQ(Anchor::read(store, t, "to"), (Anchor{12, "  run();", 0, AnchorKind::Text}));
  // The excerpt decides whether an anchor exists: once it is empty, the remaining hint, kind and
  // version keys do not count.
  store.set(t, "to", PropValue::text(""));
  EXPECT_EQ(Anchor::read(store, t, "to"), std::nullopt);
}

TEST(Anchor, ResolvesAcrossVersions) {
  const Walkthrough w = sample();
  // Taken from version 11, where "start();" begins at 14; the final code
  // replaced it, so it is lost there but found in its own version.
  const Anchor start{11, "start();", 14, AnchorKind::Text};
  EXPECT_EQ(w.resolve(start, 11), (textdiff::Range{14, 22}));
  EXPECT_EQ(w.resolve(start, std::nullopt), std::nullopt);
  // A stale hint in the same version falls back to the nearest occurrence.
  EXPECT_EQ(w.resolve(Anchor{std::nullopt, "run", 0, AnchorKind::Text}, std::nullopt), (textdiff::Range{14, 17}));
  // Carried through the diff into an older version.
  const Anchor brace{std::nullopt, "}", 21, AnchorKind::Text};
  EXPECT_EQ(w.resolve(brace, 10), (textdiff::Range{11, 12}));
  // Lines widen to the whole line, without its break.
  EXPECT_EQ(w.resolve(Anchor{std::nullopt, "run", 14, AnchorKind::Lines}, std::nullopt), (textdiff::Range{12, 20}));
  EXPECT_EQ(w.resolve(Anchor{std::nullopt, "run();\n", 14, AnchorKind::Lines}, std::nullopt), (textdiff::Range{12, 20}));
  // A version that was deleted reads as the element's own code.
  EXPECT_EQ(w.resolve(Anchor{99, "main", 3, AnchorKind::Text}, std::nullopt), (textdiff::Range{3, 7}));
  // An empty excerpt cannot be searched for, so it resolves to nothing rather than to an empty
  // range at the hint.
  EXPECT_EQ(w.resolve(Anchor{std::nullopt, "", 0, AnchorKind::Text}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tsr_model::walkthrough

namespace tsr_model::walkthrough {
namespace {

// The resolver keeps each diff it computes, so resolving many anchors does not repeat the work.
TEST(Anchor, ResolverDiffsEachPairOnce) {
  Walkthrough w;
  w.text = "a();\nb();\n";
  w.versions = {{"", "b();\n", 3}};
  Resolver resolver = w.resolver();
  const textdiff::Diff& first = resolver.diff(3, std::nullopt);
  // Comparing addresses proves reuse, which equal contents would not. The reversed pair is a
  // separate entry, because a diff has a direction.
  EXPECT_EQ(&resolver.diff(3, std::nullopt), &first);
  EXPECT_NE(&resolver.diff(std::nullopt, 3), &first);
  const Anchor b{3, "b();", 0, AnchorKind::Text};
  // The text sits at 0 in version 3, and the line added above it in the final code is five bytes
  // long, hence 5 to 9.
  EXPECT_EQ(resolver.resolve(b, std::nullopt), (textdiff::Range{5, 9}));
  // The reused diffs must not change the answer that a single lookup gives.
  EXPECT_EQ(resolver.resolve(b, std::nullopt), w.resolve(b, std::nullopt));
}

}  // namespace
}  // namespace tsr_model::walkthrough
