/*
 * Checks how code anchors are repaired and then kept in step with edits. A line notation such as
 * L2:3-5 is resolved against the code and rewritten in the props store as an excerpt, a byte hint
 * and a kind, while problems add messages to a list the caller owns. Marks stored through add_mark
 * are then carried from old code to new by follow_text, which returns a count of changes. The
 * stored keys are the real result, so the cases read them back after the call.
 */
#include "tsr_model/walkthrough/follow.hpp"

#include <gtest/gtest.h>

#include "tsr_model/walkthrough/marks.hpp"

namespace tsr_model::walkthrough {
namespace {

using props::PropValue;
using Lines = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

constexpr std::uint64_t kFollowElement = 4;

// Line numbers start at 1 and both ends are included. A range that leaves the code is refused
// rather than clamped, so 2-4 in three lines gives nothing, as do reversed and open-ended ranges.
// Blanks around numbers and a leading plus are accepted.
TEST(FollowCode, LineRanges) {
  struct Case { std::string_view text; std::uint64_t count; Lines want; };
  const Case cases[] = {
      {"2-4", 3, std::nullopt}, {"+2", 3, std::pair(2u, 2u)}, {" 3 ", 3, std::pair(3u, 3u)},
      {"0-1", 3, std::nullopt}, {"3-2", 3, std::nullopt},     {"1-", 3, std::nullopt},
      {"-1", 3, std::nullopt},  {"1 - 3", 3, std::pair(1u, 3u)}, {"x", 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(line_range(c.text, c.count), c.want) << c.text;
}

TEST(FollowCode, FixesImportedAnchors) {
  props::Props store;
  const std::string code = "a\n  foo(bar)\nz";
  const auto t = mark_target(kFollowElement, 1);
  std::vector<std::string> warnings;
  store.set(t, "at", PropValue::text("L2:3-5"));
  fix_anchor(store, t, "at", kFollowElement, code, {}, warnings);
  EXPECT_EQ(Anchor::read(store, t, "at"), (Anchor{std::nullopt, "foo", 4, AnchorKind::Text}));

  store.set(t, "at", PropValue::text("L2-3:1"));
  fix_anchor(store, t, "at", kFollowElement, code, {}, warnings);
  EXPECT_EQ(Anchor::read(store, t, "at"), (Anchor{std::nullopt, "  foo(bar)\nz", 2, AnchorKind::Lines}));
  EXPECT_TRUE(warnings.empty());

  // An anchor that cannot be resolved keeps its stored text and adds a warning.
  store.set(t, "to", PropValue::text("L9"));
  fix_anchor(store, t, "to", kFollowElement, code, {}, warnings);
  EXPECT_EQ(store.get(t, "to"), PropValue::text("L9"));

  // The version list holds just 70, so 2 matches nothing: its key is removed with a warning. The
  // word "final" is removed without one. L9 warns again on both calls.
  store.set(t, "to-version", PropValue::text("2"));
  fix_anchor(store, t, "to", kFollowElement, code, {70}, warnings);
  EXPECT_FALSE(store.get(t, "to-version"));
  store.set(t, "to-version", PropValue::text("final"));
  fix_anchor(store, t, "to", kFollowElement, code, {70}, warnings);
  EXPECT_FALSE(store.get(t, "to-version"));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Walkthrough anchor \u201cL9\u201d names lines outside the code.",
                          "Walkthrough anchor version \u201c2\u201d is not one of the code\u2019s versions.",
                          "Walkthrough anchor \u201cL9\u201d names lines outside the code.",
                          "Walkthrough anchor \u201cL9\u201d names lines outside the code.",
                      }));
}

// The hint moves by the length of text inserted above: a 10-byte header takes "sum" from 12 to 22.
// If the anchored text itself is replaced, the excerpt becomes the replacement, but a blank
// replacement leaves the old anchor alone.
TEST(FollowCode, AnchorsFollowEdits) {
  const std::string code = "let total = sum(xs);\nprint(total);\n";
  struct Case { std::string_view new_text; std::uint64_t count; Anchor want; };
  const Anchor original{std::nullopt, "sum", 12, AnchorKind::Text};
  const Case cases[] = {
      {"let total = sum(xs);\nprint(total);\nlog();\n", 0, original},                    // below
      {"// header\nlet total = sum(xs);\nprint(total);\n", 1, {std::nullopt, "sum", 22, AnchorKind::Text}},
      {"let total = product(xs);\nprint(total);\n", 1, {std::nullopt, "product", 12, AnchorKind::Text}},
      {"let total =    (xs);\nprint(total);\n", 0, original},                              // blanks
  };
  for (const Case& c : cases) {
    props::Props store;
    const auto mark = *add_mark(store, kFollowElement, MarkKind::Highlight, original, std::nullopt, "");
    EXPECT_EQ(follow_text(store, kFollowElement, code, c.new_text), c.count) << c.new_text;
    EXPECT_EQ(Anchor::read(store, mark_target(kFollowElement, mark), "at"), c.want) << c.new_text;
  }
  // Anchors taken from a version stay when the element's own code changes.
  props::Props store;
  const Anchor in_version{9, "sum", 12, AnchorKind::Text};
  const auto mark = *add_mark(store, kFollowElement, MarkKind::Highlight, in_version, std::nullopt, "");
  EXPECT_EQ(follow_text(store, kFollowElement, code, "// x\n" + code), 0u);
  EXPECT_EQ(Anchor::read(store, mark_target(kFollowElement, mark), "at"), in_version);
}

}  // namespace
}  // namespace tsr_model::walkthrough
