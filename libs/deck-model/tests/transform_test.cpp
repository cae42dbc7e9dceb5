/*
 * Pins the numbers and JSON text that the model's transforms, blend modes, framing and drift must
 * produce. Expected values are worked out by hand and written into the tests, many as tables of
 * cases run through one loop. Computed positions are compared within a tolerance, while stored
 * fields and JSON are compared exactly. The tests share no state, so they can run in any order.
 */
#include "deck_model/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

// The tolerance is absolute, 0.0001 on each axis, enough for float trigonometry at the sizes used
// here. `what` is printed only on failure and tells table cases apart.
void expect_near(Vec2 got, Vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4F) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4F) << what;
}

TEST(Transform2d, RectCoversTheRectangle) {
  const auto t = Transform2d::rect(10, 20, 100, 50);
  // `rect` takes a top-left corner and a size, but `position` is where the anchor lies: 10 + 0.5 *
  // 100 = 60 and 20 + 0.5 * 50 = 45.
  EXPECT_EQ(t.position, (Vec2{60, 45}));
  EXPECT_EQ(t.size, (Vec2{100, 50}));
  EXPECT_EQ(t.anchor, (Vec2{0.5F, 0.5F}));
  EXPECT_EQ(t.scale, (Vec2{1, 1}));
  EXPECT_EQ(t.rotation, 0.0F);
  const auto c = t.corners();
  const Vec2 want[] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
  for (int i = 0; i < 4; ++i) expect_near(c[static_cast<std::size_t>(i)], want[i], "corner");
}

TEST(Transform2d, RotatesClockwiseOnAYDownScreen) {
  auto t = Transform2d::rect(0, 0, 100, 50);  // centre (50, 25)
  t.rotation = std::numbers::pi_v<float> / 2;
  const Affine2 m = t.affine();
  // A quarter turn maps an offset (x, y) from the anchor to (-y, x). The left edge's middle is
  // (-50, 0) from the centre, which becomes (0, -50) and lands at (50, -25), above the box because
  // y grows downwards.
  expect_near(m.transform_point({0, 25}), {50, -25}, "middle of the left edge goes above");
  expect_near(m.transform_point({50, 25}), {50, 25}, "anchor stays");
  const auto c = t.corners();  // still the unrotated box's top-left first
  expect_near(c[0], {75, -25}, "top-left");
  expect_near(c[1], {75, 75}, "top-right");
  expect_near(c[2], {25, 75}, "bottom-right");
  expect_near(c[3], {25, -25}, "bottom-left");
}

TEST(Transform2d, ScalesThenShearsThenRotates) {
  Transform2d t;
  t.size = {10, 10};
  t.anchor = {0, 0};
  t.scale = {2, 3};
  // Skew is an angle whose tangent is the shear factor, so atan(0.5) gives exactly the 0.5 used
  // below. Shearing before scaling would give (3, 3) instead of (3.5, 3).
  t.skew = {std::atan(0.5F), 0};
  const Affine2 m = t.affine();
  // (1, 1) -> scale (2, 3) -> shear x += 0.5 * y -> (3.5, 3).
  expect_near(m.transform_point({1, 1}), {3.5F, 3}, "skewed point");
  // The vertical shear adds half of the already scaled x to y: (1, 1) becomes (2, 3), then y = 3 +
  // 0.5 * 2 = 4.
  t.skew = {0, std::atan(0.5F)};
  expect_near(t.affine().transform_point({1, 1}), {2, 4}, "vertical shear");
}

TEST(Transform2d, LeavesOutAZeroSkew) {
  auto t = Transform2d::rect(0, 0, 4, 2);
  EXPECT_EQ(to_json_text(t),
            R"({"position":[2,1],"size":[4,2],"anchor":[0.5,0.5],"rotation":0,"scale":[1,1]})");
  // Negative zero equals zero, so it must count as no skew too. A check on the bits or the sign
  // would write the key here.
  t.skew = {-0.0F, 0.0F};
  EXPECT_EQ(to_json_text(t).find("skew"), std::string::npos);
  // One non-zero axis is enough to write the key, and then both components appear.
  t.skew = {0.1F, 0};
  EXPECT_EQ(
      to_json_text(t),
      R"({"position":[2,1],"size":[4,2],"anchor":[0.5,0.5],"rotation":0,"scale":[1,1],"skew":[0.1,0]})");
}

TEST(Transform3d, DefaultsToTheIdentity) {
  EXPECT_EQ(to_json_text(Transform3d::default_()),
            R"({"translation":[0,0,0],"rotation":[0,0,0,1],"scale":[1,1,1]})");
  // Quaternions are stored x, y, z, w, so the identity ends in 1. Setting the rotation must leave
  // the translation and scale untouched.
  const auto t = Transform3d::from_translation({1, 2, 3}).with_rotation({0, 1, 0, 0});
  EXPECT_EQ(t.translation, (Vec3{1, 2, 3}));
  EXPECT_EQ(t.rotation, (Quat{0, 1, 0, 0}));
  EXPECT_EQ(t.scale, (Vec3{1, 1, 1}));
}

TEST(BlendMode, ReadsDisplayNames) {
  struct Case {
    std::string_view text;
    std::optional<BlendMode> want;
  };
  // Surrounding white space is dropped and a blank name means Normal. The match is otherwise
  // exact, including case and hyphens. "plus-lighter" is a second spelling of Add, whose own name
  // is "add".
  const Case cases[] = {
      {" soft-light ", BlendMode::SoftLight},
      {"\tcolor-dodge\n", BlendMode::ColorDodge},
      {"", BlendMode::Normal},
      {"   ", BlendMode::Normal},
      {"plus-lighter", BlendMode::Add},
      {"luminosity", BlendMode::Luminosity},
      {"softLight", std::nullopt},  // a JSON name
      {"Soft-Light", std::nullopt},
      {"MULTIPLY", std::nullopt},
      {"soft light", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blend_mode_from_name(c.text), c.want) << "'" << c.text << "'";
}

TEST(BlendMode, HasSeventeenModesWithTheirNames) {
  std::string json, names;
  int backdrop = 0;
  // Walking the values from 0 pins the order of the enumerators as well as their names. Inserting
  // a mode in the middle changes both strings. Each display name must also read back to its own
  // mode.
  for (std::size_t i = 0; i < blend_mode_count; ++i) {
    const auto mode = static_cast<BlendMode>(i);
    json += std::string(json_name(mode)) + " ";
    names += std::string(name(mode)) + " ";
    EXPECT_EQ(blend_mode_from_name(name(mode)), mode) << name(mode);
    backdrop += needs_backdrop(mode) ? 1 : 0;
  }
  EXPECT_EQ(json,
            "normal multiply screen add overlay softLight hardLight difference exclusion "
            "colorDodge colorBurn "
            "darken lighten hue saturation color luminosity ");
  EXPECT_EQ(names,
            "normal multiply screen add overlay soft-light hard-light difference exclusion "
            "color-dodge color-burn "
            "darken lighten hue saturation color luminosity ");
  EXPECT_EQ(backdrop, 13);
  EXPECT_FALSE(needs_backdrop(BlendMode::Add));
  EXPECT_TRUE(needs_backdrop(BlendMode::Overlay));
  EXPECT_EQ(to_json_text(BlendMode::HardLight), "\"hardLight\"");
}

TEST(Framing, CropKeepsAVisibleRectangle) {
  using A4 = std::array<float, 4>;
  struct Case {
    A4 crop, want;
  };
  const float nan = std::nanf("");
  // A crop holds the fractions cut from left, top, right and bottom, while the result holds two
  // corners: cutting 0.3 from the right gives 1 - 0.3 = 0.7. Non-finite and negative cuts count as
  // 0. When opposite cuts meet, a strip of 0.01 remains: left 0.5 and right 0.6 give 0.5 to 0.51.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 1, 1}},
      {{0.5F, 0, 0.6F, 0}, {0.5F, 0, 0.51F, 1}},  // never empty
      {{nan, 0, 0, 0}, {0, 0, 1, 1}},
      {{0, std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 1, 1}},
      {{-0.5F, 0, -1, -1}, {0, 0, 1, 1}},  // negative crops are none
      {{2, 2, 0, 0}, {0.99F, 0.99F, 1, 1}},
      {{0.1F, 0.2F, 0.3F, 0.4F}, {0.1F, 0.2F, 0.7F, 0.6F}},
  };
  for (const auto& c : cases) {
    Framing f;
    f.crop = c.crop;
    const auto got = f.crop_uv();
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-6F) << c.crop[0] << " component " << i;
  }
}

TEST(Framing, PlacesPicturesByFitMode) {
  struct Case {
    FitMode fit;
    Vec2 align, source, frame;
    FramePlacement want;
  };
  // Fit shrinks the destination: a 100 x 50 picture leaves 50 spare rows, and align 0.5 puts 25
  // above it. Fill keeps the whole frame and trims the picture instead: at scale 2 it is 200 wide,
  // so only half its width shows, u from 0.25 to 0.75. A source or frame with a zero or NaN side
  // falls back to the full frame and full picture.
  const Case cases[] = {
      {FitMode::Fit, {0.5F, 0.5F}, {100, 50}, {100, 100}, {{0, 25}, {100, 75}, {0, 0}, {1, 1}}},
      {FitMode::Fit, {0, 0}, {100, 50}, {100, 100}, {{0, 0}, {100, 50}, {0, 0}, {1, 1}}},
      {FitMode::Fit,
       {-3, 7},
       {100, 50},
       {100, 100},
       {{0, 50}, {100, 100}, {0, 0}, {1, 1}}},  // align clamped
      {FitMode::Fill,
       {0.5F, 0.5F},
       {100, 50},
       {100, 100},
       {{0, 0}, {100, 100}, {0.25F, 0}, {0.75F, 1}}},
      {FitMode::Fill, {0, 0}, {100, 50}, {100, 100}, {{0, 0}, {100, 100}, {0, 0}, {0.5F, 1}}},
      {FitMode::Stretch, {0.5F, 0.5F}, {100, 50}, {100, 100}, {{0, 0}, {100, 100}, {0, 0}, {1, 1}}},
      {FitMode::Fit, {0.5F, 0.5F}, {0, 50}, {100, 100}, {{0, 0}, {100, 100}, {0, 0}, {1, 1}}},
      {FitMode::Fill, {0.5F, 0.5F}, {100, 50}, {100, 0}, {{0, 0}, {100, 0}, {0, 0}, {1, 1}}},
      {FitMode::Fill,
       {0.5F, 0.5F},
       {std::nanf(""), 50},
       {100, 100},
       {{0, 0}, {100, 100}, {0, 0}, {1, 1}}},
  };
  for (const auto& c : cases) {
    Framing f;
    f.fit = c.fit;
    f.align = c.align;
    const auto got = f.place(c.source, c.frame);
    const char* what = json_name(c.fit).data();
    expect_near(got.dest_min, c.want.dest_min, what);
    expect_near(got.dest_max, c.want.dest_max, what);
    expect_near(got.uv_min, c.want.uv_min, what);
    expect_near(got.uv_max, c.want.uv_max, what);
  }
}

TEST(Framing, WritesAllKeys) {
  EXPECT_EQ(to_json_text(Framing::default_()),
            R"({"fit":"fill","align":[0.5,0.5],"crop":[0,0,0,0]})");
  EXPECT_EQ(to_json_text(Matte{MatteSource::Luma, true}), R"({"source":"luma","invert":true})");
  EXPECT_EQ(to_json_text(Matte{MatteSource::Alpha, false}), R"({"source":"alpha","invert":false})");
}

TEST(Drift, WrapsIntoItsPeriod) {
  const Drift d{{5, 5}, {10, 0}, {100, 0}, 0};
  struct Case {
    float t;
    Vec2 want;
  };
  // The position is origin + velocity * t, wrapped from 0 up to the period: at t = 25, 5 + 250 =
  // 255 becomes 55. At t = -1 the raw value -5 must become 95, which a plain remainder would not
  // give.
  const Case cases[] = {{0, {5, 5}}, {9, {95, 5}}, {10, {5, 5}}, {-1, {95, 5}}, {25, {55, 5}}};
  for (const auto& c : cases) expect_near(d.position(c.t), c.want, "drift");
  // A zero or negative period leaves that axis unwrapped.
  const Drift unwrapped{{0, 0}, {-3, 2}, {0, -1}, 0};
  expect_near(unwrapped.position(10), {-30, 20}, "no period");
  EXPECT_EQ(to_json_text(d), R"({"origin":[5,5],"velocity":[10,0],"period":[100,0],"time":0})");
}

}  // namespace
