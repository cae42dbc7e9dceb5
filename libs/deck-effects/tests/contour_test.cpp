#include "deck_effects/fx/contour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using deck_effects::cpu::Image;
using deck_effects::fx::contour::Contour;
using deck_effects::fx::contour::Edge;

Image mask(std::uint32_t w, std::uint32_t h,
           std::initializer_list<std::array<std::uint32_t, 2>> inside) {
  Image image(w, h);
  for (const auto& p : inside) image.set(p[0], p[1], {1, 1, 1, 1});
  return image;
}

TEST(Contour, TracesOutlinesClockwiseFromTheFirstEdgeFound) {
  struct Case {
    std::string name;
    Image image;
    std::vector<Edge> want;
  };
  const Case cases[] = {
      {"transparent", Image(3, 3), {}},
      {"one texel",
       mask(2, 2, {{0, 0}}),
       {{{0, 0}, 0, 0}, {{1, 0}, 1, 1}, {{1, 1}, 2, 2}, {{0, 1}, 3, 3}}},
      // Edges come in row order; their distances run round the pair from
      // the top edge of (0, 0).
      {"two side by side",
       mask(3, 1, {{0, 0}, {1, 0}}),
       {{{0, 0}, 0, 0},
        {{1, 1}, 2, 4},
        {{0, 1}, 3, 5},
        {{1, 0}, 0, 1},
        {{2, 0}, 1, 2},
        {{2, 1}, 2, 3}}},
      // Turning right first at the shared corner keeps the outlines apart.
      {"touching at a corner",
       mask(2, 2, {{0, 0}, {1, 1}}),
       {{{0, 0}, 0, 0},
        {{1, 0}, 1, 1},
        {{1, 1}, 2, 2},
        {{0, 1}, 3, 3},
        {{1, 1}, 0, 0},
        {{2, 1}, 1, 1},
        {{2, 2}, 2, 2},
        {{1, 2}, 3, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Contour::from_alpha(c.image).edges, c.want) << c.name;
}

TEST(Contour, AlphaOfOneHalfIsInside) {
  Image image(1, 1);
  image.set(0, 0, {0, 0, 0, 0.5F});
  EXPECT_EQ(Contour::from_alpha(image).edges.size(), 4U);
  image.set(0, 0, {0, 0, 0, 0.49F});
  EXPECT_TRUE(Contour::from_alpha(image).edges.empty());
}

TEST(Contour, BorderTexelsKeyTheirOutsideNeighbours) {
  const Contour c = Contour::from_alpha(mask(1, 1, {{0, 0}}));
  struct Case {
    std::array<std::int32_t, 2> texel;
    std::vector<std::uint32_t> edges;
  };
  const Case cases[] = {
      {{0, 0}, {0, 1, 2, 3}}, {{0, -1}, {0}}, {{1, 0}, {1}}, {{0, 1}, {2}}, {{-1, 0}, {3}},
  };
  for (const auto& k : cases) {
    auto found = c.by_texel.find(k.texel);
    ASSERT_NE(found, c.by_texel.end()) << k.texel[0] << "," << k.texel[1];
    EXPECT_EQ(found->second, k.edges) << k.texel[0] << "," << k.texel[1];
  }
  EXPECT_EQ(c.by_texel.size(), 5U);
}

TEST(Contour, ArcLengthOfTheNearestEdge) {
  Image big(12, 12);
  for (std::uint32_t y = 1; y < 11; ++y)
    for (std::uint32_t x = 1; x < 11; ++x) big.set(x, y, {1, 1, 1, 1});
  const Contour single = Contour::from_alpha(mask(3, 3, {{0, 0}}));
  const Contour square = Contour::from_alpha(big);
  const Contour empty = Contour::from_alpha(Image(4, 4));
  struct Case {
    std::string name;
    const Contour* contour;
    std::uint32_t x, y;
    deck_effects::cpu::Vec2 offset;
    std::optional<float> want;
  };
  const Case cases[] = {
      // All four edges lie half a texel away; the top one comes first.
      {"single texel", &single, 0, 0, {0, 0}, 0.5F},
      {"transparent image", &empty, 1, 1, {0, 0}, std::nullopt},
      {"deep inside", &square, 5, 5, {0, 0}, std::nullopt},
      // The outside texel above the square's first inside texel: the top
      // edge of (1, 1), which starts the outline.
      {"above the first texel", &square, 1, 0, {0, 0}, 0.5F},
      // Inside (5, 5), shifted by an offset to (5, 0) above the top row:
      // the top edge of (5, 1) starts at distance 4; its nearest point to
      // the centre of (5, 5) is its middle.
      {"shifted to the top", &square, 5, 5, {0, -5}, 4.5F},
      // Halves round away from zero: (3, 3) - 2.5 lands on the corner texel
      // (0, 0), which bounds nothing (rounding to even would find (1, 1)).
      {"shift rounds away from zero", &square, 3, 3, {-2.5F, -2.5F}, std::nullopt},
      // A shift onto a texel without edges falls back to the texel itself.
      {"fallback", &square, 1, 1, {3, 3}, 0.5F},
  };
  for (const auto& c : cases) EXPECT_EQ(c.contour->arclength(c.x, c.y, c.offset), c.want) << c.name;
}

TEST(Contour, EveryEdgeOfAClosedOutlineGetsItsOwnDistance) {
  // An L-shaped shape: one outline, distances 0 to perimeter - 1.
  Image image(6, 6);
  for (std::uint32_t y = 1; y < 5; ++y) image.set(1, y, {1, 1, 1, 1});
  for (std::uint32_t x = 1; x < 5; ++x) image.set(x, 4, {1, 1, 1, 1});
  const Contour c = Contour::from_alpha(image);
  std::vector<float> along;
  for (const Edge& e : c.edges) along.push_back(e.along);
  std::ranges::sort(along);
  ASSERT_EQ(along.size(), 16U);
  for (std::size_t i = 0; i < along.size(); ++i) EXPECT_EQ(along[i], static_cast<float>(i)) << i;
}

}  // namespace
