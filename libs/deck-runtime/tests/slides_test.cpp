/*
 * Covers slide surfaces from the helpers up to the systems that run them. The first tests call
 * functions directly: image sizes, alpha modes, the rim mesh, density and frame time summaries.
 * The GatherTest cases spawn surfaces in a main world, run app.update() and read what the plugin
 * leaves behind, chiefly the SlideFrame with its jobs, scales, playback and eyes. State such as
 * the serial, the idle count and retired images carries over from one update to the next, so the
 * number and order of updates in a test are part of what it checks. Nothing is composited here;
 * tests that need such results write them into SharedCompStats themselves.
 */
#include "deck_runtime/slides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_runtime/measure.hpp"
#include "render3d/plugin.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::slides;
using deck_model::Slide;

// Two calls give slides with different ids, while copies of one slide share its id. The gather
// tests build on both: surfaces with the same id are handled as one slide.
Slide slide_of(float w, float h) {
  Slide s = Slide::new_("s");
  s.size = {w, h};
  return s;
}

TEST(SlideImage, SizesRoundCapAndFloor) {
  // Each side is scaled, rounded and held to 1..8192 by itself. At scale 8 both 15360 and 8640 end
  // at 8192, so the proportions are not kept; 1001 * 0.5 = 500.5 rounds up to 501.
  struct Case {
    const char* name;
    float w, h, scale;
    std::uint32_t width, height;
  } cases[] = {
      {"scale 1", 1920, 1080, 1, 1920, 1080},
      {"scale 8 caps", 1920, 1080, 8, 8192, 8192},
      {"tiny raises to 1", 1920, 1080, 0.0001F, 1, 1},
      {"half away from zero", 1001, 1080, 0.5F, 501, 540},
      {"NaN gives 1", 1920, 1080, NAN, 1, 1},
      {"negative gives 1", 1920, 1080, -2, 1, 1},
  };
  for (const auto& c : cases) {
    const auto image = slide_image(slide_of(c.w, c.h), c.scale);
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.format, render3d::ImageFormat::Rgba8UnormSrgb) << c.name;
    // The image describes only a size and a format. It starts with neither pixels nor a texture.
    EXPECT_TRUE(image.data.empty() && !image.texture.impl) << c.name;
  }
}

TEST(SlideAlphaMode, PremultipliedForTranslucentFadeOrScreen) {
  Slide opaque = slide_of(1920, 1080);
  opaque.background = deck_model::Color::rgba(1, 0, 0, 1);
  EXPECT_EQ(slide_alpha_mode(opaque).kind, render3d::AlphaModeKind::Opaque);
  // Each variant changes one property of the opaque slide, so each is shown to be enough by
  // itself. For the fade, a default SlideFade already counts.
  Slide translucent = opaque;
  translucent.background.a = 0.5F;
  Slide faded = opaque;
  faded.fade = deck_model::SlideFade{};
  Slide screen = opaque;
  screen.screen = true;
  for (const auto* s : {&translucent, &faded, &screen})
    EXPECT_EQ(slide_alpha_mode(*s).kind, render3d::AlphaModeKind::Premultiplied);
  // The handle is just a number to recognise in the material; no image has to exist behind it.
  const auto m = slide_material(render3d::Handle<render3d::Image>{7}, translucent);
  EXPECT_EQ(m.base_color_texture.id, 7U);
  EXPECT_TRUE(m.unlit && m.double_sided && !m.cull_mode && !m.fog_enabled);
  EXPECT_EQ(m.alpha_mode.kind, render3d::AlphaModeKind::Premultiplied);
}

TEST(SharedCompStatsTest, PendingAfterFindsNewestAndForgetsAfter32) {
  SharedCompStats shared;
  // Two entries for the same frame: the later one, with 2 pending jobs, is the one to be found.
  shared.push_waiting(5, {1, 0});
  shared.push_waiting(5, {2, 0});
  ASSERT_TRUE(shared.pending_after(5));
  EXPECT_EQ(shared.pending_after(5)->pending_jobs, 2U);
  EXPECT_FALSE(shared.pending_after(6));
  // Frames 100 to 131 are exactly 32 entries. They fill the history, so both entries of frame 5
  // are gone while frame 100, the oldest of the new ones, is still there.
  for (std::uint32_t f = 100; f < 132; ++f) shared.push_waiting(f, {});
  EXPECT_FALSE(shared.pending_after(5)) << "32 newer frames push frame 5 out";
  EXPECT_TRUE(shared.pending_after(100));
  // Copying the struct copies pointers, so a store through the clone shows in the original.
  SharedCompStats clone = shared;
  clone.composited_serial->store(9);
  EXPECT_EQ(shared.composited_serial->load(), 9U) << "clones share the values";
}

TEST(SlideRim, DegenerateEdgesGiveNoRim) {
  render3d::Assets<render3d::Mesh> meshes;
  render3d::Assets<render3d::StandardMaterial> materials;
  struct Case {
    const char* name;
    float depth, width;
  } cases[] = {{"depth 0", 0, 1920},
               {"negative depth", -10, 1920},
               {"infinite depth", INFINITY, 1920},
               {"NaN depth", NAN, 1920},
               {"width 0", 500, 0}};
  for (const auto& c : cases) {
    deck_model::SlideEdge edge{c.depth, 20, deck_model::Color::rgba(1, 1, 1, 1)};
    EXPECT_FALSE(slide_edge_fading(edge, false, meshes, materials, c.width, 1080)) << c.name;
  }
  // A refused edge must be turned down before anything is added, or unused meshes would pile up in
  // the store.
  EXPECT_EQ(meshes.size(), 0U);
}

TEST(SlideRim, BevelCountsAndCorners) {
  render3d::Assets<render3d::Mesh> meshes;
  render3d::Assets<render3d::StandardMaterial> materials;
  // One radius below zero, one ordinary and one far beyond half the slide's height. They are to
  // give the same vertex and index counts, so only the positions depend on the radius.
  for (const float radius : {-5.0F, 40.0F, 5000.0F}) {
    deck_model::SlideEdge edge{500, radius, deck_model::Color::rgba(0.5F, 0.5F, 0.5F, 1)};
    const auto rim = slide_edge_fading(edge, true, meshes, materials, 1920, 1080);
    ASSERT_TRUE(rim) << radius;
    const auto* mesh = meshes.get(rim->mesh);
    // Four rings of 36 vertices make 144, so ring n starts at index 36 * n. Three bands between
    // the rings, with 36 quads of 6 indices each, make the 648 indices.
    ASSERT_EQ(mesh->positions.size(), 144U) << radius;
    EXPECT_EQ(mesh->indices.size(), 648U) << radius;
    EXPECT_EQ(mesh->colors.size(), 144U);
    // Ring 1 sits at -b with b = min(0.1, 0.008, 0.135).
    EXPECT_NEAR(mesh->positions[36].z, -0.008F, 1e-6F) << radius;
    EXPECT_NEAR(mesh->positions[108].z, -0.5F, 1e-6F) << "ring 3 at -depth";
    // Corner k = 0, step 0 lies on the right side at x = hw (ring 1 has no inset).
    EXPECT_NEAR(mesh->positions[36].x, 0.96F, 1e-5F) << radius;
    // The expected radius in world units, held to 0..0.54, half the slide's height. -5 gives 0 and
    // a corner at y 0.54, 40 gives 0.04 and y 0.5, and 5000 gives 0.54 and y 0.
    const float r = std::min(std::max(radius / 1000, 0.0F), 0.54F);
    EXPECT_NEAR(mesh->positions[36].y, 0.54F - r, 1e-5F) << radius;
    EXPECT_TRUE(rim->edge.fades);
    EXPECT_EQ(materials.get(rim->material)->alpha_mode.kind, render3d::AlphaModeKind::Blend);
  }
  // Handle 1 is the first mesh added, the one with the negative radius. An index of 144 or more
  // would point past the vertices.
  for (std::uint32_t i : meshes.get(render3d::Handle<render3d::Mesh>{1})->indices)
    ASSERT_LT(i, 144U);
}

TEST(SlideFadeTest, DistanceFadeSetsSurfaceAndRimColours) {
  ecs::App app;
  app.add_plugins(render3d::Render3dPlugin{});
  app.add_plugins(SlidePlugin{});
  auto& world = app.world();
  auto& materials = *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  const auto surface_mat = materials.add({});
  const auto rim_fading = materials.add({});
  const auto rim_fixed = materials.add({});
  const ecs::Entity viewer = world.spawn(render3d::Transform::from_xyz(0, 0, 0));
  // The surface is opaque up to distance 2 and gone from distance 4. The last value is the opacity
  // at which a fading rim stops.
  deck_model::SlideFade fade{{0, 0, 0}, 2, 4, 0.25F};
  const ecs::Entity surface = world.spawn(
      render3d::Transform{}, render3d::MeshMaterial3d{surface_mat}, DistanceFade{viewer, fade});
  const ecs::Entity a =
      world.spawn(render3d::Transform{}, render3d::MeshMaterial3d{rim_fading}, FadingEdge{true});
  const ecs::Entity b =
      world.spawn(render3d::Transform{}, render3d::MeshMaterial3d{rim_fixed}, FadingEdge{false});
  // The rims carry no fade of their own; they follow the surface they are children of.
  world.set_parent(a, surface);
  world.set_parent(b, surface);
  // At distance 3, halfway from 2 to 4, the surface has opacity 0.5 and the rim 0.25 + 0.75 * 0.5
  // = 0.625. At 10 the surface is at 0 and the rim at its floor of 0.25.
  struct Case {
    float distance, opacity, edge;
  } cases[] = {{1, 1, 1}, {3, 0.5F, 0.625F}, {10, 0, 0.25F}};
  for (const auto& c : cases) {
    world.get_mut<render3d::Transform>(viewer).value()->translation = {c.distance, 0, 0};
    app.update();
    EXPECT_NEAR(materials.get(surface_mat)->base_color.a, c.opacity, 1e-5F) << c.distance;
    // The colour has to fall together with alpha, as premultiplied blending expects; alpha alone
    // would leave the surface glowing.
    EXPECT_NEAR(materials.get(surface_mat)->base_color.r, c.opacity, 1e-5F) << c.distance;
    EXPECT_NEAR(materials.get(rim_fading)->base_color.a, c.edge, 1e-5F) << c.distance;
    EXPECT_EQ(materials.get(rim_fixed)->base_color, render3d::Color{})
        << "a rim that does not fade keeps its colour";
  }
  // The generation moves when a material is changed, so an equal value shows that the fade system
  // did not write the same colour again.
  const auto generation = materials.generation(surface_mat);
  app.update();
  EXPECT_EQ(materials.generation(surface_mat), generation) << "a still viewer changes no material";
}

TEST(FrameSummaryTest, NearestRankPercentiles) {
  // With 101 samples the nearest rank for p99 is 99.99 rounded up, the 100th smallest, which is
  // still 10. The single 50 shows only in max and in the two counts of slow frames.
  std::vector<double> samples(100, 10.0);
  samples.push_back(50.0);
  const auto s = deck_runtime::measure::summarize(samples);
  EXPECT_EQ(s.frames, 101U);
  EXPECT_EQ(s.p50, 10.0);
  EXPECT_EQ(s.p99, 10.0);
  EXPECT_EQ(s.max, 50.0);
  EXPECT_EQ(s.over_20, 1U);
  EXPECT_EQ(s.over_33, 1U);
  const double one[] = {16.0};
  const auto single = deck_runtime::measure::summarize(one);
  EXPECT_EQ(single.p50, 16.0);
  // One frame of 16 ms is 1000 / 16 = 62.5 frames per second.
  EXPECT_DOUBLE_EQ(single.fps, 62.5);
  EXPECT_EQ(deck_runtime::measure::summarize({}), deck_runtime::measure::FrameSummary{});
  deck_runtime::measure::FrameStats stats;
  stats.set_extra("a", "1");
  stats.set_extra("b", "2");
  // Setting a key again replaces its value in place, so "a" stays first and the list does not
  // grow.
  stats.set_extra("a", "3");
  ASSERT_EQ(stats.extras.size(), 2U);
  EXPECT_EQ(stats.extras[0], (std::pair<std::string, std::string>{"a", "3"}));
}

// A main world with the plugin and no render world.
class GatherTest : public ::testing::Test {
 public:
  void SetUp() override {
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(SlidePlugin{});
  }
  // Takes a bare image id. Tests that look only at the gathered record can pass any number,
  // without an image behind it.
  ecs::Entity surface(const Slide& s, float scale, std::uint64_t image) {
    return app.world().spawn(SlideSurface{s, render3d::Handle<render3d::Image>{image}, scale});
  }
  const SlideFrame& frame() { return *app.world().get_resource<SlideFrame>(); }
  // Starts a new cursor on each call, so it counts the messages the queue still holds and not just
  // those since the last call.
  std::size_t redraws() {
    std::size_t n = 0;
    auto* q = app.world().messages<ecs::RequestRedraw>();
    ecs::MessageCursor<ecs::RequestRedraw> cursor;
    cursor.read(*q, [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }
  ecs::App app;
};

TEST_F(GatherTest, SteadyFrameAsksNothingAndNoCameraCompositesEveryFrame) {
  const Slide a = slide_of(1920, 1080);
  surface(a, 1, 1);
  surface(a, 0.5F, 2);
  app.update();
  EXPECT_EQ(frame().serial, 1U);
  ASSERT_EQ(frame().jobs.size(), 2U) << "two surfaces of one slide give two jobs";
  EXPECT_EQ(frame().scales.at(a.id), 1.0F) << "the larger density wins";
  // Visibility is kept by slide id, so the two surfaces count once, while jobs are kept by
  // surface.
  EXPECT_EQ(frame().visible.size(), 1U);
  EXPECT_EQ(frame().playback.at(a.id), SourcePlayback::Posters);
  // Kept for comparison after two more updates, to show that the record and the shared slide are
  // reused and not rebuilt.
  const auto live = frame().live;
  const auto first_slide = frame().jobs[0].slide;
  app.update();
  app.update();
  EXPECT_EQ(frame().serial, 1U) << "a steady frame leaves the record as it was";
  EXPECT_EQ(redraws(), 0U);
  EXPECT_EQ(frame().jobs.size(), 2U) << "no 3D camera: every surface has a job every frame";
  EXPECT_EQ(frame().jobs[0].slide, first_slide) << "an unchanged surface shares its slide";
  EXPECT_EQ(frame().live, live);
}

TEST_F(GatherTest, EyeOfAGroupSceneFromTheCamera) {
  Slide s = slide_of(1920, 1080);
  deck_model::Layer group = deck_model::Layer::new_("g", deck_model::LayerKind::group({}),
                                                    deck_model::Transform2d::rect(0, 0, 100, 100));
  // Eyes are gathered for slides with a group scene, so the slide needs such a layer for the test
  // to mean anything.
  group.scene_3d = deck_model::GroupScene{};
  s.layers.push_back(group);
  ASSERT_TRUE(s.has_group_scene());
  const ecs::Entity e = surface(s, 1, 1);
  app.world().insert(e, render3d::Transform{});
  // With 1000 slide pixels to a world unit, a camera 2 units in front of the centre is an eye at
  // distance 2000 over (960, 540).
  const ecs::Entity cam = app.world().spawn(window::Camera{}, render3d::Camera3d{},
                                            render3d::Transform::from_xyz(0, 0, 2));
  app.update();
  ASSERT_TRUE(frame().eyes.contains(s.id));
  EXPECT_NEAR(frame().eyes.at(s.id).distance, 2000, 0.01);
  EXPECT_NEAR(frame().eyes.at(s.id).x, 960, 0.01);
  EXPECT_NEAR(frame().eyes.at(s.id).y, 540, 0.01);
  // z is 0 now, so the camera lies in the slide's own plane, where its distance would be 0.
  app.world().get_mut<render3d::Transform>(cam).value()->translation = {0.5F, 0, 0};
  app.update();
  EXPECT_FALSE(frame().eyes.contains(s.id)) << "a camera in the plane gives no eye";
}

TEST_F(GatherTest, AUiSurfaceIsSeenThroughItsViewPlane) {
  Slide s = slide_of(1920, 1080);
  deck_model::Layer group = deck_model::Layer::new_("g", deck_model::LayerKind::group({}),
                                                    deck_model::Transform2d::rect(0, 0, 100, 100));
  group.scene_3d = deck_model::GroupScene{};
  s.layers.push_back(group);
  const ecs::Entity e = surface(s, 1, 1);
  ui::ComputedNode node;
  // A tenth of the slide's size. The eye below is still measured in slide pixels, so the node's
  // size must not enter into it.
  node.size = {192, 108};
  app.world().insert(e, node);
  app.world().insert(e, ui::UiGlobalTransform{});
  app.world().spawn(window::Camera{}, render3d::Camera3d{},
                    render3d::Transform::from_xyz(0.1F, 0, 3));
  app.update();
  EXPECT_FALSE(frame().eyes.contains(s.id)) << "no view plane: no eye";
  // The view plane gives the UI surface a place in the 3D scene. Seen from (0.1, 0, 3) the eye is
  // 3000 px away and 100 px right of the centre, at x 1060.
  app.world().spawn(SlideViewPlane{e}, render3d::Transform{});
  app.update();
  ASSERT_TRUE(frame().eyes.contains(s.id));
  EXPECT_NEAR(frame().eyes.at(s.id).distance, 3000, 0.01);
  EXPECT_NEAR(frame().eyes.at(s.id).x, 1060, 0.01);
}

TEST_F(GatherTest, CullingOffGivesAJobEveryFrameAndANewTargetGivesOne) {
  const Slide a = slide_of(1920, 1080);
  const ecs::Entity e = surface(a, 1, 1);
  // Out of every frustum: a camera looking away from a boxed surface.
  app.world().insert(e, render3d::Transform::from_xyz(0, 0, 50));
  // Together with the position this gives the surface bounds that can be tested against the
  // frustum.
  app.world().insert(e, render3d::Aabb{{}, {1, 1, 0.01F}});
  // An unrotated camera looks along negative z, so the surface at z 50 is behind it. The frustum
  // is worked out by hand here, with the identity as the camera's pose.
  app.world().spawn(
      window::Camera{}, render3d::Camera3d{}, render3d::Transform::from_xyz(0, 0, 0),
      render3d::Frustum::from_view_projection(render3d::Projection{}.matrix() *
                                              render3d::view_matrix(render3d::GlobalTransform{})));
  app.update();
  EXPECT_EQ(frame().jobs.size(), 1U) << "a new surface gives a job even out of view";
  app.update();
  EXPECT_EQ(frame().jobs.size(), 0U) << "out of view and unchanged: no job";
  // Only the target changes. The new image has nothing drawn in it yet, so being out of view must
  // not hold the job back.
  app.world().get_mut<SlideSurface>(e).value()->image = render3d::Handle<render3d::Image>{2};
  app.update();
  EXPECT_EQ(frame().jobs.size(), 1U) << "a new target gives a job out of view";
  app.update();
  EXPECT_EQ(frame().jobs.size(), 0U);
  app.world().get_resource<SlideCulling>()->enabled = false;
  app.update();
  // The second update is the telling one: nothing has changed since the first, so the job can only
  // come from culling being off.
  app.update();
  EXPECT_EQ(frame().jobs.size(), 1U) << "culling off: a job every frame";
}

TEST(SurfaceDensity, FillingA4kViewGetsLevel2AndBudgetsCap) {
  const Slide s = slide_of(1920, 1080);
  // The plane is 1.08 units high; this distance makes it fill the view's height.
  const float fov = 0.8F;
  // Half the plane's height is 0.54, and this is the distance at which it spans half the field of
  // view. The slide's 1080 px then cover 2160 view pixels, hence a density of about 2.
  const float z = 0.54F / std::tan(fov / 2);
  render3d::Projection proj{render3d::PerspectiveProjection{fov, 16.0F / 9.0F, 0.01F, 100}};
  render3d::GlobalTransform camera{render3d::Mat4::from_translation({0, 0, z})};
  const auto need = required_density(s, render3d::GlobalTransform{}, proj, 3840, 2160, camera);
  ASSERT_TRUE(need);
  EXPECT_NEAR(*need, 2.0F, 0.1F);
  SlideSurface surface{s, {}, 1};
  AutoDensity auto_density;
  auto_density.requested = *need;
  // The surface still has scale 1 while 2 is requested, so a change is outstanding.
  EXPECT_TRUE(density_pending(surface, auto_density));
  deck_comp::density::DensityState state;
  const auto max = deck_comp::density::max_level(1920, 1080, kDensityBudget);
  // Levels go up by a factor of the square root of 2: level 2 is density 2 and level 3 is 2.83. A
  // slide with four times the pixels gets a lower highest level, 1, from the same budget.
  EXPECT_EQ(max, 3);
  EXPECT_NEAR(state.update(max, *need), 2.0F, 1e-4F);
  EXPECT_EQ(deck_comp::density::max_level(3840, 2160, kDensityBudget), 1);
  // A request of 0 stands for no request, so nothing is pending even though it differs from the
  // scale.
  auto_density.requested = 0;
  EXPECT_FALSE(density_pending(surface, auto_density));
}

TEST_F(GatherTest, DensityMovesOneSlideAFrameAndDecaysWhenUnseen) {
  const Slide a = slide_of(1920, 1080), b = slide_of(1920, 1080);
  // Real images are needed here, because the test follows what becomes of those that are replaced.
  // The first two added get the handles 1 and 2 looked up below.
  auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
  const ecs::Entity ea = surface(a, 1, images.add(slide_image(a, 1)).id);
  const ecs::Entity ea2 = surface(a, 1, images.add(slide_image(a, 1)).id);
  const ecs::Entity eb = surface(b, 1, images.add(slide_image(b, 1)).id);
  AutoDensity hold;
  hold.floor = 2;  // wants level 2: |ln 2|
  AutoDensity small;
  small.floor = 1.5F;  // wants level 2 as well, by less: |ln 1.5|
  app.world().insert(ea, hold);
  app.world().insert(ea, render3d::Transform{});
  app.world().insert(ea2, hold);
  app.world().insert(ea2, render3d::Transform{});
  app.world().insert(eb, small);
  app.world().insert(eb, render3d::Transform{});
  app.update();
  auto scale = [&](ecs::Entity e) { return app.world().get<SlideSurface>(e)->scale; };
  // Counts surfaces and not slides: ea and ea2 make 2 in the first frame, and eb brings it to 3 in
  // the next.
  EXPECT_EQ(app.world().get_resource<DensitySteps>()->value, 2U)
      << "both surfaces of the slide change together";
  EXPECT_NEAR(scale(ea), 2.0F, 1e-4F);
  EXPECT_NEAR(scale(ea2), 2.0F, 1e-4F);
  EXPECT_EQ(scale(eb), 1.0F) << "only the larger change applies this frame";
  EXPECT_EQ(images.get(app.world().get<SlideSurface>(ea)->image)->width, 3840U);
  app.update();
  EXPECT_NEAR(scale(eb), 2.0F, 1e-4F) << "the other changes next frame";
  EXPECT_FALSE(images.get(render3d::Handle<render3d::Image>{1}))
      << "a replaced image that nothing shows goes";
  EXPECT_FALSE(images.get(render3d::Handle<render3d::Image>{2}));
  EXPECT_EQ(app.world().get_resource<DensitySteps>()->value, 3U);
  // Floor 1 with no camera: never below 1, never decays below what it has.
  app.world().get_mut<AutoDensity>(eb).value()->floor = 1;
  // More than the 60 idle frames after which a decaying surface drops. eb has decay off, so it
  // keeps 2 although its floor asks only for 1.
  for (int i = 0; i < 70; ++i) app.update();
  EXPECT_NEAR(scale(eb), 2.0F, 1e-4F);
  // Decay without floor: drops to 0.25 when idle reaches 60.
  auto d = app.world().get_mut<AutoDensity>(ea).value();
  d->floor = 0;
  d->decay = true;
  // The 70 updates before decay was switched on do not count as idle, or the scale would have
  // dropped at once.
  for (int i = 0; i < 59; ++i) app.update();
  EXPECT_NEAR(scale(ea), 2.0F, 1e-4F) << "idle 59: not yet";
  // A change that a floor asks for takes the frame in which idle reaches 60.
  app.world().get_mut<AutoDensity>(eb).value()->floor = 4;
  // eb now asks for 4, but the highest level for this slide size is 3, whose density is 2 to the
  // power 1.5, or 2.8284. Idle reaches 60 in this same frame, so the two changes compete and the
  // floor goes first.
  app.update();
  EXPECT_NEAR(scale(eb), 2.8284F, 1e-3F) << "up to the budget's highest level";
  EXPECT_NEAR(scale(ea), 2.0F, 1e-4F) << "the decay waits for a free frame";
  app.update();
  EXPECT_EQ(scale(ea), kLowestDensity) << "then drops";
  EXPECT_EQ(scale(ea2), kLowestDensity) << "its twin shares the slide";
}

TEST_F(GatherTest, StatsFirstFrameReadsZeros) {
  // The resource is optional; most of the other tests run the same systems without it.
  app.world().insert_resource(deck_runtime::measure::FrameStats{});
  app.update();
  const auto& extras = app.world().get_resource<deck_runtime::measure::FrameStats>()->extras;
  // Has to stop the test on failure, since the lines below read the first and the last entry.
  ASSERT_FALSE(extras.empty());
  EXPECT_EQ(extras[0].first, "compositor window");
  EXPECT_EQ(extras[0].second,
            "0 frames: 0.00 slides/frame, 0.0 dispatches/frame, 0 frames with GPU work");
  EXPECT_EQ(extras.back().second,
            "0 composited, 0 cached, 0 layers, 0 offscreen, 0 dispatches, 0 passes");
}

TEST_F(GatherTest, UiSurfacesGatherWithoutWarningAndLiveSourcesGatherTheirPolicy) {
  std::vector<std::string> warnings;
  // Collects warnings while the sink is in scope. The vector is declared first so that it outlives
  // the sink that writes to it.
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  const Slide a = slide_of(1920, 1080), b = slide_of(1920, 1080);
  const ecs::Entity live = surface(a, 1, 1);
  // Without this component a slide is gathered as Posters, as the steady frame test shows.
  app.world().insert(live, SourcePlaybackOf{SourcePlayback::Live});
  const ecs::Entity node = surface(b, 1, 2);
  app.world().insert(node, ui::ImageNode{});
  app.update();
  app.update();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(frame().playback.at(a.id), SourcePlayback::Live) << "the policy is still gathered";
  EXPECT_EQ(frame().jobs.size(), 2U);
}

TEST_F(GatherTest, AUiSurfaceWaitsForItsCompositeAndItsTexture) {
  // No render world here: the image is composited by hand and never gets a
  // texture, so the node must keep showing nothing rather than a blank.
  const Slide a = slide_of(1920, 1080);
  auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
  const auto image = images.add(slide_image(a, 0.5F));
  const ecs::Entity e =
      app.world().spawn(SlideSurface{a, image, 0.5F}, ui::ImageNode{});
  app.update();
  EXPECT_FALSE(app.world().get<ui::ImageNode>(e)->texture.impl) << "not composited yet";
  {
    // The inner block ends the lock before app.update(), whose systems need the same mutex;
    // std::mutex cannot be locked twice by one thread.
    auto& shared = *app.world().get_resource<SharedCompStats>();
    std::lock_guard lock(shared.composited_images->mutex);
    shared.composited_images->value.insert(image.id);
  }
  app.update();
  EXPECT_FALSE(app.world().get<ui::ImageNode>(e)->texture.impl)
      << "composited, but the main world's image holds no texture";
  // The record of what the node shows must not appear before there is a texture to show.
  EXPECT_FALSE(app.world().has<ShownImage>(e));
}

TEST_F(GatherTest, ARetiredImageGoesOnlyOnceNothingShowsIt) {
  struct Case {
    const char* name;
    // Each flag sets up one possible user of the old image. A ShownImage counts only on an entity
    // that also has an ImageNode, so the record by itself does not keep the image.
    bool surface_uses, node_shows, shown_without_node, material_shows;
    bool stays;
  } cases[] = {
      {"nothing shows it", false, false, false, false, false},
      {"a surface draws into it", true, false, false, false, true},
      {"an image node shows it", false, true, false, false, true},
      {"a record without an image node", false, false, true, false, false},
      {"a material shows it", false, false, false, true, true},
  };
  for (const auto& c : cases) {
    ecs::App fresh;
    fresh.add_plugins(render3d::Render3dPlugin{});
    fresh.add_plugins(SlidePlugin{});
    auto& world = fresh.world();
    const Slide s = slide_of(1920, 1080);
    auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
    auto& materials = *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
    const auto old = images.add(slide_image(s, 1));
    const auto next = images.add(slide_image(s, 0.5F));
    // The surface draws into the old image or the new one, never both, so in the other cases
    // nothing but the flag under test refers to the old image.
    const ecs::Entity e = world.spawn(SlideSurface{s, c.surface_uses ? old : next, 0.5F});
    if (c.node_shows || c.shown_without_node) world.insert(e, ShownImage{old});
    if (c.node_shows) world.insert(e, ui::ImageNode{});
    if (c.material_shows) world.insert(e, SlideMaterial{materials.add(slide_material(old, s))});
    retire_image(world, old);
    // Retiring the same image twice must come to the same result as once.
    retire_image(world, old);
    fresh.update();
    EXPECT_EQ(images.get(old) != nullptr, c.stays) << c.name;
    EXPECT_TRUE(images.get(next)) << c.name << ": the surface's own image stays";
  }
}

TEST_F(GatherTest, StatsLinesOfDensityAndSourcesWithSaturatingSums) {
  app.world().insert_resource(deck_runtime::measure::FrameStats{});
  const Slide a = slide_of(1920, 1080);
  const ecs::Entity plain = surface(a, 0.5F, 1);
  app.world().insert(plain, AutoDensity{});
  const ecs::Entity overlay = surface(a, 1.5F, 2);
  AutoDensity watched;
  // The overlay's request differs from its raster scale of 1.5, so the two numbers in the line
  // cannot be mixed up. 1920 * 1.5 and 1080 * 1.5 give the 2880x1620.
  watched.requested = 1.25F;
  app.world().insert(overlay, watched);
  app.world().insert(overlay, OverlaySlide{});
  auto& shared = *app.world().get_resource<SharedCompStats>();
  // Adding the import time of 10 to this would wrap round to 4, which would read as almost no CPU
  // time.
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 5;
  // Publishes running totals, with produced used for the shown count as well. The stats line
  // reports the difference between two updates: 20 - 10 = 10 produced, and 50,000,000 ns of
  // latency over those 10 is the mean of 5.0 ms.
  auto publish = [&](std::uint64_t produced, std::uint64_t decode, std::uint64_t latency) {
    std::lock_guard lock(shared.source_stats->mutex);
    shared.source_stats->value = {
        {"k", "Camera", produced, produced, decode, 10, latency, 4'000'000}};
  };
  // The first call and update only set the baseline that the second is compared with.
  publish(10, 1'000'000, 0);
  app.update();
  publish(20, huge, 50'000'000);
  app.update();
  auto line = [&](const std::string& key) {
    for (const auto& [k, v] : app.world().get_resource<deck_runtime::measure::FrameStats>()->extras)
      if (k == key) return v;
    return std::string("(none)");
  };
  EXPECT_EQ(line("density"), "required 1.25, raster 1.50 (2880x1620)")
      << "the overlay surface is watched";
  // Decode plus import time saturates instead of wrapping round to a small sum.
  const std::string src = line("source");
  // rfind with position 0 tests whether the line starts with this text, without searching further.
  EXPECT_EQ(src.rfind("Camera: 10 produced, 10 shown, CPU ", 0), 0U) << src;
  EXPECT_NE(src.find("produced->import mean 5.0 ms max 4.0 ms"), std::string::npos) << src;
  EXPECT_EQ(src.find("CPU 0.000"), std::string::npos)
      << "a saturated sum still reads as large: " << src;
}

TEST_F(GatherTest, UiNodesAreVisibleOnlyWithAreaInsideTheirClip) {
  // A 100 x 50 node centred at (200, 100); clip rectangles in target space.
  struct Case {
    const char* name;
    // Around (200, 100) the full-size node spans x 150 to 250 and y 75 to 125. A clip that begins
    // at x 250 leaves no area and hides it, while one that begins at 249 leaves a strip one pixel
    // wide and shows it.
    ui::Vec2 size;
    std::optional<ui::Rect> clip;
    // Overrides the rectangle: the row that sets it has a clip covering the whole node and still
    // expects it hidden.
    bool clipped_out;
    bool visible;
  } cases[] = {
      {"no clip", {100, 50}, std::nullopt, false, true},
      {"zero width", {0, 50}, std::nullopt, false, false},
      {"NaN height", {100, NAN}, std::nullopt, false, false},
      {"inside", {100, 50}, ui::Rect{{0, 0}, {400, 400}}, false, true},
      {"clipped out", {100, 50}, ui::Rect{{0, 0}, {400, 400}}, true, false},
      {"touching the clip's left edge", {100, 50}, ui::Rect{{250, 0}, {400, 400}}, false, false},
      {"one pixel over the edge", {100, 50}, ui::Rect{{249, 0}, {400, 400}}, false, true},
      {"fully outside", {100, 50}, ui::Rect{{500, 500}, {600, 600}}, false, false},
  };
  for (const auto& c : cases) {
    ecs::App fresh;
    fresh.add_plugins(render3d::Render3dPlugin{});
    fresh.add_plugins(SlidePlugin{});
    const Slide s = slide_of(1920, 1080);
    const ecs::Entity e =
        fresh.world().spawn(SlideSurface{s, render3d::Handle<render3d::Image>{1}, 0.75F});
    ui::ComputedNode node;
    node.size = c.size;
    fresh.world().insert(e, node);
    fresh.world().insert(e, ui::UiGlobalTransform{ui::Affine2::from_translation({200, 100})});
    if (c.clip) {
      ui::CalculatedClip clip;
      clip.clipped_out = c.clipped_out;
      // The rectangle comes with a transform of its own; the identity keeps it in target space,
      // where the node's position is given too.
      clip.rects.push_back({ui::Affine2{}, *c.clip});
      fresh.world().insert(e, clip);
    }
    fresh.update();
    const auto& f = *fresh.world().get_resource<SlideFrame>();
    EXPECT_EQ(f.visible.contains(s.id), c.visible) << c.name;
    EXPECT_EQ(f.scales.contains(s.id), c.visible)
        << c.name << ": the scale counts only when on screen";
    EXPECT_EQ(f.jobs.size(), c.visible ? 1U : 0U) << c.name << ": composited only on screen";
  }
}

TEST_F(GatherTest, AReplacedImageStaysWhileAMaterialShowsIt) {
  const Slide a = slide_of(1920, 1080);
  auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
  auto& materials = *app.world().get_resource<render3d::Assets<render3d::StandardMaterial>>();
  const auto first = images.add(slide_image(a, 1));
  const ecs::Entity e = surface(a, 1, first.id);
  // The material shows the first image from the start, and it is the only thing still using that
  // image once the surface moves on.
  app.world().insert(e, SlideMaterial{materials.add(slide_material(first, a))});
  AutoDensity hold;
  hold.floor = 2;
  app.world().insert(e, hold);
  app.world().insert(e, render3d::Transform{});
  // A floor of 2 replaces the image at the first update; the others give the cleanup time to drop
  // the old one if it were going to.
  for (int i = 0; i < 5; ++i) app.update();
  EXPECT_NE(app.world().get<SlideSurface>(e)->image, first);
  EXPECT_TRUE(images.get(first))
      << "no render world composites the new one, so the material keeps the old";
}

}  // namespace
