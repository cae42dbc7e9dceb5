/*
 * Checks the layer groups that clip a paint to a shape. The paint comes first and a shape layer
 * marked as an alpha matte comes last, with child ids derived from the caller's id. Gradient boxes
 * use such a group when separate corner radii are given, and picture fills use it with the picture
 * placed by size and repeat mode. The tests compare positions in the group, so layer order is part
 * of what they fix.
 */
#include <gtest/gtest.h>

#include "deck_model/hash.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/gradient.hpp"

namespace tsr_deck::decoration {
namespace {

using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::Transform2d;

TEST(Stencil, PaintThenAlphaMatte) {
  const auto id = LayerId::from_u128(deck_model::hash::stable_id("box"));
  const deck_model::Shape matte{deck_model::ShapeGeometry::ellipse(), deck_model::Color::rgba(1, 1, 1, 1),
                                std::nullopt};
  // The last two numbers size the paint, which fills 20 by 30 from the group's origin, while the
  // matte keeps the transform passed in. Mixing the two up would move or shrink the visible part.
  const auto group = stencil(LayerKind::solid(deck_model::Color::rgba(1, 0, 0, 1)), matte,
                             Transform2d::rect(5, 5, 10, 10), id, 20, 30);
  const auto* layers = group.children();
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->size(), 2U);
  const auto& paint = (*layers)[0];
  const auto& mask = (*layers)[1];
  EXPECT_EQ(paint.name, "paint");
  EXPECT_EQ(paint.transform, Transform2d::rect(0, 0, 20, 30));
  EXPECT_FALSE(paint.matte);
  // The hashed string is spelled out here, so a change to the id scheme fails the test even if
  // paint and matte still get different ids.
  EXPECT_EQ(paint.id, LayerId::from_u128(deck_model::hash::stable_id(id.display() + ":paint")));
  EXPECT_EQ(mask.name, "paint-matte");
  EXPECT_EQ(mask.transform, Transform2d::rect(5, 5, 10, 10));
  EXPECT_EQ(mask.matte, (deck_model::Matte{deck_model::MatteSource::Alpha, false}));
  EXPECT_EQ(mask.id, child_id(id, "matte"));
  EXPECT_NE(mask.id, paint.id);
}

TEST(RectPaint, RoundsBySelfOrByStencil) {
  const auto id = LayerId::from_u128(deck_model::hash::stable_id("fill"));
  auto g = *gradient::parse("linear-gradient(#000000, #FFFFFF)");
  g.corner_radius = 12;
  const auto box = Transform2d::rect(100, 50, 40, 20);
  // Without separate corner radii no group is needed: the gradient comes back as it is and keeps
  // its own radius of 12.
  EXPECT_EQ(rect_paint(g, box, std::nullopt, id), LayerKind::gradient(g));
  const auto stenciled = rect_paint(g, box, std::array{12.0F, 12.0F, 0.0F, 0.0F}, id);
  const auto* layers = stenciled.children();
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->size(), 2U);
  auto square = g;
  // Inside a stencil the gradient's own radius must be 0. If it stayed 12, the paint would round
  // the two lower corners as well, which the matte wants square.
  square.corner_radius = 0;
  EXPECT_EQ((*layers)[0].kind, LayerKind::gradient(square));
  const auto* shape = std::get_if<LayerKind::Shape>(&(*layers)[1].kind.value);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->shape.geometry, deck_model::ShapeGeometry::rounded_rect({12, 12, 0, 0}));
  EXPECT_EQ(shape->shape.fill, deck_model::Color::rgba(1, 1, 1, 1));
  EXPECT_FALSE(shape->shape.stroke);
  // The matte is placed in the group's own space, so the box's offset of 100, 50 is gone and its
  // size stays.
  EXPECT_EQ((*layers)[1].transform, Transform2d::rect(0, 0, 40, 20));
}

}  // namespace
}  // namespace tsr_deck::decoration

namespace tsr_deck::decoration {
namespace {

// A width of 50px scales the 100 × 50 picture to 50 × 25, centred at (400 - 50) / 2 = 175 and (200
// - 25) / 2 = 87.5. Repeating both ways gives 400 / 100 = 4 and 200 / 50 = 4 tiles. One-way
// repeats start at the top left and keep the picture's natural size on the other axis. The unknown
// "repeat-z" shows one centred picture at natural size.
TEST(ImageFillClipped, PlacesAndClipsThePicture) {
  struct Case {
    std::string_view size, repeat;
    deck_model::Transform2d want;
    // Tiles across, then down; empty when the picture is drawn once.
    std::optional<std::pair<float, float>> tiles;
  };
  // A 400 × 200 box and a 100 × 50 picture unless a case says otherwise.
  const Case cases[] = {
      {"", "", Transform2d::rect(0, 0, 400, 200), std::nullopt},  // cover fills it exactly
      {"contain", "", Transform2d::rect(0, 0, 400, 200), std::nullopt},
      {"50px", "", Transform2d::rect(175, 87.5F, 50, 25), std::nullopt},
      {"", "repeat", Transform2d::rect(0, 0, 400, 200), std::pair{4.0F, 4.0F}},
      {"", "repeat-x", Transform2d::rect(0, 0, 400, 50), std::pair{4.0F, 1.0F}},
      {"", "repeat-y", Transform2d::rect(0, 0, 100, 200), std::pair{1.0F, 4.0F}},
      {"", "repeat-z", Transform2d::rect(150, 75, 100, 50), std::nullopt},
  };
  const auto id = LayerId::from_u128(deck_model::hash::stable_id("picture"));
  const auto asset = deck_model::AssetId::from_u128(deck_model::hash::stable_id("a.png"));
  const tsr_deck::ImageInfo info{asset, 100, 50};
  for (const auto& c : cases) {
    const ImageFill fill{"a.png", std::string(c.size), std::string(c.repeat)};
    const auto group = fill.clipped(info, deck_model::ShapeGeometry::rect(8), std::nullopt, id, 400, 200);
    const auto* layers = group.children();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->size(), 2U) << c.size << "/" << c.repeat;
    EXPECT_EQ((*layers)[0].name, "image-fill");
    EXPECT_EQ((*layers)[0].kind, LayerKind::image(asset));
    EXPECT_EQ((*layers)[0].transform, c.want) << c.size << "/" << c.repeat;
    EXPECT_EQ((*layers)[0].image_tiles, c.tiles) << c.size << "/" << c.repeat;
    EXPECT_EQ((*layers)[1].matte, (deck_model::Matte{deck_model::MatteSource::Alpha, false}));
    EXPECT_EQ((*layers)[1].id, child_id(id, "mask"));
  }
  // Cover of a square picture in a wide box overhangs top and bottom.
  const ImageFill cover{"a.png", "cover", ""};
  // Cover takes the larger scale, 400 / 800 = 0.5, so the picture is 400 × 400 and starts at (200
  // - 400) / 2 = -100. The base colour adds a layer under the picture, which moves the matte from
  // index 1 to 2.
  const auto group = cover.clipped({deck_model::AssetId{}, 800, 800}, deck_model::ShapeGeometry::ellipse(),
                                   deck_model::Color::rgba(0, 0, 1, 1), id, 400, 200);
  const auto* layers = group.children();
  ASSERT_EQ(layers->size(), 3U);
  EXPECT_EQ((*layers)[0].name, "image-fill-base");
  EXPECT_EQ((*layers)[1].transform, Transform2d::rect(0, -100, 400, 400));
  const auto* matte = std::get_if<LayerKind::Shape>(&(*layers)[2].kind.value);
  ASSERT_NE(matte, nullptr);
  EXPECT_EQ(matte->shape.geometry, deck_model::ShapeGeometry::ellipse());
}

}  // namespace
}  // namespace tsr_deck::decoration
