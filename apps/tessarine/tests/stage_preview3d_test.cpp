// The editor's 3D preview as world and unit tests: when it shows and tears
// down, what rebuilds its scene, the camera's pose and effects, the
// neighbour choice, and the overlays projected through its view.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/plane_shadows.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/props.hpp"
#include "tsr_scene/scene.hpp"
#include "laid_out_node.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/window.hpp"

namespace {

namespace p3d = tessarine::preview3d;
namespace engine = tessarine::engine;
namespace doc = tsr_document_session::document;
using deck_model::Quat;
using deck_model::Vec3;
using deck_runtime::camera_fx::RenderQuality;
using deck_runtime::player::CameraPose;
using tessarine::state::Studio;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Slides that share a plane are stood for by one of them. For each plane other than the current
// slide's, the last slide before the current one is taken, and only if there is none the first one
// after it. The current slide's own plane gives nothing, so no second slide is laid over it.
TEST(Preview3dNeighbours, OnePerOtherPlaneBeforeTheCurrentSlideElseAfter) {
  struct Case {
    std::vector<std::size_t> planes;
    std::vector<bool> flats;
    std::uint64_t current;
    std::vector<std::uint64_t> want;
  };
  // In the first row the current slide 1 is on plane 0; planes 1 and 2 have slides only after it,
  // so their first ones, 2 and 4, are taken. In the second row plane 0 holds slides 0 and 2, both
  // before slide 4, and the later one wins. A slide flagged flat is passed over, a current index
  // past the end leaves all the planes as "other", and a missing flag counts as not flat.
  const Case cases[] = {
      {{0, 0, 1, 1, 2}, {}, 1, {2, 4}},
      {{0, 1, 0, 1, 1}, {}, 4, {2}},
      {{0, 1, 2}, {false, true, false}, 0, {2}},
      {{5, 5, 6}, {}, 7, {1, 2}},
      {{}, {}, 0, {}},
      {{0, 1, 2}, {false}, 1, {0, 2}},  // flags shorter than the planes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p3d::shown_neighbours(c.planes, c.flats, c.current), c.want)
        << "planes " << c.planes.size() << " current " << c.current;
  }
}

// Each row starts from inputs under which the preview shows and changes just what its name says,
// so a wrong result points at one rule. The expected pair is wanted first, then shown. Wanted
// without shown means the deck and the switch ask for 3D but the stage cannot give it yet.
TEST(Preview3dShow, WantedAndShownFollowTheDeckTheSwitchAndTheStage) {
  p3d::ShowInputs base;
  base.spatial = true;
  base.spatial_view = true;
  base.node = true;
  base.theme_ready = true;
  base.converted = true;
  base.node_width = 960;
  struct Case {
    const char* name;
    std::function<void(p3d::ShowInputs&)> change;
    p3d::Shown want;
  };
  // A theme not ready, no converted slide, a running presentation or a node too narrow clear only
  // the second flag; a missing node or a browsed version clears both. The width limit lies between
  // 4 and 5 px: 4 is still too narrow.
  const Case cases[] = {
      {"a spatial deck with the switch on", [](auto&) {}, {true, true}},
      {"the switch off", [](auto& in) { in.spatial_view = false; }, {false, false}},
      {"a flat deck with the switch on", [](auto& in) { in.spatial = false; }, {false, false}},
      {"a flat deck while scripts preview",
       [](auto& in) {
         // Both the deck and the switch say no here, so waiting for scripts is the only input left
         // that can make the preview show.
         in.spatial = false;
         in.spatial_view = false;
         in.wait_for_scripts = true;
       },
       {true, true}},
      {"a node 4 px wide", [](auto& in) { in.node_width = 4; }, {true, false}},
      {"a node 5 px wide", [](auto& in) { in.node_width = 5; }, {true, true}},
      {"a running presentation", [](auto& in) { in.presenting = true; }, {true, false}},
      {"a theme not ready", [](auto& in) { in.theme_ready = false; }, {true, false}},
      {"no converted slide", [](auto& in) { in.converted = false; }, {true, false}},
      {"no preview node", [](auto& in) { in.node = false; }, {false, false}},
      {"a saved version browsed", [](auto& in) { in.browsing = true; }, {false, false}},
      {"the project sheet open without its 3D switch", [](auto& in) { in.sheet_open = true; }, {false, false}},
      {"the project sheet open with its 3D switch",
       [](auto& in) {
         // The stage's own switch is turned off to prove that the open sheet goes by its own 3D
         // switch instead. The deck must still be spatial, as the next row shows, and waiting for
         // scripts does not open the view while the sheet is up.
         in.sheet_open = true;
         in.project_scene = true;
         in.spatial_view = false;
       },
       {true, true}},
      {"the project sheet's 3D switch on a flat deck",
       [](auto& in) {
         in.sheet_open = true;
         in.project_scene = true;
         in.spatial = false;
       },
       {false, false}},
      {"the project sheet open while scripts preview",
       [](auto& in) {
         in.sheet_open = true;
         in.wait_for_scripts = true;
       },
       {false, false}},
  };
  for (const auto& c : cases) {
    p3d::ShowInputs in = base;
    c.change(in);
    EXPECT_EQ(p3d::shows(in), c.want) << c.name;
  }
}

// Cameras differ mainly in x, so a test can read off from the position alone which camera, or
// which mix of two, a pose came from.
deck_model::CameraSpec camera_at(float x, Quat rotation = {}, float fov = 40.0F) {
  deck_model::CameraSpec spec;
  spec.transform.translation = {x, 0, 3};
  spec.transform.rotation = rotation;
  spec.fov_degrees = fov;
  return spec;
}

// Keeps the three lists of the space equally long: each camera gets a default transform and a
// plane number of its own, as if there were one slide per camera.
tsr_deck::Space space_of(std::vector<deck_model::CameraSpec> cameras) {
  tsr_deck::Space space;
  space.cameras = std::move(cameras);
  for (std::size_t i = 0; i < space.cameras.size(); ++i) {
    space.transforms.emplace_back();
    space.planes.push_back(i);
  }
  return space;
}

TEST(Preview3dCamera, PosesAtRestAndInFlight) {
  const Quat turned = Quat::from_axis_angle({0, 1, 0}, 0.6F);
  const tsr_deck::Space space = space_of({camera_at(0), camera_at(10, turned, 60.0F)});
  // One cache serves all the calls below while the start, the duration and the next slide change
  // between them, so a flight remembered from an earlier call must not decide a later pose.
  std::optional<p3d::Flight> cache;
  const auto pose = [&](std::size_t current, std::optional<p3d::CameraMove> move, std::optional<std::uint64_t> next) {
    return p3d::camera_pose(space, current, move, next, cache);
  };
  // Fewer cameras than slides: every later slide uses the last.
  EXPECT_EQ(pose(5, std::nullopt, std::nullopt), CameraPose::from_spec(space.cameras[1]));
  // Without a move the pose is the camera's own, compared exactly; no interpolation may creep in
  // at rest.
  EXPECT_EQ(pose(0, std::nullopt, std::nullopt), CameraPose::from_spec(space.cameras[0]));

  p3d::CameraMove move;
  move.start = 0;
  move.duration = 0.0F;
  move.elapsed = 0.025F;
  // A move of duration 0 runs over 0.05 s: halfway at 0.025 s.
  const CameraPose half = pose(1, move, 1);
  // Camera 0 stands at x 0 and camera 1 at x 10, so halfway is 5. The field of view is checked
  // against the mean of the two converted poses, which keeps the test free of the unit the pose
  // stores it in.
  EXPECT_NEAR(half.position.x, 5.0F, 1e-3F);
  EXPECT_NEAR(half.fov, (CameraPose::from_spec(space.cameras[0]).fov + CameraPose::from_spec(space.cameras[1]).fov) / 2,
              1e-5F);
  move.elapsed = 0.05F;
  // At 0.05 s the shortest allowed duration is used up, and the pose has to land on the target
  // position exactly, not merely near it.
  EXPECT_EQ(pose(1, move, 1).position, CameraPose::from_spec(space.cameras[1]).position);
  // No next slide: towards the current slide's camera.
  move.elapsed = 1.0F;
  move.duration = 1.0F;
  // Index 9 is not clamped to the last camera as a current slide of 5 is: that would end at x 10.
  // Both a missing and an out-of-range next slide fall back to the current slide, here camera 0.
  EXPECT_EQ(pose(0, move, std::nullopt).position, CameraPose::from_spec(space.cameras[0]).position);
  EXPECT_EQ(pose(0, move, 9).position, CameraPose::from_spec(space.cameras[0]).position) << "out of range";
  // A move from a camera that does not exist is no flight.
  move.start = 7;
  // The start index is not clamped either. With nowhere to fly from, the pose is the resting one
  // of slide 1, whatever the elapsed time says.
  EXPECT_EQ(pose(1, move, 1), CameraPose::from_spec(space.cameras[1]));
}

// A quaternion and its negation describe the same rotation, but blending them component by
// component at the halfway point gives zero. One of the two has to be flipped when their dot
// product is negative.
TEST(Preview3dCamera, RotationsTakeTheShortArcAndNearlyEqualOnesInterpolateLinearly) {
  const Quat a = Quat::from_axis_angle({0, 1, 0}, 0.4F);
  const Quat opposite{-a.x, -a.y, -a.z, -a.w};
  std::optional<p3d::Flight> cache;
  p3d::CameraMove move;
  move.duration = 1.0F;
  move.elapsed = 0.5F;
  {
    // The same rotation written negated: the camera must not spin.
    const tsr_deck::Space space = space_of({camera_at(0, a), camera_at(1, opposite)});
    const Quat r = p3d::camera_pose(space, 1, move, 1, cache).rotation;
    // The absolute value accepts either sign of the result, since both stand for the same
    // rotation; a dot product of 1 between unit quaternions means no turn at all.
    const float dot = std::abs(r.x * a.x + r.y * a.y + r.z * a.z + r.w * a.w);
    EXPECT_NEAR(dot, 1.0F, 1e-5F);
  }
  {
    // The angles differ by only 0.0001 rad. Spherical interpolation divides by the sine of the
    // angle between the two quaternions, which is close to zero here, so such a pair needs the
    // linear path and a normalisation after it.
    const Quat b = Quat::from_axis_angle({0, 1, 0}, 0.4F + 1e-4F);
    const tsr_deck::Space space = space_of({camera_at(0, a), camera_at(1, b)});
    const Quat r = p3d::camera_pose(space, 1, move, 1, cache).rotation;
    EXPECT_TRUE(std::isfinite(r.w));
    EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0F, 1e-5F) << "normalised";
    // The two y values lie about 4.9e-5 apart, so their mean is about 2.45e-5 from either end.
    // With a tolerance of 1e-5 the test fails if the code just returns one end, or reuses the
    // flight the block above left in the cache for the same pair of slides.
    EXPECT_NEAR(r.y, (a.y + b.y) / 2, 1e-5F);
  }
}

TEST(Preview3dCamera, LowQualityAndBadFocusSwitchEffectsOff) {
  deck_runtime::present::PostProcessing post;
  post.bloom = 0.4F;
  // A focus distance of 3 with an aperture of 0: the distance is usable, so the effect stays on
  // and only the aperture is raised to its lower bound.
  const tsr_deck::post::Dof focus{3.0F, 0.0F};
  const RenderQuality full{RenderQuality::Full}, low{RenderQuality::Low};
  EXPECT_TRUE(p3d::preview_bloom(full, post));
  EXPECT_FALSE(p3d::preview_bloom(low, post)) << "no bloom at Low";
  const auto dof = p3d::preview_depth_of_field(focus, full, post);
  ASSERT_TRUE(dof);
  EXPECT_EQ(dof->focal_distance, 3.0F);
  EXPECT_EQ(dof->aperture_f_stops, 0.01F) << "the aperture is at least 0.01";
  EXPECT_FALSE(p3d::preview_depth_of_field(focus, low, post)) << "no depth of field at Low";
  struct Case {
    float focus;
    bool on;
  };
  // Depth of field needs a finite focus distance above zero. NaN has a row of its own because it
  // compares false with every number, so a plain test for "zero or less" would let it through.
  const Case cases[] = {{0.0F, false},
                        {-1.0F, false},
                        {std::numeric_limits<float>::infinity(), false},
                        {std::numeric_limits<float>::quiet_NaN(), false},
                        {0.5F, true}};
  for (const auto& c : cases)
    EXPECT_EQ(p3d::preview_depth_of_field(tsr_deck::post::Dof{c.focus, 2.0F}, full, post).has_value(), c.on)
        << c.focus;
  EXPECT_FALSE(p3d::preview_depth_of_field(std::nullopt, full, post));
}

TEST(Preview3dScene, TargetSizesAreWholePixelsOfAtLeastOne) {
  // Sizes round to the nearest pixel, 959.6 up to 960 and 540.2 down to 540. A render target
  // cannot have an extent of zero, so zero and negative sizes become 1.
  EXPECT_EQ(p3d::target_size(959.6F, 540.2F), (std::pair<std::uint32_t, std::uint32_t>{960, 540}));
  EXPECT_EQ(p3d::target_size(0.0F, -3.0F), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  // Each axis is judged by itself: NaN becomes 1 while the good height of 2 is kept. Converting
  // NaN to an integer is undefined in C++, so it has to be caught before the cast.
  EXPECT_EQ(p3d::target_size(std::numeric_limits<float>::quiet_NaN(), 2.0F),
            (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
}

using ui_test::lay_out;

// One open document on a ribbon-arranged demo deck, its current slide
// converted by hand and a preview node showing it.
struct PreviewWorld {
  ecs::World world;
  ecs::Entity document;
  ecs::Entity preview;

  // Builds by hand what the preview needs before it can show: its resources, an active document, a
  // spatial arrangement, a converted slide, a laid-out node and the switch on. After construction
  // a single frame() is enough to bring the scene up, and each test takes away or alters just one
  // of these.
  PreviewWorld() {
    world.insert_resource(engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(p3d::View3d{});
    world.insert_resource(p3d::State{});
    world.insert_resource(tsr_design::tokens::Theme::light());
    world.insert_resource(tsr_design::popover::PopoverState{});
    world.insert_resource(tessarine::stage::Stage{});
    world.insert_resource(render3d::Assets<render3d::Image>{});
    world.insert_resource(render3d::Assets<render3d::Mesh>{});
    world.insert_resource(render3d::Assets<render3d::StandardMaterial>{});
    world.insert_resource(render3d::Assets<render3d::CustomMaterial>{});
    world.add_message<ecs::RequestRedraw>();
    // The studio's properties are made from the blocks while they are still here; the editor takes
    // them over by move two lines further down, so the order matters.
    auto blocks = tessarine::demo::blocks();
    auto studio = Studio::create(tessarine::demo::props(blocks)).value();
    document = world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
    world.insert(document, std::move(studio));
    session().rederive(world.get<doc::EditorDocument>(document)->editor);
    EXPECT_TRUE(doc::activate_document(world, document));
    (void)session()->set_prop(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
    // Stands in for the engine's own conversion. An empty slide and map will do, because the
    // preview only has to find a current slide.
    world.get_resource<engine::Engine>()->current_slide.emplace(deck_model::Slide::new_("s"), tsr_deck::SlideMap{});
    preview = world.spawn(ui::Node{}, engine::PreviewSlide{},
                          deck_runtime::slides::SlideSurface{deck_model::Slide::new_("shown"), {}, 1.0F});
    // No layout pass runs in this world, so the node's computed size and centre are written
    // directly: 960 x 540 around (500, 400). Tests that resize the node do it the same way.
    lay_out(world, preview, {960, 540}, {500, 400});
    playback().spatial_view = true;
  }
  Studio& session() { return world.get_mut<Studio>(document)->bypass_change_detection(); }
  tessarine::preview::Playback& playback() { return *world.get_resource<tessarine::preview::Playback>(); }
  p3d::State& state() { return *world.get_resource<p3d::State>(); }
  const p3d::View3d& view() { return *world.get_resource<p3d::View3d>(); }
  // Counts the entities marked as part of the preview. Zero after a teardown means that no marked
  // entity was left behind.
  std::size_t parts() {
    std::size_t n = 0;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<p3d::Preview3dPart>>()) {
      (void)e;
      ++n;
    }
    return n;
  }
  // Remembers how far the messages have been read, so each call of redraws() counts only the
  // requests sent since the call before it.
  ecs::MessageCursor<ecs::RequestRedraw> redraw_cursor;
  std::size_t redraws() {
    std::size_t n = 0;
    redraw_cursor.read(*world.messages<ecs::RequestRedraw>(), [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }
  // Runs the update directly instead of through a schedule, so one call is exactly one step and
  // nothing else changes the world between two checks.
  void frame() { p3d::update(world); }
};

TEST(Preview3dLifecycle, ShowsOnTheStageNodeAndTearsDownAtOnce) {
  PreviewWorld w;
  w.frame();
  ASSERT_TRUE(w.state().target_node) << "shown on the stage's node";
  EXPECT_EQ(*w.state().target_node, w.preview);
  // These optionals are dereferenced further down, so the test has to stop here if one of them is
  // empty.
  ASSERT_TRUE(w.state().camera);
  ASSERT_TRUE(w.state().current_plane);
  ASSERT_TRUE(w.state().image_node);
  EXPECT_TRUE(w.world.has<p3d::Preview3dImage>(*w.state().image_node));
  EXPECT_EQ(w.world.parent(*w.state().image_node), w.preview);
  EXPECT_EQ(w.world.get<ui::ZIndex>(*w.state().image_node)->value, -1) << "under the overlays";
  // The camera and the current plane must share a layer, since a camera draws only entities whose
  // layers meet its own. On different layers the picture would lack the slide.
  EXPECT_EQ(*w.world.get<render3d::RenderLayers>(*w.state().camera), render3d::RenderLayers::layer(7));
  EXPECT_EQ(*w.world.get<render3d::RenderLayers>(w.state().current_plane->first), render3d::RenderLayers::layer(7));
  EXPECT_TRUE(w.world.has<deck_runtime::depth_planes::WithoutDepthLayers>(w.preview)) << "split into depth planes";
  EXPECT_TRUE(w.view().shown);
  EXPECT_TRUE(w.view().camera && w.view().plane);
  EXPECT_GT(w.view().scale, 0.0F);
  EXPECT_GE(w.parts(), 3U);
  EXPECT_EQ(w.state().target_size, (std::pair<std::uint32_t, std::uint32_t>{960, 540}));

  // The scene dressing of the preview's owner goes with it.
  const ecs::Entity dressing = w.world.spawn(tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview});
  (void)w.redraws();
  w.playback().spatial_view = false;
  w.frame();
  EXPECT_EQ(w.parts(), 0U) << "every part despawned";
  // The test spawned this entity itself and gave it neither the part marker nor an entry in the
  // state. The teardown can therefore find it only by its owner tag, and parts() would not notice
  // if it stayed.
  EXPECT_FALSE(w.world.is_alive(dressing)) << "the dressing despawned";
  EXPECT_FALSE(w.view().shown);
  EXPECT_FALSE(w.view().camera || w.view().plane);
  EXPECT_FALSE(w.state().target_node);
  EXPECT_FALSE(w.world.has<deck_runtime::depth_planes::WithoutDepthLayers>(w.preview));
  // The counter was drained just before the switch went off, so this covers the hiding frame
  // alone.
  EXPECT_EQ(w.redraws(), 0U) << "hiding asks for no redraw";
}

TEST(Preview3dLifecycle, NeverShowsWhenTheStageCannotShowIt) {
  struct Case {
    const char* name;
    std::function<void(PreviewWorld&)> change;
  };
  const Case cases[] = {
      {"a node 4 px wide", [](PreviewWorld& w) { lay_out(w.world, w.preview, {4, 540}, {2, 270}); }},
      {"a running presentation", [](PreviewWorld& w) { w.world.insert_resource(engine::Presenting{}); }},
      {"no converted slide", [](PreviewWorld& w) { w.world.get_resource<engine::Engine>()->current_slide.reset(); }},
      {"the project sheet open",
       [](PreviewWorld& w) { w.world.get_resource<tessarine::layout::Chrome>()->project_settings = true; }},
  };
  // The change comes before the first frame in a new world, so this proves that the scene is not
  // built at all, where the test above proves that a built one is removed.
  for (const auto& c : cases) {
    PreviewWorld w;
    c.change(w);
    w.frame();
    EXPECT_FALSE(w.state().target_node) << c.name;
    EXPECT_EQ(w.parts(), 0U) << c.name;
    EXPECT_FALSE(w.view().shown) << c.name;
  }
}

TEST(Preview3dLifecycle, OnlyNonElementPropertiesMastersAndSceneAssetsRebuildTheScene) {
  PreviewWorld w;
  w.frame();
  ASSERT_TRUE(w.state().space_key);
  const std::uint64_t slide = w.session()->deck.slides.front().key;
  const auto element = w.session()->deck.slides.front().elements.front().id;
  struct Step {
    const char* name;
    std::function<void()> act;
    bool rebuilds;
  };
  // The steps run in this order on one world and each edit stays in place for the next. Keys under
  // "element." are left out of the scene's key even when they are set on the deck or a slide,
  // since they do not alter the space.
  const std::vector<Step> steps = {
      {"a frame without an edit", [] {}, false},
      {"an element property",
       [&] { (void)w.session()->set_prop(Target::element(element), "style.opacity", PropValue::number(0.5)); },
       false},
      {"a deck key under element.",
       [&] { (void)w.session()->set_prop(Target::deck(), "element.opacity", PropValue::number(0.5)); }, false},
      {"a slide key under element.",
       [&] { (void)w.session()->set_prop(Target::slide(slide), "element.radius", PropValue::number(3)); }, false},
      {"a deck property",
       [&] { (void)w.session()->set_prop(Target::deck(), "theme.fade", PropValue::boolean(true)); }, true},
      {"a slide property",
       [&] { (void)w.session()->set_prop(Target::slide(slide), "notes.extra", PropValue::text("x")); }, true},
      {"the slide's master",
       [&] { (void)w.session()->set_prop(Target::slide(slide), "master", PropValue::text("section")); }, true},
      {"a higher scene asset revision", [&] { ++w.world.get_resource<engine::Engine>()->scene_asset_revision_; }, true},
  };
  for (const auto& step : steps) {
    // The key is taken right before each step, so an edit of an earlier step cannot pass for a
    // rebuild in this one. The settle counter is set to zero for the same reason: any value above
    // zero afterwards comes from this frame.
    const auto before = w.state().space_key;
    w.state().settle_frames = 0;
    step.act();
    w.frame();
    EXPECT_EQ(w.state().space_key != before, step.rebuilds) << step.name;
    // One side is made a std::string so that the text is compared; two plain char pointers would
    // be compared by address.
    if (step.name == std::string("a higher scene asset revision")) {
      EXPECT_GT(w.state().settle_frames, 0U) << "the dressing is rebuilt even when the space is unchanged";
    }
  }
}

TEST(Preview3dLifecycle, AnyFadeMeansNoShadowCatchersAndPremultipliedAlpha) {
  // Plane shadows are set to 60 in both rounds and each round has a new world, so the fade is the
  // only difference and no catcher can be left over from the other round.
  for (const bool fade : {false, true}) {
    PreviewWorld w;
    (void)w.session()->set_prop(Target::deck(), "theme.plane-shadows", PropValue::number(60));
    if (fade) (void)w.session()->set_prop(Target::deck(), "theme.fade", PropValue::boolean(true));
    w.frame();
    ASSERT_TRUE(w.state().current_plane);
    std::size_t catchers = 0;
    for (ecs::Entity e : w.world.query<ecs::Entity, ecs::With<deck_runtime::plane_shadows::ShadowCatcher>>()) {
      (void)e;
      ++catchers;
    }
    // Without a fade the shadow setting yields catchers; with one it must yield none, although the
    // setting is unchanged. The plane's material goes the other way and is premultiplied only with
    // the fade.
    EXPECT_EQ(catchers > 0, !fade) << "fade " << fade;
    const auto& materials = *w.world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
    const auto* material = materials.get(w.state().current_plane->second);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->alpha_mode.kind == render3d::AlphaModeKind::Premultiplied, fade) << "fade " << fade;
  }
}

TEST(Preview3dLifecycle, AResizeDuringAZoomKeepsTheTargetSize) {
  PreviewWorld w;
  w.frame();
  ASSERT_EQ(w.state().target_size, (std::pair<std::uint32_t, std::uint32_t>{960, 540}));
  auto& stage = *w.world.get_resource<tessarine::stage::Stage>();
  // A settle time an hour ahead cannot run out during the test, so the zoom counts as under way
  // until the reset below, however slowly the test runs.
  stage.zoom_settle = tessarine::stage::ZoomClock::now(w.world) + std::chrono::hours(1);
  // The node grows to 1200 x 675 at once, but the target must stay at 960 x 540 until the zoom has
  // settled. The next frame after that takes the new size without a further layout change.
  lay_out(w.world, w.preview, {1200, 675}, {600, 337});
  w.frame();
  EXPECT_EQ(w.state().target_size, (std::pair<std::uint32_t, std::uint32_t>{960, 540})) << "while zooming";
  stage.zoom_settle.reset();
  w.frame();
  EXPECT_EQ(w.state().target_size, (std::pair<std::uint32_t, std::uint32_t>{1200, 675})) << "after the zoom";
}

TEST(Preview3dLifecycle, NeighbourSurfacesAreKeptAndOnlyTheCurrentOneIsHidden) {
  PreviewWorld w;
  // The whole deck converted, as the slide navigator's rebuild leaves it.
  {
    // Converts the deck and hands the slides and maps to the engine, raising the revision last so
    // that it stands for the finished pair. The block keeps these references from being used after
    // the session changes below.
    auto& studio = w.session();
    auto& e = *w.world.get_resource<engine::Engine>();
    const auto& blocks = w.world.get<doc::EditorDocument>(w.document)->editor.blocks();
    auto converted = e.convert_deck_as(studio->deck, blocks, studio->props, true, false, false);
    e.deck_slides = std::move(converted.deck.slides);
    e.deck_maps = std::move(converted.maps);
    ++e.deck_revision;
  }
  const std::size_t slides = w.session()->deck.slides.size();
  ASSERT_GE(slides, 3U);
  w.session()->current = 0;
  w.frame();
  // Every slide of the ribbon stands on a plane of its own.
  ASSERT_EQ(w.state().neighbours.size(), slides);
  const auto visibility = [&](std::uint64_t index) {
    // An index that is not found yields Visible, a value none of the checks below expects, so a
    // missing neighbour fails the test instead of passing for a hidden or shown one.
    for (const auto& [i, e] : w.state().neighbours)
      if (i == index) return *w.world.get<render3d::Visibility>(e);
    return render3d::Visibility::Visible;
  };
  const auto entity_of = [&](std::uint64_t index) {
    for (const auto& [i, e] : w.state().neighbours)
      if (i == index) return e;
    return ecs::Entity{};
  };
  // The current slide has a neighbour surface as well, but its full plane is already drawn in the
  // same place, so the copy stays hidden until another slide becomes current.
  EXPECT_EQ(visibility(0), render3d::Visibility::Hidden) << "the current slide's own copy";
  EXPECT_EQ(visibility(1), render3d::Visibility::Inherited);
  const ecs::Entity first = entity_of(0), second = entity_of(1);
  const auto& engine_slides = w.world.get_resource<engine::Engine>()->deck_slides;
  for (const auto& [i, e] : w.state().neighbours) {
    const auto& copy = w.world.get<deck_runtime::slides::SlideSurface>(e)->slide;
    // The copies need ids of their own, so that a lookup by slide id cannot mistake a neighbour's
    // copy for the engine's slide.
    EXPECT_TRUE(std::ranges::none_of(engine_slides, [&](const auto& s) { return s.id == copy.id; }))
        << "slide " << i << " carries an id of its own";
    // A quarter of the full density per axis: a 1920 x 1080 slide is drawn at 480 x 270, a
    // sixteenth of the pixels.
    EXPECT_EQ(w.world.get<deck_runtime::slides::SlideSurface>(e)->scale, 0.25F);
  }

  w.session()->current = 1;
  w.frame();
  // Moving to another slide only swaps two visibilities. The same entities prove that the surfaces
  // were not despawned and made again.
  EXPECT_EQ(entity_of(0), first) << "kept, not spawned again";
  EXPECT_EQ(entity_of(1), second);
  EXPECT_EQ(visibility(0), render3d::Visibility::Inherited) << "the old current slide shows";
  EXPECT_EQ(visibility(1), render3d::Visibility::Hidden);
}

// A view of a 1920 x 1080 slide seen head-on 2 units away, in a preview
// node of 800 x 450 logical px.
p3d::View3d filled_view() {
  p3d::View3d view;
  view.camera = deck_interact::view::CameraView::perspective(deck_model::Mat4::translation({0.0F, 0.0F, 2.0F}),
                                                             std::numbers::pi_v<float> / 2.0F, 800.0F, 450.0F);
  deck_model::Mat4 slide;
  // Columns of the slide-to-world matrix: a slide pixel is 0.001 units, y is flipped because
  // slides count downwards, and the last column centres the slide. Slide point (0, 0) lands at
  // (-0.96, 0.54) and (1920, 1080) at (0.96, -0.54).
  slide.cols = {{{0.001F, 0, 0, 0}, {0, -0.001F, 0, 0}, {0, 0, 1, 0}, {-0.96F, 0.54F, 0, 1}}};
  view.plane = deck_interact::pick::SlidePlane{slide, {1920.0F, 1080.0F}};
  // This comes to 800 / 1920, about 0.417 preview pixels per slide pixel. The overlays divide by
  // it to turn screen distances into slide distances.
  view.scale = 800.0F / 1920.0F / 2.0F * 2.0F;
  view.shown = true;
  return view;
}

struct OverlayWorld : PreviewWorld {
  // Lives as long as the fixture and is lent to each draw() as the system's local state, so a
  // second draw can compare with the first as it would in the running program.
  p3d::OverlayKey key;
  std::vector<std::uint64_t> ids;
  ecs::Entity window;
  OverlayWorld() {
    *world.get_resource<p3d::View3d>() = filled_view();
    lay_out(world, preview, {800, 450}, {400, 225});
    // Walks the slides until one has at least two elements and leaves that slide current, so both
    // ids belong to the slide the overlays work on. The resize below drops any further ids.
    for (std::size_t i = 0; i < session()->deck.slides.size() && ids.size() < 2; ++i) {
      session()->current = i;
      ids = session()->slide_elements();
    }
    ids.resize(2);
    tsr_deck::SlideMap map;
    // Gives the two elements known frames that do not overlap, so a pointer position hits one of
    // them at most.
    for (const auto& [id, frame] : std::vector<std::pair<std::uint64_t, deck_model::Transform2d>>{
             {ids[0], deck_model::Transform2d::rect(200, 200, 400, 200)},
             {ids[1], deck_model::Transform2d::rect(1200, 500, 300, 300)}}) {
      auto& e = map.elements.emplace_back();
      e.id = id;
      e.frame = frame;
    }
    world.get_resource<engine::Engine>()->current_slide.emplace(deck_model::Slide::new_("s"), std::move(map));
    window::Window win;
    // The window is as large as the node, which fills it from the corner, so a cursor position in
    // the window is also a position in the preview.
    win.resolution = window::WindowResolution::logical(800, 450);
    window = world.spawn(win, window::PrimaryWindow{});
  }
  void draw() { p3d::overlays(world, ecs::Local<p3d::OverlayKey>(key)); }
  void select(std::optional<std::uint64_t> id) { session()->element = id; }
  void point_at(std::optional<ui::Vec2> at) {
    world.get_mut<window::Window>(window)->get().cursor_position =
        at ? std::optional(std::pair{at->x, at->y}) : std::nullopt;
  }
  struct Drawn {
    std::vector<ecs::Entity> segments, squares, circles;
  };
  // Tells the overlay nodes apart by their components, and the order of the tests matters: a
  // background colour marks a line segment, then a full border radius the round knob, and what
  // remains counts as a square handle.
  Drawn drawn() {
    Drawn d;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<p3d::Overlay3d>>()) {
      if (world.has<ui::BackgroundColor>(e))
        d.segments.push_back(e);
      else if (const auto* r = world.get<ui::BorderRadius>(e); r && *r == ui::BorderRadius::max())
        d.circles.push_back(e);
      else
        d.squares.push_back(e);
    }
    return d;
  }
  ui::Color colour(ecs::Entity e) { return world.get<ui::BackgroundColor>(e)->color; }
};

TEST(Preview3dOverlays, NothingSelectedDrawsNothing) {
  OverlayWorld w;
  w.select(std::nullopt);
  w.draw();
  const auto d = w.drawn();
  EXPECT_TRUE(d.segments.empty() && d.squares.empty() && d.circles.empty());
  // The key has text even when nothing is drawn. It must change with the camera, or a later
  // comparison would take a moved view for an unchanged one.
  const std::string first = w.key.text;
  // The key still follows the camera.
  w.world.get_resource<p3d::View3d>()->camera =
      deck_interact::view::CameraView::perspective(deck_model::Mat4::translation({0.1F, 0.0F, 2.0F}),
                                                   std::numbers::pi_v<float> / 2.0F, 800.0F, 450.0F);
  w.draw();
  EXPECT_NE(w.key.text, first);
}

TEST(Preview3dOverlays, OneSelectedElementGetsItsOutlineHandlesStemAndKnob) {
  OverlayWorld w;
  w.select(w.ids[0]);
  w.draw();
  const auto d = w.drawn();
  EXPECT_EQ(d.segments.size(), 5U) << "four sides and the stem";
  EXPECT_EQ(d.squares.size(), 8U);
  EXPECT_EQ(d.circles.size(), 1U);
  const ui::Color accent = tsr_design::tokens::tok(tsr_design::tokens::Tok(19), false);
  for (const ecs::Entity e : d.segments) EXPECT_EQ(w.colour(e), accent);
  for (const ecs::Entity e : d.squares) {
    // The handles have a fixed size in screen pixels, whatever the view's scale, and hang under
    // the preview node, so their positions count from its corner.
    EXPECT_EQ(w.world.get<ui::Node>(e)->width, ui::Val::px(7));
    EXPECT_EQ(w.world.parent(e), w.preview);
  }
  // A second frame with nothing changed keeps the very nodes.
  w.draw();
  // Comparing entities rather than counts matters: nodes removed and spawned again would have the
  // same number but other entities.
  EXPECT_EQ(w.drawn().squares, d.squares);
  // Hiding the view removes them and empties the key.
  w.world.get_resource<p3d::View3d>()->shown = false;
  w.draw();
  EXPECT_TRUE(w.drawn().segments.empty());
  EXPECT_TRUE(w.key.text.empty());
}

TEST(Preview3dOverlays, HoverNeverDoublesTheSelectionAndStepsAsideWhileNotIdle) {
  OverlayWorld w;
  // The outer world serves only to project the point; each case below draws in a world of its own
  // with the same view. Slide point (400, 300) is the centre of the first element, which spans 200
  // to 600 by 200 to 400.
  const auto screen_of = [&](float x, float y) {
    const auto p = w.view().to_screen(x, y);
    return ui::Vec2{p->x, p->y};
  };
  struct Case {
    const char* name;
    std::optional<std::uint64_t> selected;
    std::function<void(OverlayWorld&)> change;
    std::size_t segments;
  };
  // A hovered element gets four sides and no stem. If it is also selected, the count stays at the
  // selection's five instead of rising to nine. A transition or a crop removes the selection's
  // outline as well as the hover's.
  const Case cases[] = {
      {"another element hovered", std::nullopt, [](OverlayWorld&) {}, 4},
      {"the selected element hovered", 0, [](OverlayWorld&) {}, 5},
      {"a transition plays", 0,
       [](OverlayWorld& o) { o.playback().transition.emplace(deck_model::Transition{}, 0.0F); }, 0},
      {"a crop under way", 0,
       [](OverlayWorld& o) { o.world.get_resource<tessarine::stage::Stage>()->crop.emplace(); }, 0},
  };
  for (const auto& c : cases) {
    OverlayWorld o;
    o.select(c.selected ? std::optional(o.ids[*c.selected]) : std::nullopt);
    c.change(o);
    o.point_at(screen_of(400, 300));
    o.draw();
    const auto d = o.drawn();
    EXPECT_EQ(d.segments.size(), c.segments) << c.name;
    // Only the pure hover case expects four segments, so this checks the fainter accent that sets
    // a hover apart from a selection.
    if (c.segments == 4) {
      const ui::Color accent = tsr_design::tokens::tok(tsr_design::tokens::Tok(19), false);
      EXPECT_EQ(o.colour(d.segments.front()), accent.with_alpha(0.45F)) << c.name;
    }
  }
}

// The node's centre in preview node px.
ui::Vec2 centre_of(ecs::World& world, ecs::Entity e) {
  // Reads the position the overlay code wrote into the node's style, since no layout pass has
  // computed one. This relies on the four values being in pixels.
  const auto* n = world.get<ui::Node>(e);
  return {n->left.value + n->width.value / 2, n->top.value + n->height.value / 2};
}

TEST(Preview3dOverlays, AnElementAtDepth200IsOutlinedOnItsOwnPlane) {
  OverlayWorld w;
  w.world.get_resource<p3d::View3d>()->depths = {{w.ids[0], 200.0F}};
  w.select(w.ids[0]);
  w.draw();
  const auto view = w.view();
  // The handles stand 3.5 screen pixels outside the frame. At a scale of about 0.417 that is 8.4
  // slide pixels, so the top-left handle belongs at slide point (191.6, 191.6).
  const float inflate = 3.5F / view.scale;
  const auto corner = view.to_screen_at(200 - inflate, 200 - inflate, 200.0F);
  const auto flat = view.to_screen_at(200 - inflate, 200 - inflate, 0.0F);
  ASSERT_TRUE(corner && flat);
  // Guards the test itself: were both planes to project to nearly the same spot, a handle drawn at
  // depth 0 could pass the half-pixel check below.
  ASSERT_GT(std::hypot(corner->x - flat->x, corner->y - flat->y), 5.0F) << "the planes differ on screen";
  bool found = false;
  for (const ecs::Entity e : w.drawn().squares) {
    const ui::Vec2 c = centre_of(w.world, e);
    found = found || std::hypot(c.x - corner->x, c.y - corner->y) < 0.5F;
  }
  EXPECT_TRUE(found) << "the top-left handle sits on the plane at 200";
}

TEST(Preview3dOverlays, AScaleOfZeroCountsAsAThousandth) {
  OverlayWorld w;
  // Dividing the 3.5 px margin by zero would put the handles at infinity. With a floor of 0.001 it
  // becomes 3500 slide pixels, far outside but finite, and still in front of the camera because
  // the slide faces it head-on.
  w.world.get_resource<p3d::View3d>()->scale = 0.0F;
  w.select(w.ids[0]);
  w.draw();
  for (const ecs::Entity e : w.drawn().squares) {
    const ui::Vec2 c = centre_of(w.world, e);
    EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
  }
  EXPECT_EQ(w.drawn().squares.size(), 8U);
}

TEST(Preview3dOverlays, ACornerBehindTheCameraDropsOnlyItsTwoSegments) {
  OverlayWorld w;
  // A camera just above the slide's top-left area, looking along the slide:
  // the frame's far corner lies behind it.
  auto& view = *w.world.get_resource<p3d::View3d>();
  deck_model::Mat4 slide;
  // The slide lies in the xz plane, from z = -1 (top) towards z = +0.08.
  slide.cols = {{{0.001F, 0, 0, 0}, {0, 0, 0.001F, 0}, {0, -1, 0, 0}, {-0.96F, 0, -1.0F, 1}}};
  view.plane = deck_interact::pick::SlidePlane{slide, {1920.0F, 1080.0F}};
  view.camera = deck_interact::view::CameraView::perspective(deck_model::Mat4::translation({0.0F, 0.3F, 0.0F}),
                                                             std::numbers::pi_v<float> / 2.0F, 800.0F, 450.0F);
  // A square turned 45 degrees about (1100, 800): its bottom corner lies
  // past slide y 1000, where the slide passes behind the camera.
  auto& map = w.world.get_resource<engine::Engine>()->current_slide->second;
  // The square spans 900 to 1300 by 600 to 1000. Half its diagonal is about 283, so turned by 45
  // degrees its bottom corner reaches slide y 1083, which is z +0.083 and behind the camera at z
  // 0. The side corners stay at y 800, or z -0.2, in front of it.
  map.elements[0].frame = deck_model::Transform2d::rect(900, 600, 400, 400);
  map.elements[0].frame.rotation = std::numbers::pi_v<float> / 4;
  w.select(w.ids[0]);
  std::size_t behind = 0;
  const auto& frame = map.elements[0].frame;
  for (const deck_model::Vec2 p : {deck_model::Vec2{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    // Uses the stage's own handle positions, margin included, so the count below refers to the
    // corners as the overlay places them and not to the bare frame.
    const auto at = tessarine::stage::handle_point(frame, p, view.scale);
    if (!view.to_screen(at.x, at.y)) ++behind;
  }
  ASSERT_EQ(behind, 1U) << "the fixture has one corner behind the camera";
  w.draw();
  // Two of the four sides remain; the stem may or may not, by where the
  // knob falls, so count the sides by their colour and width only.
  std::size_t sides = 0;
  for (const ecs::Entity e : w.drawn().segments) (void)e, ++sides;
  // A drawn knob is taken as the sign that the stem is among the segments, and the stem is then
  // subtracted to leave the sides. Each corner ends two sides, so losing one corner leaves two of
  // four.
  const bool stem = std::ranges::any_of(w.drawn().circles, [](ecs::Entity) { return true; });
  EXPECT_EQ(sides - (stem ? 1 : 0), 2U);
}

}  // namespace
