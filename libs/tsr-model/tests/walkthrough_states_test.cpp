/*
 * Pins down how a walkthrough's steps turn into states, timeline cues and line stages. State 0 is
 * the code before the first step and state n the code after step n, so n steps give n + 1 states.
 * The tests build a Walkthrough in memory through two small helpers and compare whole results.
 */
#include "tsr_model/walkthrough/states.hpp"

#include <gtest/gtest.h>

namespace tsr_model::walkthrough {
namespace {

using Versions = std::vector<std::optional<std::uint64_t>>;

// Ids start at 10 and numbers at 1 in these tests, so a mix-up shows: marks point at a step's id,
// while labels print its number.
CodeStep step(std::uint64_t id, std::uint64_t number, VersionRef version = {}) {
  CodeStep s;
  s.id = id;
  s.number = number;
  s.version = version;
  return s;
}

Mark mark(MarkKind kind, std::optional<std::uint64_t> from, Until until = {}) {
  Mark m;
  m.kind = kind;
  m.from = from;
  m.until = until;
  return m;
}

TEST(StepStates, VersionsPerState) {
  Walkthrough w;
  EXPECT_EQ(w.state_versions(), (Versions{std::nullopt}));
  w.versions = {{"A", "a", 1}, {"B", "b", 2}};
  w.steps = {step(10, 1), step(11, 2, VersionRef::version(2)), step(12, 3, VersionRef::final_code()),
             step(13, 4, VersionRef::version(77))};
  // Four steps give five states. Step 10 has no version of its own and stays on 1, step 11 moves
  // to 2, and the final code and the unknown version 77 both read as nullopt.
  EXPECT_EQ(w.state_versions(), (Versions{1, 1, 2, std::nullopt, std::nullopt}));
}

TEST(StepStates, OneCuePerStepInOrder) {
  Walkthrough w;
  w.element = 5;
  w.versions = {{"A", "a", 1}};
  w.steps = {step(10, 1), step(11, 2, VersionRef::final_code()), step(12, 3), step(13, 4)};
  w.steps[1].trigger = Trigger::AfterPrevious;
  w.steps[1].focus = Anchor{std::nullopt, "x", 0, AnchorKind::Text};
  w.steps[2].trigger = Trigger::WithPrevious;
  for (auto& s : w.steps) s.motion.duration = 0.36f;
  w.steps[0].delay = 0.5f;
  // The badge is given step 12 as its end, so it still shows there and leaves at step 13, which
  // has no mark of its own.
  w.marks = {mark(MarkKind::Highlight, 11), mark(MarkKind::Highlight, 11), mark(MarkKind::Label, 11),
             mark(MarkKind::Inline, 12), mark(MarkKind::Badge, 12, {Until::Step, 12})};
  w.marks[3].delay = 1;
  w.marks[4].duration = 2;
  const auto got = cues(w);
  ASSERT_EQ(got.size(), 4u);
  // Step 2 switches from version 1 to the final code, hence "edit". A mark that leaves is not
  // named, so the last label is bare.
  const std::string_view labels[] = {"Code 1", "Code 2 \u00b7 edit \u00b7 focus +2", "Code 3 \u00b7 note \u00b7 badge",
                                     "Code 4"};
  const Trigger triggers[] = {Trigger::Click, Trigger::AfterPrevious, Trigger::WithPrevious, Trigger::Click};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].label, labels[i]);
    EXPECT_EQ(got[i].step, w.steps[i].id);
    EXPECT_EQ(got[i].element, 5u);
    EXPECT_EQ(got[i].offset, 0.0f);
    EXPECT_EQ(got[i].trigger, triggers[i]);
  }
  EXPECT_FLOAT_EQ(got[0].duration, 1.2f);   // 0.5 delay + 0.7
  EXPECT_FLOAT_EQ(got[1].duration, 0.7f);
  EXPECT_FLOAT_EQ(got[2].duration, 2.0f);   // the badge's own 2 s, entering
  EXPECT_FLOAT_EQ(got[3].duration, 2.0f);   // and leaving after step 3

  Walkthrough one;
  one.steps = {step(10, 1)};
  one.steps[0].delay = 0.5f;
  one.steps[0].motion.duration = 0.36f;
  one.marks = {mark(MarkKind::Arrow, 10)};
  one.marks[0].delay = 1;
  // The step's delay, the mark's delay and the motion add up: 0.5 + 1 + 0.36 = 1.86.
  EXPECT_FLOAT_EQ(cues(one)[0].duration, 1.86f);
  one.steps[0].duration = 2.0f;
  // The step's own 2.0 now outlasts the mark's 1 + 0.36, and the delay still comes on top: 0.5 +
  // 2.0 = 2.5.
  EXPECT_FLOAT_EQ(cues(one)[0].duration, 2.5f);
}

TEST(StepStates, LineStages) {
  Walkthrough w;
  w.text = "fn a() {\n  one();\n}\n\nfn b() {\n  two();\n}\n";
  w.versions = {{"start", "fn a() {\n  uno();\n}\n", 1}};
  w.steps = {step(10, 1, VersionRef::final_code())};
  w.steps[0].focus = Anchor{std::nullopt, "two();", 0, AnchorKind::Text};
  w.marks = {mark(MarkKind::Highlight, std::nullopt, {Until::End, 0})};
  w.marks[0].at = Anchor{std::nullopt, "one", 11, AnchorKind::Text};

  // The final text has seven lines, but the blank one gets no stage, which leaves six. Only "fn
  // a() {" and the first "}" are also in the starting version.
  const LineStates before = line_states(w, 0);
  using Stages = std::vector<LineStage>;
  const auto stages = [](const LineStates& ls) {
    Stages out;
    for (const auto& [range, stage] : ls.lines) out.push_back(stage);
    return out;
  };
  EXPECT_EQ(stages(before), (Stages{LineStage::Shown, LineStage::Later, LineStage::Shown, LineStage::Later,
                                    LineStage::Later, LineStage::Later}));
  EXPECT_EQ(before.lines[1].first, (textdiff::Range{11, 17}));  // blank indentation left out
  EXPECT_FALSE(before.focus);
  EXPECT_TRUE(before.removed.empty());
  EXPECT_EQ(before.marked, (std::vector<std::uint64_t>{1}));

  const LineStates after = line_states(w, 1);
  EXPECT_EQ(stages(after), (Stages{LineStage::Shown, LineStage::New, LineStage::Shown, LineStage::New,
                                   LineStage::New, LineStage::New}));
  EXPECT_EQ(after.focus, (textdiff::Range{32, 38}));
  EXPECT_EQ(after.removed, (std::vector<std::uint64_t>{1}));  // where "uno" stood
  // A state past the last one gives the same lines as the last.
  EXPECT_EQ(line_states(w, 9).lines, after.lines);
}

}  // namespace
}  // namespace tsr_model::walkthrough
