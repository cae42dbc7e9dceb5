/*
 * Checks the functions that turn decoration text into geometry: the size of a picture in a box,
 * the area and tile counts of a repeated picture, and the image fill read from property keys. Each
 * test walks a table of inputs and expected results, where nullopt means the text or the
 * measurements are unusable.
 */
#include "tsr_deck/decoration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tsr_model/props.hpp"

namespace tsr_deck::decoration {
namespace {

TEST(ImageSize, SizesThePicture) {
  struct Case {
    std::string_view text;
    double w, h, iw, ih;
    std::optional<Size> want;
  };
  // With a 400 by 200 box and an 800 by 800 picture, cover takes the larger ratio, 400/800 = 0.5,
  // giving 400 by 400, and contain the smaller, 200/800 = 0.25, giving 200 by 200. In "50% auto"
  // the width is half the box, 200, and the height keeps the picture's 2:1 shape. The px and pt
  // units count alike.
  const Case cases[] = {
      {"cover", 400, 200, 800, 800, Size{400, 400}},
      {"contain", 400, 200, 800, 800, Size{200, 200}},
      {"50% auto", 400, 200, 100, 50, Size{200, 100}},
      {"auto 50%", 400, 200, 100, 50, Size{200, 100}},
      {"120px 40pt", 400, 200, 100, 50, Size{120, 40}},
      {"auto", 400, 200, 100, 50, Size{100, 50}},
      {"1 2 3", 400, 200, 100, 50, std::nullopt},
      {"0px", 400, 200, 100, 50, std::nullopt},
      {"", 400, 200, 100, 50, std::nullopt},
      {"12em", 400, 200, 100, 50, std::nullopt},
      {"auto", 400, 200, 0, 50, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(image_size(c.text, c.w, c.h, c.iw, c.ih), c.want) << c.text;
}

TEST(ImageRepeat, TilesTheBox) {
  struct Case {
    std::string_view text;
    double tw, th;
    std::optional<Repeat> want;
  };
  // Counts are box over tile: 400/100 = 4 across and 200/50 = 4 down. A tile of 0.5 or NaN is
  // taken as 1, which bounds the counts at 400 and 200.
  const Case cases[] = {
      {"repeat", 100, 50, Repeat{{400, 200}, {4, 4}}},
      {"repeat-x", 100, 50, Repeat{{400, 50}, {4, 1}}},
      {"repeat-y", 100, 50, Repeat{{100, 200}, {1, 4}}},
      {"repeat", 0.5, std::nan(""), Repeat{{400, 200}, {400, 200}}},
      {"repeat-z", 100, 50, std::nullopt},
      {"no-repeat", 100, 50, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(image_repeat(c.text, 400, 200, c.tw, c.th), c.want) << c.text;
}

TEST(ImageFill, ResolvesFromTheFillKeys) {
  using tsr_model::props::PropValue;
  struct Case {
    std::map<std::string, std::string, std::less<>> values;
    std::optional<ImageFill> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"fill.image", "none"}}, std::nullopt},
      {{{"fill.image", ""}, {"fill.image-size", "cover"}}, std::nullopt},
      {{{"fill.image", "a.png"}}, ImageFill{"a.png", "", ""}},
      {{{"fill.image", "artwork:none-such"}, {"fill.image-size", " cover "}, {"fill.image-repeat", "repeat"}},
       ImageFill{"artwork:none-such", " cover ", "repeat"}},
  };
  const tsr_model::props::Props props;
  for (const auto& c : cases) {
    // A missing key yields nullopt, which differs from a stored empty string; resolve turns a
    // missing size or repeat into "".
    const ValueSource source = [&](std::string_view key) -> std::optional<PropValue> {
      const auto it = c.values.find(key);
      if (it == c.values.end()) return std::nullopt;
      return PropValue::text(it->second);
    };
    EXPECT_EQ(ImageFill::resolve(props, source), c.want) << c.values.size();
  }
}

}  // namespace
}  // namespace tsr_deck::decoration
