/*
 * Checks how 3D properties become flat settings and how crop percentages change a picture's aspect
 * and framing. The first test hands property values to the resolver through a lookup callback and
 * compares the whole result. The second sets crop properties on one element step by step, so its
 * expected numbers depend on the order of the calls.
 */
#include "tsr_deck/framing.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tsr_model/framing.hpp"

namespace tsr_deck {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

TEST(Flat, ResolvesThreeDSettings) {
  using Values = std::map<std::string, PropValue>;
  struct Case {
    const char* name;
    Values values;
    // Empty means that nothing takes effect: a zero rotation, text that is no number and a
    // negative perspective end the same way as no properties at all.
    std::optional<flat::Settings> expected;
  } cases[] = {
      {"nothing", {}, std::nullopt},
      {"zero rotation", {{"rotate-x", PropValue::number(0)}}, std::nullopt},
      {"back faces only", {{"backface-visibility", PropValue::text("hidden")}},
       flat::Settings{std::nullopt, std::nullopt, 0, 0, 0, false, true}},
      {"rotate-x in degrees", {{"rotate-x", PropValue::number(90)}},
       flat::Settings{std::nullopt, std::nullopt, 1.5707964F, 0, 0, false, false}},
      {"rotation as text that is no number", {{"rotate-y", PropValue::text("lots")}}, std::nullopt},
      {"transform-perspective 0 falls back",
       {{"transform-perspective", PropValue::number(0)}, {"perspective", PropValue::number(800)}},
       flat::Settings{800.0F, std::nullopt, 0, 0, 0, false, false}},
      {"transform-perspective wins",
       {{"transform-perspective", PropValue::number(500)}, {"perspective", PropValue::number(800)}},
       flat::Settings{500.0F, std::nullopt, 0, 0, 0, false, false}},
      {"negative perspective ignored", {{"perspective", PropValue::number(-5)}}, std::nullopt},
      {"depth", {{"translate-z", PropValue::number(-40)}}, flat::Settings{std::nullopt, std::nullopt, 0, 0, -40}},
  };
  for (const auto& c : cases) {
    // The resolver asks for values by key, and a key the case leaves out is answered with an empty
    // optional, not with zero.
    const auto got = flat::resolve([&](std::string_view key) -> std::optional<PropValue> {
      const auto found = c.values.find(std::string(key));
      return found == c.values.end() ? std::nullopt : std::optional(found->second);
    });
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Framing, CroppedAspectNeverBelowOnePercent) {
  Props props;
  tsr_model::deck::Element picture;
  picture.id = 5;
  picture.kind.tag = tsr_model::deck::ElementKind::Image;
  EXPECT_FLOAT_EQ(framing::cropped_aspect(props, picture, 2.0F), 2.0F);
  // Cropping 25 percent from each side leaves half the width, so the aspect of 2.0 becomes 2.0 *
  // 0.5 = 1.0.
  props.set(Target::element(5), "crop.left", PropValue::number(25));
  props.set(Target::element(5), "crop.right", PropValue::number(25));
  const auto half = framing::cropped_aspect(props, picture, 2.0F);
  // Now 25 + 80 takes away more than the whole width. The remaining share stops at 1 percent,
  // giving 2.0 * 0.01 = 0.02 instead of a negative aspect.
  props.set(Target::element(5), "crop.right", PropValue::number(80));
  const auto floor = framing::cropped_aspect(props, picture, 2.0F);
  EXPECT_FLOAT_EQ(half, 1.0F);
  EXPECT_FLOAT_EQ(floor, 0.02F);

  const auto framed = framing::framing(props, picture);
  ASSERT_TRUE(framed);
  EXPECT_FLOAT_EQ(framed->crop[0], 0.25F);
  // The copy keeps id 5, so the crop properties still belong to it and only the element kind
  // differs.
  auto paragraph = picture;
  paragraph.kind.tag = tsr_model::deck::ElementKind::Paragraph;
  EXPECT_FALSE(framing::framing(props, paragraph)) << "no fit mode, no framing, even when cropped";
}

}  // namespace
}  // namespace tsr_deck
