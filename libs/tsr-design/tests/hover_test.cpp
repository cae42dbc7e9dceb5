// Hover cursors, reveal on hover, slides, rotations, easing and icon tints.
#include <gtest/gtest.h>

#include <cmath>

#include "design_app.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/motion.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace {

using namespace tsr_design::tooltip;
using namespace std::chrono_literals;
using tsr_design::tokens::Tok;

// Checks the hover and motion pieces, first as plain values and then inside a running app. The
// value tests cover the cursor hold list, the easing curves and the rule for starting a slide. The
// app tests share a fixture: each spawns nodes, writes Hovered or another input by hand in place
// of a pointer, steps the clock by a chosen time, and reads what the systems wrote back. A change
// therefore shows only after a step.
TEST(CursorOverride, LastHoldDecides) {
  CursorOverride o;
  o.hold("stage", "grab");
  o.hold("screen-colour", "crosshair");
  EXPECT_EQ(o.holds.back().second, "crosshair");
  o.hold("stage", "grabbing");
  // Holding a name again edits its entry where it stands: the list is now stage with grabbing,
  // then screen-colour with crosshair, and the last entry still wins.
  EXPECT_EQ(o.holds.back().second, "crosshair") << "changing a shape keeps the hold's place";
  EXPECT_EQ(o.holds.front().second, "grabbing");
  o.release("screen-colour");
  EXPECT_EQ(o.holds.back().second, "grabbing");
  // Releasing a name that holds nothing must leave the list as it is.
  o.release("missing");
  o.release("stage");
  EXPECT_TRUE(o.holds.empty());
}

TEST(Easing, CurveEnds) {
  EXPECT_NEAR(ease_flow(0), 0, 1e-6);
  EXPECT_NEAR(ease_flow(1), 1, 1e-6);
  // Inputs outside 0 to 1 are clamped to the ends, so an overshooting time cannot push a value
  // past its target.
  EXPECT_NEAR(ease_flow(-3), 0, 1e-6);
  EXPECT_NEAR(ease_flow(7), 1, 1e-6);
  EXPECT_GT(ease_flow(0.5f), 0.5f) << "the curve front-loads its motion";
  // With control points (0, 0) and (1, 1) the curve is y = x, which checks the solver against a
  // known answer.
  EXPECT_NEAR(cubic_bezier(0, 0, 1, 1, 0.3f), 0.3f, 1e-5) << "the linear curve";
}

TEST(SlideTo, GoIgnoresSmallChanges) {
  SlideTo s = SlideTo::at(10);
  // The arguments are the new target and the current position. A target 0.005 away leaves the
  // slide at rest with t at 1 and its start untouched; one 0.02 away restarts it with t at 0 from
  // position 3.
  s.go(10.005f, 3);
  EXPECT_EQ(s.t, 1);
  EXPECT_EQ(s.from, 10);
  s.go(10.02f, 3);
  EXPECT_EQ(s.t, 0);
  EXPECT_EQ(s.from, 3);
  EXPECT_FLOAT_EQ(s.to, 10.02f);
}

class Hover : public ::testing::Test {
 protected:
  design_test::DesignApp d;
  ecs::World& w() { return d.world(); }
  // The cursor remembers how far it has read, so each call counts only the redraw requests written
  // since the call before.
  std::size_t redraws() {
    std::size_t n = 0;
    cursor.read(*w().messages<ecs::RequestRedraw>(), [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
};

TEST_F(Hover, SlidesEaseOverTheirDurationAndRestQuietly) {
  ui::Node n;
  n.left = ui::Val::px(0);
  SlideTo slide = SlideTo::at(0);
  slide.go(100, 0);
  const ecs::Entity knob = w().spawn(n, slide);
  // The slide lasts no more than 120 ms, so this step stops it in the middle and the next one
  // finishes it.
  d.step(60ms);
  const float mid = w().get<ui::Node>(knob)->left.value;
  EXPECT_GT(mid, 50) << "halfway through, the eased slide is past half";
  EXPECT_LT(mid, 100);
  d.step(60ms);
  EXPECT_FLOAT_EQ(w().get<ui::Node>(knob)->left.value, 100);
  EXPECT_EQ(w().get<SlideTo>(knob)->t, 1);
  (void)redraws();
  // The requests made while moving have just been read and discarded, so the count below covers
  // this step alone.
  d.step(16ms);
  EXPECT_EQ(redraws(), 0u) << "a slide at rest asks for no frames";
  // At rest it follows its target at once.
  w().get_mut<SlideTo>(knob)->get().to = 40;
  // The target was written directly instead of through go, so t is still 1 and the node takes the
  // new value without easing.
  d.step(16ms);
  EXPECT_FLOAT_EQ(w().get<ui::Node>(knob)->left.value, 40);
}

TEST_F(Hover, ReducedMotionJumpsInOneFrame) {
  w().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  SlideTo slide = SlideTo::at(0);
  slide.go(30, 0);
  const ecs::Entity knob = w().spawn(ui::Node{}, slide);
  const ecs::Entity chevron = w().spawn(ui::Node{}, ui::UiTransform{}, RotateTo{0, 90, 0});
  // A single millisecond is far too short for normal easing to finish, so reaching both ends shows
  // that the duration was skipped.
  d.step(1ms);
  EXPECT_FLOAT_EQ(w().get<ui::Node>(knob)->left.value, 30);
  // RotateTo is given in degrees, from 0 to 90, while the transform holds radians.
  EXPECT_NEAR(w().get<ui::UiTransform>(chevron)->rotation, 3.14159265f / 2, 1e-5);
  EXPECT_EQ(w().get<RotateTo>(chevron)->t, 1);
}

TEST_F(Hover, RevealFollowsTheWatchedNode) {
  const ecs::Entity row = w().spawn(ui::Node{}, ui::Hovered{});
  ui::Node hidden;
  hidden.display = ui::Display::None;
  const ecs::Entity button = w().spawn(hidden, RevealOnHover{row});
  // The watched entity is bare, with no Hovered to read; the node depending on it must simply stay
  // hidden.
  const ecs::Entity orphan = w().spawn(hidden, RevealOnHover{w().spawn()});
  d.step(16ms);
  EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::None);
  w().get_mut<ui::Hovered>(row)->get().value = true;
  d.step(16ms);
  EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::Flex);
  w().get_mut<ui::Hovered>(row)->get().value = false;
  d.step(16ms);
  EXPECT_EQ(w().get<ui::Node>(button)->display, ui::Display::None);
  EXPECT_EQ(w().get<ui::Node>(orphan)->display, ui::Display::None);
}

TEST_F(Hover, CursorFollowsHoldsAndHoveredNodes) {
  const ecs::Entity win = w().spawn(window::Window{}, window::PrimaryWindow{});
  const ecs::Entity link = w().spawn(ui::Node{}, HoverCursor{"pointer"});
  // Spawning HoverCursor brings Hovered along, which the lines below rely on when they write to
  // it.
  ASSERT_TRUE(w().has<ui::Hovered>(link));
  d.step(16ms);
  EXPECT_FALSE(w().has<window::CursorIcon>(win)) << "nothing wanted, nothing set";
  w().get_mut<ui::Hovered>(link)->get().value = true;
  d.step(16ms);
  EXPECT_EQ(w().get<window::CursorIcon>(win)->name, "pointer");
  // The hovered link still asks for pointer here, so the hold has to win over it.
  w().get_resource<CursorOverride>()->hold("stage", "ew-resize");
  d.step(16ms);
  EXPECT_EQ(w().get<window::CursorIcon>(win)->name, "ew-resize");
  w().get_resource<CursorOverride>()->release("stage");
  w().get_mut<ui::Hovered>(link)->get().value = false;
  d.step(16ms);
  // Once a cursor has been set, the end of all wishes writes the default shape and does not remove
  // the component.
  EXPECT_EQ(w().get<window::CursorIcon>(win)->name, "default");
  // Stands for other code setting the cursor. The wish is the same as in the last frame, so
  // nothing is written over it; writing each frame would undo such changes.
  w().insert(win, window::CursorIcon{"text"});
  d.step(16ms);
  EXPECT_EQ(w().get<window::CursorIcon>(win)->name, "text") << "an unchanged wish leaves the cursor alone";
}

TEST_F(Hover, GhostTintFollowsTheButton) {
  const ecs::Entity button = w().spawn(ui::Node{}, ui::Hovered{}, tsr_design::tokens::Selected{false},
                                       tsr_design::tokens::Disabled{false});
  const ecs::Entity icon = spawn_tinted_icon(w(), button, *tsr_design::icons::Icon::from_name("search"),
                                             IconTint::ghost(button), 16);
  EXPECT_FALSE(w().has<IconTint>(icon)) << "the root carries no tint";
  // The search icon draws its ring first and its handle second. The ring is coloured through its
  // border and the handle through its background, so both paths are tested.
  const ecs::Entity ring = w().children(icon)[0], handle = w().children(icon)[1];
  d.step(16ms);
  EXPECT_EQ(w().get<ui::BorderColor>(ring)->top, tsr_design::tokens::tok(15, false));
  struct Case { const char* name; bool hovered, selected, disabled; std::uint8_t want; };
  // Disabled beats selected, and selected beats hovered. Each case sets all three flags on the
  // same button, so the last one also shows that the icon returns to its resting token.
  const Case cases[] = {
      {"hovered", true, false, false, 14},
      {"selected and hovered", true, true, false, 23},
      {"disabled while hovered", true, true, true, 17},
      {"at rest", false, false, false, 15},
  };
  for (const auto& c : cases) {
    w().get_mut<ui::Hovered>(button)->get().value = c.hovered;
    w().get_mut<tsr_design::tokens::Selected>(button)->get().value = c.selected;
    w().get_mut<tsr_design::tokens::Disabled>(button)->get().value = c.disabled;
    d.step(16ms);
    EXPECT_EQ(w().get<tsr_design::tokens::Bg>(handle)->tok, Tok(c.want)) << c.name;
    EXPECT_EQ(w().get<tsr_design::tokens::BorderTok>(ring)->tok, Tok(c.want)) << c.name;
    // Token and final colour are both checked after one step, so the tint must be applied before
    // tokens are turned into colours in the same frame.
    EXPECT_EQ(w().get<ui::BackgroundColor>(handle)->color, tsr_design::tokens::tok(c.want, false)) << c.name;
  }
}

}  // namespace
