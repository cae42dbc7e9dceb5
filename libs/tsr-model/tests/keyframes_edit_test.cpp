/*
 * Pins the editing operations on keyframe tracks: setting, moving, copying, pasting and removing
 * keys, changing curves and handles, and pointing a track at another property. A typical test
 * builds a small track with the helpers, applies one edit and compares the keys or the error text.
 * Two rules run through the tables: a refused edit leaves the track as it was, and Bezier handles
 * are rescaled when the segment they belong to changes length. The last tests cover the key
 * markers and the conversion of property values and samples into key values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tsr_model/keyframes/edit.hpp"

namespace tsr_model::keyframes::edit {
namespace {

using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using I = KeyframeInterpolation;
using F = std::vector<std::uint32_t>;

// A key's interpolation shapes the segment from that key to the next one. With inherit set, the
// key still stores its number.
NumKey num_key(std::uint32_t frame, double value, I interpolation = linear(),
               bool inherit = false) {
  NumKey k;
  k.frame = frame;
  k.value = value;
  k.interpolation = interpolation;
  k.inherit = inherit;
  return k;
}

// Keys are stored as given, without sorting, so callers list them in ascending frame order.
Track numbers(std::vector<NumKey> keys) {
  return Track{Body{NumberTrack{{}, std::move(keys), {}}}, Address::property("x"), Repeat::Hold};
}
Track colors(std::vector<ColorKey> keys) {
  return Track{Body{ColorTrack{std::move(keys)}}, Address::property("color"), Repeat::Hold};
}
Track helds(std::vector<HeldKey> keys) {
  return Track{Body{HeldTrack{std::move(keys), false}}, Address::property("source"), Repeat::Hold};
}
// For number tracks only: std::get throws on any other body. The reference points into the track,
// so it must not outlive it or be kept across an edit.
const std::vector<NumKey>& keys_of(const Track& t) {
  return std::get<NumberTrack>(t.body.value).keys;
}

// Takes a result of any value type and turns success into "(ok)", so one table column can hold
// both outcomes.
std::string error_of(const auto& result) {
  return result ? std::string("(ok)") : result.error().display();
}

TEST(KeyEditing, SetKeyChecksBeforeChanging) {
  struct Case {
    Track track;
    std::uint32_t frame;
    KeyValue value;
    std::string want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Frame 18000 is the last one allowed and 18001 the first refused. The type of the value is
  // checked against the track even when the track has no keys. Colour components must lie in 0 to
  // 1, where -0.0 counts as 0.
  const Case cases[] = {
      {numbers({num_key(0, 1)}), 18000, KeyValue::number(2), "(ok)"},
      {numbers({num_key(0, 1)}), 18001, KeyValue::number(2),
       "a key cannot go before frame 0 or past the end of the timeline"},
      {numbers({num_key(0, 1)}), 5, KeyValue::number(nan), "a key value must be a finite number"},
      {numbers({num_key(0, 1)}), 5, KeyValue::color(Rgba()), "this value does not fit the track"},
      {colors({}), 5, KeyValue::number(1), "this value does not fit the track"},
      {colors({}), 5, KeyValue::color(Rgba(1.5f, 0, 0, 1)), "colour components must lie in 0…1"},
      {colors({}), 5, KeyValue::color(Rgba(-0.0f, 0, 0, 1)), "(ok)"},
      {helds({}), 5, KeyValue::held(Held::num(nan)), "a held number must be finite"},
      {helds({}), 5, KeyValue::number(1), "this value does not fit the track"},
  };
  for (const auto& c : cases) {
    // Edits a copy, so that c.track remains the untouched original for the comparison below.
    Track track = c.track;
    const auto got = track.set_key(c.frame, c.value);
    EXPECT_EQ(error_of(got), c.want) << c.want;
    if (!got) {
      EXPECT_EQ(track, c.track) << "a refused edit changes nothing: " << c.want;
    }
  }
}

TEST(KeyEditing, SetKeyKeepsOrInheritsValues) {
  Track track = numbers({num_key(0, 4), num_key(30, 8)});
  // Inheriting sets the flag and leaves the stored 8 in place; the number set afterwards replaces
  // it and clears the flag again.
  ASSERT_TRUE(track.set_key(30, KeyValue::inherit()));
  EXPECT_TRUE(keys_of(track)[1].inherit);
  EXPECT_EQ(keys_of(track)[1].value, 8);
  ASSERT_TRUE(track.set_key(30, KeyValue::number(9)));
  EXPECT_FALSE(keys_of(track)[1].inherit);
  EXPECT_EQ(keys_of(track)[1].value, 9);

  Track colour = colors({ColorKey{0, Rgba(1, 0, 0, 1), linear()}});
  // A colour key has no separate flag: inheriting is an empty colour, so no earlier value is kept.
  // Frame 10 had no key, so this also shows that a new key can start out inheriting.
  ASSERT_TRUE(colour.set_key(10, KeyValue::inherit()));
  EXPECT_EQ(std::get<ColorTrack>(colour.body.value).keys[1].color, std::nullopt);
}

TEST(KeyEditing, NewKeysFollowThePreviousCurve) {
  struct Case {
    I previous;
    I want;
  };
  const I ease = I::ease(EasingFunction::Cubic, EasingMode::EaseIn);
  // Linear, ease and steps carry over to the new key. Spring and CSS Bezier curves do not, and the
  // new key gets a linear one.
  const Case cases[] = {{linear(), linear()},
                        {ease, ease},
                        {I::steps(3), I::steps(3)},
                        {I::spring(100, 10), linear()},
                        {I::css_bezier(0.2, 0, 0.8, 1), linear()}};
  for (const auto& c : cases) {
    // Frame 10 lies inside the segment from 0 to 30, so the key at 0 is the one whose curve is
    // taken.
    Track track = numbers({num_key(0, 0, c.previous), num_key(30, 10)});
    ASSERT_TRUE(track.set_key(10, KeyValue::number(3)));
    EXPECT_EQ(keys_of(track)[1].interpolation, c.want) << debug_text(c.previous);
  }
}

TEST(KeyEditing, KeyInsideABezierSegmentSplitsTheCurve) {
  // The control points are (0,0), (10,0), (20,100) and (30,100), so the curve passes through
  // (15,50) at its halfway parameter.
  Track track = numbers({num_key(0, 0, I::bezier({10, 0}, {-10, 0})), num_key(30, 100)});
  const double before = *track.sample(7).as_f64();
  // The new key sits exactly on the curve and splits it there. Halving the control polygon gives
  // (5,0), (10,25), the key at (15,50), (20,75) and (25,100). Taken relative to their keys, these
  // are the handles below: for example (10,25) seen from (15,50) is (-5,-25).
  ASSERT_TRUE(track.set_key(15, KeyValue::number(50)));
  const auto& keys = keys_of(track);
  ASSERT_EQ(keys.size(), 3u);
  const auto* first = keys[0].interpolation.get_if<I::Bezier>();
  const auto* middle = keys[1].interpolation.get_if<I::Bezier>();
  // Both pointers are null for other curve types, so this must hold before they are used.
  ASSERT_TRUE(first && middle);
  EXPECT_NEAR(first->handle_out.dt, 5, 1e-9);
  EXPECT_NEAR(first->handle_out.dv, 0, 1e-9);
  EXPECT_NEAR(first->next_handle_in.dt, -5, 1e-9);
  EXPECT_NEAR(first->next_handle_in.dv, -25, 1e-9);
  EXPECT_NEAR(middle->handle_out.dt, 5, 1e-9);
  EXPECT_NEAR(middle->handle_out.dv, 25, 1e-9);
  EXPECT_NEAR(middle->next_handle_in.dt, -5, 1e-9);
  EXPECT_NEAR(middle->next_handle_in.dv, 0, 1e-9);
  // The handles on either side of the new key, (-5,-25) and (5,25), form one straight line, which
  // is what Aligned records.
  EXPECT_EQ(keys[1].handle_mode, CurveHandleMode::Aligned);
  EXPECT_NEAR(*track.sample(7).as_f64(), before, 1e-6) << "the curve keeps its shape";
}

TEST(KeyEditing, MoveKeys) {
  const Track start = numbers({num_key(10, 1), num_key(20, 2), num_key(40, 4)});
  struct Case {
    F frames;
    std::int64_t delta;
    bool overwrite;
    std::string want;  // "(ok)" or the error
    F result;
    F after;
  };
  // Repeated frames count once, and the resulting frames come back in ascending order. With a
  // delta of 20 the key at 20 meets the unselected key at 40, which is an error unless overwriting
  // is allowed. A delta of 0 still checks that the named keys exist. Adding 2 to the power of 40
  // to frame 40 would wrap back to 40 in 32 bits, so the range check needs wider arithmetic.
  const Case cases[] = {
      {{10, 10, 20}, 5, false, "(ok)", {15, 25}, {15, 25, 40}},
      {{10, 10, 20}, 20, false, "frame 40 already has a key", {}, {10, 20, 40}},
      {{10, 10, 20}, 20, true, "(ok)", {30, 40}, {30, 40}},
      {{10, 10, 20},
       -11,
       false,
       "a key cannot go before frame 0 or past the end of the timeline",
       {},
       {10, 20, 40}},
      {{12}, 5, false, "there is no key at frame 12", {}, {10, 20, 40}},
      {{12}, 0, false, "there is no key at frame 12", {}, {10, 20, 40}},
      {{20, 10}, 0, false, "(ok)", {10, 20}, {10, 20, 40}},
      {{40},
       1LL << 40,
       false,
       "a key cannot go before frame 0 or past the end of the timeline",
       {},
       {10, 20, 40}},
  };
  for (const auto& c : cases) {
    Track track = start;
    const auto got = track.move_keys(c.frames, c.delta, c.overwrite);
    EXPECT_EQ(error_of(got), c.want) << c.delta;
    if (got) {
      EXPECT_EQ(*got, c.result) << c.delta;
    }
    // Checked for refusals as well, where the frames must still be 10, 20 and 40.
    EXPECT_EQ(track.frames(), c.after) << c.delta;
  }
  Track replaced = start;
  ASSERT_TRUE(replaced.move_keys(F{10, 20}, 20, true));
  EXPECT_EQ(keys_of(replaced)[1].value, 2) << "the moved key replaces the one that stood at 40";
}

TEST(KeyEditing, MovingKeysRefitsBezierHandles) {
  // Doubling the segment after the key at 10 doubles the handles' times.
  Track track =
      numbers({num_key(0, 0), num_key(10, 0, I::bezier({3, 1}, {-3, -1})), num_key(20, 10)});
  // The segment after 10 grows from 10 to 20 frames, so dt goes from 3 to 6. The value difference
  // across it is still 10, so dv stays at 1.
  ASSERT_TRUE(track.move_keys(F{20}, 10, false));
  EXPECT_EQ(keys_of(track)[1].interpolation, I::bezier({6, 1}, {-6, -1}));

  // A new next key with another value also scales the values.
  Track other =
      numbers({num_key(10, 0, I::bezier({3, 1}, {-3, -1})), num_key(20, 10), num_key(30, 20)});
  // The key at 10 is now followed by the one at 30. The time span grows from 10 to 20 and the
  // value difference from 10 to 20, so both parts of each handle double.
  other.remove_keys(F{20});
  EXPECT_EQ(keys_of(other)[0].interpolation, I::bezier({6, 2}, {-6, -2}));

  // Handles left on the last key go.
  Track tail =
      numbers({num_key(0, 0), num_key(10, 5, I::bezier({3, 1}, {-3, -1})), num_key(20, 10)});
  tail.remove_keys(F{20});
  // With no following key there is no segment to shape, so the Bezier curve is replaced by a
  // linear one.
  EXPECT_EQ(keys_of(tail)[1].interpolation, linear());
}

TEST(KeyEditing, CopyAndPaste) {
  Track track = numbers({num_key(30, 1), num_key(45, 2), num_key(60, 3)});
  std::get<NumberTrack>(track.body.value).limits = Limits::bounded(0, 9);
  // Frames in the clip count from the first copied key, so 30 and 60 become 0 and 30. The track's
  // limits travel with it.
  const auto clip = track.copy_keys(F{30, 60});
  ASSERT_TRUE(clip);
  const auto& clip_body = std::get<NumberTrack>(clip->body.value);
  EXPECT_EQ((F{clip_body.keys[0].frame, clip_body.keys[1].frame}), (F{0, 30}));
  EXPECT_EQ(clip_body.limits, Limits::bounded(0, 9));
  // A frame without a key yields no clip.
  EXPECT_FALSE(track.copy_keys(F{31}));

  Track target = track;
  EXPECT_EQ(target.paste(*clip, 100, false), F({100, 130}));
  EXPECT_EQ(target.frames(), (F{30, 45, 60, 100, 130}));

  struct Case {
    std::uint32_t at;
    bool overwrite;
    std::string want;
  };
  // The clip spans 30 frames, so its last key decides the range: 17970 + 30 is exactly 18000,
  // while 17990 + 30 is past the end. Pasted at 15, its second key falls on 45, which is taken.
  const Case cases[] = {
      {17990, false, "a key cannot go before frame 0 or past the end of the timeline"},
      {17970, false, "(ok)"},
      {15, false, "frame 45 already has a key"},
      {15, true, "(ok)"},
  };
  for (const auto& c : cases) {
    Track t = track;
    const auto got = t.paste(*clip, c.at, c.overwrite);
    EXPECT_EQ(error_of(got), c.want) << c.at;
    if (!got) {
      // Pasting at 15 shows that the check covers all keys before the first is inserted: frame 15
      // itself was free, yet nothing may be added there.
      EXPECT_EQ(t, track) << c.at;
    }
  }
  Track colour = colors({ColorKey{0, Rgba(), linear()}});
  // A clip of colour keys does not fit a number track, whatever the frame.
  EXPECT_EQ(error_of(track.paste(*colour.copy_keys(F{0}), 0, false)),
            "this value does not fit the track");
}

TEST(KeyEditing, HeldAndColourKeysMoveAndPasteAlike) {
  Track held = helds({HeldKey{0, Held::text("a")}, HeldKey{10, Held::text("b")}});
  EXPECT_EQ(held.move_keys(F{10}, 5, false), F{15});
  // After the move the keys stand at 0 and 15, so the clip keeps a distance of 15 and lands on 30
  // and 45 below.
  const auto clip = held.copy_keys(F{0, 15});
  ASSERT_TRUE(clip);
  EXPECT_EQ(held.paste(*clip, 30, false), F({30, 45}));
  // Frame 50 is past the last key, and the track holds the value of the key at 45.
  EXPECT_EQ(held.sample(50), sample::Sample::text("b"));

  Track colour = colors(
      {ColorKey{0, Rgba(1, 0, 0, 1), I::bezier({3, 0}, {-3, 0})}, ColorKey{10, Rgba(), linear()}});
  // The segment doubles from 10 to 20 frames, which takes dt from 3 to 6.
  ASSERT_TRUE(colour.move_keys(F{10}, 10, false));
  EXPECT_EQ(std::get<ColorTrack>(colour.body.value).keys[0].interpolation,
            I::bezier({6, 0}, {-6, 0}))
      << "colour handles scale in time only";
  // Frame 5 lies inside a Bezier segment, where a number track would have split the curve.
  ASSERT_TRUE(colour.set_key(5, KeyValue::color(Rgba(0, 1, 0, 1))));
  EXPECT_EQ(std::get<ColorTrack>(colour.body.value).keys[1].interpolation, linear())
      << "colour keys never split";
}

TEST(KeyEditing, RemoveKeys) {
  Track track = numbers({num_key(0, 1), num_key(10, 2)});
  // A frame without a key is not an error here, unlike in move_keys: the call returns false and
  // the track stays as it is.
  EXPECT_FALSE(track.remove_keys(F{5}));
  EXPECT_EQ(track.frames(), (F{0, 10}));
  // All keys may be removed at once; the edit does not insist on keeping one.
  EXPECT_TRUE(track.remove_keys(F{0, 10}));
}

TEST(KeyEditing, Interpolations) {
  Track track = numbers({num_key(0, 1), num_key(10, 2)});
  std::get<NumberTrack>(track.body.value).keys[0].handle_mode = CurveHandleMode::Free;
  // The factory accepts a step count of 0, so the check happens when the curve is set on a key.
  EXPECT_EQ(error_of(track.set_interpolation(0, I::steps(0))),
            "this interpolation has invalid numbers");
  EXPECT_EQ(error_of(track.set_interpolation(5, I::hold())), "there is no key at frame 5");
  ASSERT_TRUE(track.set_interpolation(0, I::hold()));
  EXPECT_EQ(track.interpolation(0), I::hold());
  // Free was stored on this key earlier, but a key with a hold curve reports no handle mode.
  EXPECT_EQ(track.handle_mode(0), std::nullopt);
  Track held = helds({HeldKey{0, Held::text("a")}});
  // Held keys have no curve: setting one is refused, and asking for one gives an empty optional.
  EXPECT_EQ(error_of(held.set_interpolation(0, I::hold())), "this value does not fit the track");
  EXPECT_EQ(held.interpolation(0), std::nullopt);
}

TEST(KeyEditing, Handles) {
  Track track =
      numbers({num_key(0, 0, I::bezier({5, 2}, {-5, 0})), num_key(30, 30), num_key(60, 0)});
  // The pair belongs to a segment, not to a key: first the outgoing handle at 0, then the incoming
  // handle of the key at 30. Both are stored in the curve of the key at 0.
  EXPECT_EQ(track.segment_handles(0), (std::pair{ControlOffset(5, 2), ControlOffset(-5, 0)}));
  std::get<NumberTrack>(track.body.value).keys[1].handle_mode = CurveHandleMode::Automatic;
  // Dragging a handle of an automatic key turns its mode to Free. An aligned key, tried next,
  // keeps its mode.
  ASSERT_TRUE(track.drag_handle(30, true, 4, 1));
  EXPECT_EQ(track.handle_mode(30), CurveHandleMode::Free);
  std::get<NumberTrack>(track.body.value).keys[1].handle_mode = CurveHandleMode::Aligned;
  ASSERT_TRUE(track.drag_handle(30, true, 6, 3));
  EXPECT_EQ(track.handle_mode(30), CurveHandleMode::Aligned);
  EXPECT_EQ(error_of(track.drag_handle(31, true, 4, 1)), "there is no key at frame 31");
  EXPECT_EQ(error_of(colors({ColorKey{0, Rgba(), linear()}})
                         .set_handle_mode(0, CurveHandleMode::Free, true, std::nullopt)),
            "this value does not fit the track");
  // The automatic key's derived incoming handle is stored too.
  EXPECT_NE(track.segment_handles(0)->second, ControlOffset(-5, 0));
  // The last key starts no segment, so there are no handles to report.
  EXPECT_EQ(track.segment_handles(60), std::nullopt);
  const Track straight = numbers({num_key(0, 0), num_key(30, 9), num_key(60, 0, linear(), true)});
  // A linear segment reports handles a third of the way along: 30 frames and a rise of 9 give
  // (10,3), and the same backwards from the next key.
  EXPECT_EQ(straight.segment_handles(0), (std::pair{ControlOffset(10, 3), ControlOffset(-10, -3)}));
  // This segment ends at a key that inherits its value, and no handles are reported for it.
  EXPECT_EQ(straight.segment_handles(30), std::nullopt);
  const Track springy = numbers({num_key(0, 0, I::spring(100, 10)), num_key(30, 9)});
  // A spring curve has no handles that could be shown.
  EXPECT_EQ(springy.segment_handles(0), std::nullopt);
}

TEST(KeyEditing, AddSampledKey) {
  Track track = numbers({num_key(0, 0), num_key(30, 30)});
  // The value comes from sampling the track at that frame: a straight line from 0 to 30 over 30
  // frames gives 10 at frame 10.
  ASSERT_TRUE(track.add_sampled_key(10));
  EXPECT_EQ(keys_of(track)[1].value, 10);
  Track held = helds({HeldKey{0, Held::num(3)}});
  // Held values do not blend, so the sample at 20 is the 3 of the key at 0.
  ASSERT_TRUE(held.add_sampled_key(20));
  EXPECT_EQ(std::get<HeldTrack>(held.body.value).keys[1].value, Held::num(3));
}

TEST(KeyEditing, Retarget) {
  Track track = numbers({num_key(0, 50)});
  EXPECT_EQ(error_of(track.retarget(Address::property("color"), Kind{Kind::Color, {}})),
            "this value does not fit the track");
  // The new limits are 0 to 10 and the key holds 50. Retargeting neither clamps nor rejects it.
  ASSERT_TRUE(
      track.retarget(Address::property("opacity"), Kind{Kind::Number, Limits::bounded(0, 10)}));
  EXPECT_EQ(track.address, Address::property("opacity"));
  EXPECT_EQ(keys_of(track)[0].value, 50) << "keys outside the new bounds stay";
  Track held = helds({HeldKey{0, Held::num(3)}});
  // Both sides are held, so the kind alone does not decide. The address mask.element refers to an
  // element, while the stored value is a plain number.
  EXPECT_EQ(error_of(held.retarget(Address::property("mask.element"), Kind{Kind::Held, {}})),
            "this value does not fit the track");
}

TEST(KeyMarkers, CombineAndDestination) {
  using D = Diamond;
  struct Case {
    std::vector<D> in;
    D want;
  };
  // An empty list gives NotApplicable. NoTrack and NoKey together give NoKey, since neither has a
  // key at the frame. A key beside a missing one gives Mixed, and Mixed stays once it is among the
  // inputs.
  const Case cases[] = {{{}, D::NotApplicable},
                        {{D::NotApplicable, D::NotApplicable}, D::NotApplicable},
                        {{D::Key, D::Key}, D::Key},
                        {{D::Key, D::NoKey}, D::Mixed},
                        {{D::NoTrack, D::NoKey}, D::NoKey},
                        {{D::NoTrack, D::NoTrack}, D::NoTrack},
                        {{D::NoKey, D::Mixed}, D::Mixed}};
  for (const auto& c : cases) EXPECT_EQ(combine_diamonds(c.in), c.want) << c.in.size();

  const Track track = numbers({num_key(10, 1)});
  EXPECT_EQ(diamond(nullptr, 10), D::NoTrack);
  EXPECT_EQ(diamond(&track, 10), D::Key);
  EXPECT_EQ(diamond(&track, 11), D::NoKey);
  // These calls pin the order of the decisions. With the first flag off the result is 0 even
  // though a key stands at the frame. With it on, a key at the frame gives 1. Without one, the
  // second flag gives 2, whether or not a track exists; with that flag off, an existing track
  // gives 3 and a null track 0.
  EXPECT_EQ(destination(false, true, &track, 10), 0);
  EXPECT_EQ(destination(true, false, &track, 10), 1);
  EXPECT_EQ(destination(true, true, &track, 11), 2);
  EXPECT_EQ(destination(true, false, &track, 11), 3);
  EXPECT_EQ(destination(true, true, nullptr, 11), 2);
  EXPECT_EQ(destination(true, false, nullptr, 11), 0);
}

TEST(KeyValues, FromPropertiesAndSamples) {
  using props::PropValue;
  const Kind number{Kind::Number, {}};
  const Kind color{Kind::Color, {}};
  // A property that is not set becomes an inheriting key, not a zero.
  EXPECT_EQ(KeyValue::from_prop(number, std::nullopt), KeyValue::inherit());
  EXPECT_EQ(KeyValue::from_prop(number, PropValue::number(2)), KeyValue::number(2));
  // The kind decides how the text is read: for a colour track it is parsed as a colour.
  EXPECT_EQ(KeyValue::from_prop(color, PropValue::text("#ff0000")),
            KeyValue::color(Rgba(1, 0, 0, 1)));
  // Text that is no colour gives an empty optional, which is distinct from the inherit value of an
  // unset property.
  EXPECT_EQ(KeyValue::from_prop(color, PropValue::text("nope")), std::nullopt);
  EXPECT_EQ(KeyValue::from_sample(sample::Sample::boolean(true)),
            KeyValue::held(Held::boolean(true)));
  // An empty sample maps to inherit, in line with the unset property above.
  EXPECT_EQ(KeyValue::from_sample(sample::Sample::none()), KeyValue::inherit());
}

}  // namespace
}  // namespace tsr_model::keyframes::edit
