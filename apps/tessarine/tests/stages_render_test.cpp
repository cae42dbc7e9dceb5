// Groups and 3D planes all the way to pixels: a Markdown deck with a filled
// group of two paragraphs and a paragraph turned about y converts without
// gap warnings, the group's fill shows behind its members, the turned
// paragraph is drawn in perspective, and it is hit only where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "deck_comp/gpu.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "offscreen_fixture.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"

namespace {

using deck_comp_test::pixel;

class SlideStages : public deck_comp_test::OffscreenTest {};

const std::string kFolder = std::to_string(tsr_model::groups::kGroupBit + 1001);

// Rows of the column span [x0, x1) whose pixels differ from white by more
// than 96 in some channel, from the first such row to the last.
int ink_height(const deck_comp::offscreen::RgbaImage& image, int x0, int x1, int y0, int y1) {
  int top = -1, bottom = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const auto p = pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      if (std::min({p[0], p[1], p[2]}) < 160) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(SlideStages, AFilledGroupAndATurnedParagraphDrawWhereTheyStand) {
  auto imported = tsr_model::import::tessarine_markdown(
      ";; layer-folder " + kFolder + " :: layout: column, fill.kind: color, fill.color: \"#2040C0\"\n\n"
      ":: group: \"" + kFolder + "\"\nThe first grouped paragraph\n\n"
      ":: group: \"" + kFolder + "\"\nThe second grouped paragraph\n\n"
      ":: rotate-y: 30, perspective: 1400, width: 760\nA turned paragraph on a plane of its own\n");
  EXPECT_TRUE(imported.warnings.empty());
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  ASSERT_EQ(deck.slides.size(), 1U);
  ASSERT_EQ(deck.slides[0].elements.size(), 3U);
  const auto turned_id = deck.slides[0].elements[2].id;
  const auto group = tsr_model::groups::group_of(imported.props, deck.slides[0].elements[0].id);
  ASSERT_TRUE(group);

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, {}, false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  for (const auto& warning : converted.warnings) ADD_FAILURE() << "conversion warning: " << warning.display();
  const auto& slide = converted.deck.slides[0];
  const auto& map = converted.maps[0];

  const auto group_layer = std::ranges::find(slide.layers, tsr_deck::groups::layer_id(*group), &deck_model::Layer::id);
  ASSERT_NE(group_layer, slide.layers.end());
  ASSERT_FALSE(group_layer->kind.children()->empty());
  EXPECT_EQ(group_layer->kind.children()->front().name, "group-box") << "the fill stands behind the members";
  const auto plane = std::ranges::find(slide.layers, std::string("flat-plane"), &deck_model::Layer::name);
  ASSERT_NE(plane, slide.layers.end());
  const auto* turned = map.element(turned_id);
  ASSERT_NE(turned, nullptr);
  ASSERT_TRUE(turned->plane.has_frame());
  const auto* box = map.group(*group);
  ASSERT_NE(box, nullptr);

  // Picked where drawn: the box centre hits it, a point inside the flat box
  // but beyond the drawn plane's far edge does not.
  const auto& f = turned->frame;
  const float cx = f.position.x, cy = f.position.y;
  EXPECT_EQ(map.hit(cx, cy), turned);
  const auto left = turned->plane.projection.point(0, f.size.y / 2);
  const auto right = turned->plane.projection.point(f.size.x, f.size.y / 2);
  ASSERT_TRUE(left && right);
  const float flat_left = cx - f.size.x / 2, flat_right = cx + f.size.x / 2;
  const float drawn_right = std::max(left->x, right->x), drawn_left = std::min(left->x, right->x);
  ASSERT_TRUE(drawn_right < flat_right - 20 || drawn_left > flat_left + 20) << "the plane is drawn narrower";
  const float miss_x = drawn_right < flat_right - 20 ? (drawn_right + flat_right) / 2 : (drawn_left + flat_left) / 2;
  EXPECT_EQ(map.hit(miss_x, cy), nullptr) << "inside the flat box, outside the drawn plane";

  if (gpu == nullptr) return;
  const std::uint32_t width = 960, height = 540;
  const float scale = static_cast<float>(width) / slide.size.x;
  const float density = deck_comp::offscreen::render_density(width, slide.size.x);
  deck_text::VectorRasterizer rasterizer{fonts};
  rasterizer.begin_frame();
  ASSERT_TRUE(deck_text::feed_slide(rasterizer, *comp, slide, density));
  const auto image = gpu->render(*comp, slide, width, height);
  ASSERT_TRUE(image) << image.error();
  deck_comp_test::keep(*image, "slide-stages");
  EXPECT_TRUE(comp->warnings().empty());

  // The group's fill inside its box just off its top-left corner (in the
  // padding, where no text is).
  const auto corner = box->frame.corners()[0];
  const auto fill = pixel(*image, static_cast<std::uint32_t>((corner.x + 8) * scale),
                          static_cast<std::uint32_t>((corner.y + 8) * scale));
  EXPECT_TRUE(deck_comp_test::near(fill, {0x20, 0x40, 0xC0, 255}, 6)) << deck_comp_test::text(fill);

  // The near edge (greater depth) draws its ink taller than the far edge.
  const auto near_left = turned->plane.projection.depth_at(left->x, left->y).value_or(0) >
                         turned->plane.projection.depth_at(right->x, right->y).value_or(0);
  const int x0 = std::max(0, static_cast<int>(drawn_left * scale));
  const int x1 = std::min(static_cast<int>(width), static_cast<int>(drawn_right * scale));
  const int y0 = std::max(0, static_cast<int>((cy - f.size.y) * scale));
  const int y1 = std::min(static_cast<int>(height), static_cast<int>((cy + f.size.y) * scale));
  const int third = (x1 - x0) / 3;
  const int left_ink = ink_height(*image, x0, x0 + third, y0, y1);
  const int right_ink = ink_height(*image, x1 - third, x1, y0, y1);
  ASSERT_GT(left_ink, 0);
  ASSERT_GT(right_ink, 0);
  if (near_left) {
    EXPECT_GT(left_ink, right_ink + 1) << "left " << left_ink << ", right " << right_ink;
  } else {
    EXPECT_GT(right_ink, left_ink + 1) << "left " << left_ink << ", right " << right_ink;
  }
}

}  // namespace
