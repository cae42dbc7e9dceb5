// The Curves and Clips tabs' arithmetic: visible frames, insert frames,
// ranges, insets, clip packing, row heights and clip texts.
#include <gtest/gtest.h>

#include <vector>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tsr_model/keyframes/sample.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace curves = tessarine::keyframes::dock::curves;
namespace clips = tessarine::keyframes::dock::clips;
using tessarine::keyframes::KeyframeView;

kf::Track number_track(std::vector<std::pair<std::uint32_t, double>> keys) {
  kf::Track t{kf::Body{kf::NumberTrack{}}, kf::Address::property("x")};
  for (const auto& [f, v] : keys) {
    kf::NumKey key;
    key.frame = f;
    key.value = v;
    std::get<kf::NumberTrack>(t.body.value).keys.push_back(key);
  }
  return t;
}

TEST(KeyframeCurves, VisibleFramesAndInsertFrames) {
  KeyframeView view;
  view.zoom = 6;
  EXPECT_NEAR(curves::last_frame(view, 810), 133.333, 1e-3);
  EXPECT_FLOAT_EQ(tessarine::keyframes::dock::frame_x(view, 60), 370);
  EXPECT_EQ(curves::insert_frame(view, 10 + 2.5F * 6), 3u);
  EXPECT_EQ(curves::insert_frame(view, 10 + 20000.0F * 6), 18000u);
  EXPECT_EQ(curves::insert_frame(view, -50), 0u);
  EXPECT_FLOAT_EQ(curves::inset(30), 10);
  EXPECT_FLOAT_EQ(curves::inset(36), 12);
  EXPECT_FLOAT_EQ(curves::inset(300), 12);
}

TEST(KeyframeCurves, Ranges) {
  EXPECT_EQ(curves::range(kf::sample::Compiled(number_track({{0, 5}, {30, 5}})), 0, 100), (curves::Range{4, 6}));
  EXPECT_EQ(curves::range(kf::sample::Compiled(number_track({{0, 0}, {30, 100}})), 0, 30), (curves::Range{0, 100}));
  kf::Track text{kf::Body{kf::HeldTrack{{kf::HeldKey{0, kf::Held::text("a")}}}}, kf::Address::property("x")};
  EXPECT_EQ(curves::range(kf::sample::Compiled(text), 0, 100), (curves::Range{0, 1}));
}

TEST(KeyframeCurves, StraightHandlesOfASelectedLinearKey) {
  KeyframeView view;
  view.zoom = 6;
  const tessarine::keyframes::Lane lane{tsr_model::props::Owner::slide(1), kf::Address::property("x")};
  const auto track = number_track({{0, 0}, {30, 90}});
  EXPECT_TRUE(curves::handles(view, lane, track, {0, 90}, 100).empty());
  view.selection.insert({lane.first, lane.second, 0});
  const auto hs = curves::handles(view, lane, track, {0, 90}, 100);
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_TRUE(hs[0].outgoing);
  EXPECT_NEAR(hs[0].offset.first, 10, 1e-9);
  EXPECT_NEAR(hs[0].offset.second, 30, 1e-9);
  EXPECT_FALSE(hs[1].outgoing);
  EXPECT_NEAR(hs[1].offset.first, -10, 1e-9);
  EXPECT_NEAR(hs[1].offset.second, -30, 1e-9);
  EXPECT_EQ(curves::mode_label(track, 0, hs[0].bezier), "straight");
}

TEST(KeyframeClips, PackingAndRows) {
  clips::Click click;
  const auto a = clips::Clip::new_(click, 0, "a", 0, 0);
  const auto b = clips::Clip::new_(click, 0, "b", 1.0 / 30, 0);
  EXPECT_EQ(clips::pack({a, b}, 6).size(), 2u);
  EXPECT_EQ(clips::pack({a, b}, 20).size(), 1u);
  EXPECT_FLOAT_EQ(clips::row_height(0, true), 24);
  EXPECT_FLOAT_EQ(clips::row_height(2, true), 62);
  EXPECT_EQ(clips::frame_text(a), "frame 0");
  EXPECT_EQ(clips::frame_text(clips::Clip::new_(click, 0, "c", 0, 1)), "frames 0\u201330");
  EXPECT_EQ(clips::Clip::new_(click, 0, "n", 0, -2).length, 0);
  EXPECT_EQ(clips::short_name(3), "Arrival");
}

TEST(KeyframeClips, WheelOverRows) {
  KeyframeView view;
  float y = -1;
  EXPECT_FALSE(clips::scroll_rows(view, 0, -1, true, true, 100, y));   // Shift or Control held
  EXPECT_FALSE(clips::scroll_rows(view, 5, -1, true, false, 100, y));  // horizontal
  EXPECT_FALSE(clips::scroll_rows(view, 0, -1, true, false, 0, y));    // nothing to scroll
  EXPECT_EQ(view.clip_scroll, 0);
  EXPECT_TRUE(clips::scroll_rows(view, 0, -1, true, false, 100, y));
  EXPECT_FLOAT_EQ(view.clip_scroll, 24);
  EXPECT_TRUE(clips::scroll_rows(view, 0, -10, true, false, 100, y));
  EXPECT_FLOAT_EQ(y, 100);
}

}  // namespace
