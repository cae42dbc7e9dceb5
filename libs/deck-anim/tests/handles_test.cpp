/*
 * Checks how handle modes turn into Bezier edits, first on the pure edit list and then through a
 * whole channel. The table test feeds keyframes, an index, a mode and a requested handle to
 * edits() and compares the list that comes back. The other tests go through AnimationChannel,
 * where the edits land on the stored keys, and probe the result by evaluation or by equality. An
 * edit is a key time paired with the interpolation of the segment that starts at that key, so one
 * change of a key's handles can touch two entries.
 */
#include "deck_anim/handles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "deck_anim/evaluator.hpp"

namespace deck_anim {
namespace {

using handles::CurveHandleMode;
using handles::Edit;
using handles::edits;
using types::AnimationChannel;
using types::ControlOffset;
using types::Keyframe;
using types::KeyframeInterpolation;
using types::PropertyPath;
using I = KeyframeInterpolation;

// Slopes of 1 and -1 around the middle key. Its neighbours have equal values, so the chord between
// them is flat too.
const std::vector<Keyframe> kPeak = {Keyframe(0, 0), Keyframe(10, 10), Keyframe(20, 0)};

// Failure text only. An edit that is not a Bezier shows just its time, which makes it easy to
// spot.
std::string show(const std::vector<Edit>& list) {
  std::string out;
  for (const auto& [time, interpolation] : list) {
    out += std::to_string(time);
    if (const auto* b = interpolation.get_if<I::Bezier>()) {
      out += " (" + std::to_string(b->handle_out.dt) + "," + std::to_string(b->handle_out.dv) + ")(" +
             std::to_string(b->next_handle_in.dt) + "," + std::to_string(b->next_handle_in.dv) + ")";
    }
    out += "; ";
  }
  return out;
}

// Must return void, since the ASSERT macros leave the function on failure. They leave only this
// helper, so the remaining table cases still run.
void expect_edits(const std::vector<Edit>& got, const std::vector<Edit>& want, const char* name) {
  // A differing size stops here, before the loop can index past the end of want.
  ASSERT_EQ(got.size(), want.size()) << name << ": " << show(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Times are compared exactly, while the handle offsets below get a tolerance for rounding in
    // values such as 10.0 / 3.
    EXPECT_EQ(got[i].first, want[i].first) << name;
    const auto* g = got[i].second.get_if<I::Bezier>();
    const auto* w = want[i].second.get_if<I::Bezier>();
    // Guards the pointer reads below: both edits must hold a Bezier.
    ASSERT_TRUE(g && w) << name;
    EXPECT_NEAR(g->handle_out.dt, w->handle_out.dt, 1e-12) << name << ": " << show(got);
    EXPECT_NEAR(g->handle_out.dv, w->handle_out.dv, 1e-12) << name << ": " << show(got);
    EXPECT_NEAR(g->next_handle_in.dt, w->next_handle_in.dt, 1e-12) << name << ": " << show(got);
    EXPECT_NEAR(g->next_handle_in.dv, w->next_handle_in.dv, 1e-12) << name << ": " << show(got);
  }
}

TEST(HandleEdits, ModesAndSides) {
  // A straight segment written as a Bezier has its handles a third of the way in. With keys 10
  // apart that is dt 10/3, and dv is the slope times 10/3.
  const double third = 10.0 / 3;
  // Slopes 0.1 and 3.9 around the middle key. The chord slope is 40 / 20 = 2, but three times the
  // shallow side allows only 0.3, so the clamp has an effect.
  const std::vector<Keyframe> rising = {Keyframe(0, 0), Keyframe(10, 1), Keyframe(20, 40)};
  // The chord slope is 5 / 20 = 0.25, not zero, so this peak tells Automatic (dv 2.5/3) from
  // ClampedAutomatic (dv 0), which kPeak cannot do.
  const std::vector<Keyframe> uneven = {Keyframe(0, 0), Keyframe(10, 10), Keyframe(20, 5)};
  const std::vector<Keyframe> two = {Keyframe(0, 0), Keyframe(10, 20)};
  struct Case {
    const char* name;
    std::vector<Keyframe> keys;
    std::size_t index;
    CurveHandleMode mode;
    bool outgoing;
    std::optional<ControlOffset> requested;
    std::vector<Edit> want;
  };
  // Far handles in want keep their straight-line thirds. In the dt limit case the next key's
  // handle sits at 20 - 10/3, so a requested dt of 50 is cut to 20/3 while dv stays 1. The slope
  // is then 0.15, which gives the incoming handle dv -0.5 at dt -10/3.
  const Case cases[] = {
      {"clamped automatic at a peak is flat", kPeak, 1, CurveHandleMode::ClampedAutomatic, true, std::nullopt,
       {{0, I::bezier({third, third}, {-third, 0})}, {10, I::bezier({third, 0}, {-third, third})}}},
      {"clamped automatic at an uneven peak is flat", uneven, 1, CurveHandleMode::ClampedAutomatic, true,
       std::nullopt,
       {{0, I::bezier({third, third}, {-third, 0})}, {10, I::bezier({third, 0}, {-third, 5.0 / 3})}}},
      {"automatic at an uneven peak follows the chord", uneven, 1, CurveHandleMode::Automatic, true, std::nullopt,
       {{0, I::bezier({third, third}, {-third, -2.5 / 3})}, {10, I::bezier({third, 2.5 / 3}, {-third, 5.0 / 3})}}},
      {"automatic takes the chord", rising, 1, CurveHandleMode::Automatic, true, std::nullopt,
       {{0, I::bezier({third, 1.0 / 3}, {-third, -2 * third})}, {10, I::bezier({third, 2 * third}, {-third, -13})}}},
      {"clamped automatic limits to three times the shallow side", rising, 1, CurveHandleMode::ClampedAutomatic,
       false, ControlOffset{1, 1},
       {{0, I::bezier({third, 1.0 / 3}, {-third, -0.3 * third})}, {10, I::bezier({third, 0.3 * third}, {-third, -13})}}},
      {"automatic on the first key uses its only segment", two, 0, CurveHandleMode::Automatic, true, std::nullopt,
       {{0, I::bezier({third, 2 * third}, {-third, -2 * third})}}},
      {"automatic on the last key", two, 1, CurveHandleMode::Automatic, false, std::nullopt,
       {{0, I::bezier({third, 2 * third}, {-third, -2 * third})}}},
      {"aligned outgoing keeps the incoming handle on the line", kPeak, 1, CurveHandleMode::Aligned, true,
       ControlOffset{2, 4},
       {{0, I::bezier({third, third}, {-third, -2 * third})}, {10, I::bezier({2, 4}, {-third, third})}}},
      {"aligned outgoing dt stops at the next key's handle", kPeak, 1, CurveHandleMode::Aligned, true,
       ControlOffset{50, 1},
       {{0, I::bezier({third, third}, {-third, -0.5})}, {10, I::bezier({2 * third, 1}, {-third, third})}}},
      {"free incoming touches only the segment before", kPeak, 1, CurveHandleMode::Free, false,
       ControlOffset{-2, -1}, {{0, I::bezier({third, third}, {-2, -1})}}},
      {"free outgoing touches only the segment after", kPeak, 1, CurveHandleMode::Free, true, ControlOffset{1, 5},
       {{10, I::bezier({1, 5}, {-third, third})}}},
      {"free without a handle", kPeak, 1, CurveHandleMode::Free, true, std::nullopt, {}},
      {"index out of range", kPeak, 3, CurveHandleMode::Automatic, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    expect_edits(edits(c.keys, c.index, c.mode, c.outgoing, c.requested), c.want, c.name);
  }
}

// No edit call is made here: setting handle_mode on a key before create() is enough to get the
// flat handles.
TEST(HandleEdits, ChannelAppliesModesOnConstruction) {
  auto keys = kPeak;
  keys[1].handle_mode = CurveHandleMode::ClampedAutomatic;
  auto made = AnimationChannel::create(PropertyPath::layer("x"), keys);
  ASSERT_TRUE(made);
  const auto& ks = made->keys();
  ASSERT_TRUE(ks[0].interpolation.get_if<I::Bezier>());
  EXPECT_EQ(ks[0].interpolation.get_if<I::Bezier>()->next_handle_in.dv, 0);
  EXPECT_EQ(ks[1].interpolation.get_if<I::Bezier>()->handle_out.dv, 0);
  // Flat handles at the peak: nothing rises past it on either side.
  EXPECT_EQ(evaluator::value(*made, 10), 10);
  // Strictly less, close to the peak and further out, so neither an overshoot nor a plateau
  // passes.
  for (double t : {9.0, 9.9, 10.1, 11.0}) EXPECT_LT(evaluator::value(*made, t), 10) << t;
}

TEST(HandleEdits, SetHandleMode) {
  auto channel = *AnimationChannel::create(PropertyPath::layer("x"), kPeak);
  const auto before = channel;
  // No key sits at time 5, and the call takes a key's time, not its index.
  EXPECT_FALSE(channel.set_handle_mode(5, CurveHandleMode::Automatic, true, std::nullopt));
  EXPECT_FALSE(channel.set_handle_mode(10, CurveHandleMode::Free, true, ControlOffset{NAN, 0}));
  // An aligned partner handle would be infinite: refused as a whole.
  EXPECT_FALSE(channel.set_handle_mode(10, CurveHandleMode::Aligned, true, ControlOffset{1e-310, 1e300}));
  // Compares the whole channel, so a refused call may not leave even a changed mode behind.
  EXPECT_EQ(channel, before);

  ASSERT_TRUE(channel.set_handle_mode(10, CurveHandleMode::Aligned, true, ControlOffset{2, 4}));
  EXPECT_EQ(channel.keys()[1].handle_mode, CurveHandleMode::Aligned);
  // Only the outgoing handle was requested. The far one is the straight-line third of the fall
  // from 10 to 0.
  EXPECT_EQ(channel.keys()[1].interpolation, I::bezier({2, 4}, {-10.0 / 3, 10.0 / 3}));
  // Aligning also moves the incoming handle, which is stored on the key before, so that segment
  // turns from linear into a Bezier.
  EXPECT_TRUE(channel.keys()[0].interpolation.get_if<I::Bezier>());
  // The last key starts no segment and stays as it was.
  EXPECT_EQ(channel.keys()[2].interpolation, I::linear());
}

}  // namespace
}  // namespace deck_anim
