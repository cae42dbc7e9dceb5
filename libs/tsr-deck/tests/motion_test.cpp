/*
 * Checks motion along a path, from the path's text to a position and a rotation. path_data and
 * segments turn the text into measured pieces, Distance turns a progress value into a length along
 * them, and Rotation adds the heading. pose joins these steps through a lookup function that
 * returns properties by key, and motion_control_value uses the same kind of lookup to give the
 * inspector its values. Angles are written in degrees and come out in radians.
 */
#include "tsr_deck/motion.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

namespace tsr_deck::motion {
namespace {

using tsr_model::props::PropValue;

TEST(MotionPath, ValidatesTheText) {
  EXPECT_TRUE(valid_path("M0 0 L100 0"));
  EXPECT_FALSE(valid_path(""));
  // The last command has no coordinates, so the whole text is refused, not just its end.
  EXPECT_FALSE(valid_path("M0 0 L"));
  // The number is too large for a double, so the path would hold a value that is not finite.
  EXPECT_FALSE(valid_path("M0 0 L1e400 0"));
  // Well-formed data padded with spaces to the limit and one past it.
  std::string at_limit = "M0 0 L100 0";
  // Padding changes only the length, so the byte limit alone decides the two results: exactly the
  // limit passes and one more fails.
  at_limit.resize(max_path_bytes, ' ');
  EXPECT_TRUE(valid_path(at_limit));
  EXPECT_FALSE(valid_path(at_limit + " "));
}

TEST(MotionPath, MeasuresSegments) {
  const auto square = path_data("M0 0 L100 0 L100 100 L0 100 Z");
  ASSERT_TRUE(square);
  EXPECT_TRUE(is_closed(*square));
  double total = 0;
  // The closing side made by Z counts too: four sides of 100 give 400.
  for (const auto& [seg, len] : motion::segments(*square)) total += len;
  EXPECT_NEAR(total, 400, 0.05);
  const auto open = path_data("M0 0 L0 0 L100 0");
  ASSERT_TRUE(open);
  EXPECT_FALSE(is_closed(*open));
  EXPECT_EQ(motion::segments(*open).size(), 1U);  // the zero-length line is skipped
}

TEST(MotionDistance, ReadsAndMaps) {
  struct Case {
    PropValue value;
    bool closed;
    double want;
  };
  // All cases use a length of 400. Text values wrap round a closed path: -40px gives 360 and 130%
  // gives 520 - 400 = 120. On an open path they stop at the end, so 450px gives 400. Plain numbers
  // are percentages held to 0 to 100 even on a closed path, so 150 gives 400 and not 200. Text
  // without a unit is a percentage as well.
  const Case cases[] = {
      {PropValue::text("-40px"), true, 360},  {PropValue::text("130%"), true, 120},
      {PropValue::number(150), true, 400},    {PropValue::number(-10), true, 0},
      {PropValue::text("-25%"), true, 300},   {PropValue::text("50"), false, 200},
      {PropValue::text("30pt"), false, 30},   {PropValue::text("450px"), false, 400},
      {PropValue::text("125%"), true, 100},
  };
  for (const auto& c : cases) {
    const auto d = Distance::read(c.value);
    ASSERT_TRUE(d) << c.value.display();
    EXPECT_NEAR(d->along(c.closed, 400), c.want, 1e-9) << c.value.display();
  }
  // A closed path with no length gives 0, as there is nothing to wrap around.
  EXPECT_EQ((Distance{Distance::Kind::Length, 10}.along(true, 0)), 0.0);
  EXPECT_FALSE(Distance::read(PropValue::text("far")));
  EXPECT_FALSE(Distance::read(PropValue::boolean(true)));
}

TEST(MotionRotation, ParsesOrientation) {
  struct Case {
    std::string_view text;
    std::optional<Rotation> want;
  };
  // The flag says whether the element follows the path, and the number is added to its heading.
  // "reverse" is following plus 180, so "0.25turn reverse" is 90 + 180 = 270, with the words in
  // either order. At most one keyword and one angle are accepted, and an empty text is refused.
  const Case cases[] = {
      {"auto", Rotation{true, 0}},
      {"reverse", Rotation{true, 180}},
      {"auto 90deg", Rotation{true, 90}},
      {"0.25turn reverse", Rotation{true, 270}},
      {"45", Rotation{false, 45}},
      {"auto reverse", std::nullopt},
      {"auto auto", std::nullopt},
      {"10deg 20deg", std::nullopt},
      {"", std::nullopt},
      {"sideways", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Rotation::parse(c.text), c.want) << c.text;
  EXPECT_EQ(Rotation::from_value(PropValue::boolean(true)), Rotation::parse("auto"));
  EXPECT_EQ(Rotation::from_value(PropValue::number(0)), (Rotation{false, 0}));
  // The text "false" means a fixed angle of zero, just like the number 0; it is not an error.
  EXPECT_EQ(Rotation::from_value(PropValue::text("false")), (Rotation{false, 0}));
  // A fixed angle ignores the path's heading of 1.0, and 450 degrees comes down to 90. The next
  // check follows the path, so the heading comes through unchanged.
  EXPECT_NEAR((Rotation{false, 450}.at(1.0)), std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR((Rotation{true, 0}.at(1.0)), 1.0, 1e-6);
}

TEST(MotionPose, PlacesOnThePath) {
  struct Case {
    std::string_view name;
    std::string_view path;
    std::optional<PropValue> progress, orient;
    std::optional<Pose> want;
  };
  // An eighth of a full turn, 45 degrees, in radians.
  const float quarter = static_cast<float>(std::numbers::pi / 4);
  // Without a progress value the element sits at the start, and without an orientation it is not
  // turned, even on a path with corners. A path that is only a move has no heading, so "auto
  // 90deg" gives just the 90 degrees. A piece without length is passed over, so the heading comes
  // from the piece that follows it.
  const Case cases[] = {
      {"no path", "", std::nullopt, std::nullopt, std::nullopt},
      {"the start by default", "M0 0 L100 0", std::nullopt, std::nullopt, Pose{0, 0, 0}},
      {"half way", "M0 0 L100 0", PropValue::number(50), std::nullopt, Pose{50, 0, 0}},
      {"past the end", "M0 0 L100 0 L100 100", PropValue::text("500px"), std::nullopt, Pose{100, 100, 0}},
      {"a move only", "M10 20", PropValue::number(50), PropValue::text("auto 90deg"),
       Pose{10, 20, static_cast<float>(std::numbers::pi / 2)}},
      {"following a diagonal", "M0 0 L100 100", PropValue::number(30), PropValue::text("auto"),
       Pose{30, 30, quarter}},
      {"a degenerate segment is skipped", "M0 0 L0 0 L0 100", PropValue::number(50), PropValue::text("auto"),
       Pose{0, 50, static_cast<float>(std::numbers::pi / 2)}},
      {"a fixed angle", "M0 0 L100 100", std::nullopt, PropValue::text("45deg"), Pose{0, 0, quarter}},
  };
  for (const auto& c : cases) {
    // An empty path in the table stands for a property that is not set, not for a property with an
    // empty text.
    const Lookup lookup = [&](std::string_view key) -> std::optional<PropValue> {
      if (key == "motion-path" && !c.path.empty()) return PropValue::text(std::string(c.path));
      if (key == "motion-progress") return c.progress;
      if (key == "motion-orient") return c.orient;
      return std::nullopt;
    };
    const auto got = pose(lookup);
    // Stops the test on a mismatch, so both values can be read below once got is known to be set.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR(got->x, c.want->x, 0.05) << c.name;
    EXPECT_NEAR(got->y, c.want->y, 0.05) << c.name;
    EXPECT_NEAR(got->rotation, c.want->rotation, 1e-3) << c.name;
  }
}

// What the inspector shows: progress as a percentage of the path, the
// orientation as whether the element turns with its path.
TEST(MotionPath, TheInspectorShowsProgressAsAPercentage) {
  struct Case {
    std::optional<std::string> path;
    std::string_view key;
    std::optional<PropValue> value;
    std::optional<PropValue> want;
  };
  const std::string line = "M0 0 L100 0";
  const std::string square = "M0 0 L100 0 L100 100 L0 100 Z";
  // Percentages pass through without a path, but a length needs one to measure against. On the
  // line of 100, 150px stops at 100; on the square of 400, -40px wraps to 360, which is 90
  // percent. A path that is valid but has no length gives 0, while a missing or broken one gives
  // nothing. An orientation shows true only when it follows the path, and keys of other kinds come
  // back unchanged.
  const Case cases[] = {
      {line, "motion-progress", PropValue::text("50%"), PropValue::number(50)},
      {square, "motion-progress", PropValue::text("50%"), PropValue::number(50)},
      {std::nullopt, "motion-progress", PropValue::number(25), PropValue::number(25)},
      {line, "motion-progress", PropValue::text("30px"), PropValue::number(30)},
      {line, "motion-progress", PropValue::text("150px"), PropValue::number(100)},  // clamped
      {square, "motion-progress", PropValue::text("-40px"), PropValue::number(90)},  // wraps
      {std::nullopt, "motion-progress", PropValue::text("30px"), std::nullopt},  // no path
      {"M0 0 L", "motion-progress", PropValue::text("30px"), std::nullopt},       // invalid path
      {"M5 5 L5 5", "motion-progress", PropValue::text("30px"), PropValue::number(0)},  // no length
      {line, "motion-progress", PropValue::text("soon"), std::nullopt},
      {line, "motion-progress", std::nullopt, std::nullopt},
      {line, "motion-orient", PropValue::text("auto 90deg"), PropValue::boolean(true)},
      {line, "motion-orient", PropValue::text("45deg"), PropValue::boolean(false)},
      {line, "motion-orient", PropValue::boolean(true), PropValue::boolean(true)},
      {line, "motion-orient", PropValue::text("auto auto"), std::nullopt},
      {line, "motion-other", PropValue::text("kept"), PropValue::text("kept")},
  };
  for (const Case& c : cases) {
    const Lookup lookup = [&](std::string_view key) -> std::optional<PropValue> {
      if (key == "motion-path") return c.path ? std::optional(PropValue::text(*c.path)) : std::nullopt;
      if (key == c.key) return c.value;
      return std::nullopt;
    };
    const auto got = motion_control_value(lookup, c.key);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.key << " " << (c.value ? c.value->display() : "-");
    if (!got) continue;
    // Numbers are compared loosely because they may come from a measured length. The only row
    // without a value expects no result and has already been skipped, so c.value can be read here.
    if (c.want->is_number())
      EXPECT_NEAR(*got->as_f64(), *c.want->as_f64(), 0.1) << c.value->display();
    else
      EXPECT_EQ(*got, *c.want) << c.value->display();
  }
}

}  // namespace
}  // namespace tsr_deck::motion
