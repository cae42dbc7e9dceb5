/*
 * Gathers the top-level layers of a turned or lifted element into one plane group, then checks
 * where that plane lands and which element a point hits. Scene keeps the element list, the drawn
 * layers and the slide map in step, and its run method first builds the planes and then records
 * their frames in the map. Hit tests read those frames, so they are meaningful only after that
 * run. The last test skips this path and writes plane frames into a map by hand, which lets it set
 * depths and roots exactly.
 */
#include "tsr_deck/flat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::flat {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::Transform2d;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }
// The id is a hash of the text, so a test can work out the id it expects from the text alone.
LayerId lid(const std::string& text) { return LayerId::from_u128(deck_model::hash::stable_id(text)); }

// The same slide seen three ways: view holds the elements, slide the layers to draw, and map ties
// the two together by id. An element missing from one of them would not be handled as on a real
// slide, so add fills all three.
struct Scene {
  Props props;
  tsr_model::deck::Slide view;
  deck_model::Slide slide = deck_model::Slide::new_("planes");
  SlideMap map;

  Scene() {
    // Tests that set slide properties use Target::slide(4), which has to match this key.
    view.key = 4;
    // This background belongs to no element and stays at index 0, so the first element's layer or
    // plane is found at index 1.
    slide.layers.push_back(Layer::new_("bg", LayerKind::solid({0, 0, 0, 1}), Transform2d::rect(0, 0, 1920, 1080))
                               .with_id(lid("bg")));
  }
  // An element with one layer per name, each covering the frame.
  void add(std::uint64_t id, const Transform2d& frame, std::vector<std::string> names = {"l0"}) {
    tsr_model::deck::Element e;
    e.id = id;
    e.kind.tag = tsr_model::deck::ElementKind::Paragraph;
    view.elements.push_back(e);
    ElementMap entry;
    entry.id = id;
    entry.frame = frame;
    PartMap part;
    for (const auto& name : names) {
      // The element id goes into the hash, so elements 1 and 3 can both have a layer named "l0"
      // without sharing an id.
      const auto layer = lid(std::to_string(id) + name);
      part.layers.push_back(layer);
      slide.layers.push_back(Layer::new_(name, LayerKind::solid({1, 0, 0, 1}), frame).with_id(layer));
    }
    entry.parts.push_back(part);
    map.elements.push_back(entry);
  }
  void set(std::uint64_t id, std::string_view key, PropValue value) { props.set(Target::element(id), key, value); }
  void run() {
    // The order matters: map_frames works on the planes that this call has put on the slide and
    // noted in the map.
    elements(slide, map.elements, view, props);
    map_frames(slide, map);
  }
  // Lists top-level layers only; a layer that has moved into a group no longer appears.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& l : slide.layers) out.push_back(l.name);
    return out;
  }
};

TEST(FlatPlanes, ATurnedElementGetsOnePlaneAtItsFirstLayer) {
  Scene s;
  s.add(1, Transform2d::rect(100, 100, 200, 100));
  auto box = Transform2d::rect(600, 300, 400, 200);
  box.rotation = 0.3F;
  box.scale = {2.0F, 0.5F};
  s.add(2, box, {"bg", "l0"});
  s.add(3, Transform2d::rect(100, 700, 200, 100));
  // The element's mask wrapper moves with it.
  s.slide.layers.push_back(
      Layer::new_("masked", LayerKind::group({}), Transform2d::rect(0, 0, 10, 10)).with_id(mask::group_id_for(s.props, 2)));
  // So does its code clip group.
  code_motion::WalkthroughLayers walkthrough;
  // The clip group is found by the id stored here, so the layer pushed below has to carry the same
  // one.
  walkthrough.clip = std::pair{lid("clip"), code_motion::Rect{}};
  s.map.elements[1].walkthrough = walkthrough;
  s.slide.layers.push_back(Layer::new_("code-clip", LayerKind::group({}), Transform2d::rect(0, 0, 10, 10)).with_id(lid("clip")));
  s.set(2, "rotate-y", n(40));
  s.run();
  // The "bg" left at the top is the slide's own; the one of element 2 has gone into the plane. The
  // plane takes the place of that element's first layer, between elements 1 and 3, and the two
  // groups pushed last have left the top level.
  ASSERT_EQ(s.names(), (std::vector<std::string>{"bg", "l0", "flat-plane", "l0"}));
  const auto& plane = s.slide.layers[2];
  EXPECT_EQ(plane.id, lid("tsr-plane:2"));
  EXPECT_EQ(s.map.elements[1].extra_layer, plane.id);
  // The plane takes over the box's turn and scale, so the layers inside must give theirs up or
  // both would apply twice.
  EXPECT_EQ(plane.transform, box);
  ASSERT_TRUE(plane.flat);
  EXPECT_NEAR(plane.flat->rotation.y, 40 * 0.017453292F, 1e-6);
  EXPECT_TRUE(plane.flat->preserve_3d);
  const auto& inside = *plane.kind.children();
  // The element's two layers, its mask group and its clip group, in the order they had on the
  // slide.
  ASSERT_EQ(inside.size(), 4U);
  EXPECT_EQ(inside[0].name, "bg");
  EXPECT_EQ(inside[2].name, "masked");
  EXPECT_EQ(inside[3].name, "code-clip");
  // A layer posed like its box stands unturned and unscaled in the plane.
  EXPECT_NEAR(inside[1].transform.rotation, 0.0F, 1e-6);
  EXPECT_NEAR(inside[1].transform.scale.x, 1.0F, 1e-6);
  EXPECT_NEAR(inside[1].transform.scale.y, 1.0F, 1e-6);
  // The box is 400 by 200, so its centre is (200, 100) in its own units; the scale of 2 by 0.5
  // does not enter, as the plane applies it.
  EXPECT_NEAR(inside[1].transform.position.x, 200.0F, 1e-3) << "the box centre in box-local units";
  EXPECT_NEAR(inside[1].transform.position.y, 100.0F, 1e-3);
}

TEST(FlatPlanes, PlaneIdsFollowTheKey) {
  Scene keyed;
  keyed.add(7, Transform2d::rect(0, 0, 100, 100));
  keyed.set(7, "rotate-x", n(10));
  keyed.set(7, "key", t("hero"));
  keyed.run();
  // A key replaces the element id in the text that is hashed, so the plane's id does not depend on
  // the 7.
  EXPECT_EQ(keyed.slide.layers[1].id, lid("tsr-plane:key:hero"));

  Scene blank;
  blank.add(7, Transform2d::rect(0, 0, 100, 100));
  blank.set(7, "rotate-x", n(10));
  blank.set(7, "key", t(""));
  blank.run();
  EXPECT_EQ(blank.slide.layers[1].id, lid("tsr-plane:7"));
}

// On a slide that shows depth (a spatial deck, the slide not flat) an
// element's "depth" lifts it on a plane of its own.
TEST(FlatPlanes, DepthLiftsAnElementOnASpatialSlide) {
  struct Case {
    bool spatial, flat_slide;
    bool lifted;
  };
  const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    Scene s;
    // Setting this arrangement is what makes the deck spatial here; without it the depth of 80 has
    // no effect.
    if (c.spatial) s.props.set(Target::deck(), "theme.arrangement", t("ribbon"));
    if (c.flat_slide) s.props.set(Target::slide(4), "flat", PropValue::boolean(true));
    s.add(1, Transform2d::rect(0, 0, 100, 100));
    s.set(1, "depth", n(80));
    s.run();
    const auto& layer = s.slide.layers.at(1);
    EXPECT_EQ(layer.name == "flat-plane", c.lifted) << c.spatial << c.flat_slide;
    // The depth goes on the plane itself; a layer that was not lifted stays at 0.
    EXPECT_EQ(layer.world_depth, c.lifted ? 80.0F : 0.0F) << c.spatial << c.flat_slide;
  }
}

TEST(FlatPlanes, FlatElementsAndNestedLayersStay) {
  Scene depth;
  depth.add(1, Transform2d::rect(0, 0, 100, 100));
  depth.set(1, "depth", n(80));
  depth.run();
  EXPECT_EQ(depth.names(), (std::vector<std::string>{"bg", "l0"})) << "no depth on a flat slide";
  EXPECT_FALSE(depth.map.elements[0].plane.has_frame()) << "no 3D layer: no frames";

  Scene nested;
  nested.add(1, Transform2d::rect(0, 0, 100, 100));
  nested.set(1, "rotate-y", n(20));
  // Moves the element's only layer into an unrelated group, so that the element has a turn but no
  // layer of its own at the top level.
  auto inner = std::move(nested.slide.layers.back());
  nested.slide.layers.pop_back();
  nested.slide.layers.push_back(Layer::new_("other", LayerKind::group({}), Transform2d::rect(0, 0, 10, 10)));
  nested.slide.layers.back().kind.children()->push_back(std::move(inner));
  nested.run();
  EXPECT_EQ(nested.names(), (std::vector<std::string>{"bg", "other"})) << "only top-level layers are gathered";
}

TEST(FlatFrames, TurnedElementsAreHitWhereDrawn) {
  Scene s;
  s.add(1, Transform2d::rect(660, 290, 600, 500));
  s.set(1, "rotate-y", n(50));
  s.set(1, "perspective", n(800));
  s.run();
  const auto& entry = s.map.elements[0];
  ASSERT_EQ(entry.plane.facing, PlaneFrame::Facing::Facing);
  EXPECT_EQ(entry.plane.root, s.slide.layers[1].id) << "the plane roots its own 3D space";
  // Where the box's corners land.
  const auto near_top_left = entry.plane.projection.point(0, 0);
  // Points are given in the box's own units, so 600 is its right edge and not a position on the
  // slide.
  const auto far_top_right = entry.plane.projection.point(600, 0);
  ASSERT_TRUE(near_top_left && far_top_right);
  EXPECT_NE(near_top_left->y, 290.0F) << "the turned box is drawn in perspective";
  // Inside the drawn quad's middle, outside its flat box near a far corner.
  EXPECT_EQ(s.map.hit(960, 540), &entry);
  const float far_x = far_top_right->x;
  // Half the width is 300, and 300 times the cosine of 50 degrees is about 193, which puts the
  // right edge near 960 + 193 = 1153 before perspective; the flat box would reach 1260.
  EXPECT_LT(far_x, 1260.0F);
  EXPECT_EQ(s.map.hit((far_x + 1260.0F) / 2.0F, 540), nullptr) << "inside the flat box, outside the drawn plane";
}

// A half turn shows the element's back. As its back is hidden nothing is drawn, so even the centre
// of the box must not be hit.
TEST(FlatFrames, BackFacesAreNeverHit) {
  Scene s;
  s.add(1, Transform2d::rect(660, 290, 600, 500));
  s.set(1, "rotate-y", n(180));
  s.set(1, "backface-visibility", t("hidden"));
  s.run();
  EXPECT_EQ(s.map.elements[0].plane.facing, PlaneFrame::Facing::FacingAway);
  EXPECT_EQ(s.map.hit(960, 540), nullptr);
}

// Two elements on one shared 3D root: the one nearer at the point wins even
// when it is painted lower.
TEST(HitWhere, DepthOrdersElementsOfOneRoot) {
  // The projection leaves x and y as they are, and the matrix entry set below gives every point of
  // the plane the same depth, so a test can order planes by one number.
  const auto frame_at = [](float depth) {
    PlaneFrame f;
    f.projection = deck_model::flat::PlaneProjection::affine(Transform2d::rect(0, 0, 100, 100).affine());
    f.projection.matrix.cols[3][2] = depth;
    f.root = LayerId::from_u128(5);
    f.facing = PlaneFrame::Facing::Facing;
    return f;
  };
  SlideMap map;
  for (const std::uint64_t id : {1, 2, 3}) {
    ElementMap e;
    e.id = id;
    e.frame = Transform2d::rect(0, 0, 100, 100);
    map.elements.push_back(e);
  }
  map.elements[0].plane = frame_at(10);  // nearer, lowest
  map.elements[1].plane = frame_at(-5);
  map.elements[2].plane = frame_at(0);  // on top
  // Painting order would choose element 3, but all three share a root and 10 is greater than 0 and
  // -5, so element 1 wins.
  EXPECT_EQ(map.hit(50, 50)->id, 1U);
  // Now element 1 has a root of its own. The topmost element is 3, and on its root it only has to
  // beat element 2, at 0 against -5.
  map.elements[0].plane.root = LayerId::from_u128(6);
  EXPECT_EQ(map.hit(50, 50)->id, 3U) << "another root does not compete";

  // Flat elements: paint order, the predicate, and edges inside.
  SlideMap flat;
  // These entries get no plane frame, so the hit test falls back on their plain boxes.
  for (const std::uint64_t id : {1, 2}) {
    ElementMap e;
    e.id = id;
    e.frame = Transform2d::rect(0, 0, 100, 100);
    flat.elements.push_back(e);
  }
  EXPECT_EQ(flat.hit(50, 50)->id, 2U);
  const auto unlocked = [](const ElementMap& e) { return e.id != 2; };
  EXPECT_EQ(flat.hit_where(unlocked, 50, 50)->id, 1U) << "a locked top element lets the one below be hit";
  EXPECT_EQ(flat.hit(100, 100)->id, 2U) << "the right and bottom edges are inside";
  EXPECT_EQ(flat.hit(100.5F, 50), nullptr);
  EXPECT_EQ(SlideMap().hit(0, 0), nullptr);
}

}  // namespace
}  // namespace tsr_deck::flat
