// The presenting bar, the slide overview and the fade in a world without a
// window or GPU: the engine clock is moved by hand, the bar's laid-out box
// is set where layout would put it, and the pointer is the window's cursor.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "deck_runtime/present.hpp"
#include "ecs/ecs.hpp"
#include "presenting_world.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/hud.hpp"
#include "tsr_design/motion.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace engine = tessarine::engine;
namespace hud = tessarine::hud;
using window::KeyCode;

// Builds of one list, one per item.
std::string deck_with_builds(int items) {
  std::string md = "# Built\n\n:: animate-in: \"(0.50;fade)\", type: one\n";
  for (int i = 0; i < items; ++i) md += "- Item " + std::to_string(i) + "\n";
  // The closing slide makes the deck two slides long, as the "1 / 2" counter in the builds test
  // expects.
  return md + "\n---\n\n# After\n";
}

// The separator goes before each slide but the first, so no empty slide trails the deck: 2 gives
// "# 1", a rule, "# 2".
std::string numbered_slides(int n) {
  std::string md;
  for (int i = 1; i <= n; ++i) md += (i > 1 ? "\n---\n\n# " : "# ") + std::to_string(i) + "\n";
  return md;
}

// The bar laid out at 340..940 × 740..780 of the 1280 × 800 window.
constexpr ui::Vec2 kOnBar{640, 760};
constexpr ui::Vec2 kAway{100, 100};

// A started presentation with a bar ready for pointer tests. The order in the constructor matters:
// the bar exists only once the presentation has started, and only then can it be given a box.
struct HudWorld : present_test::DeckWorld {
  explicit HudWorld(const std::string& markdown = "# One\n\n---\n\n# Two\n\n---\n\n# Three\n")
      : DeckWorld(markdown.c_str()) {
    world.insert_resource(ecs::Time{});
    world.init_resource<deck_runtime::present::PresentInput>();
    EXPECT_TRUE(engine::start_presentation(world, 0, nullptr));
    run_player();
    place_bar();
  }
  // Valid only while the show runs. After its end the storage may be null or empty.
  ecs::Entity bar() { return world.storage_if<hud::HudBar>()->entities.front(); }
  // Previous, next, Mute, Invite, overview, end.
  std::vector<ecs::Entity> buttons() {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity c : world.children(bar()))
      if (world.has<hud::HudButton>(c)) out.push_back(c);
    return out;
  }
  // Stands in for a layout pass. The translation is the centre of the box: 640 ± 300 across and
  // 760 ± 20 down give 340..940 × 740..780.
  void place_bar() {
    ui::ComputedNode computed;
    computed.size = {600, 40};
    world.insert(bar(), computed);
    ui::UiGlobalTransform placed;
    placed.affine.tx = 640;
    placed.affine.ty = 760;
    world.insert(bar(), placed);
  }
  hud::Hud& state() { return *world.get_resource<hud::Hud>(); }
  // `nullopt` is a pointer outside the window.
  void point(std::optional<ui::Vec2> at) {
    auto w = world.get_mut<window::Window>(window);
    w->get().cursor_position = at ? std::optional(std::pair{at->x, at->y}) : std::nullopt;
  }
  // Adds to the clock rather than setting it, so the times of successive frames sum up.
  void advance(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
  }
  // One frame of `dt` seconds with the pointer there and these keys just
  // pressed: the bar's update only.
  void frame(double dt, std::optional<ui::Vec2> at, std::initializer_list<KeyCode> keys = {}) {
    advance(dt);
    point(at);
    auto& input = *world.get_resource<window::KeyCodeInput>();
    // Starts from no keys at all, so a key left from elsewhere cannot count in this frame.
    input.clear();
    input.release_all();
    for (KeyCode k : keys) input.press(k);
    hud::update(world);
    // Drops the keys again, so that a later `present_drive` does not see the same press a second
    // time.
    input.clear();
    input.release_all();
  }
  // Movement to `at` (from elsewhere), then still frames.
  void move_to(ui::Vec2 at) {
    // The first position the bar sees is only recorded, and an unchanged one is no movement. The
    // offset frame makes the second a real movement in both cases. Neither moves the clock, so the
    // idle time starts at the current time.
    frame(0.0, ui::Vec2{at.x + 7, at.y + 3});
    frame(0.0, at);
  }
  // The driver's frame with a left press.
  void click_frame() {
    // Runs the driver and not `hud::update`, so a visibility or pointer position set by hand is
    // what the click meets.
    auto& mouse = *world.get_resource<window::MouseButtons>();
    mouse.clear();
    mouse.release_all();
    mouse.press(window::MouseButton::Left);
    engine::present_drive(world);
    mouse.clear();
    mouse.release_all();
  }
  // The "?" matches no expected label, so a missing text shows up as a failed comparison.
  std::string text(hud::HudTextKind kind) {
    for (const ecs::Entity e : world.storage_if<hud::HudText>()->entities)
      if (world.get<hud::HudText>(e)->kind == kind) return world.get<ui::Text>(e)->text;
    return "?";
  }
  // No cursor icon on the window counts as a visible cursor.
  bool cursor_hidden() {
    const auto* icon = world.get<window::CursorIcon>(window);
    return icon != nullptr && icon->name == "none";
  }
};

TEST(PresentingOverlay, TheBuildsGroupShowsDotsAndTheCounter) {
  struct Case {
    const char* name;
    std::string deck;
    int advance;
    bool shown;
    std::vector<float> dots;  // alphas
    const char* counter;
  };
  // A shown build has a dot at full alpha and a coming one at 0.28. With eleven builds the group
  // is still shown, but its dot row is empty.
  const Case cases[] = {
      {"no builds", "# Plain\n\n---\n\n# Next\n", 0, false, {}, "Build 0 / 0"},
      {"three builds, one shown", deck_with_builds(3), 1, true, {1.0F, 0.28F, 0.28F}, "Build 1 / 3"},
      {"eleven builds: only the counter", deck_with_builds(11), 0, true, {}, "Build 0 / 11"},
  };
  for (const Case& c : cases) {
    HudWorld w(c.deck);
    // Steps the player's clock directly, before the frame in which the bar reads the build count.
    for (int i = 0; i < c.advance; ++i) w.presenting()->clock.advance();
    w.frame(0.0, std::nullopt);
    const ecs::Entity group = w.world.storage_if<hud::HudBuilds>()->entities.front();
    EXPECT_EQ(w.world.get<ui::Node>(group)->display == ui::Display::None, !c.shown) << c.name;
    // The group's leading separator goes with it.
    const ecs::Entity separator = w.world.children(group).front();
    EXPECT_EQ(w.world.get<ui::BackgroundColor>(separator)->color, ui::Color::white(0.16F)) << c.name;
    const ecs::Entity row = w.world.storage_if<hud::HudDots>()->entities.front();
    std::vector<float> alphas;
    for (const ecs::Entity dot : w.world.children(row)) {
      EXPECT_EQ(w.world.get<ui::Node>(dot)->width, ui::Val::px(6)) << c.name;
      alphas.push_back(w.world.get<ui::BackgroundColor>(dot)->color.a);
    }
    EXPECT_EQ(alphas, c.dots) << c.name;
    EXPECT_EQ(w.text(hud::HudTextKind::BuildCounter), c.counter) << c.name;
    // The three decks have two slides each, so this counter is the same in every case.
    EXPECT_EQ(w.text(hud::HudTextKind::SlideCounter), "1 / 2") << c.name;
  }
}

TEST(PresentingOverlay, TheTimerCountsWholeMinutesAndSecondsFromItsStart) {
  struct Case {
    std::optional<double> start;
    double now;
    const char* want;
  };
  // Fractions are cut, not rounded: 4501.9 − 2 = 4499.9 counts as 4499 s, which is 74 × 60 + 59.
  // Minutes run past 59 without hours, so 6000 s is 100:00. A clock behind the start, 4 against
  // 10, stays at zero.
  const Case cases[] = {{std::nullopt, 90.0, "00:00"}, {0.0, 61.5, "01:01"},  {0.0, 6000.0, "100:00"},
                        {10.0, 4.0, "00:00"},          {2.0, 4501.9, "74:59"}};
  for (const Case& c : cases)
    EXPECT_EQ(hud::timer_text(c.start, c.now), c.want) << c.now;
  HudWorld w;
  w.frame(0.0, std::nullopt);
  EXPECT_EQ(w.text(hud::HudTextKind::Timer), "00:00") << "before the driver starts it";
  // Set by hand, because these frames run only the bar's update and not the driver. The clock
  // still stands at 0, so the next frame shows 61 s.
  w.presenting()->started_at = 0.0;
  w.frame(61.0, std::nullopt);
  EXPECT_EQ(w.text(hud::HudTextKind::Timer), "01:01");
}

TEST(PresentingOverlay, TheBarFadesInOnMovementAndOutAfterItsTime) {
  HudWorld w;
  EXPECT_EQ(w.state().visibility, 0.0F) << "hidden from the start";
  w.frame(0.0, kAway);
  w.frame(0.04, kAway);
  EXPECT_EQ(w.state().visibility, 0.0F) << "the first position is only recorded";
  // 0.04 / 0.16 = 0.25: the frame that sees the movement already fades by its own length.
  w.frame(0.04, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_NEAR(w.state().visibility, 0.25F, 1e-5) << "0.16 s from hidden to shown";
  // The pointer rests now, but the fade goes on: 0.25 + 0.08 / 0.16 = 0.75.
  w.frame(0.08, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_NEAR(w.state().visibility, 0.75F, 1e-5);
  // Another 0.5 would make 1.25, so the value is held at 1.
  w.frame(0.08, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_EQ(w.state().visibility, 1.0F);
  // The clock is now 2.36 s past the movement, and the bar has not begun to fade.
  w.frame(2.2, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_EQ(w.state().visibility, 1.0F) << "2.4 s after the movement";
  // At 2.51 s the time is over. The whole frame counts as fading, not only the part after the
  // limit: 1 − 0.15 / 0.2 = 0.25.
  w.frame(0.15, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_NEAR(w.state().visibility, 0.25F, 1e-4) << "0.2 s back to hidden";
  w.frame(0.1, ui::Vec2{kAway.x + 5, kAway.y});
  EXPECT_EQ(w.state().visibility, 0.0F);

  // A key press starts the fade-out at once.
  w.move_to(kAway);
  // 0.2 s is more than the 0.16 s of the fade-in, so one frame brings the bar fully up from zero.
  w.frame(0.2, kAway);
  ASSERT_EQ(w.state().visibility, 1.0F);
  // Only 0.05 s after the bar was whole, far inside its idle time, it loses 0.05 / 0.2 = 0.25
  // because of the key.
  w.frame(0.05, kAway, {KeyCode::KeyA});
  EXPECT_NEAR(w.state().visibility, 0.75F, 1e-5);
}

TEST(PresentingOverlay, RestingOnTheBarKeepsItUntilAKeyIsPressed) {
  HudWorld w;
  w.move_to(kOnBar);
  w.frame(0.2, kOnBar);
  for (int i = 0; i < 50; ++i) w.frame(0.1, kOnBar);
  EXPECT_EQ(w.state().visibility, 1.0F) << "5 s resting on the bar";
  EXPECT_FALSE(w.cursor_hidden()) << "the cursor shows over the bar";
  w.frame(0.1, kOnBar, {KeyCode::KeyA});
  // No key is pressed in this frame, yet the fade continues over the bar. The press has to be
  // remembered, or resting on the bar would bring it back. The two frames take 0.5 each.
  w.frame(0.1, kOnBar);
  EXPECT_EQ(w.state().visibility, 0.0F) << "a key press fades it out under the pointer";

  // Pinned, it stays wherever the pointer is.
  w.presenting()->hud_pinned = true;
  // The jump from the bar is itself a movement, so the run lasts 5 s, well beyond the time such a
  // movement keeps the bar. What holds it at the end is the pin, which also overrides the earlier
  // key press.
  for (int i = 0; i < 50; ++i) w.frame(0.1, kAway);
  EXPECT_EQ(w.state().visibility, 1.0F);
}

TEST(PresentingOverlay, ClicksOnTheBarAreItsOwnUntilItFadesToAThird) {
  struct Case {
    float visibility;
    std::optional<ui::Vec2> at;
    bool advances;
  };
  // The limit itself belongs to the slide: at 0.31 the bar takes the click, at exactly 0.3 it
  // passes through. The last case is the top left corner of the box, which counts as inside.
  const Case cases[] = {{1.0F, kOnBar, false}, {0.31F, kOnBar, false}, {0.3F, kOnBar, true},
                        {1.0F, kAway, true},   {1.0F, ui::Vec2{340, 740}, false}};
  for (const Case& c : cases) {
    HudWorld w;
    engine::present_drive(w.world);  // arms the mouse
    // Set after the first driver run and with no bar update following, so the value reaches the
    // hit test exactly as given.
    w.state().visibility = c.visibility;
    w.point(c.at);
    EXPECT_EQ(hud::pointer_on_hud(w.world), !c.advances) << c.visibility;
    w.click_frame();
    auto& input = *w.world.get_resource<deck_runtime::present::PresentInput>();
    // Each case has a new world, so the count of requested steps starts at zero and one click can
    // add at most one.
    EXPECT_EQ(input.next, c.advances ? 1U : 0U) << c.visibility << " at " << c.at->x << "," << c.at->y;
  }
}

TEST(PresentingOverlay, TheCursorHidesAfterTwoSecondsExceptOverTheBarPinnedOrInTheOverview) {
  struct Case {
    const char* name;
    ui::Vec2 at;
    bool pinned, overview;
    double idle;
    bool hidden;
  };
  // The first two cases bracket the two-second limit. The other three idle for 2.1 s, long enough
  // to hide the cursor, so what differs from "idle" is what keeps it.
  const Case cases[] = {
      {"moving", kAway, false, false, 1.9, false},    {"idle", kAway, false, false, 2.1, true},
      {"over the bar", kOnBar, false, false, 2.1, false}, {"pinned", kAway, true, false, 2.1, false},
      {"overview", kAway, false, true, 2.1, false},
  };
  for (const Case& c : cases) {
    HudWorld w;
    w.presenting()->hud_pinned = c.pinned;
    w.presenting()->overview = c.overview;
    w.move_to(c.at);
    // Brings the bar fully in before the idle time runs out, as "over the bar" needs a bar that is
    // shown. Together with the next frame it makes exactly `idle` seconds since the movement.
    w.frame(0.2, c.at);
    w.frame(c.idle - 0.2, c.at);
    EXPECT_EQ(w.cursor_hidden(), c.hidden) << c.name;
  }
}

TEST(PresentingOverlay, TheBarRisesAsItFadesInUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    HudWorld w;
    tsr_design::motion::Motion motion;
    motion.preference = reduced ? tsr_design::motion::ReduceMotion::On : tsr_design::motion::ReduceMotion::Off;
    w.world.insert_resource(motion);
    w.move_to(kAway);
    // Half of the 0.16 s fade. Both runs must reach 0.5, since reduced motion drops the rise but
    // not the fade.
    w.frame(0.08, kAway);
    ASSERT_NEAR(w.state().visibility, 0.5F, 1e-5);
    const auto offset = w.world.get<ui::UiTransform>(w.bar())->translation;
    // (1 − 0.5)³ = 0.125, and 8 × 0.125 leaves the bar 1 px below its place.
    EXPECT_EQ(offset, ui::Val2::px(0, reduced ? 0.0F : 1.0F)) << "8 × (1 − 0.5)³, reduced " << reduced;
  }
}

TEST(PresentingOverlay, TheButtonsActAsThePresentingCommands) {
  HudWorld w;
  w.frame(0.0, std::nullopt);
  EXPECT_EQ(w.text(hud::HudTextKind::MuteLabel), "Unmute") << "a slide without sound";
  EXPECT_EQ(w.text(hud::HudTextKind::InviteLabel), "Invite co-presenters");
  const auto buttons = w.buttons();
  ASSERT_EQ(buttons.size(), 6U);
  // Sends the click straight to the button entity, without picking, so neither the pointer nor the
  // bar's visibility plays a part. The indexes follow the order given at `buttons()`.
  const auto click = [&](std::size_t i) { w.world.trigger_targets(ui::Pointer<ui::Click>{}, buttons[i]); };
  // `muted` holds no choice yet, and a slide without sound counts as muted. The first click
  // therefore stores an explicit false, not true.
  click(2);
  EXPECT_EQ(w.presenting()->muted, std::optional<bool>(false)) << "the opposite of muted";
  w.frame(0.0, std::nullopt);
  EXPECT_EQ(w.text(hud::HudTextKind::MuteLabel), "Mute");
  click(2);
  EXPECT_EQ(w.presenting()->muted, std::optional<bool>(true));
  click(1);
  click(1);
  click(0);
  // Steps forward and back are counted apart and do not cancel out: two clicks on next and one on
  // previous leave 2 and 1.
  EXPECT_EQ(w.presenting()->forward_pending, 2U);
  EXPECT_EQ(w.presenting()->back_pending, 1U);
  click(3);
  EXPECT_TRUE(w.presenting()->remote.request);
  // A remote status replaces the label of the invite button, here written by hand in place of a
  // connection.
  w.presenting()->remote.status = "Room ABC";
  w.frame(0.0, std::nullopt);
  EXPECT_EQ(w.text(hud::HudTextKind::InviteLabel), "Room ABC");
  click(4);
  EXPECT_TRUE(w.presenting()->overview);
  click(4);
  EXPECT_FALSE(w.presenting()->overview);

  // The end button ends the show and takes every presenting UI root along.
  click(5);
  EXPECT_TRUE(w.presenting()->ended);
  // The click only raises a flag, and the driver's next run takes the show down. From here on
  // `presenting()` has nothing to return.
  engine::present_drive(w.world);
  EXPECT_FALSE(w.world.contains_resource<engine::Presenting>());
  EXPECT_FALSE(w.world.contains_resource<hud::Hud>());
  // A storage that is gone and one that is empty both mean no roots are left.
  const auto* roots = w.world.storage_if<hud::PresentUi>();
  EXPECT_TRUE(roots == nullptr || roots->entities.empty());
  EXPECT_FALSE(w.world.storage_if<hud::HudBar>() && !w.world.storage_if<hud::HudBar>()->entities.empty());
  EXPECT_FALSE(w.cursor_hidden());
  // Without a presentation the bar's systems do nothing.
  hud::update(w.world);
  hud::overview(w.world);
  hud::fade(w.world);
}

TEST(PresentingOverlay, TheOverviewMovesByRowsJumpsOnAClickAndStopsClicksAtItsRoot) {
  HudWorld w(numbered_slides(9));
  auto* s = w.presenting();
  s->toggle_overview();
  // The middle of nine slides in rows of four: 0..3, 4..7 and 8.
  s->overview_cursor = 5;
  const auto key = [&](KeyCode k) {
    auto& input = *w.world.get_resource<window::KeyCodeInput>();
    input.clear();
    input.release_all();
    input.press(k);
    engine::present_drive(w.world);
    input.clear();
    input.release_all();
  };
  key(KeyCode::ArrowUp);
  // 5 − 4 = 1. The next step would go below zero, so the cursor stays where it is.
  EXPECT_EQ(s->overview_cursor, 1U);
  key(KeyCode::ArrowUp);
  EXPECT_EQ(s->overview_cursor, 1U) << "no row above";
  s->overview_cursor = 5;
  key(KeyCode::ArrowDown);
  // 5 + 4 = 9, while the last index is 8. The move is dropped, not shortened to the last slide.
  EXPECT_EQ(s->overview_cursor, 5U) << "index 9 is past the nine slides";

  hud::overview(w.world);
  const auto* cells = w.world.storage_if<hud::OverviewCell>();
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(cells->entities.size(), 9U);
  const float width = hud::overview_cell_width(1280);
  EXPECT_EQ(width, 278.0F);
  for (const ecs::Entity cell : cells->entities) {
    EXPECT_EQ(w.world.get<ui::Node>(cell)->width, ui::Val::px(278));
    EXPECT_EQ(w.world.get<ui::Node>(cell)->height, ui::Val::px(156)) << "278 × 1080 / 1920, rounded";
  }
  const ecs::Entity root = w.world.storage_if<hud::Overview>()->entities.front();
  EXPECT_EQ(w.world.get<ui::GlobalZIndex>(root)->value, 5) << "under the bar";
  // The cells stand in slide order, so index 5 is the one under the overview's cursor.
  const ecs::Entity focused = cells->entities[5];
  EXPECT_EQ(w.world.get<ui::Outline>(focused)->color.a, 1.0F) << "the accent around the focus";
  EXPECT_EQ(w.world.get<ui::Outline>(cells->entities[0])->color.a, 0.0F);
  w.world.insert(cells->entities[0], ui::Hovered{true});
  // The second call has to update the cells that exist. `cells` and its entities are used again
  // below, so rebuilding them would break the checks.
  hud::overview(w.world);
  EXPECT_EQ(w.world.get<ui::Outline>(cells->entities[0])->color, ui::Color::white(0.35F)) << "hovered";

  // Nothing under the overview sees its clicks.
  int reached = 0;
  const ecs::Entity under = w.world.spawn();
  // Puts an observer above the root. A click that bubbled past the root would raise `reached`.
  w.world.set_parent(root, under);
  w.world.observe(under, [&reached](ecs::Trigger<ui::Pointer<ui::Click>>&, ecs::World&) { ++reached; });
  // The root's first child stands for the background: its click neither leaves the root nor picks
  // a slide.
  w.world.trigger_targets(ui::Pointer<ui::Click>{}, w.world.children(root).front());
  EXPECT_EQ(reached, 0) << "a background click stops at the root";
  EXPECT_FALSE(s->pending_jump.has_value());
  w.world.trigger_targets(ui::Pointer<ui::Click>{}, cells->entities[7]);
  EXPECT_EQ(reached, 0);
  // The click only notes the target slide. The driver's next run moves there and clears
  // `overview`, and the `hud::overview` call after it removes the pictures.
  EXPECT_EQ(s->pending_jump, std::optional<std::size_t>(7));
  engine::present_drive(w.world);
  EXPECT_EQ(s->position, 7U) << "the picture's slide";
  EXPECT_FALSE(s->overview);
  hud::overview(w.world);
  const auto* left = w.world.storage_if<hud::Overview>();
  EXPECT_TRUE(left == nullptr || left->entities.empty()) << "closed with the jump";
}

TEST(PresentingOverlay, TheOverviewsCellsAreAQuarterOfTheWidthLessItsPaddingAndGaps) {
  struct Case {
    float window, want;
  };
  // A quarter of the width less 42: 1920 / 4 − 42 = 438 and 1280 / 4 − 42 = 278. Cells are at
  // least 80 wide, so 400, which would give 58, and 100, which would fall below zero, both end at
  // 80.
  for (const Case& c : {Case{1920, 438}, Case{1280, 278}, Case{1000, 208}, Case{400, 80}, Case{100, 80}})
    EXPECT_EQ(hud::overview_cell_width(c.window), c.want) << c.window;
}

TEST(PresentingOverlay, AFadedBarComesBackWithItsExactColoursAndLaterDotsFadeFromTheirSecondFrame) {
  HudWorld w(deck_with_builds(2));
  w.frame(0.0, std::nullopt);
  // Copied before the first `hud::fade`, so these are the colours as built and not ones already
  // scaled by the visibility.
  const ui::Color background = w.world.get<ui::BackgroundColor>(w.bar())->color;
  const ui::BorderColor border = *w.world.get<ui::BorderColor>(w.bar());
  const ui::BoxShadow shadow = *w.world.get<ui::BoxShadow>(w.bar());
  ecs::Entity text{};
  for (const ecs::Entity e : w.world.storage_if<hud::HudText>()->entities)
    if (w.world.get<hud::HudText>(e)->kind == hud::HudTextKind::SlideCounter) text = e;
  const ui::Color text_colour = w.world.get<ui::TextColor>(text)->color;

  // The values after each zero matter most. Scaling the colour found on the entity would stay at
  // zero for good, so each pass must start from the recorded one. The first value is 1, where
  // recording alone and fading give the same result.
  for (const float v : {1.0F, 0.0F, 0.5F, 0.0F, 1.0F}) {
    w.state().visibility = v;
    hud::fade(w.world);
    EXPECT_TRUE(w.world.has<hud::FadeBase>(w.bar()));
    EXPECT_FLOAT_EQ(w.world.get<ui::BackgroundColor>(w.bar())->color.a, background.a * v) << v;
    EXPECT_FLOAT_EQ(w.world.get<ui::BorderColor>(w.bar())->top.a, border.top.a * v) << v;
    EXPECT_FLOAT_EQ(w.world.get<ui::BoxShadow>(w.bar())->layers.front().color.a, shadow.layers.front().color.a * v);
    EXPECT_FLOAT_EQ(w.world.get<ui::TextColor>(text)->color.a, text_colour.a * v) << v;
  }
  // Compared without tolerance: at full visibility the recorded colour must come back unchanged,
  // with no error gathered over the passes.
  EXPECT_EQ(w.world.get<ui::BackgroundColor>(w.bar())->color, background) << "exactly as built";
  EXPECT_EQ(*w.world.get<ui::BorderColor>(w.bar()), border);
  EXPECT_EQ(*w.world.get<ui::BoxShadow>(w.bar()), shadow);
  EXPECT_EQ(w.world.get<ui::TextColor>(text)->color, text_colour);

  // A build makes a new dot row: its first frame records, the next fades.
  w.presenting()->clock.advance();
  w.frame(0.0, std::nullopt);
  // Looked up only after the frame, because the step replaced the row and earlier dot entities
  // would be stale.
  const ecs::Entity row = w.world.storage_if<hud::HudDots>()->entities.front();
  const ecs::Entity dot = w.world.children(row).front();
  w.state().visibility = 0.5F;
  hud::fade(w.world);
  EXPECT_EQ(w.world.get<ui::BackgroundColor>(dot)->color.a, 1.0F) << "recorded, unchanged";
  hud::fade(w.world);
  // The first dot is the build just shown, at alpha 1, so half visibility gives 0.5.
  EXPECT_EQ(w.world.get<ui::BackgroundColor>(dot)->color.a, 0.5F);
}

TEST(PresentingOverlay, AFadingBarKeepsFramesComingAndTheDumpDescribesIt) {
  HudWorld w;
  w.world.add_message<ecs::RequestRedraw>();
  // Nothing has been updated yet: the bar starts hidden, and a window without a pointer reads as
  // off the bar.
  EXPECT_EQ(hud::describe(w.world), "hud hidden 0% · pinned no · pointer off bar · overview closed · present ui 3");
  // Past the show's first seconds, which draw anyway.
  w.frame(5.0, kAway);
  w.frame(0.04, ui::Vec2{kAway.x + 5, kAway.y});
  ASSERT_NEAR(w.state().visibility, 0.25F, 1e-5);
  // Cleared so that the 8 seen below can only come from this call of `present_frames`.
  w.presenting()->settle_frames = 0;
  engine::present_frames(w.world);
  EXPECT_TRUE(w.presenting()->drawing) << "frames while it fades";
  EXPECT_EQ(w.presenting()->settle_frames, 8U);
  EXPECT_EQ(hud::describe(w.world), "hud shown 25% · pinned no · pointer off bar · overview closed · present ui 3");
  // Shown and resting, it asks for nothing more.
  w.frame(0.2, ui::Vec2{kAway.x + 5, kAway.y});
  ASSERT_EQ(w.state().visibility, 1.0F);
  w.presenting()->settle_frames = 0;
  engine::present_frames(w.world);
  EXPECT_FALSE(w.presenting()->drawing);
}

}  // namespace
