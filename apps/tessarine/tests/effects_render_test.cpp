// Effect stacks all the way to pixels: a Markdown deck of flat red pictures
// on white, one with the older shadow properties, one with a hue item, one
// with rounded corners and one with a box shadow, converted and drawn
// headless, read back by region statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "deck_comp/gpu.hpp"
#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/pictures.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp_test::pixel;
using deck_comp_test::Rgba;

// Checks that picture effects survive the whole path from Markdown to rendered pixels. One deck of
// four slides is imported, given a hue item through its properties, converted, and then drawn
// slide by slide on the GPU. Each slide's picture is located through the conversion map, and the
// red extent measured around its centre anchors the regions checked for shadow, ring and corners.
// The slide order is shared by the picture ids, the names and the branches on the index, so a
// slide added or moved must be changed in all of them.
constexpr std::uint32_t kEffectsWidth = 1920, kEffectsHeight = 1080;

class EffectsRender : public deck_comp_test::OffscreenTest {};

struct Box {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // red pixels, inclusive
};

// Strict bounds on colour alone, with alpha ignored. White fails on green and blue, black fails on
// red, so the walk outwards stops at either.
bool reddish(const Rgba& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

// The red picture's extent along the middle row and column of the frame.
Box red_box(const deck_comp::offscreen::RgbaImage& image, std::uint32_t cx, std::uint32_t cy) {
  // Grows from the given pixel until the next one is not red or the frame ends. The caller checks
  // first that the start is red. Only the middle row and column are walked, so rounded corners do
  // not shrink the result. The tests for > 0 come before the subtraction because the coordinates
  // are unsigned.
  Box b{cx, cy, cx, cy};
  while (b.x0 > 0 && reddish(pixel(image, b.x0 - 1, cy))) --b.x0;
  while (b.x1 + 1 < image.width && reddish(pixel(image, b.x1 + 1, cy))) ++b.x1;
  while (b.y0 > 0 && reddish(pixel(image, cx, b.y0 - 1))) --b.y0;
  while (b.y1 + 1 < image.height && reddish(pixel(image, cx, b.y1 + 1))) ++b.y1;
  return b;
}

// Pixels of the rectangle further than the tolerance from the colour in a
// colour channel.
std::size_t off(const deck_comp::offscreen::RgbaImage& image, Box r, Rgba want, int tolerance) {
  // Both edges are inclusive, so a square from cx - 20 to cx + 20 covers 41 by 41 pixels. An
  // inverted rectangle counts nothing and would pass unnoticed.
  std::size_t count = 0;
  for (std::uint32_t y = r.y0; y <= r.y1; ++y)
    for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
      const auto p = pixel(image, x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - want[c]) > tolerance) {
          ++count;
          // Leaves the channel loop, so a pixel wrong in several channels counts once.
          break;
        }
      }
    }
  return count;
}

TEST_F(EffectsRender, ShadowHueAndRoundedCornersReachThePixels) {
  auto imported = tsr_model::import::tessarine_markdown(
      ":: shadow.color: #000000, shadow.y: 24, shadow.blur: 0\n![Shadowed](red.png)\n\n---\n\n"
      "![Hue](red.png)\n\n---\n\n"
      ":: rounded: 40\n![Rounded](red.png)\n\n---\n\n"
      ":: box-shadow: 0 0 0 20 #000000\n![Boxed](red.png)\n");
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(imported.warnings.empty()) << imported.warnings.front();
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(deck.slides.size(), 4U);
  std::vector<std::uint64_t> pictures;
  for (const auto& slide : deck.slides) {
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(slide.elements.size(), 1U);
    pictures.push_back(slide.elements[0].id);
  }
  const auto shadowed = tsr_model::props::Target::element(pictures[0]);
  ASSERT_EQ(imported.props.get(shadowed, "shadow.y"), tsr_model::props::PropValue::number(24));
  const auto hue_owner = tsr_model::props::Owner::element(pictures[1]);
  // The hue item is added to the properties directly, and must be there before the conversion
  // reads them.
  const auto hue = tsr_model::effects::add(imported.props, hue_owner, "hue_saturation");
  ASSERT_TRUE(hue);
  imported.props.set(tsr_model::effects::item_target(hue_owner, *hue), "hue",
                     tsr_model::props::PropValue::number(180));

  tessarine::pictures::PictureTable table;
  // The id is hashed from the same name that the Markdown uses and the table stores under; all
  // three must agree.
  const auto asset = deck_model::AssetId::from_u128(deck_model::hash::stable_id("red.png"));
  std::vector<std::uint8_t> red;
  // 160 by 90 opaque pixels of four bytes each, 57600 bytes in total.
  for (int i = 0; i < 160 * 90; ++i) red.insert(red.end(), {255, 0, 0, 255});
  table.store_image("red.png", deck_comp::ImageData::srgb(asset, 160, 90, std::move(red)));

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, table.lookup_function(), false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings)
    ADD_FAILURE() << "conversion warning: " << warning.display();
  ASSERT_EQ(converted.deck.slides.size(), 4U);

  // Placed after the import and conversion checks, so those still run on a machine without a
  // device.
  if (gpu == nullptr) GTEST_SKIP() << "no Vulkan device";
  const char* names[] = {"effects-shadow", "effects-hue", "effects-rounded", "effects-box-shadow"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const auto& slide = converted.deck.slides[i];
    // Each returned line is reported as a failure; the upload comes before the render that draws
    // the picture.
    for (const auto& line : table.upload_slide(slide, *comp, gpu->device(), gpu->queue()))
      ADD_FAILURE() << line;
    deck_text::VectorRasterizer rasterizer{fonts};
    rasterizer.begin_frame();
    ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, 1.0F));
    const auto image = gpu->render(*comp, slide, kEffectsWidth, kEffectsHeight);
    ASSERT_TRUE(image) << image.error();
    deck_comp_test::keep(*image, names[i]);
    EXPECT_TRUE(comp->warnings().empty());

    const auto* entry = converted.maps.at(i).element(pictures[i]);
    ASSERT_NE(entry, nullptr);
    const auto corners = entry->corners();
    // The midpoint of two opposite corners: x values of 400 and 1520 would give 960.
    const auto cx = static_cast<std::uint32_t>(std::lround((corners[0].x + corners[2].x) / 2));
    const auto cy = static_cast<std::uint32_t>(std::lround((corners[0].y + corners[2].y) / 2));
    const auto centre = pixel(*image, cx, cy);
    // Turning red by 180 degrees gives cyan, so this slide has no red extent to measure and leaves
    // the loop early.
    if (i == 1) {
      EXPECT_TRUE(deck_comp_test::near(centre, {0, 255, 255, 255}, 2))
          << deck_comp_test::text(centre);
      EXPECT_EQ(off(*image, {cx - 20, cy - 20, cx + 20, cy + 20}, {0, 255, 255, 255}, 2), 0U);
      continue;
    }
    ASSERT_TRUE(reddish(centre)) << deck_comp_test::text(centre);
    const auto box = red_box(*image, cx, cy);
    // Keeps the inset regions below from being empty: a difference of at least 101 leaves 82
    // columns after taking 10 off each side.
    ASSERT_GT(box.x1 - box.x0, 100U);
    ASSERT_GT(box.y1 - box.y0, 60U);
    EXPECT_EQ(off(*image, {cx - 20, cy - 20, cx + 20, cy + 20}, {255, 0, 0, 255}, 1), 0U)
        << "red at the centre";
    if (i == 0) {
      // Half-opaque black 24 below the picture, blended in linear light.
      const Box band{box.x0 + 10, box.y1 + 4, box.x1 - 10, box.y1 + 20};
      // Half of white's linear light encodes to about 188 in sRGB; blending the encoded values
      // would give about 128, far outside the tolerance. Rows 4 to 20 below the picture lie within
      // the 24 of the offset.
      EXPECT_EQ(off(*image, band, {188, 188, 188, 255}, 3), 0U)
          << "the band reads " << deck_comp_test::text(pixel(*image, cx, box.y1 + 12));
      const Box beyond{box.x0 + 10, box.y1 + 30, box.x1 - 10, box.y1 + 40};
      EXPECT_EQ(off(*image, beyond, {255, 255, 255, 255}, 1), 0U) << "white past the shadow";
    } else if (i == 3) {
      // A spread of 20 without blur: an opaque black ring around the box,
      // and the box itself left to the picture.
      for (const Box ring : {Box{box.x0 + 10, box.y0 - 15, box.x1 - 10, box.y0 - 5},
                             Box{box.x0 + 10, box.y1 + 5, box.x1 - 10, box.y1 + 15},
                             Box{box.x0 - 15, box.y0 + 10, box.x0 - 5, box.y1 - 10}}) {
        // The strips run from 5 to 15 pixels outside the picture, well inside the spread of 20 and
        // clear of its edges.
        EXPECT_EQ(off(*image, ring, {0, 0, 0, 255}, 1), 0U)
            << "the ring reads " << deck_comp_test::text(pixel(*image, ring.x0, ring.y0));
      }
      EXPECT_EQ(off(*image, {box.x0 + 10, box.y1 + 30, box.x1 - 10, box.y1 + 40},
                    {255, 255, 255, 255}, 1),
                0U)
          << "white past the ring";
    } else {
      // A point 3 in from both edges is 37 from the arc's centre on each axis, about 52 away in
      // all and beyond the radius of 40, so the white background shows.
      for (const auto& [x, y] :
           {std::pair{box.x0 + 3, box.y0 + 3}, std::pair{box.x1 - 3, box.y0 + 3},
            std::pair{box.x0 + 3, box.y1 - 3}, std::pair{box.x1 - 3, box.y1 - 3}}) {
        EXPECT_TRUE(deck_comp_test::near(pixel(*image, x, y), {255, 255, 255, 255}, 2))
            << "corner (" << x << ", " << y << ") reads "
            << deck_comp_test::text(pixel(*image, x, y));
      }
      // Here the arc has just ended: 40 along and 3 down is 37 from its centre, inside the radius.
      EXPECT_TRUE(reddish(pixel(*image, box.x0 + 40, box.y0 + 3)))
          << "the top edge stays straight between";
    }
  }
}

}  // namespace
