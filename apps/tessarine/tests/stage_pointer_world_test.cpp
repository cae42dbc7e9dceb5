// The stage pointer in a headless world: click, Shift-click, marquee and
// double-click selection, and drags that move, snap, open one undo step and
// revert on Escape. A scripted pointer drives it, as step scripts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/keys.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/props.hpp"
#include "demo_stage.hpp"
#include "laid_out_node.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"

namespace {

namespace engine = tessarine::engine;
namespace stage = tessarine::stage;
namespace doc = tsr_document_session::document;
using deck_model::Transform2d;
using tessarine::state::Studio;
using tsr_model::props::Target;

using stage_test::kScale;
// The slide's top-left corner in window pixels. A slide point (x, y) is at this corner plus (x, y)
// * kScale.
constexpr ui::Vec2 kCorner = stage_test::kSlideCorner;


// Runs the stage's pointer and key systems by hand on a demo slide, without a window or a full
// schedule. Tests speak in slide units and call frame() or keys() once for each simulated frame;
// what the systems remember between frames is held here and passed in as their Local state.
struct PointerWorld {
  ecs::World world;
  ecs::Entity document;
  std::vector<std::uint64_t> ids;
  // The pointer system's memory between frames. Tests also read it directly, as with solo_watch.
  stage::PointerState memory;
  // Moved only by frame(), so gaps between clicks are exact and do not depend on how fast the test
  // runs.
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} +
                                                 std::chrono::hours(1);

  PointerWorld() {
    world.insert_resource(engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tsr_design::popover::PopoverState{});
    world.insert_resource(window::KeyCodeInput{});
    world.add_message<window::KeyboardInput>();
    world.add_message<tsr_app_commands::command::Command>();
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.insert_resource(ecs::Time{});
    auto slide = stage_test::open_demo_slide(world);
    document = slide.document;
    ids = std::move(slide.ids);
    // Has to come last: it reads the Engine resource and the document, and both must exist by
    // then.
    refresh();
  }

  // Bypasses change detection, so a test that looks at or edits the session through this does not
  // itself mark the document as changed.
  Studio& session() { return world.get_mut<Studio>(document)->bypass_change_detection(); }
  tsr_blocks::Editor& editor() {
    return world.get_mut<doc::EditorDocument>(document)->bypass_change_detection().editor;
  }
  stage::Stage& st() { return *world.get_resource<stage::Stage>(); }
  // The map counts as converted from the session as it is now.
  void refresh() {
    // Stores the session's present key as the converted one, which marks the map as current
    // without running a conversion. frame() and keys() end with this; a test that edits the
    // session directly and then uses the pointer calls it itself.
    auto* e = world.get_resource<engine::Engine>();
    e->converted = engine::candidate_key(*e, session());
  }
  std::vector<std::uint64_t> selected() { return session()->selected(); }
  // Reads the element's own "x" or "y" property, with 0 when it is not set. This is the shift from
  // where the element was laid out, not its place on the slide.
  float offset(std::size_t i, const char* key) {
    return stage::el_num(session().session(), ids[i], key, 0);
  }

  // One frame with the scripted pointer at slide point (x, y).
  void frame(float x, float y, bool pressed, bool shift = false, double seconds = 0.05) {
    clock += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
    // The update strategy and the Time resource get the same instant, before the pointer system
    // runs, so the frame sees the new time whichever of them it is read from.
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.get_resource<ecs::Time>()->update_with_instant(clock);
    // Converts the slide point to window pixels. Distances in the tests therefore halve on screen:
    // 6 units are 3 px.
    st().scripted_pointer =
        stage::ScriptedPointer{{kCorner.x + x * kScale, kCorner.y + y * kScale}, pressed, shift, false};
    stage::pointer(world, ecs::Local<stage::PointerState>(memory));
    refresh();
  }
  // One frame of the stage's key systems with these presses; `held` keys
  // stay down through it.
  void keys(std::vector<window::KeyCode> pressed, std::vector<window::KeyCode> held = {}) {
    // Held keys go into the key state, while presses are sent as messages. That is how a test
    // tells a modifier such as ControlLeft from the key pressed with it.
    auto* kb = world.get_resource<window::KeyCodeInput>();
    for (const auto k : held) kb->press(k);
    for (const auto k : pressed) world.write_message(window::KeyboardInput{k, {}, window::ButtonState::Pressed, {}, false, {}});
    stage::keys(world, ecs::Local<stage::KeysState>(keys_state));
    stage::nudge(world, ecs::Local<stage::NudgeState>(nudge_state));
    // Releasing the keys leaves them marked as just released, and clear() drops those marks too,
    // so nothing held here reaches the next call.
    kb->release_all();
    kb->clear();
    refresh();
  }
  // Kept from call to call because keys() leaves the sent messages in the queue. With fresh state
  // on each call, earlier presses could be taken for new ones.
  stage::KeysState keys_state;
  stage::NudgeState nudge_state;

  // The gap passes before the press, and the release follows 0.05 s later. The default of 0.5 s is
  // over the 0.4 s double-click limit, so clicks in a row stay single unless a test asks for a
  // shorter gap.
  void click(float x, float y, bool shift = false, double gap = 0.5) {
    frame(x, y, true, shift, gap);
    frame(x, y, false, shift);
  }
};

TEST(StagePointerWorld, ClicksSelectAndShiftClicksToggle) {
  PointerWorld w;
  w.click(300, 200);
  EXPECT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[0]}));
  EXPECT_TRUE(w.st().focused) << "a press on the stage focuses it";
  w.click(1400, 250, true);
  // The newly added element goes to the end, so the selection keeps the order of the clicks.
  EXPECT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[0], w.ids[2]}));
  w.click(300, 200, true);
  EXPECT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[2]})) << "Shift-click toggles off";
  w.click(700, 900);
  EXPECT_LE(w.selected().size(), 1U) << "empty space leaves at most the current element";
}

TEST(StagePointerWorld, MarqueeSelectsWhatItTouches) {
  PointerWorld w;
  w.click(700, 900);
  w.frame(50, 50, true);
  // The marquee exists from the press itself, before the pointer has moved.
  ASSERT_TRUE(w.st().marquee);
  w.frame(900, 600, true);
  w.frame(900, 600, false);
  EXPECT_FALSE(w.st().marquee);
  // The rectangle ends at x = 900, well short of the third element, whose left edge is at 1300.
  EXPECT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[0], w.ids[1]}));

  // A locked element is never caught.
  w.session()->props.set(Target::element(w.ids[2]), "locked", tsr_model::props::PropValue::boolean(true));
  w.refresh();
  w.click(700, 900);
  // Spans 1250 to 1600 across, over the third element's left edge at 1300, so the same sweep would
  // touch it if it were not locked.
  w.frame(1250, 150, true);
  w.frame(1600, 400, true);
  w.frame(1600, 400, false);
  // Counts only the locked id instead of expecting an empty selection, because the click on empty
  // space may leave a current element selected.
  const auto now = w.selected();
  EXPECT_EQ(std::count(now.begin(), now.end(), w.ids[2]), 0) << "the locked element stays out";
}

TEST(StagePointerWorld, ADragMovesAsOneUndoStepAndEscapeReverts) {
  PointerWorld w;
  w.click(300, 200);
  const float x0 = w.offset(0, "x");
  w.frame(300, 200, true);
  w.frame(306, 200, true);  // 3 px at scale 0.5
  // The drag is there from the press on, but it changes nothing and opens no undo group until the
  // pointer has travelled more than 3 px.
  EXPECT_FALSE(w.st().drag->moved) << "3 px opens no undo group";
  EXPECT_FALSE(w.session()->props.group_is_open());
  w.frame(306.2f, 200, true);
  EXPECT_TRUE(w.st().drag->moved) << "3.1 px opens one";
  w.frame(383, 200, true);
  w.frame(383, 200, false);
  EXPECT_FALSE(w.st().drag);
  // The travel is measured from the press at 300, not from where the threshold was crossed: 383 -
  // 300 = 83.
  EXPECT_FLOAT_EQ(w.offset(0, "x"), x0 + 83);
  // Both moving frames, at 306.2 and at 383, wrote to the properties, yet a single undo has to
  // take back the whole drag.
  ASSERT_TRUE(w.session()->props.undo());
  EXPECT_FLOAT_EQ(w.offset(0, "x"), x0) << "one undo puts it back";
  w.refresh();

  // Escape during a drag restores it.
  w.frame(300, 200, true, false, 0.5);
  ASSERT_TRUE(w.st().drag) << w.selected().size();
  w.frame(500, 300, true);
  EXPECT_TRUE(w.st().drag->moved);
  EXPECT_FLOAT_EQ(w.offset(0, "x"), x0 + 200);
  // The pointer system looks for Escape in the key state while the button is still down, so the
  // next frame is also a pressed one. The key is released and cleared afterwards so that later
  // frames do not see it.
  w.world.get_resource<window::KeyCodeInput>()->press(window::KeyCode::Escape);
  w.frame(500, 300, true);
  w.world.get_resource<window::KeyCodeInput>()->release_all();
  w.world.get_resource<window::KeyCodeInput>()->clear();
  EXPECT_FALSE(w.st().drag);
  EXPECT_FLOAT_EQ(w.offset(0, "x"), x0);
  EXPECT_FLOAT_EQ(w.offset(0, "y"), 0);
}

TEST(StagePointerWorld, MovesSnapToOtherElements) {
  PointerWorld w;
  w.click(1400, 250);  // the third element, left edge at 1300
  // The second element's right edge is at 1100: 10 units (5 px) away snaps.
  w.frame(1400, 250, true);
  w.frame(1210, 250, true);
  ASSERT_TRUE(w.st().drag);
  // The pointer travels -190, which puts the left edge at 1110. That is 10 units or 5 px from the
  // edge at 1100, so the element goes the rest of the way, to -200.
  EXPECT_FLOAT_EQ(w.offset(2, "x"), -200);
  // Counts vertical guides only, since a horizontal one may show at the same time and says nothing
  // about the snap in x.
  const auto vertical = [&] {
    return std::count_if(w.st().guides.begin(), w.st().guides.end(), [](const auto& g) {
      return std::holds_alternative<deck_interact::snap::Guide::Vertical>(g.value);
    });
  };
  EXPECT_EQ(vertical(), 1) << "one vertical guide at the edge it snapped to";
  // The travel is taken afresh from the press point, so the earlier snap leaves nothing behind:
  // 1214 - 1400 = -186 puts the edge at 1114, 14 units or 7 px away, beyond the 6 px reach.
  w.frame(1214, 250, true);  // 7 px
  EXPECT_FLOAT_EQ(w.offset(2, "x"), -186);
  EXPECT_EQ(vertical(), 0);
  w.frame(1214, 250, false);
}

TEST(StagePointerWorld, DoubleClickHandsTheElementToTheEditor) {
  PointerWorld w;
  w.click(300, 200);
  // The second press comes 0.25 s after the first (0.05 to the release plus a gap of 0.2) and half
  // a pixel away. In the slow case below it comes after 0.5 s, past the limit.
  w.click(301, 200, false, 0.2);
  EXPECT_TRUE(w.session()->editor_focus) << "a double click edits the element's text";
  EXPECT_FALSE(w.st().focused);

  PointerWorld slow;
  slow.click(300, 200);
  slow.click(301, 200, false, 0.45);
  EXPECT_FALSE(slow.session()->editor_focus) << "0.4 s apart is two clicks";
}

TEST(StagePointerWorld, ASoloBuildPreviewStopsWhenLeftOrWhenTheSelectionChanges) {
  // Runs one unpressed frame with Escape held. The pointer system must see the key during that
  // frame, so it is cleared only afterwards.
  const auto escape = [](PointerWorld& w) {
    auto* kb = w.world.get_resource<window::KeyCodeInput>();
    kb->press(window::KeyCode::Escape);
    w.frame(700, 300, false);
    kb->release_all();
    kb->clear();
  };
  // One way to act during a solo preview, and whether the preview should have stopped after it.
  // Each case gets a new world.
  struct Case {
    const char* name;
    std::function<void(PointerWorld&)> act;
    bool stops;
  };
  const Case cases[] = {
      {"hovering", [](PointerWorld& w) { w.frame(700, 300, false); }, false},
      {"Escape", escape, true},
      {"Escape while a text field has the keyboard",
       [&](PointerWorld& w) {
         // The spawned entity has no components; that something holds the input focus is enough to
         // keep Escape from ending the preview.
         w.world.init_resource<ui::InputFocus>().set(w.world.spawn());
         escape(w);
       },
       false},
      // 2000 slide units lie right of the 1000 px preview area.
      {"a press outside the preview area", [](PointerWorld& w) { w.click(2000, 200); }, true},
      {"a click on the selected element", [](PointerWorld& w) { w.click(300, 200); }, false},
      {"a click selecting another element", [](PointerWorld& w) { w.click(1400, 250); }, true},
  };
  for (const Case& c : cases) {
    PointerWorld w;
    w.click(300, 200);
    ASSERT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[0]})) << c.name;
    auto* playback = w.world.get_resource<tessarine::preview::Playback>();
    // Set after the click, so the selection is already in place when the next frame first sees the
    // preview. That frame records the selection in solo_watch, and later frames compare against
    // it.
    playback->solo = tessarine::preview::Solo{w.ids[0], tsr_model::anim::Phase::In, 0};
    w.frame(300, 200, false);
    ASSERT_TRUE(w.memory.solo_watch) << c.name << ": the preview is noticed with the selection";
    EXPECT_EQ(w.memory.solo_watch->selection, w.selected()) << c.name;
    c.act(w);
    w.frame(700, 300, false);  // a selection made by the last press shows here
    EXPECT_EQ(!playback->solo, c.stops) << c.name;
    EXPECT_EQ(!w.memory.solo_watch, c.stops) << c.name;
  }

  // Without a solo preview the watch goes, and a new one is watched afresh.
  PointerWorld w;
  auto* playback = w.world.get_resource<tessarine::preview::Playback>();
  playback->solo = tessarine::preview::Solo{w.ids[1], tsr_model::anim::Phase::Out, 0};
  w.frame(700, 300, false);
  ASSERT_TRUE(w.memory.solo_watch);
  // Ends the preview from outside the pointer system, which has to notice on its next frame and
  // drop the watch.
  playback->stop_solo();
  w.frame(700, 300, false);
  EXPECT_FALSE(w.memory.solo_watch);
  w.click(300, 200);
  // The selection changed while no preview ran. Had the old watch survived, the click on the first
  // element would look like a change made during this preview and would stop it.
  playback->solo = tessarine::preview::Solo{w.ids[1], tsr_model::anim::Phase::Out, 0};
  w.frame(700, 300, false);
  ASSERT_TRUE(w.memory.solo_watch);
  EXPECT_EQ(w.memory.solo_watch->selection, w.selected());
  EXPECT_TRUE(playback->solo) << "a selection made before the preview does not stop it";
}

TEST(StageKeys, ArrowsNudgeTheSelection) {
  using window::KeyCode;
  PointerWorld w;
  w.click(300, 200);
  ASSERT_TRUE(w.st().focused);
  // Each press in the frame counts, in units of 1: two to the right and one to the left give +1.
  // With Shift held the same presses give 20 - 10 = 10, and the total becomes 11.
  w.keys({KeyCode::ArrowRight, KeyCode::ArrowRight, KeyCode::ArrowLeft});
  EXPECT_FLOAT_EQ(w.offset(0, "x"), 1);
  w.keys({KeyCode::ArrowRight, KeyCode::ArrowRight, KeyCode::ArrowLeft}, {KeyCode::ShiftLeft});
  EXPECT_FLOAT_EQ(w.offset(0, "x"), 11) << "Shift nudges by 10";
  w.keys({KeyCode::ArrowDown}, {KeyCode::ControlLeft});
  EXPECT_FLOAT_EQ(w.offset(0, "y"), 0) << "Ctrl+arrow does not nudge";
  w.keys({KeyCode::KeyN}, {KeyCode::ControlLeft});
  EXPECT_FLOAT_EQ(w.offset(0, "y"), 1) << "Ctrl+N nudges down";
  w.keys({KeyCode::KeyP}, {KeyCode::ControlLeft});
  EXPECT_FLOAT_EQ(w.offset(0, "y"), 0) << "Ctrl+P nudges up";

  // Several elements move together as one undo step per axis.
  w.click(1400, 250, true);
  w.keys({KeyCode::ArrowRight});
  EXPECT_FLOAT_EQ(w.offset(0, "x"), 12);
  EXPECT_FLOAT_EQ(w.offset(2, "x"), 1);
  // One undo takes back the last nudge for both elements, but not the earlier nudges of the first
  // one, which returns to 11 and not to 0.
  ASSERT_TRUE(w.session()->props.undo());
  EXPECT_FLOAT_EQ(w.offset(0, "x"), 11);
  EXPECT_FLOAT_EQ(w.offset(2, "x"), 0);
}

TEST(StageKeys, TabWalksEscapeDeselectsReturnEdits) {
  using window::KeyCode;
  PointerWorld w;
  w.click(300, 200);
  w.keys({KeyCode::Escape});
  EXPECT_FALSE(w.session()->element) << "Escape deselects";
  w.keys({KeyCode::Tab}, {KeyCode::ShiftLeft});
  EXPECT_EQ(w.session()->element, w.ids[2]) << "Shift+Tab from nothing takes the last";
  w.keys({KeyCode::Tab});
  // The walk goes on from the last element, where Shift+Tab had put it, so Tab has to go round to
  // the start.
  EXPECT_EQ(w.session()->element, w.ids[0]) << "Tab wraps to the first";
  w.keys({KeyCode::Tab});
  EXPECT_EQ(w.session()->element, w.ids[1]);
  w.keys({KeyCode::Enter});
  EXPECT_TRUE(w.session()->editor_focus);
  EXPECT_FALSE(w.st().focused) << "Return hands the keyboard to the editor";
  // Escape deselected at the top of this test. Here the editor has the keyboard, so the same key
  // must leave the element selected.
  w.keys({KeyCode::Escape});
  EXPECT_EQ(w.session()->element, w.ids[1]) << "an unfocused stage takes no keys";
}

// The commands the stage keys sent, in order.
std::vector<tsr_app_commands::command::Command::Kind> sent(ecs::World& world) {
  std::vector<tsr_app_commands::command::Command::Kind> out;
  // A new cursor starts at the oldest message still queued, so each call returns everything sent
  // so far and not just what came since the last call.
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  if (auto* queue = world.messages<tsr_app_commands::command::Command>())
    cursor.read(*queue, [&](const tsr_app_commands::command::Command& c) { out.push_back(c.kind()); });
  return out;
}

TEST(StageKeys, DeleteKeepsLockedElementsAndSaysSo) {
  using window::KeyCode;
  using Kind = tsr_app_commands::command::Command::Kind;
  PointerWorld w;
  const auto lock = [&](std::size_t i) {
    w.session()->props.set(Target::element(w.ids[i]), "locked", tsr_model::props::PropValue::boolean(true));
  };
  w.click(300, 200);
  w.click(950, 650, true);
  w.click(1400, 250, true);
  ASSERT_EQ(w.selected().size(), 3u);
  // Locked only after all three are selected, so the selection mixes one locked element with two
  // that can go.
  lock(1);
  const auto before = w.session()->slide_elements().size();
  w.keys({KeyCode::Delete});
  EXPECT_EQ(w.session()->status, "Deleted 2 elements (1 locked element kept)");
  const auto left = w.session()->slide_elements();
  EXPECT_EQ(left.size(), before - 2);
  EXPECT_NE(std::find(left.begin(), left.end(), w.ids[1]), left.end()) << "the locked one stays";
  EXPECT_TRUE(sent(w.world).empty()) << "a partial delete sends no command";

  // Only locked ones selected: nothing goes.
  const std::uint64_t only[] = {w.ids[1]};
  // Selects the locked element directly instead of by a click, so this step does not depend on how
  // the pointer treats locked elements.
  tessarine::stage::select_ids(w.session(), w.editor(), only);
  w.refresh();
  w.keys({KeyCode::Backspace});
  EXPECT_EQ(w.session()->status, "A locked element is not deleted from the stage (unlock it first)");
  EXPECT_TRUE(w.session()->status_error);
  EXPECT_EQ(w.session()->slide_elements().size(), before - 2);

  // All deletable: the ordinary Delete command; Ctrl+A asks to select all.
  w.session()->props.set(Target::element(w.ids[1]), "locked", std::nullopt);
  // With nothing locked in the selection, the stage leaves the deletion to the command. Only the
  // key systems run here, so the command is queued and not carried out.
  w.keys({KeyCode::Delete});
  w.keys({KeyCode::KeyA}, {KeyCode::ControlLeft});
  // The list covers the whole test, so it also shows that the refused Backspace sent nothing.
  EXPECT_EQ(sent(w.world), (std::vector<Kind>{Kind::DeleteElement, Kind::SelectAll}));
}

TEST(StagePointerWorld, ThePressesOnTheLayersDetailsPopoverStayOffTheStage) {
  PointerWorld w;
  w.click(1000, 1000);
  const auto before = w.selected();
  // The checks below compare with this selection, so they prove something only if the first
  // element is not in it already.
  ASSERT_TRUE(std::ranges::find(before, w.ids[0]) == before.end());
  // The popover, open over the first element: a click there selects nothing.
  const ecs::Entity popover = w.world.spawn(ui::Node{}, tessarine::inspector::layers::Details{});
  // The window position of the slide point (300, 200), where the test then clicks. The popover is
  // laid out in window pixels, not in slide units.
  const ui::Vec2 at{kCorner.x + 300 * kScale, kCorner.y + 200 * kScale};
  ui_test::lay_out(w.world, popover, {80, 80}, at);
  w.click(300, 200);
  EXPECT_EQ(w.selected(), before) << "the press belongs to the popover";
  w.frame(300, 200, true);
  // 40 units on each axis are 20 px on screen, well past the 3 px that starts a drag.
  w.frame(340, 240, true);
  EXPECT_FALSE(w.st().marquee) << "nor does a drag start there";
  w.frame(340, 240, false);
  // Hidden (laid out empty), it no longer shields the stage.
  ui_test::lay_out(w.world, popover, {0, 0}, at);
  w.click(300, 200);
  EXPECT_EQ(w.selected(), (std::vector<std::uint64_t>{w.ids[0]}));
}

TEST(StagePointerWorld, TheCursorShowsWhatAPressWouldGrab) {
  PointerWorld w;
  // Returns the cursor held under the owner name "stage", or an empty string when there is no
  // override or the stage has no hold in it. Holds of other owners are passed over.
  const auto shape = [&]() -> std::string {
    const auto* o = w.world.get_resource<tsr_design::tooltip::CursorOverride>();
    if (o == nullptr) return "";
    for (const auto& [owner, cursor] : o->holds)
      if (owner == "stage") return cursor;
    return "";
  };
  w.frame(300, 200, false);
  EXPECT_EQ(shape(), "") << "an unselected element shows no grab";
  w.click(300, 200);
  w.frame(300, 200, false);
  EXPECT_EQ(shape(), "move");
  // The frame runs 100..500 across: the right handle sits 7 units outside.
  w.frame(507, 200, false);
  EXPECT_EQ(shape(), "ew-resize");
  w.frame(93, 93, false);
  EXPECT_EQ(shape(), "nwse-resize");
  w.frame(300, 49, false);
  EXPECT_EQ(shape(), "grab") << "the rotation handle";
  w.frame(300, 49, true);
  // The pointer has left the spot where it pressed, and the cursor now follows the drag under way,
  // not what lies beneath it.
  w.frame(340, 60, true);
  EXPECT_EQ(shape(), "grabbing") << "rotating";
  w.frame(340, 60, false);
  EXPECT_EQ(shape(), "") << "the release lets the cursor go";
  w.frame(1000, 1000, false);
  EXPECT_EQ(shape(), "") << "empty slide space";
}

}  // namespace
