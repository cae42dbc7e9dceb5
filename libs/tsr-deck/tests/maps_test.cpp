/*
 * Checks the geometry and the lookups that tie a slide's picture back to its elements.
 * transform_about moves a rectangle around a pivot, and SlideMap finds elements by point, layer or
 * id, with groups kept in a list of their own. The lookups return pointers that are null when
 * nothing matches. Warnings and slide ids are covered at the end.
 */
#include "tsr_deck/maps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tsr_deck {
namespace {

using deck_model::LayerId;
using deck_model::Transform2d;

TEST(TransformAbout, ScalesRotatesAndMovesAboutThePivot) {
  struct Case {
    const char* name;
    float dx, dy, sx, sy, angle;
    float x, y;  // expected position
  } cases[] = {
      {"identity", 0, 0, 1, 1, 0, 150, 120},
      {"offset only", 10, -20, 1, 1, 0, 160, 100},
      {"scale stretches the distance to the pivot", 0, 0, 2, 3, 0, 200, 160},
      {"quarter turn", 0, 0, 1, 1, std::numbers::pi_v<float> / 2, 80, 150},
  };
  // The centre lies (50, 20) from the pivot. Scaling by 2 and 3 makes that (100, 60), hence (200,
  // 160); a quarter turn makes it (-20, 50), hence (80, 150).
  for (const auto& c : cases) {
    // Centre (150, 120), pivot (100, 100).
    const auto t = pose::transform_about(Transform2d::rect(100, 100, 100, 40), 100, 100, c.dx, c.dy, c.sx, c.sy,
                                         c.angle);
    EXPECT_NEAR(t.position.x, c.x, 1e-3) << c.name;
    EXPECT_NEAR(t.position.y, c.y, 1e-3) << c.name;
    EXPECT_FLOAT_EQ(t.rotation, c.angle) << c.name;
    EXPECT_FLOAT_EQ(t.scale.x, c.sx) << c.name;
    EXPECT_FLOAT_EQ(t.scale.y, c.sy) << c.name;
  }
}

// Builds an entry with a single part that shares the element's frame. Hit tests need no layers, so
// these default to none.
ElementMap entry(std::uint64_t id, Transform2d frame, std::vector<LayerId> layers = {}) {
  ElementMap e;
  e.id = id;
  e.frame = frame;
  e.parts.push_back({std::move(layers), 0, frame, false});
  return e;
}

TEST(SlideMap, HitsTheTopmostElementEdgesIncluded) {
  // Later elements lie on top: (60, 60) is inside both of the first two and gives 2. Edges count,
  // so (150, 150) hits and (151, 150) misses.
  SlideMap map;
  map.elements.push_back(entry(1, Transform2d::rect(0, 0, 100, 100)));
  map.elements.push_back(entry(2, Transform2d::rect(50, 50, 100, 100)));
  auto rotated = Transform2d::rect(400, 400, 100, 20);
  rotated.rotation = std::numbers::pi_v<float> / 2;  // now 20 wide, 100 high about (450, 410)
  // Turned, it covers x 440 to 460 and y 360 to 460. So (450, 370) hits although the unturned
  // frame misses it, and (480, 410) is the reverse.
  map.elements.push_back(entry(3, rotated));
  struct Case {
    float x, y;
    std::optional<std::uint64_t> hit;
  } cases[] = {{10, 10, 1}, {60, 60, 2}, {100, 0, 1}, {150, 150, 2}, {151, 150, {}},
               {450, 370, 3}, {480, 410, {}}, {-1, 0, {}}};
  for (const auto& c : cases) {
    const auto* found = map.hit(c.x, c.y);
    EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.hit) << c.x << ", " << c.y;
  }
}

TEST(SlideMap, LayersLeadToElementsButNotToGroups) {
  const auto a = LayerId::from_u128(1), b = LayerId::from_u128(2), g = LayerId::from_u128(3);
  SlideMap map;
  map.elements.push_back(entry(1, Transform2d::rect(0, 0, 1, 1), {a}));
  // An extra layer is not in any part but must lead to the element as well.
  map.elements.back().extra_layer = b;
  map.groups.push_back(entry(9, Transform2d::rect(0, 0, 1, 1), {g}));
  map.groups.back().group_layer = g;
  EXPECT_EQ(map.element_of(a)->id, 1U);
  EXPECT_EQ(map.element_of(b)->id, 1U);
  EXPECT_EQ(map.element_of(g), nullptr);
  // node also searches the groups, while element and element_of leave them out.
  EXPECT_EQ(map.node(9)->id, 9U);
  EXPECT_EQ(map.element(9), nullptr);
  // The group's layer is in its part and in group_layer, and layers() lists it twice without
  // removing the duplicate.
  EXPECT_EQ(map.groups.back().layers(), (std::vector{g, g}));
  EXPECT_TRUE(ElementMap{}.layers().empty());
}

TEST(Warning, PrintsTheSlideCountingFromOne) {
  // The stored slide index counts from zero, so 2 prints as slide 3.
  EXPECT_EQ((Warning{std::nullopt, "oops", 2, 77}).display(), "slide 3: oops");
  // The id depends on the index alone: equal indexes give equal ids on repeated calls.
  EXPECT_NE(slide_id(1), slide_id(2));
  EXPECT_EQ(slide_id(5), slide_id(5));
}

}  // namespace
}  // namespace tsr_deck
