// Walkthrough commands: the identifiers, the seconds of a step duration,
// the lifetimes, and the two classification queries.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>

#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/walkthrough.hpp"

namespace {

using tsr_app_commands::walkthrough::CodeCommand;
using tsr_app_commands::walkthrough::MarkKind;
using tsr_app_commands::walkthrough::Split;
using tsr_app_commands::walkthrough::Trigger;
using CodeKind = CodeCommand::Kind;

// Identifiers are split at colons into a command word and its arguments. An identifier that fits
// no command gives an empty result, never a command with made-up arguments.
TEST(CodeCommand, Decode) {
  struct Case {
    std::string_view id;
    // Empty means the identifier must be refused.
    std::optional<CodeCommand> want;
  };
  // A missing argument and an empty one differ: "code-edit" is valid, "code-edit:" is not, and
  // "code-generate" alone means statements. A lifetime needs three numbers and ignores a fourth.
  // Some words differ from the enum names: "callout" gives Label and "ghost" gives Inline. A style
  // becomes a number that depends on its mark, as "curve" for arrows and "cross" for strikes are
  // both 1, and a style of another mark is refused.
  const Case cases[] = {
      {"code-step:add", CodeCommand(CodeKind::AddStep)},
      {"code-step:0", CodeCommand::GoToState(0)},
      {"code-step:+4", CodeCommand::GoToState(4)},
      {"code-step:", std::nullopt},
      {"code-snapshot", CodeCommand(CodeKind::Snapshot)},
      {"code-introduce", CodeCommand(CodeKind::Introduce)},
      {"code-introduce-new", CodeCommand(CodeKind::IntroduceNew)},
      {"code-replace-earlier", CodeCommand(CodeKind::ReplaceEarlier)},
      {"code-replace-earlier-with", CodeCommand(CodeKind::ReplaceEarlierWith)},
      {"code-generate", CodeCommand::Generate(Split::Statements)},
      {"code-generate:blocks", CodeCommand::Generate(Split::Blocks)},
      {"code-generate:paragraphs", CodeCommand::Generate(Split::Paragraphs)},
      {"code-generate:lines", CodeCommand::Generate(Split::Lines)},
      {"code-generate:words", std::nullopt},
      {"code-mark:arrow", CodeCommand::Mark(MarkKind::Arrow)},
      {"code-mark:callout", CodeCommand::Mark(MarkKind::Label)},
      {"code-mark:ghost", CodeCommand::Mark(MarkKind::Inline)},
      {"code-mark:circle", std::nullopt},
      {"code-mark:arrow:curve", CodeCommand::MarkStyled(MarkKind::Arrow, 1)},
      {"code-mark:highlight:glow", CodeCommand::MarkStyled(MarkKind::Highlight, 5)},
      {"code-mark:strike:cross", CodeCommand::MarkStyled(MarkKind::Strike, 1)},
      {"code-mark:arrow:box", std::nullopt},
      {"code-mark:arrow:", std::nullopt},
      {"code-connect", CodeCommand(CodeKind::Connect)},
      {"code-focus", CodeCommand(CodeKind::Focus)},
      {"code-clear-focus", CodeCommand(CodeKind::ClearFocus)},
      {"code-step-next", CodeCommand(CodeKind::NextState)},
      {"code-step-prev", CodeCommand(CodeKind::PrevState)},
      {"code-remove-step:3", CodeCommand::with_id(CodeKind::RemoveStep, 3)},
      {"code-insert-step:3", CodeCommand::with_id(CodeKind::InsertStepAfter, 3)},
      {"code-preview-step:3", CodeCommand::with_id(CodeKind::PreviewStep, 3)},
      {"code-remove-mark:4", CodeCommand::with_id(CodeKind::RemoveMark, 4)},
      {"code-reanchor:4", CodeCommand::with_id(CodeKind::Reanchor, 4)},
      {"code-point:4", CodeCommand::with_id(CodeKind::PointTo, 4)},
      {"code-edit", CodeCommand::Edit()},
      {"code-edit:2", CodeCommand::Edit(2)},
      {"code-edit:", std::nullopt},
      {"code-done", CodeCommand(CodeKind::Done)},
      {"code-lifetime:1:2:3", CodeCommand::Lifetime(1, 2, 3)},
      {"code-lifetime:1:2:3:4", CodeCommand::Lifetime(1, 2, 3)},
      {"code-lifetime:1:2", std::nullopt},
      {"code-lifetime:1:x:3", std::nullopt},
      {"code-arrow-style:5", CodeCommand::with_id(CodeKind::ArrowStyle, 5)},
      {"code-duplicate-step:5", CodeCommand::with_id(CodeKind::DuplicateStep, 5)},
      {"code-step-trigger:6:click", CodeCommand::StepTrigger(6, Trigger::Click)},
      {"code-step-trigger:6:with", CodeCommand::StepTrigger(6, Trigger::WithPrevious)},
      {"code-step-trigger:6:after-previous", CodeCommand::StepTrigger(6, Trigger::AfterPrevious)},
      {"code-step-trigger:6:later", std::nullopt},
      {"code-step-trigger:6", std::nullopt},
      {"code-select-mark:7", CodeCommand::with_id(CodeKind::SelectMark, 7)},
      {"code-expand", CodeCommand(CodeKind::ExpandSelection)},
      {"code-repair:8", CodeCommand::with_id(CodeKind::Repair, 8)},
      {"code-edit-label:9", CodeCommand::with_id(CodeKind::EditLabel, 9)},
      {"code-remove-step:-1", std::nullopt},
      {"code-remove-step", std::nullopt},
      {"code-unknown", std::nullopt},
      {"code-done:1", std::nullopt},
      {"undo", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = CodeCommand::decode(c.id);
    // The message calls debug() only when a command was decoded, since a refused identifier has
    // nothing to print.
    EXPECT_EQ(got, c.want) << c.id << " gave " << (got ? got->debug() : "none");
  }
}

// Durations arrive as seconds and are stored as whole milliseconds, with limits applied on the
// way.
TEST(CodeCommand, StepDurationSeconds) {
  struct Case {
    std::string_view id;
    // Empty means refused, while 0 is a valid result that stands for "auto".
    std::optional<std::uint32_t> ms;
  };
  // Values are held between 50 and 5000 ms: 10 s becomes 5000 and 0.01 s, which is 10 ms, becomes
  // 50. Halves round up, so 0.0625 s, which is 62.5 ms, gives 63. A typed 0 is refused, not raised
  // to 50, and so are negatives. "inf" and "nan" need care because common number parsers accept
  // them; infinity must not be cut to 5000.
  const Case cases[] = {
      {"code-step-duration:3:auto", 0},           {"code-step-duration:3:10", 5000},
      {"code-step-duration:3:0.01", 50},          {"code-step-duration:3:1.5", 1500},
      {"code-step-duration:3:0.0625", 63},        {"code-step-duration:3:0", std::nullopt},
      {"code-step-duration:3:-1", std::nullopt},  {"code-step-duration:3:x", std::nullopt},
      {"code-step-duration:3:inf", std::nullopt}, {"code-step-duration:3:nan", std::nullopt},
      {"code-step-duration:3:", std::nullopt},    {"code-step-duration:3:1s", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = CodeCommand::decode(c.id);
    // Every row uses step 3, so only the milliseconds vary in the expected command.
    const auto want = c.ms ? std::optional(CodeCommand::StepDuration(3, *c.ms)) : std::nullopt;
    EXPECT_EQ(got, want) << c.id << " gave " << (got ? got->debug() : "none");
  }
}

TEST(CodeCommand, SelectionAndEdits) {
  // ReplaceEarlierWith is the one kind in both sets: it needs a selection, yet it does not count
  // as an edit itself.
  const std::set<CodeKind> selection = {
      CodeKind::Introduce, CodeKind::IntroduceNew, CodeKind::ReplaceEarlier, CodeKind::ReplaceEarlierWith, CodeKind::Mark, CodeKind::Connect,
      CodeKind::Focus,     CodeKind::Reanchor,     CodeKind::PointTo,        CodeKind::MarkStyled};
  // The exceptions are listed instead of the edits, so a new kind is expected to edit unless it is
  // added here.
  const std::set<CodeKind> not_editing = {CodeKind::ReplaceEarlierWith, CodeKind::GoToState, CodeKind::NextState, CodeKind::PrevState,
                                   CodeKind::PreviewStep,        CodeKind::Edit,      CodeKind::Done,      CodeKind::SelectMark,
                                   CodeKind::ExpandSelection,    CodeKind::EditLabel};
  std::size_t edits = 0;
  // The cast relies on the kinds being numbered from 0 without gaps up to kCount.
  for (std::size_t i = 0; i < CodeCommand::kCount; ++i) {
    const CodeCommand c(static_cast<CodeKind>(i));
    EXPECT_EQ(c.needs_selection(), selection.contains(c.kind)) << c.debug();
    EXPECT_EQ(c.edits(), !not_editing.contains(c.kind)) << c.debug();
    // A true result adds one to the total.
    edits += c.edits();
  }
  // The ten exceptions above leave 22 of the 32 kinds. A kind added later changes the loop's
  // range, so this total or the sets must be revised with it.
  EXPECT_EQ(edits, 22u);
  // Focus needs a selection but clearing it does not, although both change the walkthrough.
  EXPECT_FALSE(CodeCommand(CodeKind::ClearFocus).needs_selection());
  EXPECT_TRUE(CodeCommand(CodeKind::ClearFocus).edits());
}

// The application decoder always returns a command, so failure shows as the kind Unknown instead
// of an empty result. A walkthrough identifier comes back wrapped, arguments included.
TEST(CodeCommand, TheApplicationDecoderTriesWalkthroughIdentifiers) {
  using tsr_app_commands::command::Command;
  EXPECT_EQ(Command::decode("code-mark:arrow:curve"),
            Command::Walkthrough(CodeCommand::MarkStyled(MarkKind::Arrow, 1)));
  EXPECT_EQ(Command::decode("code-lifetime:1:2:3:4"),
            Command::Walkthrough(CodeCommand::Lifetime(1, 2, 3)));
  // An identifier the walkthrough decoder refuses must end as Unknown and not as a walkthrough
  // command with missing parts.
  EXPECT_EQ(Command::decode("code-lifetime:1:2").kind(), Command::Kind::Unknown);
  EXPECT_EQ(Command::decode("code-mark:arrow:box").kind(), Command::Kind::Unknown);
}

}  // namespace
