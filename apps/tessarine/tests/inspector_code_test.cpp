// The inspector's code sections over a studio holding one code block: the
// steps section's chips, captions and step items, and the marks section's
// subtitles and kind-dependent rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/inspector/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/marks.hpp"

namespace {

namespace code = tessarine::inspector::code;
namespace spec = tsr_design::form::spec;
namespace wt = tsr_model::walkthrough;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// The heading beside this block has id 10. The fold prefixes expected below, "code-steps-20" and
// "code-marks-20", end in this number, so a new value here means new strings there.
constexpr std::uint64_t kSectionsCode = 20;

// A studio and its editor without any app or world. Sections are built anew on each call to
// sections(), so a test changes the session first and then asks again; a list taken earlier does
// not follow the change.
struct CodeStudio {
  CodeStudio()
      : editor(tsr_blocks::Editor::create(
            {Block(10, BlockKind::heading(2), "Code"), Block(kSectionsCode, BlockKind::Code, "fn main() {\n    run();\n}")})),
        studio(tessarine::state::Studio::create(tsr_model::props::Props()).value()) {
    // The studio was created from empty properties alone, so the two blocks reach it through this
    // call.
    studio.rederive(editor);
    studio.session().element = kSectionsCode;
  }
  // Appends a step: the number of steps already there is the insertion position, 0 for the first,
  // so steps stand in call order. The returned id is what a mark takes as its starting step.
  std::uint64_t step() {
    const auto count = studio.session().props.items(tsr_model::props::Owner::element(kSectionsCode),
                                                    tsr_model::props::Collection::Walkthrough).size();
    return wt::insert_step(studio.session().props, kSectionsCode, count, wt::VersionRef::inherit()).value();
  }
  // Returns the id of the written mark, which a test can pair with the block's id in code_connect.
  std::uint64_t mark(wt::Mark mark) { return wt::write_mark(studio.session().props, kSectionsCode, mark).value(); }
  std::vector<spec::SectionSpec> sections() { return code::sections(studio, kSectionsCode); }
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
};

// The result points into the given vector, so the sections have to outlive it. A null result means
// no row has the key, which the tests also use to check that a row is absent.
const spec::RowSpec* row_keyed(const std::vector<spec::RowSpec>& rows, std::string_view key) {
  const auto it = std::ranges::find_if(rows, [&](const spec::RowSpec& r) { return r.key.as_str() == key; });
  return it == rows.end() ? nullptr : &*it;
}
const spec::RowSpec* row_labelled(const std::vector<spec::RowSpec>& rows, std::string_view label) {
  const auto it = std::ranges::find_if(rows, [&](const spec::RowSpec& r) { return r.label == label; });
  return it == rows.end() ? nullptr : &*it;
}
// A missing row or a control that is not a stack records a failure without ending the test, and
// the caller then reads an empty stack instead of a null pointer.
const spec::StackSpec& stack_of(const spec::SectionSpec& section, std::string_view key) {
  const auto* row = row_keyed(section.rows, key);
  EXPECT_NE(row, nullptr) << key;
  // Static because the function returns a reference, which has to stay valid after the call.
  static const spec::StackSpec none;
  if (row == nullptr) return none;
  const auto* stack = row->control.if_<spec::Control::Stack>();
  EXPECT_NE(stack, nullptr) << key;
  return stack ? stack->spec : none;
}
// Keeps the order of the buttons and drops their actions. A control of another kind gives an empty
// list, the same as a button row without buttons.
std::vector<std::string> button_labels(const spec::RowSpec& row) {
  std::vector<std::string> out;
  if (const auto* b = row.control.if_<spec::Control::Buttons>())
    for (const auto& [action, label] : b->buttons) out.push_back(label);
  return out;
}

TEST(InspectorCodeSections, WithoutStepsTheStepsRowIsMissingAndTheCaptionAsksForASelection) {
  CodeStudio s;
  const auto sections = s.sections();
  // Fatal on a mismatch, because the lines below index both sections.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "Code Steps");
  EXPECT_EQ(sections[1].title, "Code Marks");
  const auto& rows = sections[0].rows;
  EXPECT_EQ(row_keyed(rows, "ui.code-strip"), nullptr);
  ASSERT_NE(row_keyed(rows, "ui.code-build"), nullptr);
  EXPECT_EQ(row_keyed(rows, "ui.code-build")->caption, "Select code to choose when it appears.");
  ASSERT_NE(row_labelled(rows, "Build Up"), nullptr);
  EXPECT_EQ(button_labels(*row_labelled(rows, "Build Up")),
            (std::vector<std::string>{"By Block", "By Statement", "By Paragraph", "By Line"}));
  const auto& steps = stack_of(sections[0], "ui.code-steps");
  EXPECT_TRUE(steps.items.empty());
  EXPECT_EQ(steps.empty,
            "Write the finished code. Then select what should come later and choose Appears on a New Step "
            "(Ctrl+Alt+Shift+I), or Build Up for a step per statement.");
  EXPECT_EQ(steps.fold_prefix, "code-steps-20");
  const auto& marks = stack_of(sections[1], "ui.code-marks");
  EXPECT_EQ(marks.fold_prefix, "code-marks-20");
  ASSERT_TRUE(marks.add);
  EXPECT_EQ(marks.add->label, "Add Mark");
  ASSERT_EQ(marks.add->groups.size(), 1u);
  EXPECT_EQ(marks.add->groups[0].choices.size(), 7u);
  EXPECT_EQ(marks.add->groups[0].choices[5].label, "Inline Note");
  EXPECT_EQ(
      marks.empty,
      "Select code in the editor, then add a highlight (Ctrl+Alt+E), a label (Ctrl+Alt+L) or an arrow (Ctrl+Alt+A). "
      "It shows from the step the slide shows.");
}

// The fixture's blocks are 10 and 20, so 999 names nothing and the result is an empty list, not a
// failure.
TEST(InspectorCodeSections, AnElementOutsideTheDeckHasNoSections) {
  CodeStudio s;
  EXPECT_TRUE(code::sections(s.studio, 999).empty());
}

TEST(InspectorCodeSections, ThreeStepsAtStateTwoMarkTheSecondChipAndItemOnly) {
  CodeStudio s;
  for (int i = 0; i < 3; ++i) (void)s.step();
  // The pair holds the block's id and the state shown. State 0 is the code before any step, so
  // three steps give states 0 to 3 and a chip's index equals its state: index 2 is the chip "2",
  // and "+" follows at index 4.
  s.studio.session().code_view = std::pair<std::uint64_t, std::uint64_t>{kSectionsCode, 2};
  const auto sections = s.sections();
  const auto* chips = row_keyed(sections[0].rows, "ui.code-strip");
  ASSERT_NE(chips, nullptr);
  EXPECT_EQ(chips->label, "Steps");
  EXPECT_EQ(button_labels(*chips), (std::vector<std::string>{"Start", "1", "\u25B6 2", "3", "+"}));
  const auto& items = stack_of(sections[0], "ui.code-steps").items;
  ASSERT_EQ(items.size(), 3u);
  for (const auto& item : items) {
    // Comparing with a flag checks both directions: step 2 has to carry the marker and steps 1 and
    // 3 must not.
    const bool current = item.label == "Step 2";
    EXPECT_EQ(item.tag.starts_with("\u25B6 "), current) << item.label << ": " << item.tag;
    // Every step keeps the code before it.
    EXPECT_TRUE(item.tag.ends_with("same code")) << item.tag;
  }
  EXPECT_TRUE(row_keyed(sections[0].rows, "ui.code-build")->caption->starts_with("Before step 1: "));
  // A code view past the last step reads as the final state.
  s.studio.session().code_view = std::pair<std::uint64_t, std::uint64_t>{kSectionsCode, 9};
  const auto later = s.sections();
  // State 9 is held to the last of three steps, so the marker stands on index 3, the chip of step
  // 3.
  EXPECT_EQ(button_labels(*row_keyed(later[0].rows, "ui.code-strip"))[3], "\u25B6 3");
}

TEST(InspectorCodeSections, MarkSubtitlesFollowTheirSpanAndTheStateShown) {
  CodeStudio s;
  (void)s.step();
  const std::uint64_t second = s.step();
  auto always = wt::mark_with_defaults(wt::MarkKind::Label, std::nullopt, std::nullopt, "note");
  // With no starting step and an end at the last state, this mark covers all the states, so its
  // tag carries the marker in each case below.
  always.until = wt::Until{wt::Until::End, 0};
  (void)s.mark(always);
  auto once = wt::mark_with_defaults(wt::MarkKind::Label, std::nullopt, second, "later");
  // Starts at the second step and ends in that same state, so it shows in state 2 and nowhere
  // else.
  once.until = wt::Until{wt::Until::Same, 0};
  (void)s.mark(once);
  struct Case {
    std::uint64_t state;
    std::string always, once;
  };
  // State 1 is the telling row: a step has been reached, but not the one the second mark starts
  // on, so its tag still lacks the marker.
  const Case cases[] = {
      {0, "\u25B6 always", "step 2"},
      {1, "\u25B6 always", "step 2"},
      {2, "\u25B6 always", "\u25B6 step 2"},
  };
  for (const auto& c : cases) {
    s.studio.session().code_view = std::pair<std::uint64_t, std::uint64_t>{kSectionsCode, c.state};
    const auto sections = s.sections();
    const auto items = stack_of(sections[1], "ui.code-marks").items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].tag, c.always) << "state " << c.state;
    EXPECT_EQ(items[1].tag, c.once) << "state " << c.state;
    EXPECT_EQ(items[0].label, "\u201Cnote\u201D");
  }
}

// One table drives both halves: the marks are written in its order and the items come back in that
// order, so items[i] is checked against cases[i].
TEST(InspectorCodeSections, RowsOfAMarkFollowItsKindAndLeader) {
  CodeStudio s;
  // The flags say what the item should hold: picker chooses between a picker and a segmented
  // control for Style, and the other three say whether the rows Ends, Dashed and Points To exist.
  struct Case {
    wt::MarkKind kind;
    wt::Connector leader;
    bool picker, ends, dashed, points;
  };
  // For a label the leader decides: none gives neither extra row, a line adds Dashed, and an arrow
  // leader adds Ends as well. An arrow mark has both rows, and Points To, even with its leader set
  // to None.
  const Case cases[] = {
      {wt::MarkKind::Highlight, wt::Connector::None, true, false, false, false},
      {wt::MarkKind::Arrow, wt::Connector::None, false, true, true, true},
      {wt::MarkKind::Label, wt::Connector::None, true, false, false, false},
      {wt::MarkKind::Label, wt::Connector::Line, true, false, true, false},
      {wt::MarkKind::Label, wt::Connector::Arrow, true, true, true, false},
  };
  for (const auto& c : cases) {
    auto mark = wt::mark_with_defaults(c.kind, std::nullopt, std::nullopt, "");
    mark.connector = c.leader;
    (void)s.mark(mark);
  }
  const auto sections = s.sections();
  const auto items = stack_of(sections[1], "ui.code-marks").items;
  ASSERT_EQ(items.size(), std::size(cases));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& c = cases[i];
    const auto& rows = items[i].rows;
    // The index tells the three label cases apart in a failure message.
    const std::string name = items[i].label + " #" + std::to_string(i);
    const auto* style = row_labelled(rows, "Style");
    ASSERT_NE(style, nullptr) << name;
    EXPECT_EQ(style->control.if_<spec::Control::Picker>() != nullptr, c.picker) << name;
    EXPECT_EQ(style->control.if_<spec::Control::Segmented>() != nullptr, !c.picker) << name;
    EXPECT_EQ(row_labelled(rows, "Ends") != nullptr, c.ends) << name;
    EXPECT_EQ(row_labelled(rows, "Dashed") != nullptr, c.dashed) << name;
    EXPECT_EQ(row_labelled(rows, "Points To") != nullptr, c.points) << name;
  }
  const auto& highlight = *row_labelled(items[0].rows, "Style")->control.if_<spec::Control::Picker>();
  ASSERT_EQ(highlight.groups.size(), 1u);
  EXPECT_EQ(highlight.groups[0].choices.size(), 6u);
  EXPECT_EQ(row_labelled(items[1].rows, "Style")->control.if_<spec::Control::Segmented>()->choices.size(), 4u);
}

TEST(InspectorCodeSections, AWaitingArrowAsksForItsDestination) {
  CodeStudio s;
  const std::uint64_t arrow = s.mark(wt::mark_with_defaults(wt::MarkKind::Arrow, std::nullopt, std::nullopt, ""));
  // Builds the sections on each call, so it sees session changes. A missing caption becomes an
  // empty string and shows up as a plain text mismatch.
  const auto caption = [&] {
    const auto sections = s.sections();
    const auto items = stack_of(sections[1], "ui.code-marks").items;
    return row_labelled(items.at(0).rows, "Points To")->caption.value_or("");
  };
  EXPECT_EQ(caption(), "From its label (or the gutter) to the code.");
  // Pairs the block with the arrow that waits for its destination. The mark itself is not
  // rewritten; the session state alone changes the caption.
  s.studio.session().code_connect = std::pair<std::uint64_t, std::uint64_t>{kSectionsCode, arrow};
  EXPECT_EQ(caption(), "Select the destination in the editor, then Arrow To Here (Ctrl+Alt+A).");
}

TEST(InspectorCodeSections, AStepsMarksRowListsTheMarksStartingThere) {
  CodeStudio s;
  const std::uint64_t first = s.step();
  // Returns the row by value, because the sections it came from end with the lambda.
  const auto marks_row = [&] {
    const auto sections = s.sections();
    const auto items = stack_of(sections[0], "ui.code-steps").items;
    return *row_labelled(items.at(0).rows, "Marks");
  };
  EXPECT_EQ(button_labels(marks_row()), (std::vector<std::string>{"Highlight Selection"}));
  EXPECT_EQ(marks_row().caption, "No marks start on this step.");
  (void)s.mark(wt::mark_with_defaults(wt::MarkKind::Badge, std::nullopt, first, "  two  "));
  // The spaces around "two" are trimmed before the text is quoted. The mark's button also takes
  // the place of Highlight Selection, and the caption goes.
  EXPECT_EQ(button_labels(marks_row()), (std::vector<std::string>{"\u201Ctwo\u201D"}));
  EXPECT_FALSE(marks_row().caption);
}

}  // namespace
