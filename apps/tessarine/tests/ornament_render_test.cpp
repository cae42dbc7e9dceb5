// Theme ornaments all the way to pixels: a Markdown deck on white with no
// theme, converted with reduced motion and drawn headless; the page number,
// the pigment and the woven label are read back by region statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/open_deck.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp::offscreen::RgbaImage;
using deck_comp_test::Rgba;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The pixel positions in the tests below are written for this size. A probe at x 1910 would fall
// outside a narrower image.
constexpr std::uint32_t kOrnamentWidth = 1920, kOrnamentHeight = 1080;

class OrnamentRender : public deck_comp_test::OffscreenTest {
 protected:
  // Both halves are kept because a test may need the imported blocks and props again, to work out
  // the colours it expects.
  struct Drawn {
    tsr_model::import::Imported imported;
    tsr_deck::Converted converted;
  };

  // Seven slides of text; the ornament and the extra deck switches set.
  Drawn convert(std::string_view ornament, std::initializer_list<std::string_view> switches = {}) {
    std::string text;
    // The separator goes before every slide but the first, so the text neither starts nor ends
    // with one and gives exactly seven slides.
    for (int i = 1; i <= 7; ++i) text += (i > 1 ? "\n\n---\n\n" : "") + std::string("Slide text ") + std::to_string(i);
    Drawn out{tsr_model::import::tessarine_markdown(text), {}};
    // The props have to be set before the conversion below, which reads them. Each extra switch is
    // a deck property key that is set to true.
    out.imported.props.set(Target::deck(), "theme.ornament", PropValue::text(std::string(ornament)));
    out.imported.props.set(Target::deck(), "theme.page-numbers", PropValue::boolean(true));
    for (const auto key : switches) out.imported.props.set(Target::deck(), key, PropValue::boolean(true));
    const auto deck = tsr_model::deck::derive(out.imported.editor.blocks());
    tsr_deck::layout::ConvertContext context{fonts, {}, false, true};
    out.converted = tsr_deck::convert(deck, out.imported.editor.blocks(), out.imported.props, context);
    return out;
  }

  // The order matters: the slide's text is rasterized into comp first, and the GPU then draws the
  // slide from the same comp. A failed draw is recorded as a test failure and yields an empty
  // image, since a function that returns a value can't use the fatal ASSERT macros.
  RgbaImage render(const deck_model::Slide& slide) {
    deck_text::VectorRasterizer rasterizer{fonts};
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
    auto image = gpu->render(*comp, slide, kOrnamentWidth, kOrnamentHeight);
    EXPECT_TRUE(image) << image.error();
    return image ? std::move(*image) : RgbaImage{};
  }

  // Pixels of [x0, x1) x [y0, y1) within `tolerance` of `want` on every
  // colour channel.
  static int count_near(const RgbaImage& image, int x0, int y0, int x1, int y1, Rgba want, int tolerance) {
    // The upper bounds are exclusive, so a full match counts (x1 - x0) * (y1 - y0) pixels. Alpha
    // is not compared.
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto p = deck_comp_test::pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        if (std::abs(p[0] - want[0]) <= tolerance && std::abs(p[1] - want[1]) <= tolerance &&
            std::abs(p[2] - want[2]) <= tolerance)
          ++n;
      }
    return n;
  }

  static Rgba bytes(deck_model::Color c) {
    // Clamping comes before scaling, so colours outside 0 to 1 still give a byte from 0 to 255;
    // 0.5 becomes 127.5 and rounds to 128.
    const auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
  }

  // The theme fonts are registered before the conversion fonts are fetched. Layout in convert and
  // drawing in render share this one object, so both work with the same faces.
  deck_text::Fonts fonts = [] {
    tsr_deck::theme_assets::register_fonts();
    return tessarine::open::conversion_fonts();
  }();
};

TEST_F(OrnamentRender, FolioNumbersTheSlideInItsSecondaryColour) {
  // Slide numbers are switched on deliberately: the missing layer then shows that the folio
  // displaced them, not that they were off.
  auto drawn = convert("folio", {"theme.slide-numbers"});
  const auto& slide = drawn.converted.deck.slides.at(6);
  for (const auto& layer : slide.layers) EXPECT_NE(layer.name, "slide-number") << "the folio replaces the slide number";
  // The layer check above needs no device, so it runs even where the drawing is skipped.
  if (gpu == nullptr) GTEST_SKIP() << "no Vulkan device";
  const auto image = render(slide);
  deck_comp_test::keep(image, "ornament-folio-7");
  const auto derived = tsr_model::deck::derive(drawn.imported.editor.blocks());
  const auto look = tsr_deck::look::for_slide(drawn.imported.props, derived.slides.at(6));
  // The expected ink is derived from the slide's own look, so it follows a change of the default
  // text or background colour.
  const auto secondary = bytes(tsr_deck::look::mix(look.background, look.text, 0.64F));
  EXPECT_GE(count_near(image, 1740, 1000, 1800, 1022, secondary, 12), 20) << "the folio's ink";
  // All 5400 pixels must be white within 2 steps, so even one stray mark fails.
  EXPECT_EQ(count_near(image, 1810, 1000, 1900, 1060, {255, 255, 255, 255}, 2), 90 * 60)
      << "nothing where the slide number would be";
}

TEST_F(OrnamentRender, GouacheAndSelvedgeReadTheirColours) {
  if (gpu == nullptr) GTEST_SKIP() << "no Vulkan device";
  struct Probe {
    std::string_view ornament;
    int x, y;
    Rgba want;
  };
  const Probe probes[] = {{"gouache", 1910, 10, {43, 76, 155, 255}}, {"selvedge", 1740, 1010, {0, 122, 255, 255}}};
  for (const auto& p : probes) {
    auto drawn = convert(p.ornament);
    const auto image = render(drawn.converted.deck.slides.at(0));
    deck_comp_test::keep(image, "ornament-" + std::string(p.ornament));
    const auto got = deck_comp_test::pixel(image, static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
    EXPECT_TRUE(deck_comp_test::near(got, p.want, 2)) << p.ornament << ": " << deck_comp_test::text(got);
  }
}

}  // namespace
