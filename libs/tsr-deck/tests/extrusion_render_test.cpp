// A Markdown deck whose title is made 3D, all the way to pixels: the title
// is drawn as a lit solid, not flat, and its side walls read darker than
// its face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_model/deck.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp_test::pixel;

class ExtrusionRender : public deck_comp_test::OffscreenTest {
 protected:
  struct Rendered {
    deck_comp::offscreen::RgbaImage image;
    deck_model::Slide slide;
    tsr_deck::SlideMap map;
    std::uint64_t title = 0;
    float density = 1.0F;
  };

  // Pictures the converter finds: one, "photo.png".
  std::optional<tsr_deck::ImageInfo> picture;

  Rendered render(const std::string& markdown) {
    Rendered out;
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    EXPECT_TRUE(imported.warnings.empty());
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    EXPECT_EQ(deck.slides.size(), 1U);
    for (const auto& element : deck.slides[0].elements)
      if (element.kind.tag == tsr_model::deck::ElementKind::Headline) out.title = element.id;
    tsr_deck::layout::ConvertContext context{
        fonts,
        [this](std::string_view path) {
          return path == "photo.png" ? picture : std::optional<tsr_deck::ImageInfo>{};
        },
        false, false};
    const auto converted =
        tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
    for (const auto& warning : converted.warnings)
      ADD_FAILURE() << "conversion warning: " << warning.display();
    out.slide = converted.deck.slides.at(0);
    out.map = converted.maps.at(0);
    const std::uint32_t width = 960;
    const auto height =
        static_cast<std::uint32_t>(std::lround(out.slide.size.y * width / out.slide.size.x));
    out.density = deck_comp::offscreen::render_density(width, out.slide.size.x);
    deck_text::VectorRasterizer rasterizer{fonts};
    rasterizer.begin_frame();
    EXPECT_TRUE(deck_text::feed_slide(rasterizer, *comp, out.slide, out.density));
    auto image = gpu->render(*comp, out.slide, width, height);
    EXPECT_TRUE(image) << image.error();
    if (image) out.image = std::move(*image);
    return out;
  }

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

// Light text on a dark slide, so that shading shows on the title.
constexpr const char* kDeck =
    "*** :: background: \"#101018\"\n\n:: make-3d.enabled: true\n# Deep Title\n\nA flat paragraph "
    "below it.\n";
constexpr const char* kFlatDeck =
    "*** :: background: \"#101018\"\n\n# Deep Title\n\nA flat paragraph below it.\n";

TEST_F(ExtrusionRender, AMadeThreeDTitleDrawsAsALitSolid) {
  if (!gpu) return;
  const auto flat = render(kFlatDeck);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  const auto deep = render(kDeck);
  EXPECT_TRUE(comp->warnings().empty())
      << "no extrusion gap: " << testing::PrintToString(comp->warnings());
  deck_comp_test::keep(deep.image, "extruded-title");
  deck_comp_test::keep(flat.image, "flat-title");
  ASSERT_EQ(deep.image.bytes.size(), flat.image.bytes.size());
  const auto* title = deep.map.element(deep.title);
  ASSERT_NE(title, nullptr);
  const auto corners = title->corners();
  const auto px = [&](float v, std::uint32_t limit) {
    return static_cast<std::uint32_t>(
        std::clamp(std::lround(v * deep.density), 0L, static_cast<long>(limit - 1)));
  };
  const std::uint32_t x0 = px(corners[0].x, deep.image.width),
                      y0 = px(corners[0].y, deep.image.height);
  const std::uint32_t x1 = px(corners[2].x, deep.image.width),
                      y1 = px(corners[2].y, deep.image.height);
  ASSERT_TRUE(x1 > x0 + 20 && y1 > y0 + 10) << x0 << "," << y0 << " " << x1 << "," << y1;
  // The title differs from its flat render.
  std::uint64_t differing = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) {
      const auto a = pixel(deep.image, x, y), b = pixel(flat.image, x, y);
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60) ++differing;
    }
  EXPECT_GT(differing * 50, std::uint64_t{x1 - x0} * (y1 - y0)) << differing << " pixels differ";
  // The face keeps the title's light colour; the side walls, turned away
  // from the light, add a band of grey the flat title does not have.
  const auto luma = [](const deck_comp_test::Rgba& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  };
  const auto count = [&](const deck_comp::offscreen::RgbaImage& image, double lo, double hi) {
    std::uint64_t n = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        const double l = luma(pixel(image, x, y));
        n += l >= lo && l < hi ? 1 : 0;
      }
    return n;
  };
  const auto grey_deep = count(deep.image, 70, 170), grey_flat = count(flat.image, 70, 170);
  EXPECT_GT(grey_deep, 2 * grey_flat + 200)
      << "grey walls: " << grey_deep << " against " << grey_flat;
  const auto face_deep = count(deep.image, 200, 256), face_flat = count(flat.image, 200, 256);
  EXPECT_GT(face_deep * 2, face_flat)
      << "the face stays light: " << face_deep << " against " << face_flat;
}

// A made-3D picture is a slab: its picture on the face, its rounded edge
// around it, where the flat picture has nothing.
TEST_F(ExtrusionRender, AMadeThreeDPictureDrawsAsASlab) {
  if (!gpu) return;
  const auto asset = deck_model::AssetId::from_u128(9);
  picture = tsr_deck::ImageInfo{asset, 64, 48};
  std::vector<std::uint8_t> green(64 * 48 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  ASSERT_TRUE(comp->upload_pixels(gpu->device(), gpu->queue(), asset, 64, 48, false, green));
  const auto flat = render("*** :: background: \"#101018\"\n\n![](photo.png)\n");
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  const auto deep =
      render("*** :: background: \"#101018\"\n\n:: make-3d.enabled: true\n![](photo.png)\n");
  EXPECT_TRUE(comp->warnings().empty())
      << "no extrusion gap: " << testing::PrintToString(comp->warnings());
  deck_comp_test::keep(deep.image, "extruded-picture");
  deck_comp_test::keep(flat.image, "flat-picture");
  ASSERT_EQ(deep.image.bytes.size(), flat.image.bytes.size());
  // The picture's box in both renders: where green shows.
  const auto green_box = [](const deck_comp::offscreen::RgbaImage& image) {
    std::array<std::uint32_t, 4> box{image.width, image.height, 0, 0};
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const auto c = pixel(image, x, y);
        if (c[1] > 150 && c[0] < 80)
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                 std::max(box[3], y)};
      }
    return box;
  };
  const auto box = green_box(deep.image), flat_box = green_box(flat.image);
  ASSERT_LT(box[0] + 40, box[2]) << "the picture shows on the slab's face";
  ASSERT_LT(flat_box[0] + 40, flat_box[2]);
  const auto cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  EXPECT_GT(pixel(deep.image, cx, cy)[1], 150);
  // The slab's edges and walls show in the made-3D render as light grey
  // (the grey tint lit), which the flat picture on its dark slide lacks.
  const auto grey = [](const deck_comp::offscreen::RgbaImage& image) {
    std::uint64_t n = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const auto c = pixel(image, x, y);
        n += c[0] > 60 && c[2] > 60 ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(grey(deep.image), 200U) << "the slab's edge";
  EXPECT_LT(grey(flat.image), 10U);
}

}  // namespace
