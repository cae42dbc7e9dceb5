// Moving words all the way to pixels: a Markdown slide that asks for them,
// converted with reduced motion and drawn headless, read back by region
// statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp::offscreen::RgbaImage;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

class BackgroundRender : public deck_comp_test::OffscreenTest {
 protected:
  deck_text::Fonts fonts = [] {
    tsr_deck::theme_assets::register_fonts();
    return tessarine::open::conversion_fonts();
  }();
};

TEST_F(BackgroundRender, MovingWordsInkTheSlide) {
  const std::string markdown =
      "--- :: background-animation: moving-words, "
      "background-animation-settings: \"text: ONE; colors: #FF0000; background: #FFFFFF\"\n";
  auto imported = tsr_model::import::tessarine_markdown(markdown);
  EXPECT_TRUE(imported.warnings.empty()) << imported.warnings.front();
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, true};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  ASSERT_FALSE(converted.deck.slides.empty());
  for (const auto& w : converted.warnings) {
    EXPECT_EQ(w.message.find("background"), std::string::npos) << w.display();
  }
  const auto& slide = converted.deck.slides.back();  // the one the separator opens
  std::size_t columns = 0;
  for (const auto& layer : slide.layers)
    columns += layer.name.starts_with("background-animation-words-") ? 1 : 0;
  EXPECT_GE(columns, 2U);

  if (gpu == nullptr) GTEST_SKIP() << "no Vulkan device";
  deck_text::VectorRasterizer rasterizer{fonts};
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
  const auto image = gpu->render(*comp, slide, kWidth, kHeight);
  ASSERT_TRUE(image) << image.error();
  deck_comp_test::keep(*image, "background-moving-words");

  // Every pixel lies between white and red: red ink, white paper and their
  // blends at the glyph edges, which the text blend darkens a little.
  std::size_t red = 0, white = 0, other = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const auto p = deck_comp_test::pixel(*image, x, y);
      if (p[0] < 200 || p[1] > p[0] || std::abs(p[1] - p[2]) > 8) {
        ++other;
      } else if (p[1] <= 40) {
        ++red;
      } else if (p[1] >= 250) {
        ++white;
      }
    }
  }
  const double all = double(kWidth) * kHeight;
  EXPECT_GE(red / all, 0.03) << red << " red pixels";
  EXPECT_LE(red / all, 0.40) << red << " red pixels";
  EXPECT_GE(white / all, 0.5) << white << " white pixels";
  EXPECT_LE(other / all, 0.001) << other << " pixels neither red nor white";
}

}  // namespace

namespace {

// An animated sine grid asked for in Markdown draws its lines over the
// slide's paper: the procedural layer reaches the picture.
TEST_F(BackgroundRender, ASineGridDrawsItsLines) {
  const std::string markdown =
      "--- :: background-animation: sine-grid, "
      "background-animation-settings: \"colors: #FF0000; bg: #FFFFFF\"\n";
  auto imported = tsr_model::import::tessarine_markdown(markdown);
  EXPECT_TRUE(imported.warnings.empty()) << imported.warnings.front();
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{fonts, {}, false, true};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  ASSERT_FALSE(converted.deck.slides.empty());
  for (const auto& w : converted.warnings) EXPECT_EQ(w.message.find("background"), std::string::npos) << w.display();
  const auto& slide = converted.deck.slides.back();

  if (gpu == nullptr) GTEST_SKIP() << "no Vulkan device";
  const auto image = gpu->render(*comp, slide, 960, 540);
  ASSERT_TRUE(image) << image.error();
  deck_comp_test::keep(*image, "background-sine-grid");
  EXPECT_TRUE(comp->warnings().empty());
  // Faint red lines on white paper: some pixels tinted, most of the paper
  // left.
  std::size_t inked = 0, paper = 0;
  for (std::uint32_t y = 0; y < 540; ++y) {
    for (std::uint32_t x = 0; x < 960; ++x) {
      const auto p = deck_comp_test::pixel(*image, x, y);
      if (p[0] >= 240 && p[0] - p[1] >= 8 && std::abs(p[1] - p[2]) <= 12) ++inked;
      if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++paper;
    }
  }
  const double all = 960.0 * 540.0;
  EXPECT_GE(inked / all, 0.02) << inked << " red pixels";
  EXPECT_GE(paper / all, 0.2) << paper << " white pixels";
}

}  // namespace
