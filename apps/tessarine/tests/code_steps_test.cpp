// The code steps editor over a session, an editor and a preview timeline:
// the state shown, offsets and selections, step removal, field defaults,
// the walkthrough commands and aiming a waiting arrow at the stage.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "tessarine/code_steps.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace {

namespace cs = tessarine::code_steps;
namespace wt = tsr_model::walkthrough;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using Kind = CodeCommand::Kind;

// The block's id, which holds wherever the block sits, unlike the index that the editor's calls
// take. The title beside it has the id 10.
constexpr std::uint64_t kCode = 20;

// A slide of a title and one code block, the code block selected.
struct World {
  // The studio starts from empty properties, so a world has no steps and no marks until a test
  // adds them. The editor must be complete before the body runs, because rederive reads it.
  explicit World(std::string code)
      : editor(tsr_blocks::Editor::create({Block(10, BlockKind::heading(2), "Code"), Block(kCode, BlockKind::Code, code)})),
        studio(tessarine::state::Studio::create(tsr_model::props::Props()).value()) {
    studio.rederive(editor);
    session().element = kCode;
    playback = tessarine::preview::Playback::fresh();
  }
  tsr_document_session::SessionState& session() { return studio.session(); }
  // The code block's index (the editor keeps a block of its own first).
  std::size_t code() const {
    for (std::size_t i = 0; i < editor.blocks().size(); ++i)
      if (editor.blocks()[i].id == kCode) return i;
    return 0;
  }
  // Reads the properties and the block's present text anew on each call, so the tests call it
  // again after an edit instead of holding on to an earlier result.
  wt::Walkthrough walkthrough() { return wt::of(session().props, kCode, editor.blocks()[code()].text); }
  // With `preview` false the command gets a null playback and has just the session and the editor
  // to work from. Several tests run both ways, since a command has to give the same answer without
  // a preview timeline.
  std::optional<cs::Said> run(CodeCommand command, bool preview = true) {
    return cs::apply(session(), editor, preview ? &playback : nullptr, command);
  }
  void caret(std::size_t offset) { editor.move_cursor(code(), offset, false); }
  void select(std::size_t from, std::size_t to) {
    // The first move drops any older selection and puts the fixed end at `from`; the second passes
    // true, which stretches the selection to `to`.
    editor.move_cursor(code(), from, false);
    editor.move_cursor(code(), to, true);
  }
  // How many undo steps the property history holds, counted on a copy.
  std::size_t undo_steps() {
    // Counting means undoing until nothing is left. On the session's own properties that would
    // take back the edits the test is about to check.
    auto copy = session().props;
    std::size_t n = 0;
    while (copy.undo()) ++n;
    return n;
  }
  // An end of a mark that is not set reads as the empty string, which is how the tests tell a
  // waiting arrow from one that has a destination.
  std::string mark_text(std::uint64_t mark, std::string_view key) {
    return wt::text(session().props, wt::mark_target(kCode, mark), key);
  }
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  tessarine::preview::Playback playback;
};

// The tests below use byte offsets into this text: "main" is 3 to 7, "run" is 16 to 19, and the
// whole is 24 bytes on three lines. Changing the text means changing those numbers and the token
// ranges in laid_out.
constexpr std::string_view kMain = "fn main() {\n    run();\n}";

// State 0 is the code before step 1. With no steps it is also the final state, so sync_view has no
// earlier state to hold and leaves code_view empty.
TEST(CodeStepState, WithoutStepsTheFinalStateIsZeroAndNoViewIsKept) {
  World w{std::string(kMain)};
  EXPECT_EQ(cs::state(w.playback, w.walkthrough()), 0u);
  const auto shown = cs::menu_state(w.session(), w.playback);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->step_count, 0u);
  EXPECT_EQ(shown->reached, 0u);
  cs::sync_view(w.session(), w.playback, false);
  EXPECT_FALSE(w.session().code_view);
}

// The state shown is the position, counted from 1, of the latest step whose cue has been taken.
// Step a is cued by the build at index 0 and step b by the one at index 3, with two builds between
// them that cue no code.
TEST(CodeStepState, HoldingABuildShowsTheLatestCuedStepTakenSoFar) {
  World w{std::string(kMain)};
  auto& props = w.session().props;
  const auto a = wt::insert_step(props, kCode, 0, wt::VersionRef::inherit()).value();
  const auto b = wt::insert_step(props, kCode, 1, wt::VersionRef::inherit()).value();
  w.playback.builds_enabled = true;
  w.playback.at_rest = false;
  w.playback.steps.resize(4);
  const auto cue = [](std::uint64_t step) {
    tsr_model::anim::CodeCue c;
    c.element = kCode;
    c.step = step;
    return c;
  };
  w.playback.steps[0].cues.push_back(cue(a));
  w.playback.steps[3].cues.push_back(cue(b));
  // Held at 3, the clock has passed the builds at indexes 0 to 2 but not the one at index 3, so a
  // counts, b does not, and the state is 1.
  w.playback.clock.hold(3);
  EXPECT_EQ(cs::state(w.playback, w.walkthrough()), 1u) << "build 1's step, not build 4's";
  EXPECT_EQ(cs::menu_state(w.session(), w.playback)->reached, 1u);
  cs::sync_view(w.session(), w.playback, false);
  // The view kept in the session pairs the block's id with the state, not with the id of a step.
  EXPECT_EQ(w.session().code_view, (std::pair<std::uint64_t, std::uint64_t>{kCode, 1}));
  // At rest the clock's position no longer matters: both steps count as taken and the state equals
  // the number of steps.
  w.playback.at_rest = true;
  EXPECT_EQ(cs::state(w.playback, w.walkthrough()), 2u) << "at rest the final code shows";
}

// An embed placeholder takes three bytes in the block's text and none in the final code, so "a",
// placeholder, "b" is 5 bytes in the block and 2 in the code. Block offset 4, just behind the
// placeholder, becomes 1, but 1 goes back to 1, in front of it: the way there and back need not
// return the same offset.
TEST(CodeStepState, OffsetsSkipEmbedPlaceholders) {
  const std::string text = "a\xEF\xBF\xBC" "b";
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(cs::to_final(text, 4), 1u);
  EXPECT_EQ(cs::block_offset(text, 1), 1u);
  EXPECT_EQ(cs::to_final(text, 5), 2u);
  EXPECT_EQ(cs::block_offset(text, 2), 5u);
}

// The lines start at offsets 0, 6 and 10. A caret at 7 is among the spaces of the middle line, and
// one at 11 is in "y = 2", which runs from 10 to 15. The flag beside the range is true for a real
// selection and false for a range worked out from a caret.
TEST(CodeStepState, ACaretOnABlankLineGivesNoRangeAndOneOnCodeItsLine) {
  World w{"x = 1\n   \ny = 2"};
  const auto target = cs::current(w.session());
  ASSERT_TRUE(target);
  w.caret(7);

  EXPECT_FALSE(cs::selection(w.editor, *target));
  w.caret(11);
  const auto line = cs::selection(w.editor, *target);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->first, (cs::Range{10, 15}));
  EXPECT_FALSE(line->second);
  w.select(0, 1);
  EXPECT_EQ(cs::selection(w.editor, *target), (std::pair{cs::Range{0, 1}, true}));
}

// A mark names its steps by id, so removing a step has to rewrite the marks that name it. A "from"
// on the removed step falls back to "start" and an "until" on it is emptied, while the mark on the
// second step stays as it is, although that step is now the first.
TEST(CodeStepState, RemovingAStepRelinksTheMarksOnIt) {
  World w{std::string(kMain)};
  auto& props = w.session().props;
  const auto first = wt::insert_step(props, kCode, 0, wt::VersionRef::inherit()).value();
  const auto second = wt::insert_step(props, kCode, 1, wt::VersionRef::inherit()).value();
  const auto anchor = wt::Anchor::for_selection(std::nullopt, kMain, 3, 7);
  const auto starts = wt::add_mark(props, kCode, wt::MarkKind::Highlight, anchor, first, "").value();
  const auto ends = wt::add_mark(props, kCode, wt::MarkKind::Highlight, anchor, std::nullopt, "").value();
  (void)props.set(wt::mark_target(kCode, ends), "until", PropValue::text(std::to_string(first)));
  const auto later = wt::add_mark(props, kCode, wt::MarkKind::Highlight, anchor, second, "").value();
  cs::remove_step(props, w.walkthrough(), first);
  EXPECT_EQ(w.mark_text(starts, "from"), "start");
  EXPECT_EQ(w.mark_text(ends, "until"), "");
  EXPECT_EQ(w.mark_text(later, "from"), std::to_string(second));
  EXPECT_EQ(props.items(Owner::element(kCode), Collection::Walkthrough), (std::vector<std::uint64_t>{second}));
}

// A default can depend on the kind of mark: a label gets a connector line and an arrow does not.
// The "morph" default comes back for item 0 although this world has no steps, so the field's
// default does not need an existing step.
TEST(CodeStepState, FieldDefaults) {
  World w{std::string(kMain)};
  auto& props = w.session().props;
  const auto anchor = wt::Anchor::for_selection(std::nullopt, kMain, 3, 7);
  const auto label = wt::add_mark(props, kCode, wt::MarkKind::Label, anchor, std::nullopt, "Label").value();
  const auto arrow = wt::add_mark(props, kCode, wt::MarkKind::Arrow, anchor, std::nullopt, "").value();
  // A missing default is turned into "none", which lets the checks below compare plain strings.
  const auto value = [&](Collection c, std::uint64_t item, std::string_view key) {
    const auto v = cs::default_value(props, c, kCode, item, key);
    return v ? v->display() : std::string("none");
  };
  EXPECT_EQ(value(Collection::CodeMarks, label, "connector"), "line");
  EXPECT_EQ(value(Collection::CodeMarks, arrow, "connector"), "none");
  EXPECT_EQ(value(Collection::CodeMarks, arrow, "style"), "elbow");
  EXPECT_EQ(value(Collection::Walkthrough, 0, "morph"), "slide");
  EXPECT_EQ(value(Collection::CodeVersions, 0, "name"), "none");
}

// The flag in what a command says is true for a refusal and false for plain information. Reaching
// the whole code is information, while a caret outside the code block is a refusal.
TEST(CodeStepState, GrowingTheSelectionStopsAtTheWholeCode) {
  World w{std::string(kMain)};
  // Offset 4 lies inside "main", so the first growth takes the word, 3 to 7.
  w.caret(4);
  const auto grown = cs::expand_selection(w.session(), w.editor);
  ASSERT_TRUE(grown);
  EXPECT_FALSE(grown->second);
  EXPECT_EQ(grown->first, "Selected \u201cmain\u201d");
  EXPECT_EQ(w.editor.selection()->first.offset, 3u);
  EXPECT_EQ(w.editor.selection()->second.offset, 7u);
  w.select(0, kMain.size());
  EXPECT_EQ(cs::expand_selection(w.session(), w.editor), (cs::Said{"The selection is all of the code", false}));
  EXPECT_EQ(w.editor.selection()->second.offset, kMain.size()) << "the selection stays";
  // Block 0 is the one the editor keeps for itself, so this caret is outside the code although the
  // code block is still the selected element.
  w.editor.move_cursor(0, 0, false);
  EXPECT_EQ(cs::expand_selection(w.session(), w.editor), (cs::Said{"Put the caret in the code first.", true}));
}

TEST(CodeStepState, CancellingAWaitingArrowKeepsItsDestination) {
  World w{std::string(kMain)};
  EXPECT_FALSE(cs::cancel_connect(w.session()));
  w.select(3, 7);
  // With no arrow waiting, Connect over a selection starts a wait instead of ending one.
  ASSERT_TRUE(w.run(CodeCommand(Kind::Connect)));
  ASSERT_TRUE(cs::connecting(w.session()).first);
  EXPECT_TRUE(cs::menu_state(w.session(), w.playback)->connecting);
  EXPECT_EQ(cs::cancel_connect(w.session()), (cs::Said{"The arrow keeps its destination.", false}));
  EXPECT_FALSE(w.session().code_connect);
}

// Element 10 is the title. The refusal must not depend on a playback being there, hence both runs.
TEST(CodeStepCommands, WithoutACodeBlockTheyAskForOne) {
  for (const bool preview : {true, false}) {
    World w{std::string(kMain)};
    w.session().element = 10;
    EXPECT_EQ(w.run(CodeCommand(Kind::AddStep), preview), (cs::Said{"Select a code block first.", true}));
  }
}

// Two steps give the states 0, 1 and 2. Next from 2 goes round to 0, and Previous from 0 goes
// round to 2.
TEST(CodeStepCommands, NextWrapsToBeforeStepOneAndPreviousToTheLast) {
  for (const bool preview : {true, false}) {
    World w{std::string(kMain)};
    ASSERT_EQ(w.run(CodeCommand(Kind::AddStep), preview)->first, "Added step 1 \u00b7 it shows the code of step 0");
    ASSERT_TRUE(w.run(CodeCommand(Kind::AddStep), preview));
    // Both branches start from the final state: with a preview the command goes to state 2, and
    // without one an empty code_view stands for the final code.
    if (preview) {
      ASSERT_TRUE(w.run(CodeCommand::GoToState(2)));
    } else {
      w.session().code_view.reset();
    }
    const auto next = w.run(CodeCommand(Kind::NextState), preview);
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->first.starts_with("Before step 1 \u00b7 ")) << next->first;
    if (preview) {
      EXPECT_FALSE(w.playback.playing) << "the wrap does not animate";
      EXPECT_EQ(cs::state(w.playback, w.walkthrough()), 0u);
      const auto back = w.run(CodeCommand(Kind::PrevState));
      EXPECT_TRUE(back->first.starts_with("Step 2 of 2 \u00b7 ")) << back->first;
    }
  }
}

TEST(CodeStepCommands, FocusBeforeTheFirstStepIsRefusedAndChangesNothing) {
  World w{std::string(kMain)};
  ASSERT_TRUE(w.run(CodeCommand(Kind::AddStep)));
  ASSERT_TRUE(w.run(CodeCommand::GoToState(0)));
  w.select(3, 7);
  // Read after the setup, because AddStep itself changes the properties and adds an undo step. The
  // revision would show a write and the count an undo step, so both are compared.
  const auto revision = w.session().props.revision();
  const auto undo = w.undo_steps();
  EXPECT_EQ(w.run(CodeCommand(Kind::Focus)),
            (cs::Said{"Go to a step first: before the first step nothing is spotlit.", true}));
  EXPECT_EQ(w.session().props.revision(), revision);
  EXPECT_EQ(w.undo_steps(), undo) << "a refused command leaves no undo step";
}

// In "foo_bar(x)  " the underscore belongs to the word, so the carets at 0 and 3 both mark
// "foo_bar". At 7, between the word and the bracket, the character after the caret wins. At 11,
// among the trailing spaces, the mark goes back to the last code before them, the ")" at 9.
TEST(CodeStepCommands, ACaretMarksTheWordOrTheCharactersAroundIt) {
  struct Case {
    std::size_t caret;
    std::string marked;
  };
  for (const Case& c : {Case{3, "foo_bar"}, Case{11, ")"}, Case{0, "foo_bar"}, Case{7, "("}}) {
    World w{"foo_bar(x)  "};
    w.caret(c.caret);
    const auto said = w.run(CodeCommand::Mark(wt::MarkKind::Highlight));
    ASSERT_TRUE(said);
    EXPECT_EQ(said->first, "Highlight on \u201c" + c.marked + "\u201d from step 0") << c.caret;
    const auto marks = w.walkthrough().marks;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].at->excerpt, c.marked) << c.caret;
  }
}

// Marking an arrow writes it at once with an empty "to" and records it as waiting. Connect then
// fills in that same arrow from the new selection, so the walkthrough still has one mark at the
// end.
TEST(CodeStepCommands, AnArrowWaitsUntilConnectSetsWhereItPoints) {
  World w{std::string(kMain)};
  w.select(3, 7);
  const auto said = w.run(CodeCommand::Mark(wt::MarkKind::Arrow));
  EXPECT_EQ(said->first,
            "Arrow from \u201cmain\u201d. Select where it points, then choose Arrow To Here (Ctrl+Alt+A).");
  const auto [waiting, arrow] = cs::connecting(w.session());
  ASSERT_TRUE(waiting);
  EXPECT_EQ(w.mark_text(arrow, "to"), "");
  w.select(16, 19);
  EXPECT_EQ(w.run(CodeCommand(Kind::Connect))->first, "The arrow points to \u201crun\u201d");
  EXPECT_FALSE(cs::connecting(w.session()).first);
  EXPECT_EQ(w.mark_text(arrow, "to"), "run");
  EXPECT_EQ(w.walkthrough().marks.size(), 1u) << "no second arrow";
}

TEST(CodeStepCommands, StepDurationAutoClearsAndShortTimesAreClamped) {
  for (const bool preview : {true, false}) {
    World w{std::string(kMain)};
    ASSERT_TRUE(w.run(CodeCommand(Kind::AddStep), preview));
    const auto step = w.walkthrough().steps.at(0).id;
    const auto id = "code-step-duration:" + std::to_string(step);
    // The time is in seconds. 0.01 s would be 10 ms, and decoding already raises it to 50 ms, so
    // the command that runs carries the clamped value and 0.05 is what gets stored.
    const auto quick = CodeCommand::decode(id + ":0.01");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->duration_ms, 50u);
    EXPECT_EQ(w.run(*quick, preview)->first, "Step 1 takes 0.05 s");
    const auto at = wt::target(kCode, step);
    EXPECT_EQ(w.session().props.get(at, "duration"), PropValue::number(0.05));
    EXPECT_EQ(w.run(*CodeCommand::decode(id + ":auto"), preview)->first, "Step 1 takes the motion\u2019s own time");
    // Automatic is the absence of the property, not a stored value.
    EXPECT_FALSE(w.session().props.get(at, "duration"));
  }
}

// The code has not changed since the mark was made, so its anchor still resolves and Repair has
// nothing to move it to. The answer is flagged as an error and tells the user to select the code
// by hand.
TEST(CodeStepCommands, RepairWithAnchorsThatStillResolveIsAnError) {
  World w{std::string(kMain)};
  w.select(3, 7);
  ASSERT_TRUE(w.run(CodeCommand::Mark(wt::MarkKind::Highlight)));
  const auto mark = w.walkthrough().marks.at(0).id;
  const auto said = w.run(CodeCommand::with_id(Kind::Repair, mark));
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->second);
  EXPECT_EQ(said->first, "Nothing in the code is close to \u201cmain\u201d: select its code and choose Move to Selection");
}

// Undo here takes back the label and leaves the step, which shows that the two commands were
// recorded apart. The count then drops from two above the start to one.
TEST(CodeStepCommands, EachEditIsOneUndoStep) {
  World w{std::string(kMain)};
  const auto before = w.undo_steps();
  ASSERT_TRUE(w.run(CodeCommand(Kind::AddStep)));
  EXPECT_EQ(w.undo_steps(), before + 1);
  w.select(3, 7);
  ASSERT_TRUE(w.run(CodeCommand::Mark(wt::MarkKind::Label)));
  EXPECT_EQ(w.undo_steps(), before + 2);
  ASSERT_TRUE(w.session().props.undo());
  EXPECT_TRUE(w.walkthrough().marks.empty());
  EXPECT_EQ(w.walkthrough().steps.size(), 1u);
  EXPECT_EQ(w.run(CodeCommand(Kind::NextState))->first.substr(0, 14), "Before step 1 ");
  EXPECT_EQ(w.undo_steps(), before + 1) << "moving between steps edits nothing";
}

// The session holds the id of the block being edited, whereas the line decoration gives the
// block's index in the editor, with one entry for each of the three lines. Done clears the mode,
// turns the preview's builds off and takes the decoration away.
TEST(CodeStepCommands, EditAndDoneSwitchStepEditingMode) {
  World w{std::string(kMain)};
  ASSERT_TRUE(w.run(CodeCommand(Kind::AddStep)));
  const auto said = w.run(CodeCommand::Edit());
  EXPECT_TRUE(said->first.starts_with("Editing Step 1 of 1 \u00b7 ")) << said->first;
  EXPECT_TRUE(said->first.ends_with(" \u00b7 Done or esc to leave")) << said->first;
  EXPECT_EQ(w.session().code_editing, kCode);
  const auto decor = cs::line_decor(w.session(), w.editor, 1);
  ASSERT_TRUE(decor);
  EXPECT_EQ(decor->block, w.code());
  EXPECT_EQ(decor->lines.size(), 3u);
  EXPECT_EQ(w.run(CodeCommand(Kind::Done))->first, "Step editing done");
  EXPECT_FALSE(w.session().code_editing);
  EXPECT_FALSE(w.playback.builds_enabled);
  EXPECT_FALSE(cs::line_decor(w.session(), w.editor, 1));
}

// A laid-out code panel of two tokens, "main" and "run", on the slide as
// they are in content space (no camera, no placement).
tsr_deck::SlideMap laid_out(std::uint64_t states) {
  namespace cm = tsr_deck::code_motion;
  // The identity placement makes token boxes and pointer positions share one set of coordinates,
  // so the tests can aim with the box numbers. "main" covers x 100 to 140 and y 100 to 120, and
  // "run" covers x 100 to 130 and y 200 to 220.
  cm::WalkthroughLayers record;
  record.place = cm::Place::identity();
  record.unit = 20;
  // The bound is inclusive because state 0 comes before the steps: n steps need n + 1 sets of
  // tokens.
  for (std::uint64_t s = 0; s <= states; ++s) {
    record.tokens.push_back({{3, 7}, {100, 100, 40, 20}, s});
    record.tokens.push_back({{16, 19}, {100, 200, 30, 20}, s});
  }
  tsr_deck::ElementMap element;
  element.id = kCode;
  element.walkthrough = std::move(record);
  tsr_deck::SlideMap map;
  map.elements.push_back(std::move(element));
  return map;
}

// The "run" box ends at x 130, so 131.5 is 1.5 outside and still hits. The slack does not apply
// upwards: 98.5 is also 1.5 away from the top of "main" at 100, yet it counts as a free point. The
// returned point, (120, 110), is the centre of "main", where the arrow starts.
TEST(CodeStepAim, ThePointerHitsATokenWithinTwoUnitsSideways) {
  World w{std::string(kMain)};
  w.select(3, 7);
  ASSERT_TRUE(w.run(CodeCommand::Mark(wt::MarkKind::Arrow)));
  const auto map = laid_out(0);
  const auto right = cs::aim(w.session(), w.playback, map, false, 131.5F, 210);
  ASSERT_TRUE(right);
  EXPECT_TRUE(std::holds_alternative<cs::Aim::Token>(right->second.target));
  ASSERT_TRUE(right->first);
  EXPECT_FLOAT_EQ(right->first->x, 120);
  EXPECT_FLOAT_EQ(right->first->y, 110);
  const auto above = cs::aim(w.session(), w.playback, map, false, 120, 98.5F);
  ASSERT_TRUE(above);
  EXPECT_TRUE(std::holds_alternative<cs::Aim::Free>(above->second.target));
}

TEST(CodeStepAim, TokenAtTakesACentreCloserThan24Units) {
  World w{std::string(kMain)};
  const auto map = laid_out(0);
  // The "main" box's centre is (120, 110); below both boxes' reach.
  const auto near = cs::token_at(w.session(), w.playback, map, kCode, 120 - 23.9F, 110);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->excerpt, "main");
  // The distance has to be less than 24, so exactly 24 misses. It is measured from the centre: x
  // 96.1 above is already outside the box, which begins at 100, and still finds "main".
  EXPECT_FALSE(cs::token_at(w.session(), w.playback, map, kCode, 120 - 24, 110));
  const auto inside = cs::token_at(w.session(), w.playback, map, kCode, 125, 205);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->excerpt, "run");
}

// A free point is stored as an offset from the arrow's own token, in the record's unit of 20 and
// from the box's corner at (100, 100): (300 - 100) / 20 = 10 and (150 - 100) / 20 = 2.5. Pointing
// at a token afterwards has to clear both values, or the arrow would hold two destinations.
TEST(CodeStepAim, AFreePointThenATokenLeavesNoOffsetBehind) {
  World w{std::string(kMain)};
  w.select(3, 7);
  ASSERT_TRUE(w.run(CodeCommand::Mark(wt::MarkKind::Arrow)));
  const auto arrow = cs::connecting(w.session()).second;
  const auto map = laid_out(0);
  EXPECT_EQ(cs::stage_click(w.session(), w.playback, map, false, 300, 150),
            (cs::Said{"The arrow points to a free point", false}));
  EXPECT_EQ(w.mark_text(arrow, "to-dx"), "10");
  EXPECT_EQ(w.mark_text(arrow, "to-dy"), "2.5");
  EXPECT_FALSE(cs::connecting(w.session()).first);
  // The first click ended the wait, so it is set again by hand to let the second click aim the
  // same arrow.
  w.session().code_connect = std::pair{kCode, arrow};
  EXPECT_EQ(cs::stage_click(w.session(), w.playback, map, false, 110, 210),
            (cs::Said{"The arrow points to \u201crun\u201d", false}));
  EXPECT_EQ(w.mark_text(arrow, "to"), "run");
  EXPECT_EQ(w.mark_text(arrow, "to-dx"), "");
  EXPECT_EQ(w.mark_text(arrow, "to-dy"), "");
}

// A free point is measured from the arrow's own token, so without that token there is nothing to
// measure from. The click then ends the wait, writes nothing and gives a plain message, not an
// error.
TEST(CodeStepAim, AFreePointWithoutTheArrowsCodeEndsTheWait) {
  World w{std::string(kMain)};
  w.select(3, 7);
  ASSERT_TRUE(w.run(CodeCommand::Mark(wt::MarkKind::Arrow)));
  const auto arrow = cs::connecting(w.session()).second;
  // A layout whose tokens leave the arrow's own code out.
  auto map = laid_out(0);
  auto& record = **map.elements[0].walkthrough;
  // The token of "main" was pushed first, so this leaves "run" alone in the layout.
  record.tokens.erase(record.tokens.begin());
  const auto revision = w.session().props.revision();
  EXPECT_EQ(cs::stage_click(w.session(), w.playback, map, false, 300, 150),
            (cs::Said{"The arrow's own code is not on this step: it keeps pointing from its label.", false}));
  EXPECT_FALSE(w.session().code_connect);
  EXPECT_EQ(w.session().props.revision(), revision);
  EXPECT_EQ(w.mark_text(arrow, "to-dx"), "");
}

}  // namespace
