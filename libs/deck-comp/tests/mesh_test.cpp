// The mesh renderer: scene arithmetic, uploads and extruded layers drawn as
// lit solids by the compositor.
#include "deck_comp/mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "deck_comp/compositor.hpp"
#include "deck_comp/reflection.hpp"
#include "deck_text/fonts.hpp"
#include "gpu_fixture.hpp"
#include "mesh_boxes.hpp"

namespace {

using deck_comp::compositor::Target;
using deck_comp::mesh::Bounds;
using deck_comp::mesh::Draw;
using deck_comp::mesh::Scene;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;

using deck_comp_test::box_draw;

// Builds scenes from box draws and checks the eye distance, the depth range and the padding.
// Larger z is nearer to the eye, so far_z belongs to the front of the geometry and near_z to its
// back.
TEST(MeshScene, EyeDistanceAndPadding) {
  struct Case {
    const char* name;
    float w, h;
    float depth;  // of a slab over the whole layer
    float distance;
  };
  // The first and last distances are 3.4 times the layer's width: 1920 gives 6528 and 100 gives
  // 340. The middle slab's front face stands at z 3300, and twice that plus 2 is 6602, which
  // exceeds 6528, so depth decides instead. The two rules meet at a front z of 3263, since 2 *
  // 3263 + 2 = 6528.
  const Case cases[] = {{"1920 x 1080", 1920, 1080, 20, 6528},
                        {"deeper than 3263 units", 1920, 1080, 2 * 3300, 2 * 3300 + 2},
                        {"small", 100, 50, 10, 340}};
  for (const auto& c : cases) {
    // The slab straddles the slide plane, half of its depth on either side: a depth of 20 runs
    // from z -10 to 10.
    std::vector<Draw> draws{box_draw({0, 0, -c.depth / 2}, {c.w, c.h, c.depth / 2})};
    const auto scene =
        Scene::new_(std::move(draws), false, std::nullopt, std::nullopt, c.w, c.h, 0);
    EXPECT_FLOAT_EQ(scene.distance, c.distance) << c.name;
    EXPECT_LE(scene.near_z, 0.0F) << c.name;
    EXPECT_GE(scene.far_z, 0.0F) << c.name;
    // The front face comes towards the eye, so it projects larger than the
    // layer and the scene needs room.
    EXPECT_GT(scene.padding(c.w, c.h), 2.0F) << c.name;
  }
  // Geometry behind the slide plane keeps 0 inside the depth range.
  const auto behind = Scene::new_({box_draw({0, 0, -30}, {10, 10, -20})}, false, std::nullopt,
                                  std::nullopt, 10, 10, 0);
  // The box ends at z -20, so a range taken from the bounds alone would stop there. far_z is held
  // at 0 to keep the slide plane itself in range.
  EXPECT_EQ(behind.far_z, 0.0F);
  EXPECT_FLOAT_EQ(behind.near_z, -30.0F);
  // 2 is the least padding a scene gets. Something behind the plane shrinks towards the middle and
  // asks for no more than that.
  EXPECT_FLOAT_EQ(behind.padding(10, 10), 2.0F) << "it projects smaller than the layer";
}

// A point at z 0 must land where the flat layer would put it, or a solid would shift against its
// 2D neighbours. The test multiplies points through the matrix by hand and compares them with
// plain 2D clip coordinates.
TEST(MeshScene, TheSlidePlaneProjectsOntoItself) {
  const auto scene = Scene::new_({box_draw({0, 0, -5}, {200, 100, 5})}, false, std::nullopt,
                                 std::nullopt, 200, 100, 0);
  const auto m = scene.projection({0, 0, 200, 100});
  for (const auto& [x, y] : {std::pair{0.0F, 0.0F}, {200.0F, 100.0F}, {50.0F, 25.0F}}) {
    // The matrix is indexed as m[column][row]. Points on the slide plane have z 0, so column 2
    // drops out of these sums. cw is the perspective divisor and must be applied before x and y
    // can be compared.
    const float cw = m[0][3] * x + m[1][3] * y + m[3][3];
    const float cx = (m[0][0] * x + m[1][0] * y + m[3][0]) / cw;
    const float cy = (m[0][1] * x + m[1][1] * y + m[3][1]) / cw;
    // The 200 units of width map to -1 up to 1, so x 50 gives 50 / 100 - 1 = -0.5.
    EXPECT_NEAR(cx, x / 100.0F - 1.0F, 1e-5) << x;
    // Clip space points up while the layer's y runs down, hence the flipped sign: y 0 gives 1, y
    // 25 gives 0.5 and y 100 gives -1.
    EXPECT_NEAR(cy, 1.0F - y / 50.0F, 1e-5) << y;
  }
  // Depth runs from 0 at the far end (nearest the eye) to 1 at the near end.
  for (const auto& [z, want] : {std::pair{scene.far_z + 1.0F, 0.0F}, {scene.near_z - 1.0F, 1.0F}}) {
    // With x and y at 0 just columns 2 and 3 matter. The depth range reaches one unit past far_z
    // and near_z, so a face lying exactly on either end falls inside it and isn't cut by the depth
    // limits.
    const float cw = m[2][3] * z + m[3][3];
    EXPECT_NEAR((m[2][2] * z + m[3][2]) / cw, want, 1e-5) << z;
  }
}

// The size follows the larger side, rounded up to a power of two and held between 256 and 2048.
TEST(MeshScene, ShadowMapSizes) {
  struct Case {
    std::uint32_t w, h, size;
  };
  // 300 rounds up to 512. 4000 would give 4096 and is capped at 2048. 100 would give 128 and is
  // raised to 256. 1024 is a power of two already and stays, however small the other side is.
  const Case cases[] = {
      {300, 200, 512}, {4000, 100, 2048}, {100, 100, 256}, {1, 1, 256}, {1024, 3, 1024}};
  for (const auto& c : cases)
    EXPECT_EQ(deck_comp::mesh::shadow_map_size(c.w, c.h), c.size) << c.w << " x " << c.h;
}

// Writes the picture as a PPM when TSR_RENDER_DIR names a folder.
void keep_render(const std::vector<std::uint8_t>& rgba, const std::string& name,
                 std::uint32_t w = 160, std::uint32_t h = 90) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  // An unset or an empty variable both mean that no pictures are wanted, so an ordinary run writes
  // no files.
  if (folder == nullptr || *folder == '\0') return;
  const std::string path = std::string(folder) + "/mesh-" + name + ".ppm";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fopen doesn't create folders, so a missing one ends up here. The picture is an aid for looking
  // at results, and failing to write it doesn't fail the test.
  if (f == nullptr) return;
  // w and h go into the header and nowhere else, while the loop below follows the buffer's length.
  // The two must agree, or a viewer reads the rows shifted or cut short.
  std::fprintf(f, "P6 %u %u 255\n", w, h);
  // A P6 file holds three bytes per pixel, so the fourth of each RGBA group is skipped. The i + 3
  // bound keeps an incomplete last pixel from being read.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
}

// Checks the numbers behind a reflection without drawing: the gap under the layer, the quad mode
// handed to the renderer, the strength and the padding.
TEST(Reflection, PresetsAndStrength) {
  using deck_model::ReflectionMode;
  struct Case {
    ReflectionMode mode;
    float height, gap;
    std::uint32_t quad_mode;
  };
  // The gap grows with the height but not in proportion: for X a hundredfold height, 10 to 1000,
  // widens it fourfold, from 3 to 12. The quad mode depends on the reflection mode and stays the
  // same at each height tried.
  const Case cases[] = {{ReflectionMode::X, 10, 3, 10},   {ReflectionMode::X, 1000, 12, 10},
                        {ReflectionMode::X, 100, 4, 10},  {ReflectionMode::Z, 10, 1, 11},
                        {ReflectionMode::Z, 1000, 3, 11}, {ReflectionMode::Frosted, 100, 0, 2}};
  for (const auto& c : cases) {
    const auto p = deck_comp::reflection::preset(c.mode, c.height);
    EXPECT_FLOAT_EQ(p.gap, c.gap) << json_name(c.mode) << " " << c.height;
    EXPECT_EQ(p.quad_mode, c.quad_mode) << json_name(c.mode);
  }
  // The second factor counts as at most 1, so 0.5 with 2.0 stays 0.5 instead of becoming 1.
  EXPECT_FLOAT_EQ(deck_comp::reflection::strength(0.5F, 2.0F), 0.5F);
  // Below 1 the factors multiply: 0.5 * 0.4 = 0.2.
  EXPECT_FLOAT_EQ(deck_comp::reflection::strength(0.5F, 0.4F), 0.2F);
  // NaN counts as a factor of 1. Multiplied in as it is, it would spread to the result and to
  // whatever is drawn with it.
  EXPECT_FLOAT_EQ(deck_comp::reflection::strength(0.8F, NAN), 0.8F);
  EXPECT_FLOAT_EQ(deck_comp::reflection::padding(ReflectionMode::Z, 0), 36.0F);
}

// Checks the texture size of a flat card standing in a 3D scene, and the parallelogram on which
// that texture is placed.
TEST(SceneCard, SizeAndPlacement) {
  using deck_model::Affine2;
  // The padding of 2 is added on both sides: 1920 + 2 * 2 = 1924 and 1080 + 2 * 2 = 1084, at one
  // pixel per unit.
  const auto flat = deck_comp::mesh::card_size(1920, 1080, 2, 1, {1, 1});
  EXPECT_EQ(flat.width, 1924U);
  EXPECT_EQ(flat.height, 1084U);
  const auto placed =
      deck_comp::mesh::card_placement(Affine2{}, 2, flat.width, flat.height, flat.density);
  // The padded texture begins 2 units outside the layer's corner, so the picture inside it still
  // lines up with the layer.
  EXPECT_FLOAT_EQ(placed.origin.x, -2.0F);
  EXPECT_FLOAT_EQ(placed.origin.y, -2.0F);
  EXPECT_FLOAT_EQ(placed.x_axis.x, 1924.0F);
  EXPECT_EQ(placed.uv, (std::array<float, 4>{0, 0, 1, 1}));
  // A large layer at a high density stays within 8192 pixels.
  const auto large = deck_comp::mesh::card_size(4000, 3000, 2, 4, {1, 1});
  // The padded width is 4000 + 4 = 4004 units. At the wanted density of 4 that would be 16016
  // pixels, so the density drops to 8192 / 4004, about 2.05.
  EXPECT_NEAR(large.density, 8192.0F / 4004.0F, 1e-4);
  // One pixel more than 8192 is tolerated, for the rounding of width times density.
  EXPECT_LE(large.width, 8193U);
  // Scaled (-1, 1): the same parallelogram, turned round, the picture mirrored.
  const Affine2 mirrored{{-1, 0}, {0, 1}, {100, 0}};
  // A width of 24 with a padding of 2 on each side means a layer of 20. The transform maps x to
  // 100 - x, so the padded range -2 to 22 lands on 102 down to 78.
  const auto m = deck_comp::mesh::card_placement(mirrored, 2, 24, 24, 1);
  EXPECT_FLOAT_EQ(m.x_axis.x, 24.0F) << "the card's x axis points the other way than the layer's";
  // The placement starts at the left end, 100 + 2 - 24 = 78, because the axis has been turned to
  // point right.
  EXPECT_FLOAT_EQ(m.origin.x, 100.0F + 2.0F - 24.0F);
  // The u range runs from 1 to 0, which puts back the mirroring that turning the axis took out.
  EXPECT_EQ(m.uv, (std::array<float, 4>{1, 0, 0, 1}));
}

// Shared ground for the tests that draw. Each of them returns at once when there is no gpu, so on
// such a machine they pass without checking anything.
class MeshGpuTest : public deck_comp_test::CompositorGpuTest {
 protected:
  // The slides below are given this same size, so one slide unit is one pixel and a layer's
  // rectangle can be read directly as pixel columns and rows.
  static constexpr std::uint32_t width = 160, height = 90;

  std::vector<std::uint8_t> draw(const Slide& slide) {
    return draw_and_read(slide, width, height, "mesh test", false);
  }

  // Mean red of a box of pixels, and the share of pixels with any red.
  static std::pair<double, double> red(const std::vector<std::uint8_t>& px, int x0, int y0, int x1,
                                       int y1) {
    // x1 and y1 are exclusive, and the box must lie within the picture and hold at least one
    // pixel, because n is the divisor at the end.
    double sum = 0, lit = 0, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto r = px[(static_cast<std::size_t>(y) * width + x) * 4];
        sum += r;
        // The threshold of 20 keeps near-black pixels from counting as covered. The share tells a
        // dim but complete surface from a bright one with holes, which the mean alone can't.
        lit += r > 20 ? 1 : 0;
        ++n;
      }
    return {sum / n, lit / n};
  }
};

// Upload answers on two levels: the outer result says whether the call succeeded, the inner
// optional whether there is a mesh. Vertices without indices are a success with no mesh, not an
// error.
TEST_F(MeshGpuTest, MeshDataWithoutIndicesUploadsNothing) {
  if (!gpu) return;
  deck_comp::mesh::MeshData data;
  data.vertices.resize(3);
  auto none = deck_comp::mesh::Mesh::upload(device(), queue(), data);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  data.indices = {0, 1, 2};
  auto some = deck_comp::mesh::Mesh::upload(device(), queue(), data);
  // Both levels are tested before the double dereference on the next line. The assertion stops the
  // test if either one is empty.
  ASSERT_TRUE(some && some->has_value());
  EXPECT_EQ((*some)->index_count, 3U);
}

// Draws one slide in three states and compares the pictures: extruded with no mesh fed, with its
// mesh, and with its mesh evicted. The order matters, as the first picture is the reference for
// the other two.
TEST_F(MeshGpuTest, AnExtrudedCardDrawsAsALitSolid) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("solid");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer card = Layer::new_("card", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                           Transform2d::rect(40, 20, 80, 50));
  deck_model::Extrusion e;
  e.depth = 16;
  e.bevel = 2;
  e.tint = Color::rgba(1, 1, 1, 1);
  e.tilt = {0.3F, -0.5F};
  card.extrusion = e;
  slide.layers.push_back(card);
  // Without a mesh the card is drawn flat.
  auto flat = draw(slide);
  // An extruded layer whose mesh hasn't arrived is an accepted state: it falls back to the flat
  // card without a warning.
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // Draws use whatever meshes were fed last, so this has to come between the flat and the solid
  // draw.
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  auto solid = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // The face is lit red; the turned solid covers its box's middle, and its
  // side wall shows beside the flat card's edge.
  const auto [face, face_cover] = red(solid, 70, 35, 90, 55);
  // The limit is far below 255 because lighting dims the red. Coverage, checked next, shows that
  // the face has no holes.
  EXPECT_GT(face, 80.0);
  EXPECT_GT(face_cover, 0.99);
  const auto [flat_face, flat_cover] = red(flat, 70, 35, 90, 55);
  EXPECT_GT(flat_cover, 0.99);
  (void)flat_face;
  // The turned card shows its right side wall, darker than its face.
  const auto [wall, wall_cover] = red(solid, 117, 30, 120, 60);
  // The flat card spans x 40 to 120, so these columns lie just inside its right edge and would be
  // covered without a wall too. It's the darker shade, tested on the next line, that proves the
  // wall.
  EXPECT_GT(wall_cover, 0.9);
  EXPECT_LT(wall, face - 20.0) << "wall " << wall << ", face " << face;
  keep_render(solid, "solid-card");
  int differing = 0;
  // Compares the red channel alone, and counts just clear differences, so small shading or
  // rounding changes don't add up to a pass.
  for (std::size_t i = 0; i < solid.size(); i += 4)
    differing += std::abs(solid[i] - flat[i]) > 30 ? 1 : 0;
  EXPECT_GT(differing, 200) << "the solid is not the flat card";
  // Removing the extrusion evicts the mesh at the next feed: the card is
  // flat again.
  slide.layers[0].extrusion.reset();
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  // The extrusion is put back without another feed, so the draw meets an extruded layer with no
  // mesh. Left off, the layer would be flat in any case and the picture would say nothing about
  // eviction.
  slide.layers[0].extrusion = e;
  const auto evicted = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  int off = 0;
  // Takes the largest difference over all four channels. A single step is allowed for rounding.
  for (std::size_t i = 0; i < evicted.size(); ++i) off = std::max(off, std::abs(evicted[i] - flat[i]));
  EXPECT_LE(off, 1) << "drawn as the flat card";
}

// One mesh feed serves every draw here: the reflection's mode and strength are changed on the
// layer afterwards and take effect without new geometry.
TEST_F(MeshGpuTest, AnExtrudedCardCastsAFloorReflection) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("reflected");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer card = Layer::new_("card", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                           Transform2d::rect(50, 10, 60, 40));
  deck_model::Extrusion e;
  e.depth = 8;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  card.extrusion = e;
  slide.layers.push_back(card);
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  const auto plain = draw(slide);
  struct Case {
    deck_model::ReflectionMode mode;
    const char* name;
  };
  for (const auto& c :
       {Case{deck_model::ReflectionMode::X, "x"}, Case{deck_model::ReflectionMode::Z, "z"}}) {
    slide.layers[0].z_reflection = 0.6F;
    slide.layers[0].reflection_mode = c.mode;
    const auto reflected = draw(slide);
    EXPECT_TRUE(comp->warnings().empty())
        << c.name << ": " << testing::PrintToString(comp->warnings());
    keep_render(reflected, std::string("reflection-") + c.name);
    // Under the card: dark without a reflection, a faded red with one.
    const auto [below_plain, plain_cover] = red(plain, 65, 56, 95, 68);
    const auto [below, cover] = red(reflected, 65, 56, 95, 68);
    EXPECT_LT(below_plain, 3.0) << c.name;
    EXPECT_GT(below, 10.0) << c.name;
    // The upper bound matters as much as the lower: a second card at full strength would pass the
    // check above but is no reflection.
    EXPECT_LT(below, 200.0) << c.name << ": faded";
    (void)plain_cover;
    (void)cover;
    // The card itself is unchanged.
    const auto [face, face_cover] = red(reflected, 70, 25, 90, 40);
    const auto [plain_face, plain_face_cover] = red(plain, 70, 25, 90, 40);
    EXPECT_NEAR(face, plain_face, 2.0) << c.name;
    (void)face_cover;
    (void)plain_face_cover;
  }
  // Frosted: a blurred copy under the card, a soft glow beyond its edges.
  slide.layers[0].reflection_mode = deck_model::ReflectionMode::Frosted;
  // z_reflection still holds the 0.6 set in the loop, so the mode is the one thing that changes.
  const auto frosted = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_render(frosted, "reflection-frosted");
  // The card's left edge is at x 50. These columns, 41 to 46, are outside it but near enough for
  // the blur to reach.
  const auto [beside_plain, beside_plain_cover] = red(plain, 41, 22, 47, 38);
  const auto [beside, beside_cover] = red(frosted, 41, 22, 47, 38);
  EXPECT_LT(beside_plain, 3.0);
  EXPECT_GT(beside, 6.0) << "the blur reaches past the card";
  EXPECT_LT(beside, 120.0) << "faded and blurred";
  // This corner ends 30 columns before the card, so it must stay black: the glow has to die out
  // and not tint the whole slide.
  const auto [far, far_cover] = red(frosted, 2, 2, 20, 20);
  EXPECT_LT(far, 3.0) << "but not far";
  const auto [face, face_cover] = red(frosted, 70, 25, 90, 40);
  const auto [plain_face, plain_face_cover] = red(plain, 70, 25, 90, 40);
  EXPECT_NEAR(face, plain_face, 2.0) << "the card itself is unchanged";
  (void)beside_plain_cover, (void)beside_cover, (void)far_cover, (void)face_cover, (void)plain_face_cover;
}

// Covers a group drawn as one 3D scene, where a plain child becomes a flat card and an extruded
// child a solid, and the fallback to 2D compositing when a child can't take part in such a scene.
TEST_F(MeshGpuTest, AThreeDSceneGroupIsAStudioOfSolidsAndCards) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("studio");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer flat_card = Layer::new_("card", LayerKind::solid(Color::rgba(0, 0, 1, 1)),
                                Transform2d::rect(10, 20, 50, 50));
  Layer solid = Layer::new_("solid", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                            Transform2d::rect(90, 20, 50, 50));
  deck_model::Extrusion e;
  e.depth = 12;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  solid.extrusion = e;
  Layer group =
      Layer::new_("studio", LayerKind::group({flat_card, solid}), Transform2d::rect(0, 0, 160, 90));
  group.scene_3d = deck_model::GroupScene{};
  group.scene_3d->yaw = 20.0F;
  slide.layers.push_back(group);
  // The extruded layer sits inside the group, so the feed has to reach nested children as well as
  // the slide's own layers.
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  const auto studio = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_render(studio, "studio");
  // Both children show: the card blue, the solid red.
  double blue = 0, red_sum = 0;
  for (int y = 35; y < 55; ++y)
    for (int x = 20; x < 50; ++x) blue += studio[(static_cast<std::size_t>(y) * width + x) * 4 + 2];
  for (int y = 35; y < 55; ++y)
    for (int x = 100; x < 130; ++x)
      red_sum += studio[(static_cast<std::size_t>(y) * width + x) * 4];
  // 600 is the number of pixels summed, 20 rows of 30 columns, which makes this a mean per pixel.
  EXPECT_GT(blue / 600.0, 150.0);
  EXPECT_GT(red_sum / 600.0, 80.0);
  // A child with a blend mode of its own needs 2D compositing: the group is
  // drawn like one without a scene (its solid child still a solid).
  std::get<LayerKind::Group>(slide.layers[0].kind.value).layers[0].blend = deck_model::BlendMode::Screen;
  const auto blended = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // The blend mode stays set, so the two pictures differ in the group's scene and nothing else.
  slide.layers[0].scene_3d.reset();
  const auto plain = draw(slide);
  int off = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) off = std::max(off, std::abs(blended[i] - plain[i]));
  EXPECT_LE(off, 1) << "drawn as the group without its scene";
}

// The extrusion sits on the group while the children have none of their own. The group becomes a
// solid as a whole, or is drawn flat as a whole if one child can't be part of it.
TEST_F(MeshGpuTest, AnExtrudedGroupDrawsAllItsChildrenOrNone) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("group");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer a = Layer::new_("a", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                        Transform2d::rect(10, 20, 50, 50));
  Layer b = Layer::new_("b", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                        Transform2d::rect(90, 20, 50, 50));
  deck_model::Extrusion e;
  e.depth = 10;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  Layer group = Layer::new_("g", LayerKind::group({a, b}), Transform2d::rect(0, 0, 160, 90));
  group.extrusion = e;
  slide.layers.push_back(group);
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  // The picture isn't looked at. This draw shows that the group with its fed meshes composites
  // without a warning before the blur is added.
  draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // A child with an enabled blur: no partial list, the group is drawn flat,
  // as it is without its extrusion.
  auto& children = std::get<LayerKind::Group>(slide.layers[0].kind.value).layers;
  children[1].effects.push_back(deck_model::EffectInstance("gaussian_blur"));
  // No feed happens after the blur is added, so the meshes from before are still there. The flat
  // result comes from the child's effect and not from missing geometry.
  const auto blurred = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // Makes the reference picture: the same children, blur included, in a group that was not
  // extruded.
  slide.layers[0].extrusion.reset();
  const auto flat = draw(slide);
  int off = 0;
  for (std::size_t i = 0; i < flat.size(); ++i) off = std::max(off, std::abs(blurred[i] - flat[i]));
  EXPECT_LE(off, 1) << "drawn flat";
}

// The motion is applied when drawing: the mesh is fed once at rest, and afterwards just the time
// changes.
TEST_F(MeshGpuTest, LettersJumpWithTheLayersLetterMotion) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  deck_model::TextStyle style;
  style.size = 40;
  style.color = Color::rgba(1, 1, 1, 1);
  Slide slide = Slide::new_("letters");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer text = Layer::new_("t", LayerKind::text(deck_model::TextBlock::plain("II", style)),
                           Transform2d::rect(40, 30, 80, 50));
  deck_model::Extrusion e;
  e.depth = 6;
  e.bevel = 0.5F;
  e.tint = Color::rgba(1, 1, 1, 1);
  text.extrusion = e;
  deck_model::LetterMotion motion;
  motion.kind = deck_model::LetterMotionKind::JumpSine;
  motion.amount = 12;
  motion.period = 2;
  motion.time = 0;  // resting
  text.letter_motion = motion;
  slide.layers.push_back(text);
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  // The mean row of the ink, and how much ink there is.
  const auto ink_row = [&](const std::vector<std::uint8_t>& px) {
    double rows = 0, n = 0;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        if (px[(std::size_t{y} * width + x) * 4] > 100) {
          rows += y;
          ++n;
        }
    // With no ink the row is 0 rather than 0 / 0. The count goes along so the caller can tell that
    // apart from ink in the top row.
    return std::pair{n > 0 ? rows / n : 0.0, n};
  };
  const auto [rest, rest_ink] = ink_row(draw(slide));
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  // Without ink the row means below would be meaningless, so the test stops here.
  ASSERT_GT(rest_ink, 50.0);
  slide.layers[0].letter_motion->time = 1.0F;  // half a cycle: at the top of the jump
  const auto [jumped, jumped_ink] = ink_row(draw(slide));
  // Rows count downwards, so rising letters have a smaller mean row and the difference is
  // positive. 12 is the motion's amount.
  EXPECT_NEAR(rest - jumped, 12.0, 2.0) << "the letters rise by the jump's height";
  // An ink count that stays within a tenth shows that the letters moved whole, and weren't cut off
  // or lost on the way up.
  EXPECT_NEAR(jumped_ink, rest_ink, rest_ink * 0.1);
}

// A solid card with a letter motion: its geometry belongs to no letter, so
// it never moves; a radial wipe with nothing hidden shows all of it, one
// with everything hidden nothing.
TEST_F(MeshGpuTest, NoLetterNeverMovesAndARadialClipHidesByItsFraction) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("card");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer card = Layer::new_("card", LayerKind::solid(Color::rgba(1, 0, 0, 1)), Transform2d::rect(50, 20, 60, 40));
  deck_model::Extrusion e;
  e.depth = 8;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  card.extrusion = e;
  deck_model::LetterMotion motion;
  motion.kind = deck_model::LetterMotionKind::JumpSine;
  motion.amount = 12;
  motion.period = 2;
  card.letter_motion = motion;
  slide.layers.push_back(card);
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  const auto rest = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  slide.layers[0].letter_motion->time = 1.0F;  // the top of a letter's jump
  const auto moved = draw(slide);
  // The card spans y 20 to 60. A rise of 12 would bring red into the first box, rows 14 to 19, and
  // empty the lower rows of the second, so a wrongly moved card shows in both.
  for (const auto& [x0, y0, x1, y1] : {std::array{60, 14, 100, 20}, std::array{60, 25, 100, 55}})
    EXPECT_NEAR(red(moved, x0, y0, x1, y1).first, red(rest, x0, y0, x1, y1).first, 2.0) << "rows from " << y0;
  // The motion is taken off so that the cases below test the wipe alone.
  slide.layers[0].letter_motion.reset();
  struct Case {
    float completion;
    double lo, hi;  // mean red over the card's middle
  };
  // Both comparisons are strict, so the bounds lie just outside the possible values: 256 lets a
  // full 255 pass, and -1 lets a mean of exactly 0 pass.
  for (const auto& c : {Case{0.0F, 150, 256}, Case{1.0F, -1, 3}}) {
    // The list is replaced, not extended, so each case draws with a single wipe.
    slide.layers[0].effects = {deck_model::EffectInstance(
        "radial_wipe", {{"completion", deck_model::ParamValue::number(c.completion)}})};
    const auto px = draw(slide);
    EXPECT_TRUE(comp->warnings().empty()) << c.completion << ": " << testing::PrintToString(comp->warnings());
    const double middle = red(px, 60, 28, 100, 52).first;
    EXPECT_GT(middle, c.lo) << "hidden " << c.completion;
    EXPECT_LT(middle, c.hi) << "hidden " << c.completion;
  }
}

// A studio card shows its layer as the layer shows flat: scaled (-1, 1), the
// picture reads mirrored.
TEST_F(MeshGpuTest, AMirroredCardReadsMirrored) {
  if (!gpu) return;
  const auto asset = deck_model::AssetId::from_u128(405);
  std::vector<std::uint8_t> halves(16 * 16 * 4);
  for (std::size_t i = 0; i < halves.size(); i += 4) {
    // i / 4 is the pixel's index and the remainder by 16 its column. Columns 0 to 7 become red and
    // 8 to 15 green, so left and right can be told apart after mirroring.
    const bool left = (i / 4) % 16 < 8;
    halves[i + (left ? 0 : 1)] = 255;
    halves[i + 3] = 255;
  }
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 16, 16, false, halves));
  Slide slide = Slide::new_("mirrored card");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer picture = Layer::new_("img", LayerKind::image(asset), Transform2d::rect(40, 15, 80, 60));
  // The picture covers x 40 to 120 and is mirrored about its middle, x 80. It stays in place while
  // its halves swap, and the sample columns below lie to either side of 80.
  picture.transform.scale.x = -1.0F;
  Layer group = Layer::new_("studio", LayerKind::group({picture}), Transform2d::rect(0, 0, 160, 90));
  group.scene_3d = deck_model::GroupScene{};
  group.scene_3d->shadows = 0.0F;
  slide.layers = {group};
  const auto card = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_render(card, "mirrored-card");
  const auto mean = [&](const std::vector<std::uint8_t>& px, int channel, int x0, int x1) {
    double sum = 0;
    int n = 0;
    for (int y = 30; y < 60; ++y)
      for (int x = x0; x < x1; ++x, ++n) sum += px[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
    return sum / n;
  };
  EXPECT_GT(mean(card, 1, 50, 75), 120.0) << "green on the left";
  EXPECT_LT(mean(card, 0, 50, 75), 40.0);
  EXPECT_GT(mean(card, 0, 85, 110), 120.0) << "red on the right";
  EXPECT_LT(mean(card, 1, 85, 110), 40.0);
  // The flat draw is the measure: a card that mirrored twice, or not at all, would disagree with
  // it.
  slide.layers[0].scene_3d.reset();
  const auto flat = draw(slide);
  EXPECT_GT(mean(flat, 1, 50, 75), 120.0) << "as the flat layer reads";
}

// An extruded group in a studio stands where its part would stand alone:
// its distance from the slide plane counts once.
TEST_F(MeshGpuTest, AnExtrudedGroupInAStudioStandsAtItsOwnDistance) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  deck_model::Extrusion e;
  e.depth = 8;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  // Below, the part and the group around it both carry this offset. Added once for each, it would
  // put the solid 160 from the plane and make it look larger than the part standing alone.
  e.offset_z = 80;
  // Builds and feeds the slide before returning it. The second call feeds again, so each slide has
  // to be drawn before the next one is made, as the calls below do.
  const auto studio_of = [&](Layer child) {
    Slide slide = Slide::new_("distance");
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(0, 0, 0, 1);
    Layer group = Layer::new_("studio", LayerKind::group({std::move(child)}), Transform2d::rect(0, 0, 160, 90));
    group.scene_3d = deck_model::GroupScene{};
    group.scene_3d->shadows = 0.0F;
    slide.layers = {group};
    deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
    return slide;
  };
  Layer alone = Layer::new_("part", LayerKind::solid(Color::rgba(1, 0, 0, 1)), Transform2d::rect(55, 25, 50, 40));
  alone.extrusion = e;
  // The part sits at the origin of a group placed at 55, 25, which is where the lone part stands,
  // so both cases should cover the same columns.
  Layer part = Layer::new_("part", LayerKind::solid(Color::rgba(1, 0, 0, 1)), Transform2d::rect(0, 0, 50, 40));
  part.extrusion = e;
  Layer extruded = Layer::new_("extruded-shape", LayerKind::group({part}), Transform2d::rect(55, 25, 50, 40));
  extruded.extrusion = e;
  const auto single = draw(studio_of(alone));
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  const auto grouped = draw(studio_of(extruded));
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_render(grouped, "studio-extruded-group");
  // The solid's extent: columns with red.
  const auto extent = [&](const std::vector<std::uint8_t>& px) {
    // With no red at all, hi stays below lo. The extent is then negative and fails the width check
    // below instead of passing by accident.
    int lo = width, hi = -1;
    for (std::uint32_t y = 0; y < height; ++y)
      for (int x = 0; x < static_cast<int>(width); ++x)
        if (px[(std::size_t{y} * width + x) * 4] > 40) lo = std::min(lo, x), hi = std::max(hi, x);
    return std::pair{lo, hi};
  };
  const auto [a0, a1] = extent(single);
  const auto [b0, b1] = extent(grouped);
  // Drawn flat, the 50 wide part would fill columns 55 to 104, a difference of 49. More than 50
  // means perspective has enlarged it.
  EXPECT_GT(a1 - a0, 50) << "nearer than the slide plane, it looks larger";
  EXPECT_NEAR(b0, a0, 1);
  EXPECT_NEAR(b1, a1, 1);
}

// While a slide animates, a group rendered into a texture of its own is
// held with the solids inside it: again when the slide's studio or the
// solid's mesh changes, not otherwise. A solid drawn by itself renders in
// every composite.
TEST_F(MeshGpuTest, HeldRendersKeepTheSolidsInsideThem) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  Slide slide = Slide::new_("held");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer solid = Layer::new_("solid", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                            Transform2d::rect(20, 20, 60, 40));
  deck_model::Extrusion e;
  e.depth = 10;
  e.bevel = 1;
  e.tint = Color::rgba(1, 1, 1, 1);
  e.tilt = {0.2F, -0.4F};
  solid.extrusion = e;
  // At partial opacity the group needs a texture of its own.
  Layer group = Layer::new_("g", LayerKind::group({solid}), Transform2d::rect(0, 0, 100, 90));
  group.opacity = 0.9F;
  // A marker that changes in every frame keeps the slide compositing.
  Layer marker = Layer::new_("marker", LayerKind::solid(Color::rgba(0, 0, 0, 1)),
                             Transform2d::rect(150, 80, 10, 10));
  slide.layers = {group, marker};
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  // change runs just before the step's draw. hits and misses are what that one composite should
  // report for held renders.
  struct Step {
    const char* name;
    std::function<void()> change;
    std::uint32_t hits, misses;
  };
  int frame = 0;
  std::vector<std::uint8_t> kept;
  // The steps depend on each other, as each starts from what the last one left behind. After the
  // studio changes there are two misses before a hit: the changed render, then the one that is
  // kept. A step added or moved alters the counts expected after it.
  const std::vector<Step> steps = {
      {"first composite: not animating", [] {}, 0, 0},
      {"animating: rendered and kept", [] {}, 0, 1},
      {"unchanged: held", [] {}, 1, 0},
      {"the slide's studio changed",
       [&] {
         // This sets the slide's own studio and not the group's. The group itself is untouched, so
         // a key made from its layers alone would wrongly hold the old lighting.
         slide.surface_studio = deck_model::GroupScene{};
         slide.surface_studio->key_color = Color::rgba(0.2F, 0.4F, 1, 1);
       },
       0, 1},
      {"the changed render kept", [] {}, 0, 1},
      {"held under the new studio", [] {}, 1, 0},
      {"the solid's mesh changed",
       [&] {
         const auto& id = std::get<LayerKind::Group>(slide.layers[0].kind.value).layers[0].id;
         // Mesh data without indices uploads nothing, so the solid loses its geometry in this step
         // and is drawn flat. The held group has to notice, though none of its layers changed.
         comp->prepare_mesh(slide.id, id, 77, [] { return deck_comp::mesh::MeshData{}; });
       },
       0, 1},
  };
  for (const auto& step : steps) {
    step.change();
    // Changing the marker makes each frame new. Its blue goes from 0.1 to 0.7 and leaves the red
    // channel, which the checks read, alone.
    slide.layers[1].kind = LayerKind::solid(Color::rgba(0, 0, static_cast<float>(++frame) / 10.0F, 1));
    const auto px = draw(slide);
    // The counts are per composite and don't add up over the steps: a hit in one step is followed
    // by 0 in the next.
    EXPECT_EQ(comp->stats().counters[7], step.hits) << step.name;
    EXPECT_EQ(comp->stats().counters[8], step.misses) << step.name;
    EXPECT_TRUE(comp->warnings().empty()) << step.name << ": " << testing::PrintToString(comp->warnings());
    const auto [face, cover] = red(px, 35, 30, 65, 50);
    EXPECT_GT(cover, 0.99) << step.name << ": the solid shows";
    (void)face;
    if (step.hits > 0) {
      // The held picture is the one rendered before it.
      double off = 0;
      // Compares the columns the group covers, 0 to 99, which leaves out the marker at x 150. The
      // first step expects no hit, so kept is filled before it is read here.
      for (std::size_t i = 0; i < px.size(); i += 4)
        if ((i / 4) % width < 100) off = std::max(off, std::abs(double(px[i]) - double(kept[i])));
      EXPECT_LT(off, 2.0) << step.name;
    }
    kept = px;
  }
  // Without its mesh the solid is drawn flat: the flat box, no side wall.
  EXPECT_LT(red(kept, 81, 25, 86, 55).first, 3.0) << "no wall beside the flat box";

  // A solid drawn by itself is never held.
  Slide alone = Slide::new_("alone");
  alone.size = slide.size;
  alone.background = slide.background;
  alone.layers = {solid, marker};
  // Meshes are registered under the slide's id as well as the layer's, so this slide needs a feed
  // of its own.
  deck_text::extrude::feed_meshes(alone, alone.layers, *comp, fonts, 1);
  for (int i = 0; i < 3; ++i) {
    alone.layers[1].kind = LayerKind::solid(Color::rgba(0, 0, static_cast<float>(i) / 10.0F, 1));
    draw(alone);
    // Both counters are unsigned, so a sum of 0 means that neither a hit nor a miss was recorded:
    // the solid isn't even looked up as a held render.
    EXPECT_EQ(comp->stats().counters[7] + comp->stats().counters[8], 0U) << "composite " << i;
    EXPECT_EQ(comp->stats().counters[5], 2U) << "composite " << i << ": the scene and the slide";
  }
}

// A made-3D picture is a slab with its picture on the front face; an
// extruded group of shape parts casts a floor reflection like any solid.
TEST_F(MeshGpuTest, MadeThreeDPicturesAndGroupsDrawAsSolids) {
  if (!gpu) return;
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto asset = deck_model::AssetId::from_u128(404);
  std::vector<std::uint8_t> green(16 * 16 * 4);
  for (std::size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  ASSERT_TRUE(comp->upload_pixels(device(), queue(), asset, 16, 16, false, green));
  Slide slide = Slide::new_("picture");
  slide.size = {static_cast<float>(width), static_cast<float>(height)};
  slide.background = Color::rgba(0, 0, 0, 1);
  Layer picture = Layer::new_("img", LayerKind::image(asset), Transform2d::rect(20, 15, 50, 40));
  deck_model::Extrusion e;
  e.depth = 10;
  e.bevel = 1;
  e.corners = 8;
  e.tint = Color::rgba(0.5F, 0.5F, 0.5F, 1);
  e.tilt = {0.2F, -0.3F};
  picture.extrusion = e;
  Layer part = Layer::new_("shape", LayerKind::shape({deck_model::ShapeGeometry::rect(0),
                                                      Color::rgba(1, 0, 0, 1), std::nullopt}),
                           Transform2d::rect(0, 0, 40, 30));
  part.extrusion = e;
  Layer group = Layer::new_("extruded-shape", LayerKind::group({part}), Transform2d::rect(100, 10, 40, 30));
  group.extrusion = e;
  // The reflection is set on the group and not on the part, so it has to be cast from the solid
  // made of the whole group.
  group.z_reflection = 0.6F;
  slide.layers = {picture, group};
  deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
  const auto px = draw(slide);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_render(px, "made-3d");
  const auto mean = [&](int channel, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n) sum += px[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
    return sum / n;
  };
  EXPECT_GT(mean(1, 35, 28, 55, 42), 120.0) << "the picture on the face";
  // The tint is grey, with as much red as green. A face painted with the tint instead of the
  // picture would show up as red here.
  EXPECT_LT(mean(0, 35, 28, 55, 42), 30.0);
  // The group ends at y 40, so rows 48 to 59 lie on the floor below it, clear of the solid itself.
  EXPECT_GT(mean(0, 108, 48, 132, 60), 10.0) << "the group's reflection under it";
  EXPECT_LT(mean(0, 108, 48, 132, 60), 200.0) << "faded";
}

}  // namespace
