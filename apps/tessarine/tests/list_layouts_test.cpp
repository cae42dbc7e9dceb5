// The named list layouts end to end: a Markdown deck converted and drawn
// offscreen, read back by region statistics.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp::offscreen::RgbaImage;
using Box = std::array<float, 4>;  // x, y, width, height on the slide

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// The top-level layers by name with their boxes (list layouts put their
// layers at the top level of the slide).
std::map<std::string, Box> boxes_by_name(const deck_model::Slide& slide) {
  std::map<std::string, Box> out;
  for (const auto& layer : slide.layers) {
    float x0 = 1e9F, y0 = 1e9F, x1 = -1e9F, y1 = -1e9F;
    for (const auto p : layer.transform.corners()) {
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    out[layer.name] = {x0, y0, x1 - x0, y1 - y0};
  }
  return out;
}

// The mean colour of the pixels within `radius` of the centre.
std::array<double, 3> mean_around(const RgbaImage& image, float cx, float cy, int radius) {
  std::array<double, 3> sum{};
  int count = 0;
  const int x = static_cast<int>(std::lround(cx)), y = static_cast<int>(std::lround(cy));
  for (int v = y - radius; v <= y + radius; ++v)
    for (int u = x - radius; u <= x + radius; ++u) {
      if (u < 0 || v < 0 || u >= static_cast<int>(image.width) || v >= static_cast<int>(image.height)) continue;
      const auto p = deck_comp_test::pixel(image, static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v));
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  for (auto& s : sum) s /= std::max(count, 1);
  return sum;
}

::testing::AssertionResult reads(const std::array<double, 3>& got, std::array<int, 3> want, double tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(got[c] - want[c]) > tolerance) {
      return ::testing::AssertionFailure() << "reads (" << got[0] << ", " << got[1] << ", " << got[2]
                                           << "), want (" << want[0] << ", " << want[1] << ", " << want[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

class ListLayouts : public deck_comp_test::OffscreenTest {
 protected:
  tsr_deck::Converted convert(const std::string& markdown) {
    const auto imported = tsr_model::import::tessarine_markdown(markdown);
    for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
    return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  }

  RgbaImage render(const deck_model::Slide& slide) {
    deck_text::VectorRasterizer rasterizer{fonts};
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
    auto image = gpu->render(*comp, slide, kWidth, kHeight);
    EXPECT_TRUE(image) << image.error();
    return image ? std::move(*image) : RgbaImage{};
  }

  deck_text::Fonts fonts = tessarine::open::conversion_fonts();
};

// Four cards in the default look: every card's empty area shows the card
// fill and every accent bar the accent.
TEST_F(ListLayouts, CardsShowCards) {
  const auto converted = convert("# Cards\n\n:: layout: cards\n- One\n- Two\n- Three\n- Four\n");
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), 1U);
  const auto& slide = converted.deck.slides[0];
  const auto boxes = boxes_by_name(slide);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(boxes.contains("s" + std::to_string(i))) << "card " << i;
    ASSERT_TRUE(boxes.contains("a" + std::to_string(i))) << "bar " << i;
  }
  if (gpu == nullptr) return;
  const auto image = render(slide);
  deck_comp_test::keep(image, "list-cards");
  for (int i = 0; i < 4; ++i) {
    const auto card = boxes.at("s" + std::to_string(i));
    const auto bar = boxes.at("a" + std::to_string(i));
    // Right of the short text and clear of the rounded corners and outline.
    EXPECT_TRUE(reads(mean_around(image, card[0] + 0.8F * card[2], card[1] + 0.5F * card[3], 4), {239, 239, 239}, 2))
        << "card " << i << " at " << card[0] << ", " << card[1];
    EXPECT_TRUE(reads(mean_around(image, bar[0] + bar[2] / 2.0F, bar[1] + bar[3] / 2.0F, 1), {0, 122, 255}, 2))
        << "bar " << i;
  }
}

// Every layout draws: each slide of nine shows ink beyond its title, and
// the pictures are kept for a person to look at.
TEST_F(ListLayouts, EveryLayoutDraws) {
  const char* names[] = {"flow", "cards", "agenda", "spotlight", "bento", "process", "timeline", "stairs", "cloud"};
  std::string markdown;
  for (const char* name : names) {
    if (!markdown.empty()) markdown += "\n---\n\n";
    markdown += std::string("# ") + name + "\n\n:: layout: " + name +
                "\n- Plan the launch\n- Write the brief\n  - with the team\n- Build the pieces\n- Test them"
                "\n- Ship it\n- Listen\n- Iterate\n";
  }
  const auto converted = convert(markdown);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.message;
  ASSERT_EQ(converted.deck.slides.size(), std::size(names));
  for (std::size_t s = 0; s < std::size(names); ++s) {
    const auto boxes = boxes_by_name(converted.deck.slides[s]);
    EXPECT_TRUE(boxes.contains("l0") && boxes.contains("l6")) << names[s];
    if (gpu == nullptr) continue;
    const auto image = render(converted.deck.slides[s]);
    deck_comp_test::keep(image, std::string("list-") + names[s]);
    const auto l0 = boxes.at("l0");
    const auto ink = mean_around(image, l0[0] + l0[2] / 2.0F, l0[1] + l0[3] / 2.0F, 12);
    EXPECT_FALSE(reads(ink, {255, 255, 255}, 1)) << names[s] << ": the first entry is drawn";
  }
}

}  // namespace
