/*
 * Checks how flat layers are projected onto the slide and which of them lie under a point.
 * PlaneProjection chains box transforms, flat rotation, depth and perspective into one matrix, and
 * can map points forwards or back into a layer's own box. plane_hits uses such mappings to list
 * layers topmost first, or by depth inside groups that preserve 3D. The tests build small layer
 * trees with fixed ids, so the expected order is a plain list of numbers. The matrix inverse is
 * tested at the end.
 */
#include "deck_model/plane.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "deck_model/layer.hpp"

namespace {

using namespace deck_model;
using flat::FlatTransform;
using flat::PlaneHit;
using flat::PlaneProjection;

constexpr float plane_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float pi = std::numbers::pi_v<float>;

// The default box covers 0 to 100 on both axes, so its anchor is at (50, 50), the centre used in
// the worked cases below.
Layer plane_solid(u128 id, Transform2d box = Transform2d::rect(0, 0, 100, 100)) {
  return Layer::new_("solid", LayerKind::solid(Color::rgba(1, 1, 1, 1)), box)
      .with_id(LayerId::from_u128(id));
}

Layer plane_group(u128 id, std::vector<Layer> children, Transform2d box) {
  return Layer::new_("group", LayerKind::group(std::move(children)), box)
      .with_id(LayerId::from_u128(id));
}

// Depth is positive towards the viewer. Without a perspective the depth changes only the order,
// not the size.
FlatTransform flat_of(Vec2 rotation, float depth = 0.0F,
                      std::optional<float> perspective = std::nullopt) {
  FlatTransform f;
  f.rotation = rotation;
  f.depth = depth;
  f.perspective = perspective;
  return f;
}

std::vector<u128> hit_ids(const std::vector<PlaneHit>& hits) {
  std::vector<u128> ids;
  // A hit refers to its layer through h.layer, so the tests keep the searched layers in a named
  // vector for as long as they read the hits.
  for (const PlaneHit& h : hits) ids.push_back(h.layer->id.as_u128());
  return ids;
}

// Compares entry by entry with a tolerance, since chained products round differently. The label
// tells which comparison failed.
void expect_near(const Mat4& a, const Mat4& b, const std::string& what) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a.cols[c][r], b.cols[c][r], 1e-4F) << what;
  }
}

TEST(PlaneProjection, FacingFollowsTheDeterminantsSign) {
  struct Case {
    std::string_view name;
    Affine2 map;
    // The expected sign of the determinant. A determinant of +0 counts as facing the viewer.
    float want;  // NaN for NaN
  };
  const Case cases[] = {
      {"identity", {}, 1.0F},
      {"mirrored in x", {{-1.0F, 0.0F}, {0.0F, 1.0F}, {}}, -1.0F},
      {"collapsed to +0", {{0.0F, 0.0F}, {0.0F, 1.0F}, {}}, 1.0F},
      {"NaN", {{plane_nan, 0.0F}, {0.0F, 1.0F}, {}}, plane_nan},
  };
  for (const Case& c : cases) {
    const float got = PlaneProjection::affine(c.map).facing;
    // NaN never equals itself, so it needs its own test instead of EXPECT_EQ.
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.name;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
  // Maps x to 5 - x. Applied twice it takes 1 to 4 and back to 1, and the two sign changes cancel,
  // so the facing is 1 again.
  const Affine2 mirror{{-1.0F, 0.0F}, {0.0F, 1.0F}, {5.0F, 0.0F}};
  const PlaneProjection twice =
      PlaneProjection::then_affine(PlaneProjection::affine(mirror), mirror);
  EXPECT_EQ(twice.facing, 1.0F);
  EXPECT_EQ(twice.point(1.0F, 2.0F), (Vec2{1.0F, 2.0F}));
}

TEST(PlaneProjection, AZeroFlatTransformChangesNothing) {
  // Rotation, uneven scale and skew are all set, so a difference in how the two paths combine them
  // would show in the matrix.
  Transform2d t = Transform2d::rect(30, 40, 200, 100);
  t.rotation = 0.4F;
  t.scale = {1.5F, -0.5F};
  t.skew = {0.1F, 0.0F};
  const PlaneProjection plain =
      PlaneProjection::layer(PlaneProjection::identity(), t, std::nullopt);
  const PlaneProjection zero =
      PlaneProjection::layer(PlaneProjection::identity(), t, FlatTransform{});
  expect_near(zero.matrix, plain.matrix, "zero flat");
  EXPECT_EQ(zero.facing, -1.0F);  // the negative scale mirrors the box
  expect_near(plain.matrix, PlaneProjection::affine(t.affine()).matrix, "affine");
}

TEST(PlaneProjection, PerspectiveAroundTheAnchor) {
  // Pushed 500 towards the viewer at a distance of 1000: w = 0.5, so the box
  // doubles about its anchor (50, 50).
  const PlaneProjection p = PlaneProjection::layer(
      PlaneProjection::identity(), Transform2d::rect(0, 0, 100, 100), flat_of({}, 500.0F, 1000.0F));
  // The point lies 50 to the right of the anchor. Dividing by w = 0.5 makes that 100, so it lands
  // at 150, while y is on the anchor and stays.
  const std::optional<Vec2> out = p.point(100.0F, 50.0F);
  ASSERT_TRUE(out);
  EXPECT_NEAR(out->x, 150.0F, 1e-3F);
  EXPECT_NEAR(out->y, 50.0F, 1e-3F);
  // The way back must undo the division by w as well and return the original box point.
  const std::optional<Vec2> back = p.local_at(150.0F, 50.0F);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 100.0F, 1e-3F);
  EXPECT_NEAR(back->y, 50.0F, 1e-3F);
  ASSERT_TRUE(p.depth_at(150.0F, 50.0F));
  // The depth is divided by w like x and y: 500 / 0.5 = 1000.
  EXPECT_NEAR(*p.depth_at(150.0F, 50.0F), 1000.0F, 1e-2F);

  // At the perspective distance itself w is 0: nothing to project.
  const PlaneProjection behind =
      PlaneProjection::layer(PlaneProjection::identity(), Transform2d::rect(0, 0, 100, 100),
                             flat_of({}, 1000.0F, 1000.0F));
  EXPECT_EQ(behind.point(10.0F, 10.0F), std::nullopt);
  EXPECT_EQ(behind.local_at(10.0F, 10.0F), std::nullopt);
}

TEST(PlaneProjection, PerspectiveDistancesThatDoNotCount) {
  // The factor is -1 / distance, and 0 stands for no perspective. Missing, NaN, zero and negative
  // distances all give 0, while a positive distance below 1 is raised to 1 first.
  EXPECT_EQ(flat::perspective_factor(std::nullopt), 0.0F);
  EXPECT_EQ(flat::perspective_factor(plane_nan), 0.0F);
  EXPECT_EQ(flat::perspective_factor(0.0F), 0.0F);
  EXPECT_EQ(flat::perspective_factor(-5.0F), 0.0F);
  EXPECT_EQ(flat::perspective_factor(0.5F), -1.0F);  // at least 1
  EXPECT_EQ(flat::perspective_factor(800.0F), -1.0F / 800.0F);
  // Camera perspective off leaves the projection as it was.
  const PlaneProjection p = PlaneProjection::affine({{2.0F, 0.0F}, {0.0F, 2.0F}, {1.0F, 1.0F}});
  expect_near(PlaneProjection::camera(p, false, 10.0F, 10.0F, 100.0F).matrix, p.matrix, "off");
  EXPECT_NE(PlaneProjection::camera(p, true, 10.0F, 10.0F, 100.0F).matrix, p.matrix);
  // The third column multiplies a point's z. With it zeroed, whatever depth the content has no
  // longer affects the result.
  EXPECT_EQ(p.flatten_depth().matrix.cols[2], (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(PlaneHits, BackFacesThatHideThemselvesAreNotHit) {
  Layer back = plane_solid(1);
  // Half a turn about y shows the back of the layer and swaps left and right about the centre, so
  // x = 30 hits the box at 70.
  back.flat = flat_of({0.0F, pi});
  {
    const std::vector<Layer> layers{back};
    const auto hits = flat::plane_hits(layers, 30.0F, 50.0F);
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_NEAR(hits[0].point.x, 70.0F, 1e-3F);  // mirrored
    EXPECT_NEAR(hits[0].point.y, 50.0F, 1e-3F);
  }
  back.flat->hide_backface = true;
  const std::vector<Layer> hidden{back};
  EXPECT_TRUE(flat::plane_hits(hidden, 30.0F, 50.0F).empty());
  // Facing the viewer, hiding back faces changes nothing.
  back.flat->rotation = {};
  // The vector holds a copy of the layer, so a new one is made after each change to back.
  const std::vector<Layer> facing{back};
  EXPECT_EQ(flat::plane_hits(facing, 30.0F, 50.0F).size(), 1U);
}

TEST(PlaneHits, SkipsLayersThatCannotBeHit) {
  struct Case {
    std::string_view name;
    std::function<void(Layer&)> change;
    bool hit;
  };
  // The opacity must be above 0.01: that value itself is not hit, 0.011 is. NaN fails the
  // comparison and is skipped as well.
  const Case cases[] = {
      {"opacity 0.01", [](Layer& l) { l.opacity = 0.01F; }, false},
      {"opacity 0.011", [](Layer& l) { l.opacity = 0.011F; }, true},
      {"opacity NaN", [](Layer& l) { l.opacity = plane_nan; }, false},
      {"hidden", [](Layer& l) { l.visible = false; }, false},
      {"a matte", [](Layer& l) { l.matte = Matte{}; }, false},
      {"an adjustment", [](Layer& l) { l.kind = LayerKind::adjustment(); }, false},
      {"inside a half-transparent group at 0.02",
       [](Layer& l) {
         // Opacities multiply down the tree. The child's 0.02 would be enough on its own, but 0.02
         // * 0.5 = 0.01 is not above the limit.
         l.opacity = 0.02F;
         Layer child = l;
         l = plane_group(9, {child}, Transform2d::rect(0, 0, 100, 100));
         // Set after l has been replaced by the group, so this is the group's opacity and the
         // child keeps 0.02.
         l.opacity = 0.5F;
       },
       false},
  };
  for (const Case& c : cases) {
    Layer l = plane_solid(1);
    c.change(l);
    const std::vector<Layer> layers{l};
    EXPECT_EQ(flat::plane_hits(layers, 50.0F, 50.0F).size(), c.hit ? 1U : 0U) << c.name;
  }
}

TEST(PlaneHits, BoxTestIsInclusive) {
  struct Case {
    float x, y;
    bool hit;
  };
  // Points exactly on the edges count as inside, and 0.01 beyond them does not.
  const Case cases[] = {
      {100.0F, 100.0F, true}, {0.0F, 0.0F, true}, {100.01F, 50.0F, false}, {50.0F, -0.01F, false}};
  const std::vector<Layer> layers{plane_solid(1)};
  for (const Case& c : cases) {
    const auto hits = flat::plane_hits(layers, c.x, c.y);
    ASSERT_EQ(hits.size(), c.hit ? 1U : 0U) << c.x << ", " << c.y;
    if (c.hit) {
      EXPECT_EQ(hits[0].point, (Vec2{c.x, c.y}));
    }
  }
}

TEST(PlaneHits, TopmostFirstThroughFlattenedGroups) {
  // Its depth of 20 would matter only in a group that preserves 3D. The group below has no flat
  // transform, so the list order decides.
  Layer raised = plane_solid(3, Transform2d::rect(10, 10, 50, 50));
  raised.flat = flat_of({}, 20.0F);
  // The group lies at (100, 100); its children are hit in its own box and
  // share the group's depth.
  const std::vector<Layer> layers = {
      plane_solid(1, Transform2d::rect(0, 0, 400, 400)),
      plane_group(2, {raised, plane_solid(4, Transform2d::rect(0, 0, 200, 200))},
            Transform2d::rect(100, 100, 200, 200)),
  };
  const auto hits = flat::plane_hits(layers, 120.0F, 130.0F);
  // Later siblings lie on top, so 4 comes before 3. The group itself is not reported as a hit; its
  // id shows up only in the path.
  EXPECT_EQ(hit_ids(hits), (std::vector<u128>{4, 3, 1}));
  ASSERT_EQ(hits.size(), 3U);
  EXPECT_EQ(hits[0].path, (std::vector<LayerId>{LayerId::from_u128(2)}));
  // Points are given in the hit layer's own box: (120, 130) less the group's corner (100, 100) is
  // (20, 30).
  EXPECT_EQ(hits[0].point, (Vec2{20.0F, 30.0F}));
  EXPECT_EQ(hits[1].depth, 0.0F);  // the group's depth, not its own 20
  EXPECT_TRUE(hits[2].path.empty());
}

TEST(PlaneHits, FlatThreeDGroupsOrderTheirChildrenByDepth) {
  Layer near = plane_solid(10);
  near.flat = flat_of({}, 30.0F);
  Layer middle = plane_solid(11);
  middle.flat = flat_of({}, 10.0F);
  Layer tie = plane_solid(12);
  tie.flat = flat_of({}, 10.0F);
  // Has no rotation or depth of its own, so the children's depths carry through unchanged.
  FlatTransform keep;
  keep.preserve_3d = true;
  // An inner flat-3D group: its hits join the outer context before sorting.
  Layer inner = plane_group(5, {tie}, Transform2d::rect(0, 0, 100, 100));
  inner.flat = keep;
  // The list order is the reverse of the expected one, apart from layer 13: the highest depth is
  // placed at the bottom, so sorting by depth has to bring it up.
  Layer outer = plane_group(4, {near, middle, inner, plane_solid(13)}, Transform2d::rect(0, 0, 100, 100));
  outer.flat = keep;
  ASSERT_TRUE(outer.preserves_flat_3d());
  const std::vector<Layer> layers{outer};
  const auto hits = flat::plane_hits(layers, 50.0F, 50.0F);
  // Topmost first, then by depth: tie (inside inner) and middle share a
  // depth and keep that order.
  EXPECT_EQ(hit_ids(hits), (std::vector<u128>{10, 12, 11, 13}));
  ASSERT_EQ(hits.size(), 4U);
  EXPECT_NEAR(hits[0].depth, 30.0F, 1e-4F);
  // The path runs from the outermost group inwards.
  EXPECT_EQ(hits[1].path, (std::vector<LayerId>{LayerId::from_u128(4), LayerId::from_u128(5)}));
}

TEST(PlaneHits, ChildPerspectiveCentresOnTheGroupsAnchor) {
  // A child pushed 500 towards the viewer under a child perspective of 1000
  // doubles about the group's anchor (50, 50).
  Layer child = plane_solid(2);
  child.flat = flat_of({}, 500.0F);
  FlatTransform keep;
  keep.preserve_3d = true;
  // Set on the group, not on the child, so the centre of the perspective is the group's anchor.
  keep.child_perspective = 1000.0F;
  Layer outer = plane_group(1, {child}, Transform2d::rect(0, 0, 100, 100));
  outer.flat = keep;
  const std::vector<Layer> layers{outer};
  const auto hits = flat::plane_hits(layers, 140.0F, 50.0F);
  ASSERT_EQ(hits.size(), 1U);
  // x = 140 is 90 from the anchor. Halving that for the doubled size gives 45, so the point in the
  // child's box is 95.
  EXPECT_NEAR(hits[0].point.x, 95.0F, 1e-3F);
  EXPECT_NEAR(hits[0].point.y, 50.0F, 1e-3F);
  EXPECT_NEAR(hits[0].depth, 1000.0F, 1e-2F);
  // The doubled child reaches from -50 to 150, so 160 misses it.
  EXPECT_TRUE(flat::plane_hits(layers, 160.0F, 50.0F).empty());

  // Without it the child keeps its size and the point lies outside.
  std::vector<Layer> flat_layers = layers;
  // At its normal size the child ends at 100, well short of 140.
  flat_layers[0].flat->child_perspective.reset();
  EXPECT_TRUE(flat::plane_hits(flat_layers, 140.0F, 50.0F).empty());
}

}  // namespace

namespace {

TEST(Mat4, InverseUndoesTheMatrixAndRefusesSingularOnes) {
  using deck_model::Mat4;
  // A quarter turn with uneven scale, a shift, and a perspective entry of -0.25 in the last row,
  // so an inverse that assumes an affine matrix would fail.
  Mat4 m = Mat4::translation({1.0F, -2.0F, 3.0F});
  m.cols[0] = {0.0F, 2.0F, 0.0F, 0.0F};
  m.cols[1] = {-1.0F, 0.0F, 0.0F, 0.0F};
  m.cols[2] = {0.0F, 0.0F, 0.5F, -0.25F};
  const std::optional<Mat4> inv = m.inverse();
  ASSERT_TRUE(inv);
  // Both orders are checked, because the matrices do not commute in general and each product must
  // give the identity.
  expect_near(m * *inv, Mat4::identity(), "m * inverse");
  expect_near(*inv * m, Mat4::identity(), "inverse * m");

  Mat4 flat = Mat4::identity();
  // A zero column makes the determinant 0, so there is no inverse and the result is empty rather
  // than a matrix of infinities.
  flat.cols[2] = {0.0F, 0.0F, 0.0F, 0.0F};
  EXPECT_EQ(flat.inverse(), std::nullopt);
  Mat4 broken = Mat4::identity();
  // One NaN entry is enough to make the result empty, so no NaN matrix reaches the caller.
  broken.cols[0][0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(broken.inverse(), std::nullopt);
}

}  // namespace
