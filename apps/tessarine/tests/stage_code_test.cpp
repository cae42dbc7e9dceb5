// The code walkthrough on the stage over a session, an editor and a laid-out
// code panel: tokens and selection from the stage, where the editor's
// selection lies, the stage keys, the pointer's presses, drags and releases,
// the bar's builders and the label field closed from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/focus.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/marks.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"

namespace {

namespace cs = tessarine::code_steps;
namespace doc = tsr_document_session::document;
namespace code = tessarine::stage::code;
namespace cm = tsr_deck::code_motion;
namespace wt = tsr_model::walkthrough;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using Kind = CodeCommand::Kind;
using deck_model::Vec2;

// One id ties everything together: the editor's code block, the session's selected element, the
// step-editing mode and the element in the slide map all use it.
constexpr std::uint64_t kStageCode = 20;
// Ranges in the tests are offsets into this text. "main" is 3 to 7 and, after the 12 characters of
// the first line and 4 spaces, "run" is 16 to 19; the end is exclusive.
constexpr std::string_view kStageMain = "fn main() {\n    run();\n}";

// A slide of a title and one code block, in step-editing mode on it, with
// its panel laid out: "main" at (100, 100) 40 × 20 and "run" at (100, 200)
// 30 × 20, no camera and no placement, at a display scale of 1.
struct CodeWorld {
  // Needs no world: the tests call the stage code functions directly on these members. Handles and
  // marks a test wants drawn are pushed into layers() by hand, because nothing here lays the slide
  // out again after an edit.
  CodeWorld()
      : editor(tsr_blocks::Editor::create({Block(10, BlockKind::heading(2), "Code"),
                                           Block(kStageCode, BlockKind::Code, std::string(kStageMain))})),
        studio(tessarine::state::Studio::create(tsr_model::props::Props()).value()) {
    // Derives the session from the editor's blocks before the code element is chosen and step
    // editing is switched on.
    studio.rederive(editor);
    session().element = kStageCode;
    session().code_editing = kStageCode;
    playback = tessarine::preview::Playback::fresh();
    layers().place = cm::Place::identity();
    // Free label offsets are stored in multiples of this unit, so a drop 110 away is written as
    // 5.5.
    layers().unit = 20;
    layers().panel_rect = {80, 80, 300, 200};
    token({3, 7}, {100, 100, 40, 20});
    token({16, 19}, {100, 200, 30, 20});
  }
  tsr_document_session::SessionState& session() { return studio.session(); }
  // Creates the map's single element on first use, so the constructor and the helpers can call it
  // in any order and still reach the same layers.
  cm::WalkthroughLayers& layers() {
    if (map.elements.empty()) {
      tsr_deck::ElementMap element;
      element.id = kStageCode;
      element.walkthrough = cm::WalkthroughLayers{};
      map.elements.push_back(std::move(element));
    }
    return **map.elements[0].walkthrough;
  }
  void token(std::pair<std::size_t, std::size_t> range, code::Rect r, std::size_t state = 0) {
    layers().tokens.push_back({range, r, state});
  }
  // The editor addresses blocks by position, not by id. The title comes first, so the code block
  // is at 1; 0 is only the fallback when the id is not found.
  std::size_t code_block() const {
    for (std::size_t i = 0; i < editor.blocks().size(); ++i)
      if (editor.blocks()[i].id == kStageCode) return i;
    return 0;
  }
  // The first move places the caret, the second extends from it. Equal offsets therefore leave a
  // bare caret, which counts as no selection.
  void select(std::size_t from, std::size_t to) {
    editor.move_cursor(code_block(), from, false);
    editor.move_cursor(code_block(), to, true);
  }
  // Puts the two ends in order, whichever way the selection was made. Without an anchor both ends
  // are the cursor, which gives an empty range. Only offsets are compared, not the blocks they lie
  // in.
  std::pair<std::size_t, std::size_t> selected() const {
    const auto a = editor.anchor().value_or(editor.cursor());
    return {std::min(a.offset, editor.cursor().offset), std::max(a.offset, editor.cursor().offset)};
  }
  // Goes through the real command, so the mark is made from the selection set just before and
  // carries what the command gives it. The id returned is that of the last mark in the list, which
  // relies on new marks being appended.
  std::uint64_t add_mark(wt::MarkKind kind, std::size_t from, std::size_t to) {
    select(from, to);
    const auto before = wt::of(session().props, kStageCode, std::string(kStageMain)).marks.size();
    (void)cs::apply(session(), editor, &playback, CodeCommand::Mark(kind));
    const auto w = wt::of(session().props, kStageCode, std::string(kStageMain));
    EXPECT_EQ(w.marks.size(), before + 1);
    // Drops any connection the command left waiting, so it cannot affect the pointer frames that
    // follow.
    session().code_connect.reset();
    return w.marks.back().id;
  }
  // An empty string stands for a property that is not set.
  std::string mark_text(std::uint64_t mark, std::string_view key) {
    return wt::text(session().props, wt::mark_target(kStageCode, mark), key);
  }
  // One pointer frame at a slide point.
  bool frame(Vec2 p, bool press, bool held, double now = 10, float scale = 1) {
    // The last flag is true for a preview at rest. press is true only on the frame the button goes
    // down, held for as long as it stays down, so a release is a frame with both false. now is in
    // seconds and scale is pixels per slide unit. The result tells whether the code overlay took
    // the pointer.
    return code::pointer(stage, studio, editor, playback, map, {p, scale, now}, {press, held, true}, cursor, sent);
  }
  // Press and release at the same point and time, so no movement can turn it into a drag.
  void click(Vec2 p, double now = 10) {
    frame(p, true, true, now);
    frame(p, false, false, now);
  }

  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  tessarine::preview::Playback playback;
  tsr_deck::SlideMap map;
  tessarine::stage::Stage stage;
  tsr_design::tooltip::CursorOverride cursor;
  // Commands pile up here over the frames; a test clears it before checking a later step on its
  // own.
  std::vector<CodeCommand> sent;
};

// Each condition is removed in turn: first the editing mode, then, with the mode restored, the
// layers, by passing an empty map.
TEST(StageCode, ShownNeedsStepEditingAndTheLayers) {
  CodeWorld w;
  const auto on = code::shown(w.studio, w.playback, w.map);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->target.element, kStageCode);
  EXPECT_EQ(on->state, 0u);
  w.session().code_editing.reset();
  EXPECT_FALSE(code::shown(w.studio, w.playback, w.map));
  w.session().code_editing = kStageCode;
  EXPECT_FALSE(code::shown(w.studio, w.playback, tsr_deck::SlideMap{}));
}

// All four edges belong to the box. "main" spans x from 100 to 140 and y from 100 to 120, so (140,
// 120) still hits while 140.01 and 99.99 miss.
TEST(StageCode, TokenBoxesHoldTheirEdges) {
  CodeWorld w;
  struct Case {
    float x, y;
    std::optional<std::pair<std::size_t, std::size_t>> want;
  };
  const Case cases[] = {
      {100, 100, std::pair<std::size_t, std::size_t>{3, 7}},   // top-left corner
      {140, 120, std::pair<std::size_t, std::size_t>{3, 7}},   // bottom-right corner
      {140.01F, 110, std::nullopt},
      {115, 210, std::pair<std::size_t, std::size_t>{16, 19}},
      {99.99F, 110, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code::token(w.layers(), 0, c.x, c.y), c.want) << c.x << "," << c.y;
  EXPECT_TRUE(code::contains({0, 0, 10, 10}, 10, 0));
  EXPECT_FALSE(code::contains({0, 0, 10, 10}, 10, 10.5F));
}

TEST(StageCode, SelectingTokensSelectsTheirCodeInTheEditor) {
  CodeWorld w;
  // The second point is on no token, so the selection stays at the token under the first. The call
  // returns false even though it selected something, which is why the editor's selection is what
  // gets checked.
  EXPECT_FALSE(code::select_tokens(w.studio, w.editor, w.playback, w.map, {110, 110}, {300, 300}));
  EXPECT_EQ(w.selected(), (std::pair<std::size_t, std::size_t>{3, 7}));
  // From "main" to "run" the range covers everything between them too: 3 to 19, not two separate
  // pieces.
  EXPECT_FALSE(code::select_tokens(w.studio, w.editor, w.playback, w.map, {110, 110}, {110, 210}));
  EXPECT_EQ(w.selected(), (std::pair<std::size_t, std::size_t>{3, 19}));
  // Nothing under the first point: nothing happens.
  w.select(0, 1);
  EXPECT_FALSE(code::select_tokens(w.studio, w.editor, w.playback, w.map, {10, 10}, {110, 110}));
  EXPECT_EQ(w.selected(), (std::pair<std::size_t, std::size_t>{0, 1}));
}

TEST(StageCode, SelectionBoundsCoverTheSelectedTokensOrTheWholeCode) {
  CodeWorld w;
  EXPECT_FALSE(code::selection_bounds(w.studio, w.editor, w.layers(), 0)) << "a caret is no selection";
  w.select(3, 19);
  const auto both = code::selection_bounds(w.studio, w.editor, w.layers(), 0);
  ASSERT_TRUE(both);
  // The union of both boxes: x from 100 to 140 and y from 100 to 220, hence 40 × 120.
  EXPECT_EQ(both->first, (code::Rect{100, 100, 40, 120}));
  EXPECT_TRUE(both->second);
  w.select(0, 2);  // "fn" has no token box
  const auto off = code::selection_bounds(w.studio, w.editor, w.layers(), 0);
  ASSERT_TRUE(off);
  // With no token box in the selection the whole panel's rectangle is returned, and the flag turns
  // false to say that it is only a substitute.
  EXPECT_EQ(off->first, (code::Rect{80, 80, 300, 200}));
  EXPECT_FALSE(off->second);
  w.session().code_editing.reset();
  EXPECT_FALSE(code::selection_bounds(w.studio, w.editor, w.layers(), 0));
}

TEST(StageCode, StageKeysOnlyWhileEditingSteps) {
  CodeWorld w;
  using K = window::KeyCode;
  struct Case {
    K key;
    std::optional<CodeCommand> want;
  };
  const Case cases[] = {
      {K::KeyH, CodeCommand::Mark(wt::MarkKind::Highlight)}, {K::KeyL, CodeCommand::Mark(wt::MarkKind::Label)},
      {K::KeyB, CodeCommand::Mark(wt::MarkKind::Bracket)},   {K::KeyA, CodeCommand(Kind::Connect)},
      {K::KeyS, CodeCommand(Kind::Focus)},                   {K::Escape, CodeCommand(Kind::Done)},
      {K::KeyX, std::nullopt},                               {K::Tab, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code::key(w.studio, c.key), c.want) << static_cast<int>(c.key);
  w.session().code_editing.reset();
  // The same keys again with step editing off: even those with a command must now be left alone.
  for (const auto& c : cases) EXPECT_FALSE(code::key(w.studio, c.key)) << static_cast<int>(c.key);
}

// An arrow from (300, 100) to (400, 100) whose style knob sits 5 units
// right of its start.
void arrow_handle(CodeWorld& w, std::uint64_t mark) {
  // The points are start, end and knob, in that order. {0, 9} is the range of states the handle is
  // shown in, which includes the state 0 used here.
  w.layers().handles.push_back({cm::PointHandle{{Vec2{300, 100}, Vec2{400, 100}, Vec2{305, 100}}}, {0, 9}, mark});
}

TEST(StageCode, TheStyleKnobWinsOverTheArrowStart) {
  CodeWorld w;
  arrow_handle(w, 7);
  // Both are within reach: the knob is 2 units away and the start 3. The knob sends its command at
  // once and starts no drag.
  EXPECT_TRUE(w.frame({303, 100}, true, true));
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{CodeCommand::with_id(Kind::ArrowStyle, 7)}));
  EXPECT_FALSE(w.stage.code_drag);
  // At twice the scale the knob is 10 px away and the start 6 px: a drag.
  w.sent.clear();
  // Reach is measured in pixels, not slide units. This press lies on the start itself, while the
  // knob's 5 units have become 10 px, so the start is taken.
  EXPECT_TRUE(w.frame({300, 100}, true, true, 10, 2));
  ASSERT_TRUE(w.stage.code_drag);
  // end tells which end is being dragged; false is the start.
  EXPECT_EQ(std::get<tessarine::stage::code::CodeDrag::Arrow>(w.stage.code_drag->kind).end, false);
  EXPECT_TRUE(w.sent.empty());
}

TEST(StageCode, ArrowEndsSelectReanchorOrStay) {
  CodeWorld w;
  const auto arrow = w.add_mark(wt::MarkKind::Arrow, 3, 7);
  // The handle stays at these points for the whole test, since nothing redraws it after a drop.
  // Each later press can therefore take the end at (400, 100) again.
  arrow_handle(w, arrow);
  // Moved under 9 px: the mark is selected.
  w.frame({400, 100}, true, true);
  // 8 px from the press, just short of the 9 that make a drag, so the release counts as a click.
  w.frame({408, 100}, false, true);
  w.frame({408, 100}, false, false);
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{CodeCommand::with_id(Kind::SelectMark, arrow)}));
  // Dropped where there is no code.
  const auto revision = w.session().props.revision();
  w.frame({400, 100}, true, true);
  w.frame({700, 700}, false, true);
  w.frame({700, 700}, false, false);
  EXPECT_EQ(w.session().status, "No code there: the arrow stays as it was");
  // An unchanged revision shows that the failed drop wrote nothing at all, not merely the same
  // value.
  EXPECT_EQ(w.session().props.revision(), revision);
  // Dropped on "run": it points there, one undo step.
  w.frame({400, 100}, true, true);
  // Inside the box of "run", which spans (100, 200) to (130, 220).
  w.frame({110, 210}, false, true);
  w.frame({110, 210}, false, false);
  EXPECT_EQ(w.session().status, "The arrow points to \u201crun\u201d");
  EXPECT_EQ(w.mark_text(arrow, "to"), "run");
  EXPECT_FALSE(w.stage.code_drag);
  // Its start (clear of the knob) dropped on "main".
  w.frame({292, 100}, true, true);
  // The press was 8 units left of the start at 300 and 13 from the knob at 305, so it took the
  // start; this point is inside "main".
  w.frame({120, 110}, false, true);
  w.frame({120, 110}, false, false);
  EXPECT_EQ(w.session().status, "The arrow starts at \u201cmain\u201d");
}

TEST(StageCode, OfTwoMarksUnderThePointerTheSmallerBoxWins) {
  CodeWorld w;
  const auto add = [&](std::uint64_t mark, Vec2 at, Vec2 size) {
    cm::Mark m;
    m.shown = {0, 9};
    m.mark = mark;
    m.at = at;
    m.size = size;
    w.layers().layers.push_back({deck_model::LayerId{}, m});
  };
  // All three boxes contain (530, 530). Mark 1 covers 10000 square units, marks 2 and 3 only 400
  // each; between those equals the one added first wins.
  add(1, {500, 500}, {100, 100});
  add(2, {520, 520}, {20, 20});
  add(3, {520, 520}, {20, 20});
  EXPECT_TRUE(w.frame({530, 530}, true, true)) << "a mark outside any token only selects it";
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{CodeCommand::with_id(Kind::SelectMark, 2)}));
  EXPECT_FALSE(w.stage.code_drag);
  w.frame({530, 530}, false, false);
  w.sent.clear();
  // (590, 590) is past the small boxes, which end at 540, so only mark 1 is left.
  EXPECT_TRUE(w.frame({590, 590}, true, true));
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{CodeCommand::with_id(Kind::SelectMark, 1)}));
  w.sent.clear();
  // A false result hands the press on, so the stage can treat it as its own.
  EXPECT_FALSE(w.frame({900, 900}, true, true)) << "nothing hit: the stage's own press";
  EXPECT_TRUE(w.sent.empty());
}

TEST(StageCode, APressOnTokensStartsASelectDrag) {
  CodeWorld w;
  // The token under the press is selected at once, before any movement; dragging then extends from
  // that token.
  EXPECT_TRUE(w.frame({110, 110}, true, true));
  ASSERT_TRUE(w.stage.code_drag);
  EXPECT_EQ(w.selected(), (std::pair<std::size_t, std::size_t>{3, 7}));
  EXPECT_TRUE(w.frame({110, 210}, false, true));
  EXPECT_EQ(w.selected(), (std::pair<std::size_t, std::size_t>{3, 19}));
  // The text cursor is held under the name "stage" while the drag lasts, and the release has to
  // give it back, or the pointer would keep that shape.
  EXPECT_EQ(w.cursor.holds, (std::vector<std::pair<std::string, std::string>>{{"stage", "text"}}));
  EXPECT_TRUE(w.frame({110, 210}, false, false));
  EXPECT_FALSE(w.stage.code_drag);
  EXPECT_TRUE(w.cursor.holds.empty());
  // While the preview animates the overlay leaves the pointer alone.
  EXPECT_FALSE(code::pointer(w.stage, w.studio, w.editor, w.playback, w.map, {{110, 110}, 1, 10},
                             {true, true, false}, w.cursor, w.sent));
}

// A label at (600, 300) 60 × 20 with slots "above" and "right".
void label_handle(CodeWorld& w, std::uint64_t mark) {
  // current is where the label is drawn now, candidates are the slots it can snap to, and second
  // is the box that a free drop is measured from.
  cm::BoxHandle box;
  box.candidates = {{"above", {600, 250, 60, 20}}, {"right", {700, 300, 60, 20}}};
  box.current = {600, 300, 60, 20};
  box.second = {590, 290, 40, 20};
  box.size = 20;
  w.layers().handles.push_back({box, {0, 9}, mark});
}

TEST(StageCode, LabelsDropOnSlotsOrFreely) {
  CodeWorld w;
  const auto label = w.add_mark(wt::MarkKind::Label, 3, 7);
  label_handle(w, label);
  // Onto "right": within 0.9 × 20 of its centre.
  w.frame({600, 300}, true, true);
  // The label moves by as much as the pointer, (90, 5), to (690, 305). That is about 11.2 from the
  // "right" slot at (700, 300), inside the limit of 18, so it snaps.
  w.frame({690, 305}, false, true);
  // A reference into the drag held by the stage, so it is read before the release frame ends that
  // drag.
  const auto& drag = std::get<tessarine::stage::code::CodeDrag::Label>(w.stage.code_drag->kind);
  EXPECT_EQ(drag.slot, "right");
  EXPECT_EQ(drag.current, (code::Rect{700, 300, 60, 20}));
  w.frame({690, 305}, false, false);
  EXPECT_EQ(w.session().status, "The label goes right of its code");
  EXPECT_EQ(w.mark_text(label, "placement"), "right");
  // A slot needs no offset, so none is stored.
  EXPECT_EQ(w.mark_text(label, "dx"), "");
  // Far from any slot: free, in units of 20 from the anchor, two decimals.
  w.frame({600, 300}, true, true);
  // The label's corner lands on (633.333, 400). Measured from the second box at (590, 290) that is
  // (43.333, 110), and divided by 20 it becomes 2.17 and 5.5.
  w.frame({633.333F, 400}, false, true);
  w.frame({633.333F, 400}, false, false);
  EXPECT_EQ(w.session().status, "The label stays where it was dropped");
  EXPECT_EQ(w.mark_text(label, "placement"), "free");
  EXPECT_EQ(w.mark_text(label, "dx"), "2.17");
  EXPECT_EQ(w.mark_text(label, "dy"), "5.5");
  EXPECT_TRUE(w.sent.empty());
}

TEST(StageCode, TwoQuickClicksOnALabelEditIt) {
  CodeWorld w;
  // No mark 9 exists in the properties; the handle alone is enough, because a click only sends a
  // command.
  label_handle(w, 9);
  const auto select = CodeCommand::with_id(Kind::SelectMark, 9);
  const auto edit = CodeCommand::with_id(Kind::EditLabel, 9);
  w.click({610, 310}, 10.0);
  // 0.3 s after the first click, so the pair counts as a double click. It is then used up: the
  // click at 10.5 comes only 0.2 s later but begins a new count, and 11.0 is 0.5 s after that, too
  // long for a second pair.
  w.click({610, 310}, 10.3);
  w.click({610, 310}, 10.5);  // a third click starts afresh
  w.click({610, 310}, 11.0);  // too late for a double click
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{select, edit, select, select}));
  // Dragged away and back onto its box: a click.
  w.sent.clear();
  w.stage.label_click = {};
  // Where the label ends up decides, not how far it travelled: the release is back at the press
  // point, so nothing is moved and the mark is just selected.
  w.frame({610, 310}, true, true, 20);
  w.frame({700, 400}, false, true, 20);
  w.frame({610, 310}, false, true, 20);
  w.frame({610, 310}, false, false, 20);
  EXPECT_EQ(w.sent, (std::vector<CodeCommand>{select}));
}

TEST(StageCodeHud, CommandItemsAndTheMenus) {
  // A styled mark has no key of its own, so its shortcut is empty, while the action must still be
  // set for the item to do anything.
  const auto glow = code::command_item("Glow", CodeCommand::MarkStyled(wt::MarkKind::Highlight, 5));
  EXPECT_EQ(glow.label, "Glow");
  EXPECT_EQ(glow.shortcut, "");
  ASSERT_TRUE(glow.action);
  const auto more = code::more_items();
  std::vector<std::string> labels;
  for (const auto& item : more) labels.push_back(item.label);
  // The order is checked along with the wording, as the menu lists the items in this sequence.
  EXPECT_EQ(labels, (std::vector<std::string>{"Appears on This Step", "Appears on a New Step",
                                              "Replaces a Placeholder Before", "Replace Earlier With\u2026",
                                              "Expand Selection", "Arrow To Here", "Clear Spotlight"}));
}

TEST(StageCodeHud, TheBarHasTenChildrenAndSitsAboveOrBelow) {
  ecs::World world;
  world.add_message<tsr_app_commands::command::Command>();
  const ecs::Entity parent = world.spawn();
  // The bar goes 34 px above the selection's top: 100 - 34 = 66, and it starts at the selection's
  // left edge.
  const auto bar = code::spawn_hud(world, parent, {100, 100, 50, 20}, true, 1);
  const auto* node = world.get<ui::Node>(bar);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->top, ui::Val::px(66));
  EXPECT_EQ(node->left, ui::Val::px(100));
  EXPECT_EQ(world.get<tsr_design::tooltip::Tooltip>(bar)->label, "Marks for the selected code on this step");
  const auto* kids = world.get<ecs::Children>(bar);
  ASSERT_NE(kids, nullptr);
  const std::vector<ecs::Entity>* children = &kids->entities;
  ASSERT_EQ(children->size(), 10u);
  // Requires a tooltip on each of the ten children, then checks the first, the seventh and the
  // last by position. Inserting a button in between shifts the positions used here and below.
  std::vector<std::pair<std::string, std::string>> tips;
  for (const ecs::Entity child : *children) {
    const auto* tip = world.get<tsr_design::tooltip::Tooltip>(child);
    ASSERT_NE(tip, nullptr);
    tips.emplace_back(tip->label, tip->shortcut);
  }
  EXPECT_EQ(tips.front(), (std::pair<std::string, std::string>{"Highlight the selection", "h"}));
  EXPECT_EQ(tips[6], (std::pair<std::string, std::string>{"A numbered badge", ""}));
  EXPECT_EQ(tips.back(), (std::pair<std::string, std::string>{"More", ""}));
  // The second child opens the highlight styles, next to the first, which marks the selection
  // directly. The last entry must carry the very action command_item() builds for the same
  // command.
  const auto* styles = world.get<code::HudMenu>((*children)[1]);
  ASSERT_NE(styles, nullptr);
  ASSERT_EQ(styles->items.size(), 6u);
  EXPECT_EQ(styles->items[5].label, "Glow");
  EXPECT_EQ(styles->items[5].action, code::command_item("Glow", CodeCommand::MarkStyled(wt::MarkKind::Highlight, 5)).action);
  EXPECT_EQ(world.get<code::HudCommand>((*children)[0])->command, CodeCommand::Mark(wt::MarkKind::Highlight));
  // Near the top of the slide, or off-step: 6 px below.
  const auto low = code::spawn_hud(world, parent, {2, 30, 50, 20}, false, 1);
  // Above would be 30 - 34, off the slide, so the bar goes below instead: 30 + 20 + 6 = 56. The
  // left edge at 2 is pushed in to 4. The false flag changes the tooltip.
  EXPECT_EQ(world.get<ui::Node>(low)->top, ui::Val::px(56));
  EXPECT_EQ(world.get<ui::Node>(low)->left, ui::Val::px(4));
  EXPECT_EQ(world.get<tsr_design::tooltip::Tooltip>(low)->label, "The selected code is not on this step yet");
}

TEST(StageCodeFields, FinishingLabelsCommitsOnlyWhenAskedAndChanged) {
  for (const bool commit : {true, false}) {
    // A new world for each pass, so neither fields nor edits carry over from the committing pass
    // to the other.
    ecs::World world;
    world.add_message<tsr_design::form::spec::FormEdit>();
    // The field remembers the text it opened with; comparing that to what it holds now is how a
    // change is recognised.
    const auto open = [&](std::uint64_t mark, std::string was, std::string now) {
      const ecs::Entity e = world.spawn();
      ui::EditableText text;
      text.text = std::move(now);
      world.insert(e, std::move(text));
      world.insert(e, code::LabelField{kStageCode, mark, std::move(was), true});
    };
    open(4, "old", "new");
    open(5, "same", "same");
    code::finish_label(world, commit);
    std::vector<tsr_design::form::spec::FormEdit> edits;
    ecs::MessageCursor<tsr_design::form::spec::FormEdit> cursor;
    cursor.read(*world.messages<tsr_design::form::spec::FormEdit>(),
                [&](const tsr_design::form::spec::FormEdit& e) { edits.push_back(e); });
    if (commit) {
      // Only mark 4 differs from its opening text. Mark 5 is closed without an edit, so it adds no
      // needless change to the document.
      ASSERT_EQ(edits.size(), 1u);
      EXPECT_EQ(edits[0].key.as_str(), "el.mark.4.text");
      EXPECT_EQ(edits[0].value, tsr_model::props::PropValue::text("new"));
    } else {
      EXPECT_TRUE(edits.empty());
    }
    // Both fields must be gone in either pass: commit decides what is written, not whether they
    // close.
    std::size_t left = 0;
    for ([[maybe_unused]] const auto& f : world.query<const code::LabelField>()) ++left;
    EXPECT_EQ(left, 0u) << "commit " << commit;
  }
}

// The fixture above inside a world: the engine's current slide, the
// active document, the stage and the preview slide node the overlay and
// the fields hang under.
struct StageWorld {
  // The slide map is copied into the engine here, so a test must add its handles to the CodeWorld
  // before it builds this one. The editor and the studio are moved onto one entity, and both must
  // be there before it is activated as the document.
  explicit StageWorld(CodeWorld base = CodeWorld()) {
    world.insert_resource(tsr_design::tokens::Theme::light());
    world.insert_resource(tessarine::preview3d::View3d{});
    tessarine::stage::Stage stage;
    stage.focused = true;
    stage.scale = 1;
    world.insert_resource(stage);
    world.insert_resource(base.playback);
    tessarine::engine::Engine engine;
    engine.current_slide = std::pair{deck_model::Slide{}, base.map};
    world.insert_resource(std::move(engine));
    world.add_message<tsr_app_commands::command::Command>();
    world.add_message<tsr_design::form::spec::FormEdit>();
    world.add_message<window::KeyboardInput>();
    document = world.spawn(doc::EditorDocument{std::move(base.editor)});
    world.insert(document, std::move(base.studio));
    EXPECT_TRUE(doc::activate_document(world, document));
    preview = world.spawn(ui::Node{}, tessarine::engine::PreviewSlide{});
  }
  tessarine::stage::Stage& stage() { return *world.get_resource<tessarine::stage::Stage>(); }
  tsr_document_session::SessionState& session() { return world.get_mut<tessarine::state::Studio>(document)->get().session(); }
  tsr_blocks::Editor& editor() { return world.get_mut<doc::EditorDocument>(document)->get().editor; }
  // Does what CodeWorld's select() does, but on the editor that now lives in the world.
  void select(std::size_t from, std::size_t to) {
    auto& e = editor();
    for (std::size_t i = 0; i < e.blocks().size(); ++i)
      if (e.blocks()[i].id == kStageCode) {
        e.move_cursor(i, from, false);
        e.move_cursor(i, to, true);
      }
  }
  // The memory outlives the call, so a second overlay() can find that nothing has changed and keep
  // the entities it spawned.
  void overlay() { code::overlay(world, ecs::Local<code::OverlayMemory>(overlay_memory)); }
  // One frame of both field systems. The key press is written before them, so each gets to see it
  // in the same frame.
  void fields(std::optional<window::KeyCode> key = std::nullopt) {
    if (key) world.write_message(window::KeyboardInput{*key, {}, window::ButtonState::Pressed});
    code::label_field(world, ecs::Local<code::LabelFieldMemory>(label_memory));
    code::replace_field(world, ecs::Local<code::ReplaceFieldMemory>(replace_memory));
  }
  // The preview node's children with the marker, in spawn order.
  template <class Marker>
  std::vector<ecs::Entity> all() {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity e : world.children(preview))
      if (world.has<Marker>(e)) out.push_back(e);
    return out;
  }
  // The cursor keeps its place between calls, so each call returns only the edits written since
  // the last one. Calling it also clears the way for a later check.
  std::vector<tsr_design::form::spec::FormEdit> edits() {
    std::vector<tsr_design::form::spec::FormEdit> out;
    edit_cursor.read(*world.messages<tsr_design::form::spec::FormEdit>(),
                     [&](const tsr_design::form::spec::FormEdit& e) { out.push_back(e); });
    return out;
  }
  std::vector<tsr_app_commands::command::Command> commands() {
    std::vector<tsr_app_commands::command::Command> out;
    command_cursor.read(*world.messages<tsr_app_commands::command::Command>(),
                        [&](const tsr_app_commands::command::Command& c) { out.push_back(c); });
    return out;
  }
  // Returns left, top, width and height as bare numbers; the unit of each value is not checked.
  std::array<float, 4> place(ecs::Entity e) {
    const auto& n = *world.get<ui::Node>(e);
    return {n.left.value, n.top.value, n.width.value, n.height.value};
  }

  ecs::World world;
  ecs::Entity document{}, preview{};
  code::OverlayMemory overlay_memory;
  code::LabelFieldMemory label_memory;
  code::ReplaceFieldMemory replace_memory;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edit_cursor;
  ecs::MessageCursor<tsr_app_commands::command::Command> command_cursor;
};

using Place = std::array<float, 4>;

TEST(StageCodeOverlay, HandlesKeepTheirPixelSizesAndAnUnchangedFrameSpawnsNothing) {
  CodeWorld base;
  label_handle(base, 9);
  arrow_handle(base, 7);
  StageWorld w(std::move(base));
  w.overlay();
  const auto first = w.all<code::CodeOverlay>();
  ASSERT_EQ(first.size(), 4u) << "a label handle, two arrow ends and a knob";
  // At scale 1: the label grown by 4 and 3 px, 9 px ends, an 11 px knob.
  EXPECT_EQ(w.place(first[0]), (Place{596, 297, 68, 26}));
  // The 9 px square is centred on its point: 300 - 4.5 = 295.5 and 100 - 4.5 = 95.5. The 11 px
  // knob at 305 likewise starts at 299.5.
  EXPECT_EQ(w.place(first[1]), (Place{295.5F, 95.5F, 9, 9}));
  EXPECT_EQ(w.place(first[3]), (Place{299.5F, 94.5F, 11, 11}));
  EXPECT_TRUE(w.all<code::CodeHud>().empty()) << "no code selected";
  w.overlay();
  EXPECT_EQ(w.all<code::CodeOverlay>(), first) << "nothing changed, nothing rebuilt";
  // Zoomed to 2: rebuilt, the same pixel sizes.
  w.stage().scale = 2;
  w.overlay();
  const auto zoomed = w.all<code::CodeOverlay>();
  ASSERT_EQ(zoomed.size(), 4u);
  // Different entities show that the overlay was despawned and built anew rather than adjusted in
  // place.
  EXPECT_NE(zoomed, first);
  // Only the label's own box scales: (600, 300) becomes (1200, 600) and 60 × 20 becomes 120 × 40.
  // The margins of 4 and 3 px stay, giving 1196, 597, 128 and 46.
  EXPECT_EQ(w.place(zoomed[0]), (Place{1196, 597, 128, 46}));
  EXPECT_EQ(w.place(zoomed[1]), (Place{595.5F, 195.5F, 9, 9}));
  // Code selected: the bar above it (2 × 100 − 34), ten children.
  w.select(3, 7);
  w.overlay();
  const auto bar = w.all<code::CodeHud>();
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(w.place(bar[0])[1], 166);
  EXPECT_EQ(w.world.get<ecs::Children>(bar[0])->entities.size(), 10u);
  // A waiting arrow's aim at a free point: a 10 px dot and a 2 px band.
  w.stage().code_aim = cs::Aiming{Vec2{100, 100}, cs::Aim{cs::Aim::Free{Vec2{200, 100}}}};
  w.overlay();
  const auto band = w.all<code::CodeConnectBand>();
  ASSERT_EQ(band.size(), 1u);
  // From (100, 100) to (200, 100) at scale 2 the band runs from x 200 to 400. Being 2 px thick and
  // centred on y 200, it starts at 199.
  EXPECT_EQ(w.place(band[0]), (Place{200, 199, 200, 2}));
  EXPECT_TRUE(w.all<code::CodeHud>().empty()) << "no bar while aiming";
  // Step editing over: the overlay goes.
  w.session().code_editing.reset();
  w.overlay();
  EXPECT_TRUE(w.all<code::CodeOverlay>().empty());
}

TEST(StageCodeFields, TheLabelFieldOpensOverItsLabelAndWritesOnlyAChange) {
  CodeWorld base;
  const auto mark = base.add_mark(wt::MarkKind::Label, 3, 7);
  label_handle(base, mark);
  StageWorld w(std::move(base));
  // Asks for the label through the session, as the edit command's effect would appear, and runs
  // one frame, which must produce exactly one field. It is used again after each close, so every
  // close must leave the world ready for another opening.
  const auto open = [&] {
    w.session().code_label = std::pair{kStageCode, mark};
    w.fields();
    const auto fields = w.all<code::LabelField>();
    EXPECT_EQ(fields.size(), 1u);
    return fields.empty() ? ecs::Entity{} : fields[0];
  };
  ecs::Entity field = open();
  // Over the label, never under 120 × 24.
  EXPECT_EQ(w.place(field), (Place{594, 296, 120, 28}));
  EXPECT_EQ(w.world.get<ui::EditableText>(field)->text, "Label");
  // Focus arrives one frame after the field is spawned, so this extra frame comes before each test
  // of typing or leaving.
  w.fields();
  EXPECT_EQ(w.world.get_resource<ui::InputFocus>()->get(), field) << "focused the frame after";
  // Enter on the unchanged label writes nothing.
  w.fields(window::KeyCode::Enter);
  EXPECT_TRUE(w.all<code::LabelField>().empty());
  EXPECT_TRUE(w.edits().empty());
  // The request has to be cleared along with the field, or the next frame would open it again.
  EXPECT_FALSE(w.session().code_label);
  // Escape drops a change.
  field = open();
  w.fields();
  w.world.get_mut<ui::EditableText>(field)->get().text = "Entry";
  w.fields(window::KeyCode::Escape);
  EXPECT_TRUE(w.edits().empty());
  // A click elsewhere (the focus gone) commits it, as the inspector's field.
  field = open();
  w.fields();
  w.world.get_mut<ui::EditableText>(field)->get().text = "Entry";
  // Takes the focus away without any key, as a click elsewhere does.
  if (auto focus = w.world.resource_mut<ui::InputFocus>()) (*focus)->clear();
  w.fields();
  const auto edits = w.edits();
  // Earlier calls to edits() have read everything before this, so the one edit here comes from
  // losing the focus.
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].key.as_str(), "el.mark." + std::to_string(mark) + ".text");
  using tsr_inspector_ui::bindings::Binding;
  // The written key must parse back to the mark's text binding, so the stage field and the
  // inspector address the same property.
  EXPECT_EQ(Binding::from_field(edits[0].key), Binding(Binding::CodeMark{mark, "text"}));
  EXPECT_EQ(edits[0].value, tsr_model::props::PropValue::text("Entry"));
}

TEST(StageCodeFields, ALabelNotDrawnIn30FramesIsDropped) {
  CodeWorld base;
  const auto mark = base.add_mark(wt::MarkKind::Label, 3, 7);
  StageWorld w(std::move(base));  // no label handle drawn
  w.session().code_label = std::pair{kStageCode, mark};
  // The field needs a drawn label to place itself over, and there is none. The request survives 30
  // frames of waiting; the 31st, run after the loop, gives it up.
  for (int i = 0; i < 30; ++i) w.fields();
  EXPECT_TRUE(w.session().code_label) << "still waiting after 30 frames";
  w.fields();
  EXPECT_FALSE(w.session().code_label);
  EXPECT_TRUE(w.all<code::LabelField>().empty());
}

TEST(StageCodeFields, TheReplaceFieldPlacesItselfThenEscapeOrEnter) {
  StageWorld w;
  // A request without text yet: the element is named, and the empty optional is filled in once
  // Enter is pressed.
  const auto awaiting = std::pair{kStageCode, std::optional<std::string>()};
  // Under the selected "main" (100, 100 + 20 + 8).
  w.select(3, 7);
  w.session().code_replace = awaiting;
  w.fields();
  auto fields = w.all<code::ReplaceField>();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(w.place(fields[0]), (Place{100, 128, 260, 28}));
  EXPECT_EQ(w.world.get<ui::EditableText>(fields[0])->text, wt::placeholder(cs::current(w.session())->language));
  w.fields();
  // Escape withdraws the request itself, not only the field, so no replacement stays pending.
  w.fields(window::KeyCode::Escape);
  EXPECT_FALSE(w.session().code_replace) << "Escape leaves none";
  EXPECT_TRUE(w.all<code::ReplaceField>().empty());
  // No selection: the element's top-left (0, 0 here), kept 4 px in.
  w.select(3, 3);
  w.session().code_replace = awaiting;
  w.fields();
  fields = w.all<code::ReplaceField>();
  ASSERT_EQ(fields.size(), 1u);
  // The corner at (0, 0) is moved in to the 4 px margin; the field's size stays the same.
  EXPECT_EQ(w.place(fields[0]), (Place{4, 4, 260, 28}));
  // Enter hands the typed text over and sends ReplaceEarlier.
  w.fields();
  w.world.get_mut<ui::EditableText>(fields[0])->get().text = "start";
  (void)w.commands();
  // The commands were read out just before, so what is checked below was sent by this key press
  // alone.
  w.fields(window::KeyCode::Enter);
  // Enter leaves the request in place, now with the text filled in, so the command sent along with
  // it can find what was typed.
  EXPECT_EQ(w.session().code_replace, (std::pair{kStageCode, std::optional<std::string>("start")}));
  EXPECT_EQ(w.commands(), (std::vector{tsr_app_commands::command::Command::Walkthrough(Kind::ReplaceEarlier)}));
  // Without the slide's code layers: (80, 80).
  if (auto engine = w.world.resource_mut<tessarine::engine::Engine>()) (*engine)->current_slide.reset();
  // Asks again without text, replacing the filled-in request left by Enter, so that a field opens
  // once more.
  w.session().code_replace = awaiting;
  w.fields();
  fields = w.all<code::ReplaceField>();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(w.place(fields[0]), (Place{80, 80, 260, 28}));
}

}  // namespace
