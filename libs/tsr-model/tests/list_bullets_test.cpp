#include "tsr_model/list_bullets.hpp"

#include <map>

#include <gtest/gtest.h>

namespace tsr_model::list_bullets {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

Lookup over(const Values& values) {
  return [&values](std::string_view key) -> std::optional<std::string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ListBullets, MarkersByLevel) {
  struct Case {
    Values values;
    std::uint8_t level;
    Marker marker;
  };
  const Case cases[] = {
      {{}, 0, {"\u2022", std::nullopt}},
      {{}, 1, {"\u2013", std::nullopt}},
      {{}, 2, {"\u2022", std::nullopt}},
      {{}, 5, {"\u2013", std::nullopt}},
      {{{"bullet-marker.3", "\u2192"}}, 3, {"\u2192", std::nullopt}},
      {{{"bullet-marker.3", "\u2192"}}, 6, {"\u2192", std::nullopt}},
      {{{"bullet-marker.3", "\u2192"}}, 2, {"\u2022", std::nullopt}},
      {{{"bullet-marker", "bullet-image:pics/star.png"}, {"bullet_character", "*"}},
       0,
       {"*", "pics/star.png"}},
      {{{"bullet-marker.1", "   "}, {"bullet-nested", "~"}, {"bullet-image", "dot.png"}},
       1,
       {"~", "dot.png"}},
      {{{"bullet-image", "none"}}, 1, {"\u2013", std::nullopt}},
      {{{"bullet-image", " dot.png"}}, 4, {"\u2022", " dot.png"}},
      {{{"bullet-marker", " > "}, {"bullet-image", "dot.png"}}, 0, {" > ", std::nullopt}},
      {{{"bullet_character", "  "}}, 0, {"\u2022", std::nullopt}},
      {{{"bullet-nested", " - "}}, 1, {" - ", std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marker(c.level, over(c.values)), c.marker) << int(c.level) << " " << c.marker.text;
  }
}

TEST(ListBullets, DefaultsAreLookedUpOnlyWhenNeeded) {
  std::vector<std::string> asked;
  auto lookup = [&asked](std::string_view key) -> std::optional<std::string> {
    asked.emplace_back(key);
    return key == "bullet-marker" ? std::optional<std::string>("+") : std::nullopt;
  };
  EXPECT_EQ(marker(0, lookup).text, "+");
  EXPECT_EQ(asked, (std::vector<std::string>{"bullet-marker"}));
}

TEST(ListBullets, PictureValues) {
  EXPECT_EQ(image_value("a.png"), "bullet-image:a.png");
  EXPECT_EQ(image_path(image_value("a.png")), "a.png");
  EXPECT_EQ(image_path("bullet-image:"), std::nullopt);
  EXPECT_EQ(image_path("bullet-image:none"), std::nullopt);
  EXPECT_EQ(image_path("a.png"), std::nullopt);
  EXPECT_EQ(asset_reference("element.bullet-marker.2", "bullet-image:x.png"), "x.png");
  EXPECT_EQ(asset_reference("bullet-marker", "\u2713"), std::nullopt);
  EXPECT_EQ(asset_reference("bullet-image", "x.png"), "x.png");
  EXPECT_EQ(asset_reference("element.fill-image", "x.png"), "x.png");
}

}  // namespace
}  // namespace tsr_model::list_bullets
