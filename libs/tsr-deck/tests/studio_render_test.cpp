// Studio theme art converted from a Markdown deck and drawn by the
// compositor: the stage's lit solids show where the design puts them and
// the rest of the slide keeps its wall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_model/deck.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "test_support/paths.hpp"

namespace {

using deck_comp_test::pixel;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

class StudioRender : public deck_comp_test::OffscreenTest {
 protected:
  struct Rendered {
    deck_comp::offscreen::RgbaImage image;
    float density = 1.0F;
  };

  // The first slide of the deck under the ornament, reduced motion, 960
  // pixels wide.
  Rendered render(const std::string& markdown, std::string_view ornament,
                  std::string_view master = "") {
    Rendered out;
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    if (!master.empty()) {
      const auto first = tsr_model::deck::derive(imported.editor.blocks()).slides.at(0).key;
      imported.props.set(Target::slide(first), "master", PropValue::text(std::string(master)));
    }
    imported.props.set(Target::deck(), "theme.ornament", PropValue::text(std::string(ornament)));
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    tsr_deck::layout::ConvertContext context{
        fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>{}; }, false, true};
    const auto converted =
        tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
    for (const auto& warning : converted.warnings)
      ADD_FAILURE() << "conversion warning: " << warning.display();
    const auto& slide = converted.deck.slides.at(0);
    const std::uint32_t width = 960;
    const auto height =
        static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
    out.density = deck_comp::offscreen::render_density(width, slide.size.x);
    deck_text::VectorRasterizer rasterizer{fonts};
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, out.density));
    auto image = gpu->render(*comp, slide, width, height);
    EXPECT_TRUE(image) << image.error();
    if (image) out.image = std::move(*image);
    EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
    return out;
  }

  struct Stats {
    double mean_luma = 0, dark_share = 0, spread = 0;  // spread: mean |r - b|
  };
  // Over a region in slide pixels.
  static Stats stats(const Rendered& r, float x0, float y0, float x1, float y1, double dark = 200) {
    const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * r.density)); };
    Stats s;
    std::uint64_t n = 0, dark_n = 0;
    for (auto y = px(y0); y < std::min(px(y1), r.image.height); ++y)
      for (auto x = px(x0); x < std::min(px(x1), r.image.width); ++x) {
        const auto c = pixel(r.image, x, y);
        const double l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        s.mean_luma += l;
        s.spread += std::abs(double(c[0]) - double(c[2]));
        dark_n += l < dark ? 1 : 0;
        ++n;
      }
    if (n == 0) return s;
    s.mean_luma /= double(n);
    s.spread /= double(n);
    s.dark_share = double(dark_n) / double(n);
    return s;
  }

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

// An oblique "regular1" slide: the steel and lacquer objects crowd the right
// edge, the wall keeps the left half light.
TEST_F(StudioRender, ObliqueObjectsStandAlongTheRightEdge) {
  if (!gpu) return;
  const auto r = render("# Results\n\nA paragraph of text.\n", "oblique");
  deck_comp_test::keep(r.image, "oblique-regular1");
  const auto right = stats(r, 1700, 150, 1920, 1000);
  const auto left = stats(r, 80, 600, 900, 1000);
  EXPECT_GT(right.dark_share, 0.4) << "objects on the right: mean luma " << right.mean_luma;
  EXPECT_LT(left.dark_share, 0.05) << "the wall on the left: mean luma " << left.mean_luma;
  EXPECT_GT(left.mean_luma, 215);
  EXPECT_GT(left.mean_luma, right.mean_luma + 40);
}

// A brise "regular1" slide: the upright fins close into a pale limewashed
// screen over the slide; fins 10 to 12, turned, open gaps on the right that
// show shadow, the wall and the blue face.
TEST_F(StudioRender, BriseFinsScreenTheSlideAndOpenOnTheRight) {
  if (!gpu) return;
  const auto r = render("# Results\n\nA paragraph of text.\n", "brise");
  deck_comp_test::keep(r.image, "brise-regular1");
  const auto screen = stats(r, 100, 350, 1500, 1000);
  const auto open = stats(r, 1580, 100, 1920, 1000);
  EXPECT_GT(screen.mean_luma, 235) << "the limewashed faces A";
  EXPECT_LT(screen.dark_share, 0.02);
  EXPECT_GT(open.dark_share, 0.1) << "the turned fins: mean luma " << open.mean_luma;
  // Fins 10 to 12 turn (24, 48, 72 degrees): the blue face B shows on the
  // right (blue well above red), not on the upright fins at the left.
  const auto blue = [&](float x0, float x1) {
    const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * r.density)); };
    double n = 0;
    for (auto y = px(300); y < px(780); ++y)
      for (auto x = px(x0); x < px(x1); ++x) {
        const auto c = pixel(r.image, x, y);
        n += c[2] > c[0] + 40 ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(blue(1600, 1920), 200) << "turned fins show blue";
}

// A splice "title1" slide: the ultramarine field fills the right, the rose
// upright stands at the far right, the ground keeps the left in the
// master's background colour.
TEST_F(StudioRender, SpliceTitleFlatsFillTheRight) {
  if (!gpu) return;
  const auto r = render("# Results\n", "splice", "title1");
  deck_comp_test::keep(r.image, "splice-title1");
  const auto bare = render("# Results\n", "", "title1");
  const auto ground = stats(r, 60, 300, 600, 800), page = stats(bare, 60, 300, 600, 800);
  // Lit satin reads somewhat lighter than the flat colour.
  EXPECT_NEAR(ground.mean_luma, page.mean_luma, 25) << "the ground in the background colour";
  EXPECT_LT(ground.spread, page.spread + 10);
  // Ultramarine: blue far above red.
  const auto field_x0 = 1100.0F, field_x1 = 1500.0F;
  const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * r.density)); };
  std::uint64_t blue = 0, rose = 0, n = 0;
  for (auto y = px(300); y < px(800); ++y) {
    for (auto x = px(field_x0); x < px(field_x1); ++x) {
      const auto c = pixel(r.image, x, y);
      blue += c[2] > c[0] + 80 ? 1 : 0;
      ++n;
    }
    for (auto x = px(1700); x < px(1900); ++x) {
      const auto c = pixel(r.image, x, y);
      rose += c[0] > 200 && c[1] < c[0] - 30 && c[2] > c[1] ? 1 : 0;
    }
  }
  EXPECT_GT(blue * 10, n * 8) << "the ultramarine field: " << blue << " of " << n;
  EXPECT_GT(rose, 1000U) << "the rose upright";
}

// An iris "regular1" slide: the lens stands round its axis at (1600, 560),
// dark lacquer and teal glass in the middle, the page light on the left.
TEST_F(StudioRender, IrisLensStandsBesideTheContent) {
  if (!gpu) return;
  const auto r = render("# Results\n\nA paragraph of text.\n", "iris");
  deck_comp_test::keep(r.image, "iris-regular1");
  const auto lens = stats(r, 1500, 460, 1700, 660);
  const auto page = stats(r, 80, 600, 900, 1000);
  EXPECT_GT(lens.dark_share, 0.6) << "the lens centre: mean luma " << lens.mean_luma;
  EXPECT_GT(page.mean_luma, 235) << "the page beside it";
  EXPECT_LT(page.dark_share, 0.02);
}

// A halfspace "regular1" slide on white: the near flag, shaded towards
// black, reads a neutral grey darker than the far flag's floor band, which
// keeps the accent's blue tint.
TEST_F(StudioRender, HalfspaceFlagsShadeNearGreyAndFarBlue) {
  if (!gpu) return;
  const auto r = render("First text\n\nSecond text\n", "halfspace", "regular1");
  deck_comp_test::keep(r.image, "halfspace-regular1");
  const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * r.density)); };
  const auto mean = [&](float x0, float y0, float x1, float y1) {
    std::array<double, 3> sum{};
    double n = 0;
    for (auto y = px(y0); y < std::max(px(y1), px(y0) + 1); ++y)
      for (auto x = px(x0); x < px(x1); ++x) {
        const auto c = pixel(r.image, x, y);
        for (int i = 0; i < 3; ++i) sum[i] += c[i];
        ++n;
      }
    for (auto& v : sum) v /= n;
    return sum;
  };
  const auto nearf = mean(1850, 300, 1910, 900);
  const auto farf = mean(1600, 1070, 1780, 1078);
  const auto luma = [](const std::array<double, 3>& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  EXPECT_LT(std::abs(nearf[0] - nearf[2]), 8)
      << "the near flag is a neutral grey: " << nearf[0] << " " << nearf[2];
  EXPECT_LT(luma(nearf), luma(farf) - 5) << "the near flag is darker than the far band";
  EXPECT_GT(farf[2], farf[0]) << "the far band keeps its blue tint: " << farf[0] << " " << farf[2];
  EXPECT_LT(luma(nearf), 245) << "the near flag is shaded, not the page";
}

// A counterform "regular1" slide with a lone quotation: the opening mark
// is pressed into the page at the top right, seen only by its grazing
// light and shadow; the rest of the page stays even.
TEST_F(StudioRender, CounterformEmbossesTheQuotationMark) {
  if (!gpu) return;
  const auto r = render("> A quotation worth pressing.\n", "counterform", "regular1");
  deck_comp_test::keep(r.image, "counterform-regular1");
  const auto page = render("> A quotation worth pressing.\n", "", "regular1");
  const auto px = [&](float v) { return static_cast<std::uint32_t>(std::lround(v * r.density)); };
  std::uint64_t shaded = 0, stray = 0;
  for (auto y = px(65); y < px(745); ++y)
    for (auto x = px(1220); x < px(1820); ++x) {
      const auto a = pixel(r.image, x, y), b = pixel(page.image, x, y);
      shaded += std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[2]) - int(b[2])) > 6 ? 1 : 0;
    }
  for (auto y = px(800); y < px(1000); ++y)
    for (auto x = px(900); x < px(1800); ++x) {
      const auto a = pixel(r.image, x, y), b = pixel(page.image, x, y);
      stray += std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[2]) - int(b[2])) > 6 ? 1 : 0;
    }
  EXPECT_GT(shaded, 400U) << "the emboss's light and shadow bands";
  EXPECT_LT(stray, 20U) << "nothing else on the lower page";
}

// The shipped brise normal maps: listed theme pictures, 256 x 256, pointing
// outwards, and tileable (the step across the wrap is no larger than the
// steps inside the tile).
TEST(BriseMaps, ShippedMapsAreTileableNormals) {
  const auto resources = tsr_deck::theme_assets::parse([] {
    std::ifstream in(std::filesystem::path(TSR_SOURCE_DIR) / "assets/themes/resources.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  ASSERT_TRUE(resources) << resources.error();
  for (const std::string name : {"limewash-normal.png", "formwork-normal.png"}) {
    EXPECT_NE(std::ranges::find(resources->images, "themes/brise/" + name), resources->images.end())
        << name;
    const auto path = std::filesystem::path(TSR_SOURCE_DIR) / "assets/themes/brise" / name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.string().c_str()), 0) << path;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << path;
    ASSERT_EQ(image.width, 256U);
    ASSERT_EQ(image.height, 256U);
    const auto at = [&](std::uint32_t x, std::uint32_t y, int c) {
      return int(rgb[(y * 256 + x) * 3 + c]);
    };
    double inside = 0, across = 0, blue = 0;
    for (std::uint32_t i = 0; i < 256; ++i) {
      for (int c = 0; c < 2; ++c) {
        inside += std::abs(at(1, i, c) - at(0, i, c)) + std::abs(at(i, 1, c) - at(i, 0, c));
        across += std::abs(at(0, i, c) - at(255, i, c)) + std::abs(at(i, 0, c) - at(i, 255, c));
      }
      blue += at(i, i, 2);
    }
    EXPECT_LT(across, inside * 1.5 + 256) << name << ": no seam at the wrap";
    EXPECT_GT(blue / 256, 200) << name << ": normals point out of the surface";
  }
}

}  // namespace
