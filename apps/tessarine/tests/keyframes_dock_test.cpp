// The keyframe dock without a window: frame sizes, the ruler's ticks, the
// fields, the wheel, the curve menu, the rebuild fingerprint and the key
// gestures stepped frame by frame over a view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/dock/gesture.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace dock = tessarine::keyframes::dock;
namespace gesture = tessarine::keyframes::dock::gesture;
using tessarine::keyframes::KeyframeView;
using tessarine::keyframes::KeySel;
using tessarine::state::Studio;
using tsr_model::props::Owner;
using C = tessarine::keyframes::commands::KeyframeCommand;
using G = gesture::Gesture;

// Builds a studio from a one-slide deck with a heading and a shape. The import result is used in
// two steps: its props move into create, then rederive takes the separate editor member, which
// that move leaves intact.
Studio open_studio() {
  auto imported = tsr_model::import::tessarine_markdown("# One\n\n[Shape](rectangle)\n");
  auto studio = Studio::create(std::move(imported.props)).value();
  studio.rederive(imported.editor);
  return studio;
}

// Stores the keys in the order given, without sorting or dropping duplicates, so callers pass
// ascending frames. Each key's value equals its frame, and the track holds after its last key
// unless the test changes that.
kf::Track number_track(const std::string& key, std::vector<std::uint32_t> frames) {
  kf::NumberTrack body;
  for (const auto f : frames) {
    kf::NumKey k;
    k.frame = f;
    k.value = f;
    body.keys.push_back(k);
  }
  return kf::Track{kf::Body{std::move(body)}, kf::Address::property(key), kf::Repeat::Hold};
}

// Names a key on slide 1 by owner, property and frame. It is just an address: the gesture tests
// put it in the selection without storing a track behind it.
KeySel key_at(std::uint32_t frame, const std::string& prop = "x") {
  return KeySel{Owner::slide(1), kf::Address::property(prop), frame};
}

// One frame of pointer input. Anything not held counts as a release, so at(x, y, false) ends a
// gesture rather than hovering; Alt, Escape and the chips under a box are set by the test
// afterwards.
gesture::Input at(float x, float y, bool held) {
  gesture::Input in;
  in.pointer = gesture::Point{x, y};
  in.held = held;
  in.released = !held;
  return in;
}

// The stored height is a wish that the window limits: 400 gives 300 in a 900 px window, and a
// short window still gets 120. Collapsed leaves a 41 px strip, and closed takes nothing even while
// collapsed is set.
TEST(KeyframeDockFrame, SlotHeightFollowsTheWindowAndTheEdge) {
  KeyframeView v;
  v.open = true;
  v.height = 400;
  EXPECT_EQ(dock::slot_height(v, 900), 300);
  EXPECT_EQ(dock::slot_height(v, 300), 120);
  v.collapsed = true;
  EXPECT_EQ(dock::slot_height(v, 900), 41);
  v.open = false;
  EXPECT_EQ(dock::slot_height(v, 900), 0);
  // Dragging the edge up is a negative distance and enlarges the dock, 260 + 50 = 310; the result
  // is held within 120 to 640.
  EXPECT_EQ(dock::dragged_height(260, -50), 310);
  EXPECT_EQ(dock::dragged_height(260, 5000), 120);
  EXPECT_EQ(dock::dragged_height(260, -5000), 640);
}

TEST(KeyframeDockRuler, TickStepsFollowTheZoom) {
  struct Case {
    float zoom;
    std::uint32_t minor, label;
  };
  // In these cases minor ticks stand at least 12 px apart and labels at least 60, and the label
  // step is a multiple of the minor one so that labels fall on ticks. At zoom 9.6 one frame is too
  // narrow, so the step becomes 2 frames, or 19.2 px.
  const Case cases[] = {{12, 1, 5},   {9.6F, 2, 10}, {6, 2, 10},     {4, 5, 15},      {2.4F, 5, 30},    {1, 15, 60},
                        {0.4F, 30, 150}, {0.2F, 60, 300}, {0.1F, 150, 900}, {0.05F, 300, 1800}, {0.02F, 900, 3600}};
  for (const auto& c : cases) {
    const auto [minor, label] = dock::tick_steps(c.zoom);
    EXPECT_EQ(minor, c.minor) << c.zoom;
    EXPECT_EQ(label, c.label) << c.zoom;
  }
  const auto ticks = dock::ticks(6, 0);
  ASSERT_GE(ticks.size(), 3u);
  EXPECT_EQ(ticks[0].x, 10);
  // Frame 0 sits 10 px in, and at zoom 6 the minor step is 2 frames: 10 + 2 × 6 = 22.
  EXPECT_EQ(ticks[1].x, 22);
  EXPECT_TRUE(ticks[0].labelled);
  EXPECT_FALSE(ticks[1].labelled);
  EXPECT_EQ(ticks.back().frame <= 18000, true);
  const auto scrolled = dock::ticks(6, 3.7F);
  ASSERT_FALSE(scrolled.empty());
  EXPECT_EQ(scrolled[0].frame, 2u);
  // Scroll counts frames, not pixels: 10 + (2 − 3.7) × 6 = −0.2. The tick just outside the left
  // edge is kept, while frame 0 at −12.2 is dropped.
  EXPECT_NEAR(scrolled[0].x, -0.2F, 1e-3);
}

TEST(KeyframeDockRuler, PressPositionsMapToFrames) {
  KeyframeView v;
  EXPECT_EQ(dock::frame_at(v, 10), 0);
  // 3 px past the origin is half a frame at zoom 6 and rounds up; the next case, left of the
  // origin, clamps to frame 0.
  EXPECT_EQ(dock::frame_at(v, 13), 1);
  EXPECT_EQ(dock::frame_at(v, 4), 0);
  // Chips: a key at 0 and 30 sit at 5 and 185 px.
  EXPECT_EQ(dock::frame_x(v, 0) - 5, 5);
  EXPECT_EQ(dock::frame_x(v, 30) - 5, 185);
  v.playhead = 50;
  EXPECT_EQ(dock::frame_x(v, v.playhead), 310);
  v.scroll = 60;
  // Positions are not clamped to the view: 10 + (50 − 60) × 6 = −50, so a playhead scrolled off
  // gives a negative x.
  EXPECT_LT(dock::frame_x(v, v.playhead), 0);
}

TEST(KeyframeDockFields, TheFrameFieldReadsFramesAndTheTimecodeShowsThem) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  };
  // Text that isn't wholly a number gives no value, which differs from 0; a timecode such as 1:00
  // is refused too. Numbers are rounded and raised to at least 0, and "nan" parses but ends as 0.
  // There is no upper limit here: go_to applies the 18000 one.
  const Case cases[] = {{"150", 150}, {"  90 ", 90}, {"12.6", 13}, {"-4", 0}, {"99999", 99999},
                        {"abc", std::nullopt}, {"1:00", std::nullopt}, {"nan", 0}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(dock::typed_frame(c.text), c.want) << c.text;
  KeyframeView v;
  v.go_to(*dock::typed_frame("99999"));
  EXPECT_EQ(v.frame(), 18000u);
  EXPECT_EQ(dock::timecode(0), "00:00:00:00");
  // At 30 frames a second, 1799 = 59 × 30 + 29, the last frame before the minute turns over.
  EXPECT_EQ(dock::timecode(1799), "00:00:59:29");
  EXPECT_EQ(dock::timecode(1800), "00:01:00:00");
  EXPECT_EQ(dock::timecode(18000), "00:10:00:00");
}

TEST(KeyframeDockFields, TheWheelZoomsWithControlAndPansWithout) {
  KeyframeView v;
  dock::wheel(v, 0, 1, true, true);
  // One notch with Control scales the zoom by 1.05. It is put back to 6 below so that the pan
  // distances come out whole.
  EXPECT_FLOAT_EQ(v.zoom, 6.3F);
  v.zoom = 6;
  dock::wheel(v, 0, -1, true, false);
  // One notch pans 24 px, which is 4 frames at zoom 6. Ten notches the other way would reach −36,
  // so scroll stops at 0.
  EXPECT_FLOAT_EQ(v.scroll, 4);
  dock::wheel(v, 0, 10, true, false);
  EXPECT_EQ(v.scroll, 0);
  dock::wheel(v, 12, 1, false, false);
  // With the fourth argument false, the horizontal 12 px pan 12 / 6 = 2 frames and the vertical 1
  // adds nothing.
  EXPECT_FLOAT_EQ(v.scroll, 2);
}

TEST(KeyframeDockMenu, CurveMenuChecksTheRepeatAndMatchesTheClipboard) {
  KeyframeView v;
  auto track = number_track("x", {0, 30});
  track.repeat = kf::Repeat::Cycle;
  const auto items = dock::curve_menu(v, Owner::slide(1), track.address, track.kind(), &track);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].label, "After Last Key");
  ASSERT_EQ(items[1].children.size(), 3u);
  EXPECT_FALSE(items[1].children[0].checked);
  EXPECT_TRUE(items[1].children[1].checked);
  EXPECT_EQ(items[1].children[1].label, "Loop");
  EXPECT_EQ(items[3].label, "Paste Curve");
  EXPECT_TRUE(items[3].disabled);
  v.copied_track = number_track("y", {5});
  // The copied track comes from another property, "y", and still fits: paste goes by the kind of
  // value, so the Color lane below refuses the same clipboard.
  EXPECT_FALSE(dock::curve_menu(v, Owner::slide(1), track.address, track.kind(), &track)[3].disabled);
  kf::Kind colour;
  colour.tag = kf::Kind::Color;
  EXPECT_TRUE(dock::curve_menu(v, Owner::slide(1), track.address, colour, nullptr)[3].disabled);
  // A lane without a track has nothing for the first and third items to act on, yet After Last Key
  // stays enabled.
  const auto empty = dock::curve_menu(v, Owner::slide(1), track.address, track.kind(), nullptr);
  EXPECT_TRUE(empty[0].disabled);
  EXPECT_TRUE(empty[2].disabled);
  EXPECT_FALSE(empty[1].disabled);
}

TEST(KeyframeDockBody, TheFingerprintMovesWithTheSearchNotThePlayhead) {
  const Studio studio = open_studio();
  KeyframeView v;
  v.open = true;
  const auto base = dock::fingerprint(v, studio, 700.2F, 200);
  KeyframeView played = v;
  played.playhead = 50;
  played.snap = true;
  played.auto_key = true;
  // The width is rounded before it counts: 700.2 and 700.4 both give 700, while 700.6 gives 701.
  // Leaving out the playhead keeps playback from changing the fingerprint on every frame.
  EXPECT_EQ(dock::fingerprint(played, studio, 700.4F, 200), base);
  EXPECT_NE(dock::fingerprint(v, studio, 700.6F, 200), base);
  KeyframeView searched = v;
  searched.search = "p";
  EXPECT_NE(dock::fingerprint(searched, studio, 700.2F, 200), base);
}

TEST(KeyframeDockGestures, DragDeltaRoundsSnapsAndBounds) {
  KeyframeView v;
  const KeySel k = key_at(100);
  // Pixels are divided by the zoom and rounded, halves away from zero: 8.9 / 6 is 1.48 and gives
  // 1, 9 / 6 is 1.5 and gives 2, and −9 gives −2.
  EXPECT_EQ(gesture::drag_delta(v, k, 8.9F), 1);
  EXPECT_EQ(gesture::drag_delta(v, k, 9.0F), 2);
  EXPECT_EQ(gesture::drag_delta(v, k, -9.0F), -2);
  v.snap = true;
  v.shown_frames = {103};
  // Tolerance 1 frame at zoom 6: raw 2 lands on 103.
  EXPECT_EQ(gesture::drag_delta(v, k, 12), 3);
  v.shown_frames = {110};
  // Frame 110 is 8 frames from the raw landing at 102, beyond the tolerance of 1, so the drag
  // stays unsnapped.
  EXPECT_EQ(gesture::drag_delta(v, k, 12), 2);
  v.zoom = 0.5F;
  EXPECT_EQ(gesture::drag_delta(v, k, 0), 10);  // tolerance 12
  // Ties go to the earlier target.
  v.zoom = 6;
  v.shown_frames = {99, 101};
  EXPECT_EQ(gesture::drag_delta(v, k, 0), -1);
  // The start frame of a selected key in the same lane is never a target.
  v.selection = {k};
  v.shown_frames = {100, 101};
  // Without that exclusion frame 100 would win at distance 0 and hold the key in place; frame 101
  // is taken instead.
  EXPECT_EQ(gesture::drag_delta(v, k, 0), 1);
  v.snap = false;
  v.selection = {key_at(10), key_at(17990, "y")};
  // The whole selection sets the limits, across lanes: −100 frames is cut to −10 by the key at 10,
  // and +100 to +10 by the one at 17990 on "y".
  EXPECT_EQ(gesture::drag_delta(v, key_at(10), -600), -10);
  EXPECT_EQ(gesture::drag_delta(v, key_at(10), 600), 10);
  // Keys past the timeline would cross the bounds: nothing moves.
  v.selection = {key_at(18005)};
  EXPECT_EQ(gesture::drag_delta(v, key_at(18005), 60), 0);
}

TEST(KeyframeDockGestures, AKeyPressIsAClickUpToThreePixels) {
  Studio studio = open_studio();
  for (const float travel : {3.0F, 3.1F}) {
    KeyframeView v;
    v.selection = {key_at(0), key_at(30)};
    // Pressing a key that is already selected leaves the selection alone, because the press may
    // begin a group drag; the release decides.
    dock::press_key(v, key_at(0), false, std::nullopt, 100, 100);
    ASSERT_TRUE(v.gesture);
    gesture::Memory memory;
    (void)gesture::step(v, studio, at(100 + travel, 100, true), memory);
    const auto out = gesture::step(v, studio, at(100 + travel, 100, false), memory);
    EXPECT_FALSE(v.gesture);
    if (travel == 3.0F) {
      EXPECT_EQ(v.selection.size(), 1u) << "a click collapses the selection";
      EXPECT_TRUE(out.commands.empty());
    } else {
      EXPECT_EQ(v.selection.size(), 2u) << "a drag keeps it";
    }
  }
}

TEST(KeyframeDockGestures, MovesBackToTheStartWriteNothingAndEscapeRestoresTheBox) {
  Studio studio = open_studio();
  KeyframeView v;
  dock::press_key(v, key_at(0), false, std::nullopt, 100, 100);
  gesture::Memory memory;
  (void)gesture::step(v, studio, at(160, 100, true), memory);
  EXPECT_EQ(v.drag_delta, 10);
  (void)gesture::step(v, studio, at(105, 100, true), memory);
  // The pointer has passed the click limit by now, but 1 px from the start rounds to 0 frames, so
  // the release issues no command and clears the preview.
  auto out = gesture::step(v, studio, at(101, 100, false), memory);
  EXPECT_TRUE(out.commands.empty());
  EXPECT_FALSE(v.preview);

  dock::press_key(v, key_at(0), false, std::nullopt, 100, 100);
  (void)gesture::step(v, studio, at(160, 100, true), memory);
  auto in = at(160, 100, false);
  in.alt = true;
  out = gesture::step(v, studio, in, memory);
  ASSERT_EQ(out.commands.size(), 1u);
  // 60 px / 6 is 10 frames; the second field reflects Alt as held in the release frame.
  EXPECT_EQ(out.commands[0], C(C::DragCommit{10, true}));

  v.selection = {key_at(5)};
  G::LanePress lane;
  lane.start = {50, 50};
  lane.extend = true;
  v.gesture = G{lane};
  (void)gesture::step(v, studio, at(80, 60, true), memory);
  // The move from (50, 50) to (80, 60) exceeds the click distance, which turns the lane press into
  // a box.
  ASSERT_TRUE(std::holds_alternative<G::BoxSelect>(v.gesture->value));
  auto box_in = at(200, 90, true);
  // The chip at (150, 70) lies inside the box from (50, 50) to (200, 90).
  box_in.chips.push_back(gesture::ChipHit{key_at(30), {150, 70}, 10, true});
  (void)gesture::step(v, studio, box_in, memory);
  EXPECT_EQ(v.selection, (std::set<KeySel>{key_at(5), key_at(30)})) << "Shift-box adds";
  auto escape = at(200, 90, true);
  escape.escape = true;
  out = gesture::step(v, studio, escape, memory);
  EXPECT_TRUE(out.escaped);
  // Escape returns to the selection from before the box, so key 30 goes and key 5 stays, even with
  // the button still held.
  EXPECT_EQ(v.selection, (std::set<KeySel>{key_at(5)}));
  EXPECT_FALSE(v.gesture);
}

TEST(KeyframeDockGestures, AClickOnEmptyTrackSelectsTheLaneAndGoesThere) {
  Studio studio = open_studio();
  KeyframeView v;
  v.selection = {key_at(5)};
  G::LanePress lane;
  lane.lane = tessarine::keyframes::Lane{Owner::slide(1), kf::Address::property("x")};
  lane.start = {50, 50};
  lane.frame = 7;
  v.gesture = G{lane};
  gesture::Memory memory;
  // A release 1 px from the press is a click. The step clears the key selection itself, while lane
  // and playhead changes come back as commands, lane first.
  const auto out = gesture::step(v, studio, at(51, 50, false), memory);
  ASSERT_EQ(out.commands.size(), 2u);
  EXPECT_EQ(out.commands[0], C(C::SelectLane{lane.lane}));
  EXPECT_EQ(out.commands[1], C(C::GoTo{7}));
  EXPECT_TRUE(v.selection.empty());
}

}  // namespace
