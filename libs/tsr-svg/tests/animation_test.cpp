#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tsr_svg/animation.hpp"

namespace {

using tsr_svg::animation::Animation;
using tsr_svg::animation::Track;

std::string svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + body + "</svg>";
}

// The tracks of a picture with one rect holding `inside`.
std::optional<Animation> animated(const std::string& rect_attributes, const std::string& inside) {
  return Animation::read(svg("<rect width='10' height='10'" + rect_attributes + ">" + inside + "</rect>"));
}

TEST(SvgAnimation, OpacityFadeWritesItsValues) {
  const auto a = animated("", "<animate attributeName='opacity' from='0' to='1' dur='1s'/>");
  ASSERT_TRUE(a.has_value());
  ASSERT_EQ(a->tracks.size(), 1U);
  const Track& t = a->tracks[0];
  EXPECT_EQ(t.values, (std::vector<std::vector<double>>{{0}, {1}}));
  EXPECT_EQ(t.key_times, (std::vector<double>{0, 1}));
  EXPECT_EQ(t.begin, 0);
  EXPECT_EQ(t.repeat_count, 1);
  EXPECT_EQ(a->duration, 1);
  EXPECT_EQ(a->size(), (std::pair{100.0F, 100.0F}));
  EXPECT_NE(a->frame_source(false, 0.5).find("<rect opacity=\"0.5\" width='10'"), std::string::npos)
      << a->frame_source(false, 0.5);
  EXPECT_EQ(a->frame_source(false, 2.0), a->source);
  EXPECT_NE(a->frame_source(true, 2.0).find("<rect opacity=\"1\" width"), std::string::npos);
  const auto frozen = animated("", "<animate attributeName='opacity' from='0' to='1' dur='1s' fill='freeze'/>");
  ASSERT_TRUE(frozen.has_value());
  EXPECT_NE(frozen->frame_source(false, 2.0).find("<rect opacity=\"1\" width"), std::string::npos);
}

TEST(SvgAnimation, StartValuesComeFromTheTargetOrDefaults) {
  const auto plain = animated("", "<animate attributeName='opacity' to='0' dur='1s'/>");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->tracks[0].values.front(), std::vector<double>{1});
  const auto own = animated(" opacity='0.2'", "<animate attributeName='opacity' to='0' dur='1s'/>");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->tracks[0].values.front(), std::vector<double>{0.2});
  const std::string frame = own->frame_source(false, 0.5);
  EXPECT_NE(frame.find("width='10' height='10'  opacity=\"0.1\">"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("0.2"), std::string::npos) << "replaced in place";
}

TEST(SvgAnimation, ElementsOutsideTheSubsetGiveNoTrack) {
  const char* cases[] = {
      "<animate attributeName='x' values='0;10;' dur='1s'/>",
      "<animate attributeName='x' values='0;10' calcMode='paced' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10' additive='sum' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10' accumulate='sum' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10' repeatCount='0' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10' repeatCount='20000' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10' dur='indefinite'/>",
      "<animate attributeName='x' from='0' to='10' begin='-1s' dur='1s'/>",
      "<animate attributeName='x' values='0;10' keyTimes='0.1;1' dur='1s'/>",
      "<animate attributeName='x' by='5' dur='1s'/>",
      "<animate attributeName='fill' from='red' by='5' dur='1s'/>",
      "<animate attributeName='d' from='M0 0' to='M1 1' dur='1s'/>",
      "<animate attributeName='x' from='0' to='10'/>",
      "<animateTransform attributeName='transform' type='rotate' from='0 1' to='10 1' dur='1s'/>",
      "<animateTransform attributeName='transform' from='0' to='10' dur='1s'/>",
      "<animate href='#nowhere' attributeName='x' from='0' to='10' dur='1s'/>",
      "<animate attributeName='x' values='0;10' calcMode='spline' dur='1s'/>",
  };
  for (const char* inside : cases) EXPECT_FALSE(animated("", inside).has_value()) << inside;
  EXPECT_FALSE(Animation::read(svg("<animate attributeName='width' from='0' to='10' dur='1s'/>")).has_value())
      << "the root's width";
}

TEST(SvgAnimation, OnlyTheFirst256ElementsAreConsidered) {
  std::string skipped;
  for (int k = 0; k < 256; ++k) skipped += "<animate attributeName='d' from='M0 0' to='M1 1' dur='1s'/>";
  const std::string good = "<animate attributeName='x' from='0' to='10' dur='1s'/>";
  EXPECT_FALSE(animated("", skipped + good).has_value()) << "the 257th is not read";
  const auto a = animated("", skipped.substr(0, skipped.size() / 256 * 255) + good);
  ASSERT_TRUE(a.has_value()) << "the 256th is";
  EXPECT_EQ(a->tracks.size(), 1U);
  // Width and height animate on inner elements only.
  EXPECT_TRUE(animated("", "<animate attributeName='width' from='0' to='10' dur='1s'/>").has_value());
  // A reference names the target; without it the parent is.
  const auto referenced = Animation::read(svg("<rect id='r' width='10' height='10'/>"
                                              "<animate href='#r' attributeName='x' from='0' to='10' dur='1s'/>"));
  ASSERT_TRUE(referenced.has_value());
  EXPECT_NE(referenced->frame_source(false, 0.5).find("<rect x=\"5\" id='r'"), std::string::npos)
      << referenced->frame_source(false, 0.5);
}

TEST(SvgAnimation, ByAddsToFrom) {
  const auto a = animated("", "<animate attributeName='x' from='10' by='5' dur='1s'/>");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->tracks[0].values, (std::vector<std::vector<double>>{{10}, {15}}));
}

TEST(SvgAnimation, ColoursAndTransformsAreWritten) {
  const auto fill = animated(" fill='green'", "<animate attributeName='fill' from='red' to='blue' dur='2s'/>");
  ASSERT_TRUE(fill.has_value());
  const std::string half = fill->frame_source(false, 1.0);
  EXPECT_NE(half.find("fill=\"#800080ff\""), std::string::npos) << half;
  EXPECT_EQ(half.find("green"), std::string::npos);
  const auto turn = animated(" transform='translate(1 1)'",
                             "<animateTransform attributeName='transform' type='rotate' from='0 50 50' "
                             "to='360 50 50' dur='1s'/>");
  ASSERT_TRUE(turn.has_value());
  const std::string turned = turn->frame_source(false, 0.5);
  EXPECT_NE(turned.find("transform=\"rotate(180 50 50)\""), std::string::npos) << turned;
  EXPECT_EQ(turned.find("translate"), std::string::npos);
}

TEST(SvgAnimation, DiscreteValuesSwitchAtThirds) {
  const auto a = animated("", "<animate attributeName='x' values='1;2;3' calcMode='discrete' dur='3s' "
                              "repeatCount='indefinite'/>");
  ASSERT_TRUE(a.has_value());
  const Track& t = a->tracks[0];
  EXPECT_EQ(t.value(0.32), std::vector<double>{1});
  EXPECT_EQ(t.value(0.34), std::vector<double>{2});
  EXPECT_EQ(t.value(0.67), std::vector<double>{3});
  EXPECT_TRUE(std::isinf(t.repeat_count));
  EXPECT_EQ(a->duration, 3);
  // Loops for ever without `once`; holds the end after one play with it.
  EXPECT_NE(a->frame_source(false, 8.5).find("x=\"3\""), std::string::npos);
  EXPECT_NE(a->frame_source(false, 9.5).find("x=\"1\""), std::string::npos);
  EXPECT_NE(a->frame_source(true, 9.5).find("x=\"3\""), std::string::npos);
}

TEST(SvgAnimation, SplinesEaseTheInterval) {
  const auto a = animated("", "<animate attributeName='x' values='0;100' calcMode='spline' keySplines='1 0 1 0' "
                              "dur='1s'/>");
  ASSERT_TRUE(a.has_value());
  EXPECT_LT(a->tracks[0].value(0.5)[0], 30.0);
}

TEST(SvgAnimation, SamplesStepAndHold) {
  const auto a = animated("", "<animate attributeName='x' from='0' to='10' dur='1.01s'/>");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->sample(true, 5.0), 1.01);
  EXPECT_NEAR(a->sample(false, 0.05), 1.0 / 30.0, 1e-12);
  EXPECT_NEAR(a->sample(false, 1.01 + 0.05), 1.0 / 30.0, 1e-12);
  EXPECT_NEAR(a->sample(false, -0.005), std::floor((1.01 - 0.005) * 30) / 30, 1e-12);
}

TEST(SvgAnimation, SecondsAndNumbers) {
  using tsr_svg::animation::seconds;
  EXPECT_EQ(seconds("1.5"), 1.5);
  EXPECT_EQ(seconds(" 1.5s "), 1.5);
  EXPECT_EQ(seconds("500ms"), 0.5);
  EXPECT_EQ(seconds("2min"), 120.0);
  for (const char* refused : {"1h", "0:01", "1 s", "", "s", "-1", "86401", "inf"})
    EXPECT_FALSE(seconds(refused).has_value()) << refused;
  using tsr_svg::animation::numbers;
  EXPECT_EQ(numbers(" 1, 2\t-3.5 "), (std::vector<double>{1, 2, -3.5}));
  EXPECT_EQ(numbers(""), std::vector<double>{});
  EXPECT_FALSE(numbers("1 x").has_value());
  EXPECT_FALSE(numbers("2e9").has_value());
}

TEST(SvgAnimation, FramesRenderTheirValues) {
  const auto a = Animation::read(svg("<rect width='100' height='100' fill='red'>"
                                     "<animate attributeName='fill' from='#ff0000' to='#0000ff' dur='1s'/></rect>"));
  ASSERT_TRUE(a.has_value());
  const auto end = a->render(true, 1.0, 0.1F);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->width, 10U);
  EXPECT_EQ(end->bytes[0], 0);
  EXPECT_EQ(end->bytes[2], 255);
  const auto start = tsr_svg::rasterize_scaled(a->source, 0.1F);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(start->bytes[0], 255);
}

}  // namespace
