// The stage in a headless world: zoom presets, zooming about a point, pan
// limits, the wheel (line panning, pinch and Ctrl-scroll), the zoom
// commands, the state dump's line and the control panel's pills.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <algorithm>
#include "shell_app.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/panel.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace {

using namespace tessarine::stage;
using namespace tessarine::layout;
using shell_test::ShellApp;
namespace tokens = tsr_design::tokens;
using Kind = Command::Kind;

// A fixed instant stands in for the clock, so the end of a settle window is plain arithmetic on t0
// and no test has to wait.
const Instant t0 = Instant{} + std::chrono::hours(1);

TEST(StageZoom, StepsThroughThePresets) {
  struct Case {
    float scale;
    int direction;
    std::optional<float> want;
  };
  const Case cases[] = {
      {0.98f, 1, 1.0f},        {0.995f, 1, 1.25f},       {1.0f, 1, 1.25f}, {1.0f, -1, 0.75f},
      {4.0f, 1, std::nullopt}, {0.1f, -1, std::nullopt}, {0.3f, 1, 0.33f}, {0.34f, -1, 0.33f},
  };
  for (const auto& c : cases) {
    Stage s;
    s.scale = c.scale;
    const bool moved = s.step(c.direction, t0);
    EXPECT_EQ(moved, c.want.has_value()) << c.scale << " " << c.direction;
    EXPECT_EQ(s.zoom, c.want) << c.scale << " " << c.direction;
    // The settle window opens only with a real step, so a refused one must not leave a deadline
    // behind.
    EXPECT_EQ(s.zoom_settle.has_value(), c.want.has_value()) << "no settle window without a step";
  }
}

// Zooming multiplies the offset by new scale over old scale. From fit that offset is fit_offset
// rather than pan, so 30 at scale 0.5 becomes 30 * 0.67 / 0.5 = 40.2 at the next preset, 0.67.
TEST(StageZoom, PivotsOnTheFitOffsetAndTheGivenPoint) {
  Stage s;
  s.scale = 0.5f;
  s.fit_offset = {0, 30};
  ASSERT_TRUE(s.step(1, t0));
  EXPECT_FLOAT_EQ(s.pan.y, 30 * 0.67f / 0.5f)
      << "the slide does not jump when the fit was not centred";
  // pending_zoom returns the deadline while the window is open. The deadline itself is already
  // outside, so at exactly t0 + kZoomSettle the result is empty.
  EXPECT_EQ(s.pending_zoom(t0 + std::chrono::milliseconds(100)), t0 + kZoomSettle);
  EXPECT_FALSE(s.pending_zoom(t0 + kZoomSettle));

  Stage z;
  z.scale = 1;
  z.zoom = 1;
  // The point keeps its place when pan = point - (point - old pan) * new / old: for x 100 - 100 *
  // 2 = -100, for y 50 - 50 * 2 = -50.
  z.zoom_to(t0, 2, {100, 50});
  EXPECT_EQ(z.zoom, 2.0f);
  EXPECT_FLOAT_EQ(z.pan.x, -100) << "the point under the pointer stays";
  EXPECT_FLOAT_EQ(z.pan.y, -50);
  // A zoom of 9 is over the limit and is clamped to kMaxZoom instead of being refused.
  z.zoom_to(t0, 9, {});
  EXPECT_EQ(z.zoom, kMaxZoom);
  // Returning to fit has to clear pan along with zoom, or the fitted slide would keep an old
  // offset.
  z.fit(t0);
  EXPECT_FALSE(z.zoom);
  EXPECT_EQ(z.pan, ui::Vec2{});
}

// The reach is half the spare width less the 20 px margin: (1000 - 800) / 2 - 20 = 80, so a pan of
// -5000 comes back as -80. clamp_pan returns true only when it changed the pan, which lets a
// caller skip needless writes.
TEST(StageZoom, PanStaysWithinReach) {
  Stage s;
  s.zoom = 1;
  s.scale = 1;
  s.pan = {-5000, 0};
  // A slide narrower than the area moves until 20 px from either edge.
  EXPECT_TRUE(s.clamp_pan({{0, 0}, {1920, 1080}}, {800, 450}, {1000, 600}));
  EXPECT_FLOAT_EQ(s.pan.x, -80);
  EXPECT_FALSE(s.clamp_pan({{0, 0}, {1920, 1080}}, {800, 450}, {1000, 600}))
      << "unchanged: not written";
  s.pan = {-5000, 0};
  // The content now ends at 2020, 100 slide units further right than before. At scale 0.5 that
  // adds 50 px, and the limit moves from -80 to -130.
  s.scale = 0.5f;
  (void)s.clamp_pan({{0, 0}, {2020, 1080}}, {800, 450}, {1000, 600});
  EXPECT_FLOAT_EQ(s.pan.x, -80 - 100 * 0.5f) << "overhanging content widens the reach";
}

// Fit is the default and yields no line at all, so only a zoom that was set shows up in the dump.
TEST(StageZoom, TheDumpLineNamesAKeptZoom) {
  Stage s;
  EXPECT_FALSE(describe_kept(s));
  s.zoom = 1.5f;
  EXPECT_EQ(describe_kept(s).value_or(""), "stage zoom 1.5");
}

// Runs wheel input through the whole app. The preview is laid out by hand and the cursor put
// inside it, because the stage takes a scroll only when the cursor is over the preview.
class StageWheel : public ::testing::Test {
 protected:
  void SetUp() override {
    a.lay_out(a.single<PreviewArea>(), 800, 500, 600, 400);
    (*a.world().get_mut<window::Window>(a.primary))->cursor_position = std::pair{650.0f, 420.0f};
  }
  // Sends one wheel message and runs one step, so the effect can be checked as soon as this
  // returns.
  void scroll(window::MouseScrollUnit unit, float x, float y) {
    a.world().write_message(window::MouseWheel{unit, x, y, a.primary});
    a.step();
  }
  ShellApp a{1600};
};

// A line counts as 24 px, so three lines pan by 72.
TEST_F(StageWheel, LinesPanWhenZoomedAndNothingInFit) {
  a.stage().zoom = 1;
  a.stage().scale = 1;
  scroll(window::MouseScrollUnit::Line, 0, 3);
  EXPECT_FLOAT_EQ(a.stage().pan.y, 72);
  a.stage().fit(t0);
  scroll(window::MouseScrollUnit::Line, 0, 3);
  EXPECT_EQ(a.stage().pan, ui::Vec2{});
  EXPECT_FALSE(a.stage().zoom) << "plain scrolling in fit does nothing";
}

// The factor of a pinch is capped at 2 per frame: 0.5 goes to 1.0 although the gesture asks for
// more. Ctrl-scroll multiplies by exp(0.004 * pixels), so 100 px give exp(0.4), and 0.5 becomes
// about 0.746.
TEST_F(StageWheel, PinchAtMostDoublesAndCtrlScrollMultipliesByExp) {
  a.stage().scale = 0.5f;
  a.world().write_message(PinchGesture{3.0f});
  a.world().write_message(window::MouseWheel{window::MouseScrollUnit::Pixel, 0, 50, a.primary});
  a.step();
  EXPECT_FLOAT_EQ(a.stage().zoom.value_or(0), 1.0f) << "a pinch frame ignores its scroll";
  // The pinch left zoom at 1.0. Setting scale back to 0.5 shows that Ctrl-scroll starts from scale
  // too; starting from zoom it would end near 1.49.
  a.stage().scale = 0.5f;
  a.world().get_resource<window::KeyCodeInput>()->press(window::KeyCode::ControlLeft);
  scroll(window::MouseScrollUnit::Pixel, 0, 100);
  EXPECT_NEAR(a.stage().zoom.value_or(0), 0.5f * std::exp(0.4f), 1e-4);
}

TEST_F(StageWheel, OutsideThePreviewNothingHappens) {
  // A zoom has to be set here, since in fit a plain scroll pans nothing wherever the cursor is.
  a.stage().zoom = 1;
  a.stage().scale = 1;
  (*a.world().get_mut<window::Window>(a.primary))->cursor_position = std::pair{100.0f, 100.0f};
  scroll(window::MouseScrollUnit::Line, 0, 3);
  EXPECT_EQ(a.stage().pan, ui::Vec2{});
}

TEST_F(StageWheel, AnOnStageTextPanelUnderTheCursorKeepsItsScroll) {
  a.stage().zoom = 1;
  a.stage().scale = 1;
  const ecs::Entity panel = a.world().spawn(tessarine::editor::stage_text::StageTextPanel{});
  // The panel is laid over the cursor at (650, 420), so it takes the scroll before the stage does.
  a.lay_out(panel, 200, 100, 650, 420);
  scroll(window::MouseScrollUnit::Line, 0, 3);
  EXPECT_EQ(a.stage().pan, ui::Vec2{}) << "the panel scrolls its own text";
  // With the panel away from the cursor the same scroll reaches the stage. The pan is exactly one
  // scroll's 72 px, so nothing was held over from the first.
  a.lay_out(panel, 200, 100, 300, 200);
  scroll(window::MouseScrollUnit::Line, 0, 3);
  EXPECT_FLOAT_EQ(a.stage().pan.y, 72) << "a panel elsewhere leaves the stage its wheel";
}

// Each command is written as a message and takes effect in the next step. ZoomOut starts from
// scale 1 and lands on 0.75, the same preset that Stage::step gives.
TEST(StageCommands, ZoomCommandsUseThePresets) {
  ShellApp a;
  a.stage().scale = 1;
  a.world().write_message(Command(Kind::ZoomOut));
  a.step();
  EXPECT_EQ(a.stage().zoom, 0.75f);
  a.world().write_message(Command(Kind::ZoomFit));
  a.step();
  EXPECT_FALSE(a.stage().zoom);
  a.world().write_message(Command(Kind::Zoom100));
  a.step();
  EXPECT_EQ(a.stage().zoom, 1.0f);
}

// Finds a pill by its corner. A pill is anchored by one horizontal and one vertical offset with
// the others left auto, so the offsets that are set tell the corner. Returns the null entity when
// no pill matches.
ecs::Entity pill_at(ShellApp& a, bool left, bool top) {
  for (ecs::Entity e : a.marked<StageControls>()) {
    const auto& n = a.node(e);
    if ((left ? !n.left.is_auto() : !n.right.is_auto()) &&
        (top ? !n.top.is_auto() : !n.bottom.is_auto()))
      return e;
  }
  return ecs::Entity::null();
}

// With rulers on, the top and left offsets are 20 and the right and bottom ones 12, as rulers run
// along the top and left only. The area's top padding grows by 8, from 48 to 56, and goes back
// when they are turned off.
TEST(StagePanel, RulersMoveThePillsAndTheLockHidesThem) {
  ShellApp a;
  const ecs::Entity area = a.single<PreviewArea>();
  EXPECT_EQ(a.node(area).padding.top, ui::Val::px(48));
  a.chrome().rulers = true;
  a.step();
  const ecs::Entity top_left = pill_at(a, true, true), top_right = pill_at(a, false, true);
  const ecs::Entity bottom_left = pill_at(a, true, false), bottom_right = pill_at(a, false, false);
  EXPECT_EQ(a.node(top_left).left, ui::Val::px(20));
  EXPECT_EQ(a.node(top_left).top, ui::Val::px(20));
  EXPECT_EQ(a.node(top_right).top, ui::Val::px(20));
  EXPECT_EQ(a.node(top_right).right, ui::Val::px(12));
  EXPECT_EQ(a.node(bottom_left).left, ui::Val::px(20));
  EXPECT_EQ(a.node(bottom_left).bottom, ui::Val::px(12));
  EXPECT_EQ(a.node(bottom_right).right, ui::Val::px(12));
  EXPECT_EQ(a.node(bottom_right).bottom, ui::Val::px(12));
  EXPECT_EQ(a.node(area).padding.top, ui::Val::px(56));
  a.chrome().rulers = false;
  a.step();
  EXPECT_EQ(a.node(area).padding.top, ui::Val::px(48));

  // Having code_animations set is what locks the stage: the pills are hidden, the top padding
  // shrinks to 20, and the timeline may scroll within 30 percent of the height.
  a.chrome().code_animations = CodeAnimations{1, 2};
  a.step();
  for (ecs::Entity p : a.marked<StageControls>()) EXPECT_EQ(a.node(p).display, ui::Display::None);
  EXPECT_EQ(a.node(area).padding.top, ui::Val::px(20));
  const auto& strip = a.node(a.single<Timeline>());
  EXPECT_EQ(strip.overflow, ui::Overflow::scroll());
  EXPECT_EQ(strip.max_height, ui::Val::percent(30));
}

TEST(StagePanel, AOneSlideDeckDisablesSlideButtonsAndFitShowsOn) {
  ShellApp a(1600, 1);
  a.step();
  // Returns {selected, disabled} for the first button of the kind. A kind with no button reads as
  // {false, false}.
  const auto role_state = [&](BtnKind kind) {
    for (const auto& [e, b] : a.world().query<ecs::Entity, const Btn>()) {
      if (b.kind == kind) {
        return std::pair{a.world().get<tokens::Selected>(e)->value,
                         a.world().get<tokens::Disabled>(e)->value};
      }
    }
    return std::pair{false, false};
  };
  EXPECT_TRUE(role_state(BtnKind::PrevSlide).second);
  EXPECT_TRUE(role_state(BtnKind::NextSlide).second);
  EXPECT_TRUE(role_state(BtnKind::TransitionPreview).second);
  EXPECT_TRUE(role_state(BtnKind::Fit).first) << "fit mode shows Fit on";
  EXPECT_TRUE(role_state(BtnKind::PlayBuilds).second) << "no build steps";
  // 4 is the highest preset, so there is nothing to step up to and ZoomIn is disabled, while
  // ZoomOut still has presets below.
  a.stage().zoom = 4;
  a.stage().scale = 4;
  a.step();
  EXPECT_FALSE(role_state(BtnKind::Fit).first);
  EXPECT_TRUE(role_state(BtnKind::ZoomIn).second);
  EXPECT_FALSE(role_state(BtnKind::ZoomOut).second);
}

TEST(StagePanel, TheZoomPercentSendsOneZoom100ThePreviewNeverSees) {
  ShellApp a;
  a.step();
  ecs::Entity percent = ecs::Entity::null();
  for (const auto& [e, l] : a.world().query<ecs::Entity, const Lbl>()) {
    // The label is only the text; its parent is the entity that takes the click.
    if (l.kind == LblKind::Zoom) percent = *a.world().parent(e);
  }
  ASSERT_FALSE(percent.is_null());
  int preview_clicks = 0;
  // Counts the clicks that reach the preview, which must stay at zero: the percent has to stop its
  // click from travelling on.
  a.world().observe(a.single<PreviewArea>(),
                    [&preview_clicks](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++preview_clicks; });
  (void)a.commands();
  ui::Pointer<ui::Click> click;
  click.hit = percent;
  (void)a.world().trigger_targets(click, percent);
  // The commands collected before the click were dropped, so this list holds only what the click
  // sent.
  const auto sent = a.commands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front().kind(), Kind::Zoom100);
  EXPECT_EQ(preview_clicks, 0);
}

TEST(StagePanel, TooltipsCarryLinuxShortcuts) {
  ShellApp a;
  std::vector<std::string> tips;
  // Label and shortcut are joined into one string, so a match needs both on the same tooltip.
  for (const auto& t : a.world().query<const tsr_design::tooltip::Tooltip>())
    tips.push_back(t.label + "|" + t.shortcut);
  for (const char* want : {"Next build|Ctrl+Enter", "Zoom out|Ctrl+-", "Zoom in|Ctrl+=",
                           "Fit the slide to the stage. Space-drag to pan when zoomed.|Ctrl+0"}) {
    EXPECT_NE(std::find(tips.begin(), tips.end(), want), tips.end()) << want;
  }
}

}  // namespace
