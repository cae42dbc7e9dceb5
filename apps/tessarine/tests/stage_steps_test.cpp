// The stage steps of a script in a headless world: where a stage point lies
// on the slide and in the window, and the scripted pointer each step writes,
// attempt by attempt.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "demo_stage.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"

namespace {

namespace stage = tessarine::stage;
namespace script = tessarine::script;
namespace steps = tessarine::script::steps;
namespace doc = tsr_document_session::document;
using script::StagePoint;
using stage_test::kScale;
constexpr ui::Vec2 kCorner = stage_test::kSlideCorner;

// Runs script steps without any pointer system: the tests look just at the scripted pointer a step
// leaves in the Stage resource.
struct StepWorld {
  ecs::World world;
  stage_test::DemoSlide slide;
  script::Script runner;

  StepWorld() {
    world.insert_resource(tessarine::engine::Engine());
    slide = stage_test::open_demo_slide(world);
  }
  tessarine::state::Studio& studio() {
    return world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection();
  }
  // Takes an index into the demo slide's ids. The selection goes through the studio and the
  // document's editor together, and the key is taken afterwards because it is derived from the
  // studio.
  void select(std::size_t i) {
    auto& editor = world.get_mut<doc::EditorDocument>(slide.document)->bypass_change_detection().editor;
    const std::uint64_t only[] = {slide.ids[i]};
    (void)studio().select_elements_in_editor(editor, only);
    // The map counts as converted from the session as it is now.
    auto* engine = world.get_resource<tessarine::engine::Engine>();
    engine->converted = tessarine::engine::candidate_key(*engine, studio());
  }
  // Empty means that no script holds the pointer and the real mouse has the stage.
  std::optional<stage::ScriptedPointer> pointer() {
    return world.get_resource<stage::Stage>()->scripted_pointer;
  }
  // Runs the step's attempts 1, 2, … and records the pointer after each.
  std::vector<std::optional<stage::ScriptedPointer>> attempts(const script::Step& step,
                                                              std::uint32_t last) {
    // Entry a - 1 belongs to attempt a, as attempts count from 1.
    std::vector<std::optional<stage::ScriptedPointer>> seen;
    for (std::uint32_t a = 1; a <= last; ++a) {
      runner.attempt = a;
      const auto outcome = runner.run(world, step);
      // The last attempt has to be exact: a step that finishes early fails on the Done it gives
      // too soon, and one that needs longer fails on its final Pending.
      EXPECT_EQ(outcome.kind, a < last ? script::Outcome::Kind::Pending : script::Outcome::Kind::Done)
          << "attempt " << a << ": " << outcome.message;
      seen.push_back(pointer());
    }
    return seen;
  }
};

// Works the window point out from the fixture's constants, apart from to_window, so the two can be
// checked against each other. Slide point (300, 200) lands at (170, 230).
ui::Vec2 window_of(float x, float y) { return kCorner + ui::Vec2{x, y} * kScale; }

TEST(StageSteps, StagePointsLieOnTheSelectionAndTheSlide) {
  StepWorld w;
  w.select(0);  // the frame 400 x 200 with its top-left corner at (100, 100)
  struct Case {
    StagePoint point;
    ui::Vec2 slide;
  };
  // The frame spans 100 to 500 across and 100 to 300 down, with its centre at (300, 200). A
  // handle's -1, 0 or 1 picks the near edge, the middle or the far edge of each axis, so {1, 0} is
  // x 500 + 7 and y 200. Rotate is 51 slide pixels above the top edge, 100 - 51 = 49.
  const Case cases[] = {
      {{StagePoint::Element{}}, {300, 200}},
      {{StagePoint::Slide{12, 34}}, {12, 34}},
      // 3.5 window pixels, 7 slide pixels at zoom 0.5, outside the edges.
      {{StagePoint::Handle{-1, -1}}, {93, 93}},
      {{StagePoint::Handle{1, 0}}, {507, 200}},
      {{StagePoint::Handle{0, 1}}, {300, 307}},
      // 25.5 window pixels above the top edge.
      {{StagePoint::Rotate{}}, {300, 49}},
  };
  for (const auto& c : cases) {
    const auto at = script::slide_point(w.world, c.point);
    ASSERT_TRUE(at) << c.slide.x << "," << c.slide.y;
    EXPECT_NEAR(at->x, c.slide.x, 1e-3);
    EXPECT_NEAR(at->y, c.slide.y, 1e-3);
  }
  const auto window = script::to_window(w.world, {300, 200}, 0);
  ASSERT_TRUE(window);
  EXPECT_NEAR(window->x, 170, 1e-3);
  EXPECT_NEAR(window->y, 230, 1e-3);
  EXPECT_FALSE(script::slide_point(w.world, {StagePoint::Ruler{StagePoint::Side::Left}}))
      << "no ruler is shown";
}

TEST(StageSteps, WithoutASelectionTheStepsFail) {
  StepWorld w;
  // Opening the demo slide may leave an element selected, so the selection is emptied explicitly
  // and checked before the steps run.
  w.studio().select_nodes({}, false, std::nullopt);
  ASSERT_FALSE(w.studio()->element);
  w.runner.attempt = 1;
  const auto outcome = w.runner.run(w.world, steps::StageClick{{StagePoint::Element{}}, {}});
  EXPECT_EQ(outcome.kind, script::Outcome::Kind::Failed);
  EXPECT_EQ(outcome.message, "no element selected, or the stage is not shown");
  const auto drag = w.runner.run(
      w.world, steps::StageDrag{{StagePoint::Handle{1, 1}}, {StagePoint::Handle{1, 1}}, {}, 8, {}});
  EXPECT_EQ(drag.message, "no element selected, or the stage is not shown");
  // A step that cannot find its point fails before it writes a pointer, so the mouse keeps the
  // stage.
  EXPECT_FALSE(w.pointer());
}

TEST(StageSteps, ADragOfFourFramesPressesMovesReleasesAndHandsBack) {
  StepWorld w;
  w.select(0);
  const script::Held shift{true, false};
  // Both ends name the element, yet the drag ends 40 slide pixels further right: the offset sets
  // the end point. Nine attempts are one to hover, five with the button down, two with it up and
  // one to hand back.
  const auto seen = w.attempts(
      steps::StageDrag{{StagePoint::Element{}}, {StagePoint::Element{}}, script::Pair{40, 0}, 4, shift}, 9);
  const ui::Vec2 start = window_of(300, 200), end = window_of(340, 200);
  ASSERT_EQ(seen.size(), 9u);
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(*seen[0], (stage::ScriptedPointer{start, false, true, false}));
  for (std::uint32_t a = 2; a <= 6; ++a) {
    ASSERT_TRUE(seen[a - 1]) << a;
    // Four frames mean four moves after the press: attempt 2 presses at the start with t = 0, and
    // attempts 3 to 6 reach 0.25, 0.5, 0.75 and 1. In window pixels x goes 170, 175, 180, 185,
    // 190.
    const float t = static_cast<float>(a - 2) / 4;
    EXPECT_TRUE(seen[a - 1]->pressed) << a;
    EXPECT_NEAR(seen[a - 1]->position.x, start.x + (end.x - start.x) * t, 1e-3) << a;
  }
  ASSERT_TRUE(seen[6]);
  EXPECT_EQ(*seen[6], (stage::ScriptedPointer{end, false, true, false})) << "up on attempt 7";
  EXPECT_TRUE(seen[7]);
  EXPECT_FALSE(seen[8]) << "the mouse has the stage back at the end";
}

TEST(StageSteps, ClicksPressAndReleaseOnTheirAttempts) {
  StepWorld w;
  w.select(1);
  const ui::Vec2 at = window_of(950, 650);
  struct Case {
    script::Step step;
    // The length of the list is also the number of attempts the step must take, since attempts()
    // expects Done on the last one.
    std::vector<int> phases;  // per attempt: 0 up, 1 down, 2 handed back
  };
  // A click stays up for two attempts after its release before it hands back. A hover ends with
  // the pointer still scripted, so it goes on resting there after the step.
  const Case cases[] = {
      {steps::StageClick{{StagePoint::Element{}}, {}}, {0, 1, 0, 0, 2}},
      {steps::StageDoubleClick{{StagePoint::Element{}}}, {0, 1, 0, 1, 0, 0, 2}},
      {steps::StageHover{{StagePoint::Element{}}, {}}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Clears what an earlier case left, so that each pointer seen below was written by this step.
    w.world.get_resource<stage::Stage>()->scripted_pointer.reset();
    const auto seen = w.attempts(c.step, static_cast<std::uint32_t>(c.phases.size()));
    for (std::size_t i = 0; i < c.phases.size(); ++i) {
      if (c.phases[i] == 2) {
        EXPECT_FALSE(seen[i]) << i + 1;
        continue;
      }
      ASSERT_TRUE(seen[i]) << i + 1;
      EXPECT_EQ(seen[i]->pressed, c.phases[i] == 1) << "attempt " << i + 1;
      // The position is checked on up and down attempts alike: a click that drifted between them
      // could turn into a drag.
      EXPECT_EQ(seen[i]->position, at);
    }
  }
}

}  // namespace
