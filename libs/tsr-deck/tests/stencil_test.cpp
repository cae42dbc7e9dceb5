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
  EXPECT_EQ(rect_paint(g, box, std::nullopt, id), LayerKind::gradient(g));
  const auto stenciled = rect_paint(g, box, std::array{12.0F, 12.0F, 0.0F, 0.0F}, id);
  const auto* layers = stenciled.children();
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->size(), 2U);
  auto square = g;
  square.corner_radius = 0;
  EXPECT_EQ((*layers)[0].kind, LayerKind::gradient(square));
  const auto* shape = std::get_if<LayerKind::Shape>(&(*layers)[1].kind.value);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->shape.geometry, deck_model::ShapeGeometry::rounded_rect({12, 12, 0, 0}));
  EXPECT_EQ(shape->shape.fill, deck_model::Color::rgba(1, 1, 1, 1));
  EXPECT_FALSE(shape->shape.stroke);
  EXPECT_EQ((*layers)[1].transform, Transform2d::rect(0, 0, 40, 20));
}

}  // namespace
}  // namespace tsr_deck::decoration
