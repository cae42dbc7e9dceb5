// The rulers' step, grabbing a guide near a press, the guide list a
// release leaves, and guide drags on the demo slide.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "demo_stage.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/rulers.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_model/arrange.hpp"
#include "window/input.hpp"

namespace {

namespace rulers = tessarine::stage::rulers;
using tsr_model::arrange::Axis;

TEST(StageRulers, TheStepIsTheFirstAtLeast56PixelsLong) {
  struct Case {
    float scale;
    float step;
  };
  const Case cases[] = {{0.5f, 200}, {0.005f, 2000}, {1.0f, 100}, {0.56f, 100}, {6.0f, 10}, {0.1f, 1000}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rulers::step_for(c.scale), c.step) << c.scale;
}

TEST(StageRulers, TheNearestGuideWithinTheToleranceIsGrabbed) {
  // 104 is 4 from 100 and 6 from 110, 105 is 5 from both, 108 is 2 from 110, and 300 is 190 from
  // the closest guide, far past the tolerance of 7.
  const std::vector<float> guides{100, 110, 500};
  EXPECT_EQ(rulers::guide_near(guides, 104, 7), 100.0f);
  EXPECT_EQ(rulers::guide_near(guides, 105, 7), 100.0f) << "a tie goes to the first";
  EXPECT_EQ(rulers::guide_near(guides, 108, 7), 110.0f);
  EXPECT_EQ(rulers::guide_near(guides, 300, 7), std::nullopt);
}

// The answer is the complete new list for the axis, or nullopt when there is nothing to write. The
// moved flag outranks the position: an unmoved drag that says 700 still writes nothing. A new
// guide goes to the end of the list, so the result need not be sorted.
TEST(StageRulers, AReleaseAddsMovesOrRemovesAGuide) {
  const std::vector<float> guides{100, 540};
  const auto drag = [](std::optional<float> grabbed, float position, bool droppable, bool moved) {
    rulers::GuideDrag d;
    d.grabbed_at = grabbed;
    d.position = position;
    d.droppable = droppable;
    d.moved = moved;
    d.axis = Axis::Horizontal;
    return d;
  };
  struct Case {
    rulers::GuideDrag drag;
    std::optional<std::vector<float>> result;
  };
  const Case cases[] = {
      {drag(540, 700, true, false), std::nullopt},                       // grabbed, never moved
      {drag(540, 700, false, true), std::vector<float>{100}},            // off the slide: removed
      {drag(540, 540.4f, true, true), std::nullopt},                     // back where it was
      {drag(540, 700, true, true), std::vector<float>{100, 700}},        // moved
      {drag(std::nullopt, 300, true, true), std::vector<float>{100, 540, 300}},  // new
      {drag(std::nullopt, 300, false, true), std::nullopt},             // new, on a ruler
  };
  // The optionals are compared whole, so "nothing to write" stays distinct from an empty list,
  // which would clear the axis.
  for (const auto& c : cases) EXPECT_EQ(rulers::dropped(guides, c.drag), c.result);
}

}  // namespace

namespace {

namespace stage = tessarine::stage;

// The demo slide with the rulers on, driven by a scripted pointer through
// the rulers' pointer system.
struct RulerWorld {
  ecs::World world;
  stage_test::DemoSlide slide;
  // Lent to the pointer system as its Local on each frame, so that what it remembers of one frame,
  // such as the button's state, reaches the next.
  rulers::PointerState memory;

  RulerWorld() {
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    tessarine::layout::Chrome chrome;
    chrome.rulers = true;
    world.insert_resource(chrome);
    world.insert_resource(tsr_design::popover::PopoverState{});
    world.insert_resource(window::KeyCodeInput{});
    slide = stage_test::open_demo_slide(world);
    auto* engine = world.get_resource<tessarine::engine::Engine>();
    // Marks the slide map as converted from the session as it stands. The key is derived from the
    // studio, so tests that write guides straight into the props have to set it again.
    engine->converted = tessarine::engine::candidate_key(*engine, studio());
  }
  tessarine::state::Studio& studio() {
    return world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection();
  }
  stage::Stage& st() { return *world.get_resource<stage::Stage>(); }
  // One frame with the pointer at window point `at`.
  void frame(ui::Vec2 at, bool pressed) {
    st().scripted_pointer = stage::ScriptedPointer{at, pressed, false, false};
    rulers::pointer(world, ecs::Local<rulers::PointerState>(memory));
  }
  // The inverse of what the stage does with a window point: at scale 0.5 a slide distance of 100
  // is 50 window pixels from the slide's corner.
  ui::Vec2 on_slide(float x, float y) { return stage_test::kSlideCorner + ui::Vec2{x, y} * stage_test::kScale; }
  std::vector<float> guides(Axis axis) { return tsr_model::arrange::guides(studio()->props, axis); }
};

TEST(StageRulers, APullFromTheTopRulerAddsAHorizontalGuide) {
  RulerWorld w;
  const ui::Vec2 ruler{500, 55};  // the area's top edge is at 50
  // The memory starts with the button up, so a press on the very first frame already counts as a
  // new one.
  w.frame(ruler, true);
  ASSERT_TRUE(w.st().guide_drag);
  EXPECT_EQ(w.st().guide_drag->axis, Axis::Horizontal);
  w.frame(w.on_slide(1700, 539.6f), true);
  // The position is rounded while the drag is still going on, 539.6 to 540, and not first at the
  // release.
  EXPECT_EQ(w.st().guide_drag->position, 540);
  EXPECT_TRUE(w.st().guide_drag->droppable);
  w.frame(w.on_slide(1700, 539.6f), false);
  EXPECT_FALSE(w.st().guide_drag);
  EXPECT_EQ(w.guides(Axis::Horizontal), (std::vector<float>{540}));
  EXPECT_EQ(w.studio()->status, "Added a horizontal guide at 540");
}

TEST(StageRulers, APressNearTwoGuidesGrabsTheVerticalOneAndEscapeKeepsTheDeck) {
  RulerWorld w;
  const float x = 1700, y = 900;
  ASSERT_TRUE(tsr_model::arrange::set_guides(w.studio()->props, Axis::Vertical, std::vector<float>{x}));
  ASSERT_TRUE(tsr_model::arrange::set_guides(w.studio()->props, Axis::Horizontal, std::vector<float>{y}));
  auto* engine = w.world.get_resource<tessarine::engine::Engine>();
  engine->converted = tessarine::engine::candidate_key(*engine, w.studio());
  w.frame(w.on_slide(x + 6, y + 6), true);  // 3 px from each at scale 0.5
  ASSERT_TRUE(w.st().guide_drag);
  EXPECT_EQ(w.st().guide_drag->axis, Axis::Vertical);
  // The guide's own place is kept, not the pointer's 1706, since the release has to find this
  // entry in the list.
  EXPECT_EQ(w.st().guide_drag->grabbed_at, x);
  w.frame(w.on_slide(x + 100, y), true);
  w.world.get_resource<window::KeyCodeInput>()->press(window::KeyCode::Escape);
  // The button is still down here, so it is the key that ends the drag and not a release.
  w.frame(w.on_slide(x + 100, y), true);
  EXPECT_FALSE(w.st().guide_drag);
  EXPECT_EQ(w.guides(Axis::Vertical), (std::vector<float>{x})) << "Escape writes nothing";

  // Dragged onto the left ruler and released: removed.
  w.world.get_resource<window::KeyCodeInput>()->release_all();
  // Escape must be neither held nor newly pressed from here on, or it would cancel the next drag
  // as well.
  w.world.get_resource<window::KeyCodeInput>()->clear();
  // A frame with the button up has to come first, otherwise the press after it would be the old
  // one still held.
  w.frame(w.on_slide(x, 500), false);
  w.frame(w.on_slide(x, 500), true);
  ASSERT_TRUE(w.st().guide_drag);
  w.frame({8, 400}, true);
  w.frame({8, 400}, false);
  EXPECT_TRUE(w.guides(Axis::Vertical).empty());
  EXPECT_EQ(w.studio()->status, "Removed the guide");
}

TEST(StageRulers, APressOnAnElementGrabsNoGuideUnderIt) {
  RulerWorld w;
  ASSERT_TRUE(tsr_model::arrange::set_guides(w.studio()->props, Axis::Vertical, std::vector<float>{300}));
  auto* engine = w.world.get_resource<tessarine::engine::Engine>();
  engine->converted = tessarine::engine::candidate_key(*engine, w.studio());
  // The guide at 300 runs straight through this point, at distance 0, so the tolerance cannot be
  // what keeps it from being grabbed.
  w.frame(w.on_slide(300, 200), true);  // inside the first element
  EXPECT_FALSE(w.st().guide_drag);
}

}  // namespace
