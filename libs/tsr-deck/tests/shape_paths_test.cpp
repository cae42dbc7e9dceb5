#include "tsr_deck/shape_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <map>

namespace tsr_deck::shape_paths {
namespace {

using deck_model::PathStyle;
using deck_model::StrokeCap;

TEST(InkOn, DarkInkOnlyOnLightBackgrounds) {
  const deck_model::Color dark{0.08F, 0.08F, 0.10F, 1.0F};
  const deck_model::Color white{1, 1, 1, 1};
  struct Case {
    deck_model::Color background;
    deck_model::Color want;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, dark},
      {{0, 0, 0, 1}, white},
      {{0.5F, 0.5F, 0.5F, 1}, white},
      {{0.56F, 0.56F, 0.56F, 0}, dark},    // alpha plays no part
      {{1, 1, 0, 1}, dark},                // yellow: luminance 0.93
      {{0, 0, 1, 1}, white},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ink_on(c.background), c.want) << c.background.r << " " << c.background.g << " " << c.background.b;
  }
}

TEST(CornerRadii, ReadsOneToFour) {
  struct Case {
    std::string_view text;
    std::optional<std::array<float, 4>> want;
  };
  const Case cases[] = {
      {"8", std::array{8.0F, 8.0F, 8.0F, 8.0F}},
      {"8px 4pt", std::array{8.0F, 4.0F, 8.0F, 4.0F}},
      {"1 2 3", std::array{1.0F, 2.0F, 3.0F, 2.0F}},
      {"1 2 3 4", std::array{1.0F, 2.0F, 3.0F, 4.0F}},
      {"1 2 3 4 5", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"4em", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(corner_radii(c.text), c.want) << c.text;
}

// A path style read from a small table of properties.
AuthoredPathStyle read(std::map<std::string, std::string> texts, float width, bool enabled = true,
                       std::optional<double> progress = std::nullopt) {
  const TextReader text = [texts](std::string_view key) -> std::optional<std::string> {
    const auto it = texts.find(std::string(key));
    if (it == texts.end()) return std::nullopt;
    return it->second;
  };
  const NumberReader number = [progress](std::string_view key) -> std::optional<double> {
    return key == "stroke-progress" ? progress : std::nullopt;
  };
  return path_style(text, number, width, enabled);
}

TEST(DashPattern, ResolvesAgainstTheBox) {
  struct Case {
    std::string_view text;
    float w, h;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"10, 5", 50, 50, {10, 5}},
      {"10 5 2", 50, 50, {10, 5, 2, 10, 5, 2}},
      {"10%", 300, 400, {35.355339F, 35.355339F}},
      {"0 0", 50, 50, {}},
      {"0.1 0.1", 50, 50, {}},
      {"-4 2", 50, 50, {}},
      {"none", 50, 50, {}},
  };
  for (const auto& c : cases) {
    const auto got = read({{"stroke-dasharray", std::string(c.text)}}, 2).resolve(c.w, c.h).dash;
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-3) << c.text;
  }
  std::string many;
  for (int i = 0; i < 33; ++i) many += "1 ";
  EXPECT_FALSE(parse_dash_pattern(many));
  EXPECT_TRUE(parse_dash_pattern(many.substr(2)));
  EXPECT_FALSE(parse_dash_pattern(" , "));
}

TEST(PathStyle, BorderStyleDotsAndDashes) {
  struct Case {
    std::map<std::string, std::string> texts;
    float width;
    bool enabled;
    std::vector<float> dash;
    std::optional<StrokeCap> cap;
  };
  const Case cases[] = {
      {{{"border-style", "dotted"}}, 3, true, {0.25F, 6}, StrokeCap::Round},
      {{{"border-style", "dotted"}}, 0.5F, true, {0.25F, 2}, StrokeCap::Round},
      {{{"border-style", "dotted"}}, 0, true, {}, std::nullopt},
      {{{"border-style", "dotted"}}, 3, false, {}, std::nullopt},
      {{{"border-style", "dashed"}}, 2, true, {6, 4}, std::nullopt},
      {{{"border-style", "dotted"}, {"stroke-dasharray", "4 2"}}, 3, true, {4, 2}, std::nullopt},
      {{{"border-style", "dotted"}, {"stroke-dasharray", "junk"}}, 3, true, {}, std::nullopt},
      {{{"stroke-linecap", "Round"}}, 3, true, {}, std::nullopt},
      {{{"stroke-linecap", "square"}}, 3, true, {}, StrokeCap::Square},
  };
  for (const auto& c : cases) {
    const auto s = read(c.texts, c.width, c.enabled).resolve(100, 100);
    EXPECT_EQ(s.dash, c.dash) << c.texts.begin()->second << " " << c.width;
    EXPECT_EQ(s.cap, c.cap) << c.texts.begin()->second << " " << c.width;
  }
}

TEST(PathStyle, ProgressOffsetAndRule) {
  EXPECT_EQ(read({}, 1, true, 150).resolve(10, 10).stroke_progress, 1.0F);
  EXPECT_EQ(read({}, 1, true, -5).resolve(10, 10).stroke_progress, 0.0F);
  EXPECT_EQ(read({}, 1, true, std::nan("")).resolve(10, 10).stroke_progress, std::nullopt);
  EXPECT_NEAR(read({{"stroke-dashoffset", "50%"}}, 1).resolve(100, 100).dash_offset, 50.0F, 1e-4);
  EXPECT_EQ(read({{"stroke-dashoffset", "junk"}}, 1).resolve(100, 100).dash_offset, 0.0F);
  const auto evenodd = read({{"fill-rule", "evenodd"}}, 1).resolve(10, 10);
  EXPECT_TRUE(evenodd.even_odd);
  const auto rect = deck_model::ShapeGeometry::rect(4);
  EXPECT_EQ(styled_geometry(rect, PathStyle{}), rect);
  const auto wrapped = styled_geometry(rect, evenodd);
  ASSERT_NE(wrapped.innermost_style(), nullptr);
  EXPECT_TRUE(wrapped.innermost_style()->even_odd);
  EXPECT_EQ(wrapped.unstyled(), rect);
}

}  // namespace
}  // namespace tsr_deck::shape_paths
