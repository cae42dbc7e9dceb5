// Flat-depth paint order (pure geometry), group eyes, and layers drawn in
// 3D planes by the compositor.
#include "deck_comp/flat_depth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_comp/gpu.hpp"
#include "offscreen_fixture.hpp"

namespace {

using deck_comp::compositor::QuadUniform;
using deck_comp::flat_depth::Fragment;
using deck_comp::flat_depth::Polygon;
using deck_comp::offscreen::RgbaImage;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Transform2d;

// A 100 x 100 quad at depth z = dz_dx x + z0, seen without perspective.
QuadUniform record(float dz_dx, float z0, float tx = 0) {
  QuadUniform u;
  u.m0 = {1, 0, 0, 1};
  u.m1 = {tx, 0, 0, 0};
  u.rect = {0, 0, 100, 100};
  // With dz_dx 1 and z0 -50 the depth runs from -50 at x 0 to 50 at x 100.
  u.depth = {dz_dx, 0, z0, 1};
  // The first three numbers give w = 0x + 0y + 1, the same at every corner, which is what takes
  // perspective out.
  u.projection = {0, 0, 1, 0.001F};
  return u;
}

// Each polygon carries its record's place in the list as its draw number, and order() prints that
// number. A quad that yields no polygon fails the test and is left out, while the later ones keep
// their numbers.
std::vector<Polygon> polygons(const std::vector<QuadUniform>& records) {
  std::vector<Polygon> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto polygon = Polygon::quad(static_cast<std::uint32_t>(i), records[i].rect, records[i]);
    EXPECT_TRUE(polygon) << "quad " << i;
    if (polygon) out.push_back(std::move(*polygon));
  }
  return out;
}

// Whole quads print as a number and cut pieces as a number with a t: "1 0 " is two whole quads,
// "0t 1 0t " is quad 0 in two triangles around quad 1.
std::string order(const std::vector<Fragment>& fragments) {
  std::string out;
  for (const auto& f : fragments) out += std::to_string(f.draw) + (f.triangle ? "t " : " ");
  return out;
}

TEST(FlatDepth, ParallelQuadsPaintTheFartherFirst) {
  // Larger z is nearer the viewer.
  const std::vector<std::vector<QuadUniform>> lists = {{record(0, 10), record(0, -10)},
                                                       {record(0, -10), record(0, 10)}};
  // The numbers are places in the list, not depths. In the first list quad 0 lies at z 10 and is
  // nearer, so quad 1 is painted first; the second list swaps the depths and so the order.
  const std::string want[] = {"1 0 ", "0 1 "};
  for (std::size_t i = 0; i < lists.size(); ++i)
    EXPECT_EQ(order(deck_comp::flat_depth::paint_order(polygons(lists[i]))), want[i])
        << "list " << i;
}

TEST(FlatDepth, IntersectingQuadsSplitAroundTheSplitter) {
  // Quad 0 tilts through quad 1's plane at x = 50: its left part is farther.
  const auto fragments =
      deck_comp::flat_depth::paint_order(polygons({record(1, -50), record(0, 0)}));
  const auto splitter =
      std::ranges::find_if(fragments, [](const Fragment& f) { return f.draw == 1; });
  // This has to stop the test, since the code below dereferences the splitter and steps one past
  // it.
  ASSERT_NE(splitter, fragments.end());
  EXPECT_FALSE(splitter->triangle) << "the splitter is painted whole";
  const auto before = std::ranges::subrange(fragments.begin(), splitter);
  const auto after = std::ranges::subrange(splitter + 1, fragments.end());
  // Both sides need at least one piece, or the loops below would pass without checking anything.
  EXPECT_FALSE(before.empty());
  EXPECT_FALSE(after.empty());
  for (const auto& f : before) {
    ASSERT_TRUE(f.triangle) << order(fragments);
    // The cut's own corners lie on x 50, so a small slack allows for rounding.
    for (const auto& p : *f.triangle) EXPECT_LE(p[0], 50.001F) << "the far part comes first";
  }
  for (const auto& f : after) {
    ASSERT_TRUE(f.triangle) << order(fragments);
    for (const auto& p : *f.triangle) EXPECT_GE(p[0], 49.999F) << "the near part comes last";
  }
}

TEST(FlatDepth, QuadsBehindTheEyeAndEdgeOnQuads) {
  QuadUniform behind = record(0, 0);
  behind.projection = {0, 0, -1, 0.001F};  // w = -1 at every corner
  // No corner is in front of the eye, so nothing is left after clipping and there is no polygon.
  // Callers must test the result before they use it.
  EXPECT_FALSE(Polygon::quad(0, behind.rect, behind));
  // Half behind: clipped, no longer the whole quad.
  QuadUniform half = record(0, 0);
  // Here w is 0.02x - 1: -1 at x 0, zero at x 50 and 1 at x 100, so the left half has to go.
  half.projection = {0.02F, 0, -1, 0.001F};
  const auto clipped = Polygon::quad(0, half.rect, half);
  ASSERT_TRUE(clipped);
  EXPECT_FALSE(clipped->whole_quad);
  // The cut runs where w reaches 0.001, just short of zero, so that a later division by w stays
  // finite. The 1e-6 allows for rounding at the new corners.
  for (const auto& v : clipped->vertices) EXPECT_GE(v.position[3], 0.001F - 1e-6F);

  // Seen edge-on: the quad's x does not reach the screen, only its depth.
  QuadUniform edge = record(1, 0);
  // With these zeros every point lands on screen x 0, while the depth still runs from 0 to 100.
  edge.m0 = {0, 0, 0, 1};
  const auto edge_on = Polygon::quad(0, edge.rect, edge);
  ASSERT_TRUE(edge_on);
  // The polygon exists, but it has no face towards the viewer and therefore no plane to sort
  // others against.
  EXPECT_FALSE(Polygon::plane(*edge_on));
  EXPECT_EQ(order(deck_comp::flat_depth::paint_order(polygons({edge, edge, edge}))), "0 1 2 ")
      << "edge-on quads keep their order";
  // An edge-on quad in the middle is never the splitter, so nothing splits
  // the quads that its line crosses.
  const auto mixed =
      deck_comp::flat_depth::paint_order(polygons({record(0, 5), edge, record(0, -5)}));
  // Draw 1 is exempt because it may be cut itself: its depth runs from 0 to 100 and passes through
  // the quad at z 5. Draws 0 and 2 must stay whole.
  EXPECT_TRUE(std::ranges::none_of(mixed, [](const Fragment& f) {
    return f.draw != 1 && f.triangle;
  })) << order(mixed);
}

// An eye given in slide space is taken through the inverse of each group's transform, and a nested
// group starts from its parent's result. The expected values are worked out by hand from the same
// affine matrices.
TEST(FlatDepth, GroupEyesInTheirGroupsSpace) {
  auto scene_group = [](float x, float y, float scale, std::vector<Layer> children) {
    Layer g =
        Layer::new_("g", LayerKind::group(std::move(children)), Transform2d::rect(x, y, 200, 100));
    g.transform.scale = {scale, scale};
    g.scene_3d = deck_model::GroupScene{};
    return g;
  };
  const Layer inner = scene_group(0, 0, 1, {});
  const Layer outer = scene_group(100, 50, 2, {inner});
  // A scale of 0 makes the determinant 0, so the transform has no inverse. The group inside has
  // scale 1 but can only be reached through it.
  const Layer squashed = scene_group(0, 0, 0, {scene_group(0, 0, 1, {})});
  deck_comp::compositor::GroupEyes eyes;
  const std::vector<Layer> layers{outer, squashed};
  deck_comp::compositor::group_eyes(layers, {300, 250, 5}, eyes);
  const auto m = outer.transform.affine();
  const float det = m.x_axis.x * m.y_axis.y - m.y_axis.x * m.x_axis.y;
  const float dx = 300 - m.translation.x, dy = 250 - m.translation.y;
  // This is the inverse of the 2 x 2 part applied to the offset from the translation. For the
  // outer group, scaled by 2 and not turned, det is 4 and lx is 2 * dx / 4 = dx / 2.
  const float lx = (m.y_axis.y * dx - m.y_axis.x * dy) / det,
              ly = (-m.x_axis.y * dx + m.x_axis.x * dy) / det;
  ASSERT_TRUE(eyes.contains(outer.id));
  EXPECT_NEAR(eyes[outer.id].x, lx, 1e-3);
  EXPECT_NEAR(eyes[outer.id].y, ly, 1e-3);
  // The distance is passed on as it is; the group's scale of 2 does not change it.
  EXPECT_EQ(eyes[outer.id].distance, 5);
  ASSERT_TRUE(eyes.contains(inner.id)) << "a group inside gets the eye mapped on";
  const auto n = inner.transform.affine();
  // The inner group has scale 1, so only its translation comes off, and it comes off the outer
  // group's result, not the slide's eye.
  EXPECT_NEAR(eyes[inner.id].x, lx - n.translation.x, 1e-3);
  EXPECT_EQ(eyes.size(), 2U) << "the zero-scale group and the group inside it get no eye";
}

// Renders slides of 320 x 180 units into a target of the same size, so slide units are pixels and
// layer edges can be compared with counted columns.
class PlaneTest : public deck_comp_test::OffscreenTest {
 protected:
  RgbaImage render(const deck_model::Slide& slide, const std::string& name) {
    auto image = gpu->render(*comp, slide, 320, 180);
    EXPECT_TRUE(image) << image.error();
    // A failed render is recorded above and then replaced by an all-zero picture, so that the
    // calling test can go on to its own checks without reading a missing image.
    if (!image) return RgbaImage{320, 180, std::vector<std::uint8_t>(320 * 180 * 4)};
    deck_comp_test::keep(*image, "plane-" + name);
    return std::move(*image);
  }
  static deck_model::Slide slide_of(std::vector<Layer> layers) {
    deck_model::Slide slide = deck_model::Slide::new_("planes");
    slide.size = {320, 180};
    slide.background = Color::rgba(0, 0, 0, 1);
    slide.layers = std::move(layers);
    return slide;
  }
  // Lit pixels of a column.
  static int height_at(const RgbaImage& image, std::uint32_t x) {
    int n = 0;
    // Only the red channel is looked at, so white and red layers count and blue ones do not.
    for (std::uint32_t y = 0; y < image.height; ++y)
      n += deck_comp_test::pixel(image, x, y)[0] > 128 ? 1 : 0;
    return n;
  }
  // Counts over the 20 middle rows, so a span of 60 columns gives at most 1200. The limit on blue
  // keeps white pixels out.
  static int red_in(const RgbaImage& image, std::uint32_t x0, std::uint32_t x1) {
    int n = 0;
    for (std::uint32_t y = 80; y < 100; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        const auto p = deck_comp_test::pixel(image, x, y);
        n += p[0] > 200 && p[2] < 50 ? 1 : 0;
      }
    return n;
  }
};

TEST_F(PlaneTest, ALayerTurnedAboutYReadsTallerAtItsNearEdge) {
  if (gpu == nullptr) return;
  Layer card = Layer::new_("card", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                           Transform2d::rect(80, 30, 160, 120));
  card.flat = deck_model::flat::FlatTransform{};
  card.flat->rotation = {0, 30.0F * std::numbers::pi_v<float> / 180};
  // The card reaches 80 to either side of its axis, so at 30 degrees its edges lie 80 * sin 30 =
  // 40 nearer and farther. With the usual perspective division the scales are 400 / 360 = 1.11 and
  // 400 / 440 = 0.91, or about 133 and 109 rows for a height of 120.
  card.flat->perspective = 400;
  const auto image = render(slide_of({card}), "turned");
  // Turned by +30 degrees about y, the left edge comes towards the viewer.
  const int left = height_at(image, 100), right = height_at(image, 210);
  EXPECT_GT(left, right + 8) << "near (left) " << left << ", far (right) " << right;
  // The upper bound shows that the near side does not fill the picture's whole height, and the
  // lower one that the far side is really drawn.
  EXPECT_LT(left, 180);
  EXPECT_GT(right, 60);
  EXPECT_EQ(height_at(image, 160), 120) << "the anchor column keeps its height";
  EXPECT_TRUE(comp->warnings().empty());
}

TEST_F(PlaneTest, ATurnedAwayLayerThatHidesItsBackIsDropped) {
  if (gpu == nullptr) return;
  // Both settings are drawn because a count of 0 alone would also fit a card that never appears.
  for (const bool hide : {false, true}) {
    Layer card = Layer::new_("card", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                             Transform2d::rect(80, 30, 160, 120));
    card.flat = deck_model::flat::FlatTransform{};
    // Past 90 degrees the back faces the viewer. Column 160 lies on the turning axis, so a card
    // that is shown keeps its height of 120 there.
    card.flat->rotation = {0, 160.0F * std::numbers::pi_v<float> / 180};
    card.flat->hide_backface = hide;
    const auto image = render(slide_of({card}), hide ? "back-hidden" : "back-shown");
    EXPECT_EQ(height_at(image, 160), hide ? 0 : 120)
        << (hide ? "hidden back face" : "shown back face");
  }
}

TEST_F(PlaneTest, ATransitionDrawsInItsGroupsPlane) {
  if (gpu == nullptr) return;
  // Push half way (outgoing red on the left, incoming blue on the right) on
  // a group turned so that its left edge comes nearer.
  auto side = [](Color c) {
    return Layer::new_("side", LayerKind::solid(c), Transform2d::rect(0, 0, 160, 120));
  };
  Layer g =
      Layer::new_("transition",
                  LayerKind::group({side(Color::rgba(1, 0, 0, 1)), side(Color::rgba(0, 0, 1, 1))}),
                  Transform2d::rect(80, 30, 160, 120));
  g.effects.push_back(deck_model::EffectInstance(
      "transition:push", {{"progress", deck_model::ParamValue::number(0.5)}}));
  // The turn belongs to the group, not to its two sides, so the finished transition has to turn as
  // one picture.
  g.flat = deck_model::flat::FlatTransform{};
  g.flat->rotation = {0, 30.0F * std::numbers::pi_v<float> / 180};
  g.flat->perspective = 400;
  const auto image = render(slide_of({g}), "transition-turned");
  // Works like height_at but with a choice of channel, since the two halves are told apart by red
  // (0) and blue (2).
  auto column = [&](std::uint32_t x, int channel) {
    int n = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
      n += deck_comp_test::pixel(image, x, y)[channel] > 128 ? 1 : 0;
    return n;
  };
  EXPECT_GT(column(110, 0), column(200, 2) + 8)
      << "the red (near) half is taller than the blue (far) half";
  EXPECT_EQ(column(200, 0), 0) << "no red on the far half";
  // A missing blue half would have height 0 and still pass the comparison of heights above.
  EXPECT_GT(column(200, 2), 60);
}

TEST_F(PlaneTest, AFlat3DGroupsChildBlendsWithWhatLiesBelow) {
  if (gpu == nullptr) return;
  // The children of a flat-3D group are drawn straight into the slide, so
  // one that blends with its backdrop needs a copy of what lies below; a
  // plain group around it changes nothing.
  Layer red = Layer::new_("red", LayerKind::solid(Color::rgba(1, 0, 0, 1)), Transform2d::rect(0, 0, 320, 180));
  Layer white = Layer::new_("white", LayerKind::solid(Color::rgba(1, 1, 1, 1)), Transform2d::rect(80, 40, 160, 100));
  // Difference of white over red gives (|1 - 1|, |1 - 0|, |1 - 0|), which is cyan. Without the
  // copy of the backdrop the red below could not cancel the red of the white layer.
  white.blend = deck_model::BlendMode::Difference;
  Layer g = Layer::new_("scene", LayerKind::group({white}), Transform2d::rect(0, 0, 320, 180));
  g.flat = deck_model::flat::FlatTransform{};
  g.flat->preserve_3d = true;
  Layer plain = Layer::new_("plain", LayerKind::group({g}), Transform2d::rect(0, 0, 320, 180));
  for (const auto& top : {g, plain}) {
    const auto image = render(slide_of({red, top}), "difference-" + top.name);
    EXPECT_TRUE(deck_comp_test::near(deck_comp_test::pixel(image, 160, 90), {0, 255, 255, 255}, 2))
        << top.name << ": " << deck_comp_test::text(deck_comp_test::pixel(image, 160, 90));
    // The white layer starts at (80, 40), so this point must keep the plain red of the backdrop.
    EXPECT_TRUE(deck_comp_test::near(deck_comp_test::pixel(image, 20, 20), {255, 0, 0, 255}, 2)) << top.name;
  }
}

TEST_F(PlaneTest, CrossingPlanesOfAFlat3DGroupPaintBackToFront) {
  if (gpu == nullptr) return;
  // Both planes span x 60 to 260 and turn about x 160, so opposite angles make them cross in that
  // column.
  auto plane = [](Color color, float degrees) {
    Layer l = Layer::new_("plane", LayerKind::solid(color), Transform2d::rect(60, 40, 200, 100));
    l.flat = deck_model::flat::FlatTransform{};
    l.flat->rotation = {0, degrees * std::numbers::pi_v<float> / 180};
    return l;
  };
  for (const bool red_first : {true, false}) {
    std::vector<Layer> planes{plane(Color::rgba(1, 0, 0, 1), 30),
                              plane(Color::rgba(0, 0, 1, 1), -30)};
    // The list order is swapped but the expectations stay the same, because depth decides here.
    if (!red_first) std::ranges::reverse(planes);
    Layer g = Layer::new_("scene", LayerKind::group(std::move(planes)),
                          Transform2d::rect(0, 0, 320, 180));
    g.flat = deck_model::flat::FlatTransform{};
    g.flat->preserve_3d = true;
    // The perspective is set once on the group, so both planes are seen from the same eye.
    g.flat->child_perspective = 500;
    const auto image =
        render(slide_of({g}), red_first ? "crossing-red-first" : "crossing-blue-first");
    // Red comes towards the viewer on the left, blue on the right.
    EXPECT_GT(red_in(image, 80, 140), 1000) << "red in front on the left, red first " << red_first;
    // The spans leave out the columns from 140 to 180, close to the crossing. The left one holds
    // 60 x 20 = 1200 pixels, of which more than 1000 must be red.
    EXPECT_EQ(red_in(image, 180, 240), 0) << "blue in front on the right, red first " << red_first;
  }
}

// A group that does not keep 3D flattens its turned children into its own
// picture: there the plain list order stands, the later plane over the
// earlier wherever they cross.
TEST_F(PlaneTest, AFlattenedGroupPaintsItsPlanesInListOrder) {
  if (gpu == nullptr) return;
  auto plane = [](Color color, float degrees) {
    Layer l = Layer::new_("plane", LayerKind::solid(color), Transform2d::rect(60, 40, 200, 100));
    l.flat = deck_model::flat::FlatTransform{};
    l.flat->rotation = {0, degrees * std::numbers::pi_v<float> / 180};
    l.flat->perspective = 500;
    return l;
  };
  for (const bool red_last : {true, false}) {
    std::vector<Layer> planes{plane(Color::rgba(0, 0, 1, 1), -30), plane(Color::rgba(1, 0, 0, 1), 30)};
    if (!red_last) std::ranges::reverse(planes);
    Layer g = Layer::new_("flattened", LayerKind::group(std::move(planes)), Transform2d::rect(0, 0, 320, 180));
    g.flat = deck_model::flat::FlatTransform{};
    g.flat->child_perspective = 500;
    const auto image = render(slide_of({g}), red_last ? "flattened-red-last" : "flattened-blue-last");
    // The two spans lie on either side of the crossing at x 160. List order gives the same winner
    // in both, whereas sorting by depth would give one side to each plane. A span holds 40 x 20 =
    // 800 pixels.
    for (const auto& [x0, x1] : {std::pair{100U, 140U}, std::pair{180U, 220U}}) {
      if (red_last) {
        EXPECT_GT(red_in(image, x0, x1), 700) << "red over blue from column " << x0;
      } else {
        EXPECT_EQ(red_in(image, x0, x1), 0) << "blue over red from column " << x0;
      }
    }
  }
}

TEST_F(PlaneTest, HeldRendersSeeTheEyesOfTheir3DGroups) {
  if (gpu == nullptr) return;
  // A half-transparent group (rendered and held) holding a 3D group, and a
  // solid that changes every frame so that the slide keeps animating.
  Layer scene =
      Layer::new_("scene",
                  LayerKind::group({Layer::new_("dot", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                                                Transform2d::rect(0, 0, 50, 50))}),
                  Transform2d::rect(0, 0, 100, 100));
  scene.scene_3d = deck_model::GroupScene{};
  Layer held = Layer::new_("held", LayerKind::group({scene}), Transform2d::rect(20, 20, 100, 100));
  held.opacity = 0.5F;
  gpu::TextureDescriptor d;
  d.label = "eye target";
  d.size = {320, 180, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  auto texture = gpu->device().create_texture(d);
  ASSERT_TRUE(texture);
  auto view = texture->create_view();
  ASSERT_TRUE(view);
  struct Frame {
    deck_comp::compositor::Eye eye;
    std::uint32_t hits, misses;
  };
  // The first frame counts as neither a hit nor a miss, the second is a miss, and the third finds
  // the held picture again. In the fourth only the eye's x moves, from 160 to 200, and that alone
  // must make the held picture stale.
  const Frame frames[] = {{{160, 90, 500}, 0, 0},
                          {{160, 90, 500}, 0, 1},
                          {{160, 90, 500}, 1, 0},
                          {{200, 90, 500}, 0, 1}};
  // The second layer is only a placeholder; the loop replaces it before each frame.
  deck_model::Slide base = slide_of({held, held});
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    base.layers[1] = Layer::new_(
        "changing", LayerKind::solid(Color::rgba(0, 0, 0.1F * static_cast<float>(i + 1), 1)),
        Transform2d::rect(200, 20, 50, 50));
    // Each frame gets its own copy, so changing base for the next frame leaves a slide already
    // handed over as it was.
    auto slide = std::make_shared<const deck_model::Slide>(base);
    auto encoder = gpu->device().create_command_encoder({"eye test"});
    comp->begin_frame_with_queue(gpu->queue());
    EXPECT_TRUE(comp->composite_shared_from_view(gpu->device(), encoder, slide,
                                                 {*view, d.format, 320, 180}, frames[i].eye, 1.0F));
    comp->finish_frame(gpu->queue());
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    gpu->queue().submit({*commands});
    // The counters start again with each frame: a running total of hits would still be 1 in the
    // last frame, where 0 is expected.
    EXPECT_EQ(comp->stats().counters[7], frames[i].hits) << "frame " << i;
    EXPECT_EQ(comp->stats().counters[8], frames[i].misses) << "frame " << i;
    // The eye must also be known in the frame that reuses the held picture.
    const auto eye = comp->group_eye(scene.id);
    ASSERT_TRUE(eye) << "frame " << i;
    EXPECT_EQ(eye->distance, 500);
  }
}

TEST_F(PlaneTest, AQuadBehindTheEyeVanishesAndFreesItsTexture) {
  if (gpu == nullptr) return;
  // A half-transparent group renders into a work texture of its own; lifted
  // past the eye of its flat-3D parent, its draw is dropped.
  Layer inside =
      Layer::new_("inside",
                  LayerKind::group({Layer::new_("dot", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                                                Transform2d::rect(0, 0, 100, 100))}),
                  Transform2d::rect(110, 40, 100, 100));
  inside.opacity = 0.5F;
  inside.flat = deck_model::flat::FlatTransform{};
  // The eye is 200 away and the group is lifted by 400, so the perspective divisor 1 - 400 / 200
  // is -1 and the whole quad is behind the eye.
  inside.flat->depth = 400;
  Layer g = Layer::new_("scene", LayerKind::group({inside}), Transform2d::rect(0, 0, 320, 180));
  g.flat = deck_model::flat::FlatTransform{};
  g.flat->preserve_3d = true;
  g.flat->child_perspective = 200;
  const auto image = render(slide_of({g}), "behind");
  int lit = 0;
  for (std::uint32_t y = 0; y < 180; ++y)
    for (std::uint32_t x = 0; x < 320; ++x)
      lit += deck_comp_test::pixel(image, x, y)[0] > 8 ? 1 : 0;
  EXPECT_EQ(lit, 0) << "nothing of the group behind the eye is drawn";
  EXPECT_EQ(comp->stats().counters[3], 1U) << "the group was rendered";
  // The texture has to go back even though the draw that would have used it was dropped; otherwise
  // each such frame would hold on to one more.
  EXPECT_EQ(comp->pool().idle().textures, 1U) << "its texture is back in the pool";
}

}  // namespace
