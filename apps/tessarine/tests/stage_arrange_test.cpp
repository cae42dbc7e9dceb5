// The arrange commands in a headless world on the demo slide's three
// elements: align, distribute, stacking, lock, select all, the snapping
// message, paste style with a matte, and an align that waits for a fresh
// element map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_stage.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/props.hpp"

namespace {

namespace arrange = tessarine::arrange;
namespace stage = tessarine::stage;
namespace doc = tsr_document_session::document;
namespace ar = tsr_model::arrange;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Runs the arrange system against one world that holds the demo document, an element map and a
// style clipboard. A test selects elements, hands a command to run() and reads the status line it
// leaves. select() and lock() end with refresh(), so the map counts as current when the next
// command arrives; an edit made without refresh() leaves it stale. The handler's state lives in
// the fixture, so what one run leaves waiting is there for the next.
struct ArrangeWorld {
  ecs::World world;
  stage_test::DemoSlide slide;
  arrange::HandleState memory;

  ArrangeWorld() {
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(arrange::StyleClipboard{});
    world.add_message<Command>();
    slide = stage_test::open_demo_slide(world);
    refresh();
  }
  tessarine::state::Studio& studio() {
    return world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection();
  }
  tsr_blocks::Editor& editor() {
    return world.get_mut<doc::EditorDocument>(slide.document)->bypass_change_detection().editor;
  }
  auto& session() { return studio().session(); }
  void refresh() {
    // Stores the key of the session as it now stands, as if a conversion had just finished. No
    // frame in the map is recalculated, so a test that needs moved frames must shift them itself.
    auto* engine = world.get_resource<tessarine::engine::Engine>();
    engine->converted = tessarine::engine::candidate_key(*engine, studio());
  }
  // Takes positions in slide.ids, not element ids.
  void select(std::vector<std::size_t> which) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i : which) ids.push_back(slide.ids[i]);
    stage::select_ids(studio(), editor(), ids);
    refresh();
  }
  // One run of the system, after a command when one is given.
  std::string run(std::optional<Command> command = std::nullopt) {
    // Clearing first makes the returned text belong to this run alone: an empty string means the
    // handler said nothing. Without a command the system just gets another frame, which a waiting
    // align needs.
    session().status.clear();
    if (command) world.write_message(*command);
    arrange::handle(world, ecs::Local<arrange::HandleState>(memory));
    return session().status;
  }
  float x(std::size_t i) { return stage::el_num(session(), slide.ids[i], "x", 0); }
  // Writes the property directly instead of sending Lock, so the selection plays no part.
  void lock(std::size_t i) {
    (void)session().props.set(Target::element(slide.ids[i]), "locked", PropValue::boolean(true));
    refresh();
  }
};

TEST(StageArrange, AlignOneToTheSlideThenItIsAlreadyAligned) {
  ArrangeWorld w;
  w.select({0});  // its frame's left edge is at 100
  EXPECT_EQ(w.run(Command::AlignElements(ar::Align::Left)), "Aligned 1 element left");
  // A single element aligns to the slide's edge at 0, and x is an offset from its place: 0 - 100 =
  // -100.
  EXPECT_FLOAT_EQ(w.x(0), -100);
  // The map is what the conversion drew: move the frame as it would.
  auto* engine = w.world.get_resource<tessarine::engine::Engine>();
  // The left edge goes from 100 to 0. Left at 100, the map would still show the element out of
  // place and the second align would have work to do.
  engine->current_slide->second.elements[0].frame.position.x -= 100;
  w.refresh();
  const auto undo_before = w.session().props.last_undo_group();
  EXPECT_EQ(w.run(Command::AlignElements(ar::Align::Left)), "Already aligned: left");
  EXPECT_EQ(w.session().props.last_undo_group(), undo_before) << "no undo step";
}

// The locked element does not count when the reference is chosen: of two selected, one is left,
// and it aligns to the slide as a lone selection would.
TEST(StageArrange, TwoLockedAndAlignedOnesAlignToTheSlide) {
  ArrangeWorld w;
  w.select({0, 2});
  w.lock(2);
  EXPECT_EQ(w.run(Command::AlignElements(ar::Align::Left)), "Aligned 1 element left");
  EXPECT_FLOAT_EQ(w.x(0), -100) << "the unlocked one aligns to the slide";
  EXPECT_FLOAT_EQ(w.x(2), 0);
}

TEST(StageArrange, DistributeNeedsThree) {
  ArrangeWorld w;
  w.select({0, 1});
  EXPECT_EQ(w.run(Command::Distribute(ar::Axis::Horizontal)),
            "Select three or more elements to distribute them");
  w.select({0, 1, 2});
  EXPECT_EQ(w.run(Command::Distribute(ar::Axis::Horizontal)), "Distributed the selection horizontally");
}

TEST(StageArrange, StackingAtTheEnds) {
  ArrangeWorld w;
  const auto order = ar::stack_order(w.session().props, w.session().slide_elements());
  ASSERT_FALSE(order.empty());
  // The order runs from back to front, so the last id is the topmost element.
  const std::uint64_t front = order.back();
  stage::select_ids(w.studio(), w.editor(), std::vector<std::uint64_t>{front});
  EXPECT_EQ(w.run(Command::Order(ar::ZMove::Forward)), "Already at the front");
  EXPECT_EQ(w.run(Command::Order(ar::ZMove::Back)), "Sent to the back");
  EXPECT_EQ(ar::stack_order(w.session().props, w.session().slide_elements()).front(), front);
  // No refresh() followed the edit made by Back, yet this run answers at once: stacking does not
  // wait for the map.
  EXPECT_EQ(w.run(Command::Order(ar::ZMove::Backward)), "Already at the back");
}

TEST(StageArrange, ALockedAndAnUnlockedOneLockTogether) {
  ArrangeWorld w;
  w.select({0, 1});
  w.lock(0);
  // nullopt means the selection. A mixed selection is locked as a whole; once both are locked the
  // same command unlocks them.
  EXPECT_EQ(w.run(Command::Lock(std::nullopt)), "Locked: the element stays where it is on the stage");
  EXPECT_TRUE(ar::is_locked(w.session().props, w.slide.ids[0]));
  EXPECT_TRUE(ar::is_locked(w.session().props, w.slide.ids[1]));
  EXPECT_EQ(w.run(Command::Lock(std::nullopt)), "Unlocked");
  EXPECT_FALSE(ar::is_locked(w.session().props, w.slide.ids[0]));
  // Names element 2 directly, outside the selection of 0 and 1.
  EXPECT_EQ(w.run(Command::Hide(w.slide.ids[2])), "Hidden while presenting (a ghost while editing)");
  EXPECT_EQ(ar::visibility(w.session().props, w.slide.ids[2]), "hidden");
}

TEST(StageArrange, SelectAllTakesTheUnlockedOnesOnAFocusedStage) {
  ArrangeWorld w;
  w.lock(1);
  EXPECT_EQ(w.run(Command(Kind::SelectAll)), "") << "the stage does not hold the keyboard";
  w.world.get_resource<stage::Stage>()->focused = true;
  w.session().editor_focus = false;
  const auto unlocked = w.session().slide_elements().size() - 1;
  EXPECT_EQ(w.run(Command(Kind::SelectAll)), "Selected " + std::to_string(unlocked) + " elements");
  const auto selected = w.session().selected();
  EXPECT_EQ(selected.size(), unlocked);
  EXPECT_EQ(std::find(selected.begin(), selected.end(), w.slide.ids[1]), selected.end());
}

TEST(StageArrange, SnappingSaysWhichWay) {
  ArrangeWorld w;
  w.world.get_resource<tessarine::layout::Chrome>()->snap = false;  // as the dispatcher left it
  EXPECT_EQ(w.run(Command(Kind::ToggleSnap)), "Snapping off");
  w.world.get_resource<tessarine::layout::Chrome>()->snap = true;
  EXPECT_EQ(w.run(Command(Kind::ToggleSnap)), "Snapping on");
}

TEST(StageArrange, AMatteCopiedOnAnotherSlideIsNotPasted) {
  ArrangeWorld w;
  auto& clipboard = *w.world.get_resource<arrange::StyleClipboard>();
  // The comma operator selects before it runs; the extra parentheses keep the pair a single macro
  // argument.
  EXPECT_EQ((w.select({0}), w.run(Command(Kind::PasteStyle))), "No style copied yet (Edit \u203a Copy Style)");
  ar::Style style;
  style.props.emplace_back("mask.element", PropValue::text(std::to_string(w.slide.ids[1])));
  clipboard.style = style;
  // A source is a session id and a slide key, so the key plus one stands for a copy made on
  // another slide.
  clipboard.source = std::pair{w.session().id.value, w.session().current_slide()->key + 1};
  EXPECT_EQ(w.run(Command(Kind::PasteStyle)), "The copied matte is unavailable for this selection");
  EXPECT_TRUE(w.session().status_error);
  clipboard.source = std::pair{w.session().id.value, w.session().current_slide()->key};
  EXPECT_EQ(w.run(Command(Kind::PasteStyle)), "Pasted the style onto 1 element");
}

TEST(StageArrange, AnAlignRightAfterAnEditWaitsForTheMap) {
  ArrangeWorld w;
  w.select({0});
  // A property edit the conversion has not caught up with.
  (void)w.session().set_prop(Target::element(w.slide.ids[2]), "y", PropValue::number(5));
  int frames = 1;
  std::string status = w.run(Command::AlignElements(ar::Align::Left));
  EXPECT_EQ(status, "") << "waits for a fresh map";
  // These runs send no command, so the align must be remembered in the handler's state. The first
  // pass still has the old map; the second refreshes it, and an answer there leaves frames at 3.
  // The limit of 8 ends the loop if no answer comes.
  while (status.empty() && frames < 8) {
    if (frames == 2) w.refresh();
    status = w.run();
    ++frames;
  }
  EXPECT_EQ(status, "Aligned 1 element left");
  EXPECT_LE(frames, 4);
}

}  // namespace
