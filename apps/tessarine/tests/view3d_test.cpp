// The 3D preview's view mapping: screen points to slide points on the
// slide plane or on an element's depth plane, and the depths list.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deck_model/layer.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/props.hpp"

namespace {

using deck_model::Mat4;
using deck_model::Vec2;
using tessarine::preview3d::View3d;

// A 1920 x 1080 slide, one world unit per 1000 points, y up in the world,
// centred at the origin, seen from 2 units in front.
View3d filled() {
  View3d view;
  // The camera stands 2 units along +z with a quarter-turn field of view; the 800 by 450 viewport
  // puts the middle of the view at pixel (400, 225).
  view.camera = deck_interact::view::CameraView::perspective(
      Mat4::translation({0.0F, 0.0F, 2.0F}), std::numbers::pi_v<float> / 2.0F, 800.0F, 450.0F);
  Mat4 slide;
  // The last column is the translation. Slide point (0, 0) lands at world (-0.96, 0.54) and (1920,
  // 1080) at (0.96, -0.54), because x scales by 0.001 and y by -0.001, which flips the slide's
  // downward y.
  slide.cols = {{{0.001F, 0, 0, 0}, {0, -0.001F, 0, 0}, {0, 0, 1, 0}, {-0.96F, 0.54F, 0, 1}}};
  view.plane = deck_interact::pick::SlidePlane{slide, {1920.0F, 1080.0F}};
  view.shown = true;
  return view;
}

// Sets just the id and the frame, in slide points; the remaining fields keep their defaults, so
// such an element has no parts and no group layer.
tsr_deck::ElementMap element(std::uint64_t id, float x, float y, float w, float h) {
  tsr_deck::ElementMap e;
  e.id = id;
  e.frame = deck_model::Transform2d::rect(x, y, w, h);
  return e;
}

// A default view has no camera or plane set, so each mapping returns an empty result instead of a
// point. An id that isn't in the depths list reads as depth 0, the slide plane itself.
TEST(View3d, AnEmptyViewMapsNothing) {
  const View3d view;
  const tsr_deck::SlideMap map;
  const tsr_model::props::Props store;
  EXPECT_FALSE(view.to_slide(10, 10));
  EXPECT_FALSE(view.to_screen(10, 10));
  EXPECT_FALSE(view.plane_at(0));
  EXPECT_FALSE(view.locate(map, store, nullptr, std::nullopt, 10, 10));
  EXPECT_EQ(view.depth_of(7), 0.0F);
}

TEST(View3d, ScreenAndSlidePointsRoundTripAtEveryDepth) {
  const View3d view = filled();
  // Covers the slide plane, a plane lifted towards the camera and one behind the slide. Both
  // mappings must get the same depth, or the point comes back shifted by perspective.
  for (const float depth : {0.0F, 120.0F, -300.0F}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    const auto screen = view.to_screen_at(500, 300, depth);
    ASSERT_TRUE(screen);
    const auto back = view.to_slide_at(screen->x, screen->y, depth);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 500, 0.05);
    EXPECT_NEAR(back->y, 300, 0.05);
  }
  // The slide's centre sits in the middle of the viewport.
  const auto centre = view.to_screen(960, 540);
  // Slide point (960, 540) maps to the world origin (0.96 - 0.96 and 0.54 - 0.54), which lies on
  // the camera's axis, hence pixel (400, 225), half of 800 by 450.
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 400, 0.01);
  EXPECT_NEAR(centre->y, 225, 0.01);
}

TEST(View3d, LocatePicksTheNearestUnlockedElementOnItsOwnPlane) {
  struct Case {
    std::string name;
    bool lock_front;
    bool filter_front;
    float want_depth;
  };
  const std::vector<Case> cases{
      {"the element in front", false, false, 120.0F},
      {"a locked element in front is skipped", true, false, 50.0F},
      {"the filter skips too", false, true, 50.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    View3d view = filled();
    // Id 3 has a depth but no element in the map below, so a listed depth alone must not produce a
    // hit.
    view.depths = {{1, 120.0F}, {2, 50.0F}, {3, 50.0F}};
    tsr_deck::SlideMap map;
    // Both cover the slide's middle; 1 is drawn first but floats nearest.
    map.elements = {element(1, 600, 300, 700, 500), element(2, 600, 300, 700, 500)};
    tsr_model::props::Props store;
    // The lock lives in the property store, not in the element map, which is why locate takes
    // both.
    if (c.lock_front)
      store.set(tsr_model::props::Target::element(1), "locked",
                tsr_model::props::PropValue::boolean(true));
    // Returning true keeps an element as a candidate.
    const auto keep = [&](const tsr_deck::ElementMap& e) { return !(c.filter_front && e.id == 1); };
    // The screen point where the element's plane shows slide point (900, 500).
    const auto screen = view.to_screen_at(900, 500, 120.0F);
    ASSERT_TRUE(screen);
    const auto got = view.locate(map, store, keep, std::nullopt, screen->x, screen->y);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->depth, c.want_depth);
    // With element 1 skipped, the same screen point meets the plane at depth 50 somewhere other
    // than (900, 500), so the expected point is worked out for the depth that should win.
    const auto want = view.to_slide_at(screen->x, screen->y, c.want_depth);
    ASSERT_TRUE(want);
    EXPECT_NEAR(got->point.x, want->x, 0.01);
    EXPECT_NEAR(got->point.y, want->y, 0.01);
    if (c.want_depth == 120.0F) {
      EXPECT_NEAR(got->point.x, 900, 0.05);
      EXPECT_NEAR(got->point.y, 500, 0.05);
    }
  }
}

TEST(View3d, LocateOffEveryElementLandsOnTheSlidePlane) {
  View3d view = filled();
  view.depths = {{1, 120.0F}};
  tsr_deck::SlideMap map;
  // The element covers 0 to 100 on both axes, far from the (1500, 900) probed below.
  map.elements = {element(1, 0, 0, 100, 100)};
  const tsr_model::props::Props store;
  const auto screen = view.to_screen(1500, 900);
  ASSERT_TRUE(screen);
  const auto got = view.locate(map, store, nullptr, std::nullopt, screen->x, screen->y);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->depth, 0.0F);
  EXPECT_NEAR(got->point.x, 1500, 0.05);
  EXPECT_NEAR(got->point.y, 900, 0.05);
  // The extra target accepts a point on its own plane.
  const tessarine::preview3d::ExtraTarget extra{120.0F, [](Vec2) { return true; }};
  // No element lies here, yet the result moves from depth 0 to 120: a target that accepts the
  // point wins over the bare slide plane.
  const auto kept = view.locate(map, store, nullptr, extra, screen->x, screen->y);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->depth, 120.0F);
}

TEST(View3d, ElementDepthsListEveryElementInsideALiftedLayer) {
  using deck_model::Layer;
  using deck_model::LayerKind;
  const auto rect = deck_model::Transform2d::rect(0, 0, 10, 10);
  Layer inner = Layer::new_("inner", LayerKind::solid({}), rect);
  Layer flat = Layer::new_("flat", LayerKind::solid({}), rect);
  Layer lifted = Layer::new_("lifted", LayerKind::group({inner}), rect);
  // Only the group gets a depth. Element 10 draws a layer nested in it and must inherit -40, while
  // the flat layer stays at 0.
  lifted.world_depth = -40.0F;
  tsr_deck::SlideMap map;
  auto a = element(10, 0, 0, 10, 10);
  a.parts.emplace_back().layers = {inner.id};
  auto b = element(11, 0, 0, 10, 10);
  b.parts.emplace_back().layers = {flat.id};
  auto g = element(12, 0, 0, 10, 10);
  // A group entry names its layer through group_layer rather than through parts.
  g.group_layer = lifted.id;
  map.elements = {a, b};
  map.groups = {g};
  const std::vector<Layer> layers{flat, lifted};
  const auto depths = tessarine::preview3d::element_depths(layers, map);
  // Vector equality also fixes the order, elements before groups. Element 11 is left out because
  // its layer isn't lifted.
  const std::vector<std::pair<std::uint64_t, float>> want{{10, -40.0F}, {12, -40.0F}};
  EXPECT_EQ(depths, want);
}

}  // namespace
