// The presentation's script session in a presenting world: gestures, clicks
// and swipes reaching scripts, navigation, going back to a checkpoint,
// warnings and slides converted again under script property overrides.
#include <gtest/gtest.h>

#include "deck_runtime/keyboard.hpp"
#include "scripting_world.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/pose.hpp"

namespace {

using namespace script_test;
using tsr_model::scripts::SwipeDirection;
using Kind = host::Gesture::Kind;

// Drives the presentation's script session without a real window: a ScriptWorld is built from a
// Markdown deck, scripts are attached to its slides, and the show is started and fed keys, pointer
// events and frames. The tests then read the script log, the clock's step and the cue position.
// Scripts are attached before start(). Click and swipe scripts are expected in the log as soon as
// pointer() returns, while jumps and engine clicks are checked after a frame(). The first two
// tests call the gesture and navigation functions directly and start no show.
constexpr const char* kTwoSlides = R"md(# Scripted

Some text here

---

## Second
)md";

TEST(ScriptGestures, PressAndReleaseBecomeClicksOrSwipes) {
  ScriptWorld w(kTwoSlides);
  host::Session session(w.studio(), {}, {});
  struct Case {
    const char* name;
    float dx, dy;
    double seconds;
    bool armed;
    Kind kind;
    SwipeDirection direction;
  };
  // The rows bracket the limits of a swipe: the distance limit lies between 60 and 100, the time
  // limit between 0.3 and 0.6 seconds. A drag of 100 by 60 is too slanted, one of 20 by 120 is
  // not. Window y grows downwards, so a dy of -100 is Up.
  const Case cases[] = {
      {"60 apart", 60, 0, 0.1, true, Kind::Click, SwipeDirection::Any},
      {"100 right quickly", 100, 0, 0.3, true, Kind::Swipe, SwipeDirection::Right},
      {"100 right slowly", 100, 0, 0.6, true, Kind::Click, SwipeDirection::Any},
      {"100 right and 60 down", 100, 60, 0.1, true, Kind::Click, SwipeDirection::Any},
      {"100 left", -100, 10, 0.1, true, Kind::Swipe, SwipeDirection::Left},
      {"100 up", 0, -100, 0.1, true, Kind::Swipe, SwipeDirection::Up},
      {"120 down", 20, 120, 0.1, true, Kind::Swipe, SwipeDirection::Down},
      {"not armed", 100, 0, 0.1, false, Kind::None, SwipeDirection::Any},
  };
  for (const auto& c : cases) {
    // Only the press takes the row's armed flag; the release below passes true throughout. The
    // "not armed" row thus shows that the state at the press decides, even if the pointer is armed
    // by the time of the release.
    EXPECT_EQ(session.track_press(true, false, std::pair{200.0F, 300.0F}, c.armed, 1.0).kind, Kind::None) << c.name;
    const auto g = session.track_press(false, true, std::pair{200.0F + c.dx, 300.0F + c.dy}, true, 1.0 + c.seconds);
    EXPECT_EQ(g.kind, c.kind) << c.name;
    if (c.kind == Kind::None) continue;
    EXPECT_EQ(g.direction, c.direction) << c.name;
    EXPECT_EQ(g.x, 200.0F) << c.name << ": the press position";
    EXPECT_EQ(g.y, 300.0F) << c.name;
  }
  EXPECT_EQ(session.track_press(false, true, std::pair{1.0F, 1.0F}, true, 5.0).kind, Kind::None)
      << "a release without a press";
  // Without a cursor at the release the gesture ends where it began.
  session.track_press(true, false, std::pair{10.0F, 10.0F}, true, 6.0);
  EXPECT_EQ(session.track_press(false, true, std::nullopt, true, 6.1).kind, Kind::Click);
}

TEST(ScriptNavigation, StepsAndGoTosReachThePlayer) {
  // The cues show slides 0, 2 and 4, so a cue's position differs from its slide index and a mix-up
  // of the two fails the table below.
  std::vector<host::Cue> cues(3);
  cues[0].index = 0;
  cues[1].index = 2;
  cues[2].index = 4;
  struct Case {
    std::uint8_t kind;
    std::uint64_t target;
    host::Navigation want;
  };
  // Kind 2 takes a slide index and answers with a cue position: slide 2 is at cue 1. Kinds 0 and 1
  // each set one of the two step counts and leave the jump empty.
  const Case cases[] = {
      {0, 0, {1, 0, std::nullopt}},
      {1, 0, {0, 1, std::nullopt}},
      {2, 2, {0, 0, 1}},
      {2, 3, {0, 0, 2}},   // the first cue at or after the slide
      {2, 40, {0, 0, 2}},  // past the last slide: the last cue
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::navigation(c.kind, c.target, cues), c.want) << int(c.kind) << " " << c.target;
  EXPECT_EQ(host::navigation(2, 1, {}), host::Navigation{}) << "no cues, no jump";
}

TEST(ScriptSession, StartsWithTheShowAndEndsWithIt) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Enter, "Hello", "fn run(ctx) { ctx.log(\"entered\"); }");
  w.start();
  w.frame();
  ASSERT_NE(w.session(), nullptr);
  EXPECT_EQ(w.session()->cues.size(), 2U);
  EXPECT_EQ(w.logged("entered"), 1U);
  w.frame();
  EXPECT_EQ(w.logged("entered"), 1U) << "entered once";
  // The text is compared whole, so a change to its wording, order or separators has to be made
  // here as well. The 3 passed in is the journal figure.
  EXPECT_EQ(w.session()->describe(3),
            "script world position 0/0 \u00b7 checkpoints 0 \u00b7 operations 0 \u00b7 running [] \u00b7 journal 3 "
            "\u00b7 conversions 0");
  w.key(window::KeyCode::Escape);
  EXPECT_EQ(w.session(), nullptr);
}

// With no swipe script on the slide the press alone settles the gesture. The release at the same
// point must not log a second click, and the following frame must not step the engine.
TEST(ScriptSession, OnlyClickScriptsTakeTheClickOnThePress) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Click, "Clicker", "fn run(ctx) { ctx.log(\"clicked\"); }");
  w.start();
  w.frame();
  w.pointer(640, 400, true);
  EXPECT_EQ(w.logged("clicked"), 1U) << "on the press";
  w.pointer(640, 400, false);
  EXPECT_EQ(w.logged("clicked"), 1U);
  w.frame();
  EXPECT_EQ(w.presenting()->clock.step, 0U) << "the script took the click";
  EXPECT_EQ(w.presenting()->position, 0U);
}

// Once the slide also has a swipe script, a press can still become either gesture, so the click
// script waits for the release. A release 20 pixels away gives the click, one 120 to the right
// gives the swipe.
TEST(ScriptSession, SwipeScriptsWaitForTheRelease) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Click, "Clicker", "fn run(ctx) { ctx.log(\"clicked\"); }");
  // This goes through attach with a full TriggerSpec because the swipe needs a direction, which a
  // bare Trigger cannot carry.
  w.attach(tsr_model::props::Owner::slide(w.slide_key(0)),
           [] {
             tsr_model::scripts::TriggerSpec t(Trigger::Swipe);
             t.direction = SwipeDirection::Right;
             return t;
           }(),
           "Swiper", "fn run(ctx) { ctx.log(\"swiped\"); }");
  w.start();
  w.frame();
  w.pointer(400, 400, true);
  EXPECT_EQ(w.logged("clicked"), 0U) << "a cue with swipes waits";
  w.pointer(420, 400, false);
  EXPECT_EQ(w.logged("clicked"), 1U) << "a near release is a click";
  w.pointer(400, 400, true);
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 1U);
  EXPECT_EQ(w.logged("clicked"), 1U);
  w.frame();
  EXPECT_EQ(w.presenting()->position, 0U) << "a swipe never steps";
}

TEST(ScriptSession, APressBeforeAJumpOrTheFirstArmedFrameGivesNothing) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Swipe, "Swiper", "fn run(ctx) { ctx.log(\"swiped\"); }");
  // No frame() follows start() here, unlike in the other tests that start a show. The first press
  // has to arrive while the pointer is still unarmed, and a frame in between would spoil that.
  w.start();
  // The first frame of the show is not armed yet.
  w.pointer(400, 400, true);
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 0U);
  w.pointer(400, 400, true);
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 1U);
  // A press begun before a jump gives nothing on its release.
  w.pointer(400, 400, true);
  // The jump goes to the position already shown, so it is the jump itself that disarms the pointer
  // and voids the press, not a change of slide.
  w.presenting()->pending_jump = 0;
  w.frame();
  EXPECT_FALSE(w.presenting()->mouse_armed);
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 1U);
  w.pointer(400, 400, true);
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 2U);
}

TEST(ScriptSession, ACueChangeBetweenPressAndReleaseDropsThePress) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Swipe, "Swiper", "fn run(ctx) { ctx.log(\"swiped\"); }");
  // Both slides answer a swipe with the same word, so the zero at the end rules out a swipe on the
  // old slide as well as on the new one.
  w.attach_slide(1, Trigger::Swipe, "Swiper two", "fn run(ctx) { ctx.log(\"swiped\"); }");
  w.start();
  w.frame();
  w.pointer(400, 400, true);
  // Without a recorded press here, finding none after the cue change would prove nothing.
  ASSERT_TRUE(w.session()->press.has_value());
  w.runtime()->player->jump_to(1, 0.0);
  w.frame();
  EXPECT_EQ(w.presenting()->position, 1U);
  EXPECT_FALSE(w.session()->press.has_value());
  w.pointer(520, 400, false);
  EXPECT_EQ(w.logged("swiped"), 0U);
}

TEST(ScriptSession, AClickOutsideTheSlideRunsTheEnginesClick) {
  ScriptWorld w(R"md(# Builds

:: animate-in: "(0.50;fade)", type: one
- One
- Two
)md");
  // The slide has builds left, so a click that reaches the engine shows up as a change of
  // clock.step while the same slide, and its script, stay in place for the second click.
  w.attach_slide(0, Trigger::Click, "Clicker", "fn run(ctx) { ctx.log(\"clicked\"); }");
  w.start();
  w.frame();
  // The bar above the letterboxed slide.
  w.pointer(640, 10, true);
  w.frame();
  EXPECT_EQ(w.logged("clicked"), 0U);
  EXPECT_EQ(w.presenting()->clock.step, 1U) << "the engine stepped";
  // On the slide the script takes it and nothing steps.
  w.pointer(640, 400, false);
  w.pointer(640, 400, true);
  w.frame();
  EXPECT_EQ(w.logged("clicked"), 1U);
  EXPECT_EQ(w.presenting()->clock.step, 1U);
}

TEST(ScriptSession, AClickFindsTheElementUnderIt) {
  ScriptWorld w(kTwoSlides);
  // The script body is empty because the test reads the session's own log entry for the fired
  // trigger, which names the element.
  w.attach_slide(0, Trigger::Click, "Clicker", "fn run(ctx) {}");
  w.start();
  w.frame();
  const auto* map = w.presenting()->slides[0].map.element(w.element_id(0, 0));
  ASSERT_NE(map, nullptr);
  // The centre of the headline's text, in window pixels (the slide drawn
  // at 2/3 size from y 40).
  const auto& layers = w.presenting()->slides[0].slide.layers;
  const auto text = std::ranges::find(layers, map->layers().front(), &deck_model::Layer::id);
  ASSERT_NE(text, layers.end());
  const auto c = text->transform.corners();
  // Corners 0 and 2 are opposite, so their mean is the centre of the text in slide points. Scaling
  // by 2/3 and adding 40 to y gives window pixels: the slide point (960, 540) lands at (640, 400).
  const float x = (c[0].x + c[2].x) * 0.5F * 2.0F / 3.0F;
  const float y = 40.0F + (c[0].y + c[2].y) * 0.5F * 2.0F / 3.0F;
  w.pointer(x, y, true);
  EXPECT_EQ(w.logged("fired click on element " + std::to_string(w.element_id(0, 0))), 1U);
  w.pointer(x, y, false);
  // The y here is 745, near the bottom right corner but still on the slide, so the click is not
  // one on the letterbox bar.
  w.pointer(1270, 790 - 40 - 5, true);
  EXPECT_EQ(w.logged(" fired click"), 1U) << "empty slide space: no element";
}

TEST(ScriptSession, AGoToPastTheLastSlideJumpsToTheLastCue) {
  ScriptWorld w(R"md(# One

---

## Two

---

## Three
)md");
  // Slides are counted from 0, so go_to(2) names "Three", which is also cue position 2.
  w.attach_slide(0, Trigger::Click, "Jumper", "fn run(ctx) { ctx.go_to(2); }");
  w.start();
  w.frame();
  w.pointer(640, 400, true);
  w.frame();
  w.frame();
  EXPECT_EQ(w.presenting()->position, 2U);
}

// Three builds are needed so that a slide left after two of them (step 2) can be told from a fully
// built one (step 3).
constexpr const char* kBuilds = R"md(# Builds

:: animate-in: "(0.50;fade)", type: one
- A
- B
- C

---

## Next
)md";

TEST(ScriptSession, GoingBackFindsTheBuildsOfTheCheckpoint) {
  for (const bool checkpoint : {true, false}) {
    ScriptWorld w(kBuilds);
    w.attach_slide(0, Trigger::Enter, "Hello", "fn run(ctx) { ctx.log(\"entered\"); }");
    w.start();
    w.frame();
    w.key(window::KeyCode::ArrowRight);
    w.key(window::KeyCode::ArrowRight);
    ASSERT_EQ(w.presenting()->clock.step, 2U);
    // The runtime's player moves on with two of three builds done; a jump
    // there instead forgets every checkpoint.
    if (checkpoint) {
      w.runtime()->player->jump_to(1, 0.0);
    } else {
      // This way round needs a frame of its own to apply the jump before the frame that both cases
      // share.
      w.presenting()->pending_jump = 1;
      w.frame();
    }
    w.frame();
    ASSERT_EQ(w.presenting()->position, 1U);
    // Both cases go back through the player, so only the checkpoint can make the results differ.
    // With one the slide returns at step 2, as it was left; without one it returns with all three
    // builds done.
    w.runtime()->player->jump_to(0, 0.0);
    w.frame();
    ASSERT_EQ(w.presenting()->position, 0U);
    EXPECT_EQ(w.presenting()->clock.step, checkpoint ? 2U : 3U) << (checkpoint ? "with" : "without") << " a checkpoint";
  }
}

TEST(ScriptSession, AnErrorOnEveryFrameIsOneWarning) {
  ScriptWorld w(kTwoSlides);
  w.attach_slide(0, Trigger::Enter, "Breaker", "fn run(ctx) { throw \"broken\"; }");
  w.start();
  w.frame();
  w.frame();
  const auto& issues = w.world.get_resource<engine::Engine>()->presentation_script_issues;
  ASSERT_EQ(issues.size(), 1U);
  EXPECT_TRUE(issues[0].message.starts_with("Script \u201cBreaker\u201d: ")) << issues[0].message;
  EXPECT_EQ(issues[0].slide, w.slide_key(0));
  // The same error again adds nothing.
  auto* session = w.session();
  // The script name and message match the error already raised by the show, but this one carries
  // its own position, so it counts as a new warning.
  const tsr_script::runner::ScriptError error{std::nullopt, 3, 1, {}, "Breaker", "broken", w.slide_key(0)};
  session->record(std::vector{error, error}, w.studio());
  session->record(std::vector{error}, w.studio());
  // One warning comes from the show and one from the error recorded above. That error was passed
  // three times, so repeats are dropped both within one call and across calls.
  EXPECT_EQ(session->warnings.size(), 2U);
}

TEST(ScriptSession, ClearingThePropertyOverridesBringsBackTheFirstConversion) {
  ScriptWorld w(R"md(# Colours

:: animate-in: "(0.50;fade)", type: one
- A

---

## Next
)md");
  w.attach_slide(0, Trigger::Click, "Painter", "fn run(ctx) { ctx.slide.set_prop(\"background\", \"#ff0000\"); }");
  w.start();
  w.frame();
  // A copy and not a reference, since the entry in slides is replaced when the script's property
  // write converts the slide again.
  const auto first = w.presenting()->slides[0].slide;
  w.pointer(640, 400, true);
  w.frame();
  ASSERT_EQ(w.session()->conversions, 1U);
  EXPECT_NE(w.presenting()->slides[0].slide, first) << "converted with the red background";
  // The slide has an entry in unscripted while the shown conversion carries script overrides; the
  // entry is gone once the first conversion is back.
  EXPECT_TRUE(w.presenting()->unscripted.contains(0));
  // A jump enters the slide from scratch, without the script's writes.
  w.presenting()->pending_jump = 0;
  w.frame();
  w.frame();
  EXPECT_EQ(w.presenting()->slides[0].slide, first);
  EXPECT_FALSE(w.presenting()->unscripted.contains(0));
}

TEST(ScriptSession, ThePresenterAndRemoteViewsShowTheScriptsWrites) {
  ScriptWorld w(R"md(# Title

:: animate-in: "(0.50;fade)", type: one
- Built

---

## Second
)md");
  w.attach_slide(0, Trigger::Enter, "Paint", "fn run(ctx) { let e = ctx.slide.find(\"Title\"); e.color = \"#ff0000\"; }");
  w.start();
  w.frame();
  w.frame();
  const auto* s = w.presenting();
  const auto& surface = w.world.get<deck_runtime::slides::SlideSurface>(w.surfaces[0])->slide;
  // The same slide at step 0, posed here without the session's overrides. The colour write leaves
  // slides[0].slide itself alone, so a difference from this pose comes from the script.
  const auto plain = tsr_deck::pose::pose_builds(s->slides[0].slide, s->slides[0].map,
                                                 tsr_deck::pose::BuildState::at(s->slides[0].steps, 0, 1e9F), true);
  EXPECT_NE(surface, plain) << "the audience sees the recoloured title";
  ASSERT_TRUE(w.runtime()->next_override.has_value());
  // The next click on the first slide reveals "Built", so the presenter's next view is compared
  // with this slide at step 1, not with the second slide.
  auto next_plain = tsr_deck::pose::pose_builds(s->slides[0].slide, s->slides[0].map,
                                                tsr_deck::pose::BuildState::at(s->slides[0].steps, 1, 1e9F), true);
  EXPECT_NE(w.runtime()->next_override->second, next_plain) << "so does the presenter's next click";
  ASSERT_TRUE(s->remote.view.has_value());
  EXPECT_NE(s->remote.view->current.layers, plain.layers) << "and a remote screen";
}

}  // namespace
