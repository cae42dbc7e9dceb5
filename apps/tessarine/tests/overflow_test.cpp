// The stage's overflow view: which layers reach beyond the slide, the
// cut-out over the slide's own area and masked groups widened to the view.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "tessarine/engine/overflow.hpp"
#include "tessarine/engine/preview.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_deck/mask.hpp"

namespace {

namespace so = tessarine::engine::stage_overflow;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Transform2d;
using deck_model::Vec2;

constexpr so::Rect kSlide{{0, 0}, {1920, 1080}};
// A Rect holds two corners, not a corner and a size. This view is 2600 by 1400 and reaches past
// the slide on all four sides.
constexpr so::Rect kWide{{-200, -100}, {2400, 1300}};

// A slide with one solid element per rectangle, element ids from 1.
struct Fixture {
  deck_model::Slide slide = deck_model::Slide::new_("Intro");
  tsr_deck::SlideMap map;

  // Adds the layer to the slide and its entry to the map together, joined by the layer's id. The
  // returned reference points into slide.layers, and a later add may move the layers, so use it
  // before that or take a copy.
  Layer& add(float x, float y, float w, float h) {
    const auto frame = Transform2d::rect(x, y, w, h);
    slide.layers.push_back(Layer::new_("box", LayerKind::solid({1, 0, 0, 1}), frame));
    auto& entry = map.elements.emplace_back();
    // The size is read after the entry is added, which is why the first id is 1.
    entry.id = map.elements.size();
    entry.frame = frame;
    entry.parts.emplace_back().layers = {slide.layers.back().id};
    return slide.layers.back();
  }
  // A group of a box and, last, the element's matte layer.
  Layer& add_masked(float x, float y, float w, float h) {
    // The frame places the group on the slide. Its two children start at 0, 0 because their
    // positions are relative to the group's box.
    const auto frame = Transform2d::rect(x, y, w, h);
    auto content =
        Layer::new_("content", LayerKind::solid({0, 1, 0, 1}), Transform2d::rect(0, 0, w, h));
    auto matte =
        Layer::new_("matte", LayerKind::solid({1, 1, 1, 1}), Transform2d::rect(0, 0, w, h));
    // Read before the entry is added, so the first group gets 100, clear of the small ids that add
    // gives out.
    const std::uint64_t id = 100 + map.groups.size();
    // The matte's id is derived from the group's id, so the matte can be told from ordinary
    // content.
    matte.id = tsr_deck::mask::matte_id(id);
    matte.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
    slide.layers.push_back(Layer::new_("masked", LayerKind::group({content, matte}), frame));
    auto& entry = map.groups.emplace_back();
    entry.id = id;
    entry.frame = frame;
    entry.group_layer = slide.layers.back().id;
    return slide.layers.back();
  }
};

TEST(StageOverflow, NoSurfaceWhenNothingReachesBeyondTheSlide) {
  struct Case {
    std::string name;
    so::Rect visible;
    float scale;
  };
  const std::vector<Case> cases{
      {"the whole slide and nothing else", kSlide, 0.5F},
      {"a part of the slide", {{100, 100}, {900, 600}}, 2.0F},
      {"a wide view with everything inside", kWide, 0.4F},
      {"an empty view", {{10, 10}, {10, 500}}, 0.4F},
      {"no scale", kWide, 0.0F},
  };
  Fixture f;
  f.add(100, 100, 400, 300);
  // 1500 + 420 is 1920 and 700 + 380 is 1080, so a box ending exactly on the slide's edge doesn't
  // count as reaching out.
  f.add(1500, 700, 420, 380);  // touches the edges, stays inside
  for (const auto& c : cases)
    EXPECT_FALSE(so::surface(f.slide, f.map, c.visible, c.scale)) << c.name;
}

TEST(StageOverflow, AnElementHalfOutsideShowsOnTheSurfaceOverACutout) {
  Fixture f;
  f.add(100, 100, 400, 300);
  // The box ends at x 2100, 180 beyond the slide. The other box lies wholly inside and must not
  // appear on the surface.
  const Layer out = f.add(1800, 500, 300, 200);
  const auto surface = so::surface(f.slide, f.map, kWide, 0.4F);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->id, tessarine::engine::overflow_slide_id());
  EXPECT_EQ(surface->name, "Intro");
  // The surface is as large as the view in slide units; the scale of 0.4 doesn't shrink it.
  EXPECT_EQ(surface->size, (Vec2{2600, 1400}));
  EXPECT_EQ(surface->background.a, 0.0F);
  ASSERT_EQ(surface->layers.size(), 2U);
  EXPECT_EQ(surface->layers[0].id, out.id);
  // Positions are counted from the view's corner at -200, -100, so everything moves by 200, 100.
  EXPECT_EQ(surface->layers[0].transform.position, (out.transform.position + Vec2{200, 100}));
  const auto& cutout = surface->layers[1];
  EXPECT_EQ(cutout.name, "Slide cutout");
  EXPECT_EQ(cutout.id, so::cutout_layer_id());
  ASSERT_TRUE(cutout.matte);
  // Being inverted, the matte clears what lies under the cutout and keeps what lies around it.
  EXPECT_TRUE(cutout.matte->invert);
  EXPECT_EQ(cutout.matte->source, deck_model::MatteSource::Alpha);
  const so::Rect cut{{200, 100}, {2120, 1180}};
  EXPECT_EQ(so::frame_bounds(cutout.transform), cut);
  // The id's bytes spell the text.
  const auto id = so::cutout_layer_id();
  const auto bytes = id.bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "tsr-slide-cutout");
}

TEST(StageOverflow, AViewBesideTheSlideHasNoCutout) {
  Fixture f;
  // The box runs from x 1800 to 2400 and the view starts at 2000, past the slide's right edge at
  // 1920. No part of the slide is in view, so there is nothing to cut out.
  f.add(1800, 100, 600, 200);
  const auto surface = so::surface(f.slide, f.map, {{2000, 0}, {3000, 1000}}, 1.0F);
  ASSERT_TRUE(surface);
  ASSERT_EQ(surface->layers.size(), 1U);
  EXPECT_NE(surface->layers[0].id, so::cutout_layer_id());
}

TEST(StageOverflow, AMaskedGroupReachingOutIsWidenedUnlessItIsThreeD) {
  struct Case {
    std::string name;
    bool scene;
    bool widened;
  };
  const std::vector<Case> cases{{"a flat masked group", false, true},
                                {"a masked group with a 3D scene", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Layer& group = f.add_masked(1700, 100, 400, 300);
    if (c.scene) group.scene_3d.emplace();
    const auto surface = so::surface(f.slide, f.map, kWide, 0.4F);
    ASSERT_TRUE(surface);
    // The group and the cutout after it.
    ASSERT_EQ(surface->layers.size(), 2U);
    const auto& got = surface->layers[0];
    const auto& children = std::get<LayerKind::Group>(got.kind.value).layers;
    if (!c.widened) {
      EXPECT_EQ(got.transform.size, (Vec2{400, 300}));
      continue;
    }
    EXPECT_EQ(got.transform.size, (Vec2{2600, 1400}));
    // The children stay where they were on the slide (now in view units).
    const auto before =
        Transform2d::rect(1700, 100, 400, 300)
            .affine()
            .transform_point(
                std::get<LayerKind::Group>(group.kind.value).layers[0].transform.position);
    // Child positions are relative to the group, so each is mapped through its group's transform
    // before comparing. Widening changes that transform, and the children must be shifted to make
    // up for it. What remains is the view's offset of 200, 100.
    const auto after = got.transform.affine().transform_point(children[0].transform.position);
    EXPECT_NEAR(after.x, before.x + 200, 0.01);
    EXPECT_NEAR(after.y, before.y + 100, 0.01);
    // The widened box is the visible area.
    const so::Rect view{{0, 0}, {2600, 1400}};
    EXPECT_EQ(so::frame_bounds(got.transform), view);
  }
}

TEST(StageOverflow, ContentBoundsUniteTheSlideAndFiniteFrames) {
  Fixture f;
  f.add(-300, 200, 100, 100);
  f.add(1000, 1000, 500, 500);
  f.add(0, 0, std::numeric_limits<float>::infinity(), 10);
  // The first box sets the left edge at -300 and the second the bottom at 1500; the slide itself
  // sets the top at 0 and the right at 1920. The box of infinite width is left out, as it would
  // stretch the bounds without limit.
  const so::Rect want{{-300, 0}, {1920, 1500}};
  EXPECT_EQ(so::content_bounds(f.map, {1920, 1080}), want);
}

}  // namespace
