// A spatial Markdown deck with the shipped "probe" part presented headless
// into an image target: its layout script places the shipped probe model,
// whose hull fills its projected disc and whose clip "drift" carries it
// aside over the first second; with the model file missing from the assets
// one line is printed and the rest of the scene draws; once loaded and still
// (reduced motion) the scene asks for no redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/fonts.hpp"
#include "gpu/readback.hpp"
#include "render3d/animation.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/gltf.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_scene/animate.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "scene_gpu_fixture.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace deck_runtime::present;
using namespace tsr_scene;
using render3d::Vec3;

constexpr std::uint32_t kWidth = 640, kHeight = 360;
constexpr const char* kProbe = "themes/spatial/models/probe.glb";
constexpr float kHullRadius = 0.18F;  // the shipped probe's hull
constexpr float kRingRadius = 0.28F;  // and the outer edge of its ring

// The hull's orange, told apart from the pale blue ring and dark space.
bool hull_coloured(const test_support::RegionStats& p) { return p.mean[0] > 120 && p.mean[0] > p.mean[2] + 50; }
// Hull or ring: both lit brighter than the space around them.
bool probe_coloured(const test_support::RegionStats& p) { return p.luminance() > 100; }

class ModelsDeck : public scene_test::SceneGpu {
 public:
  void SetUp() override {
    SceneGpu::SetUp();
    add_show(assets());
    app.add_systems(ecs::Update, ecs::system("tsr_scene::drift", drift).after(PresentSystems::set()));
    require_device();
  }
  // The folder the engine's asset server reads.
  virtual fs::path assets() { return tsr_model::resources::asset_root(); }

  // Converts a three-slide ribbon deck with the orbit and probe parts and
  // starts its show as the engine bridge does; standard error is captured
  // from the spawn on.
  void start(const gpu::Texture& t) {
    auto imported = tsr_model::import::tessarine_markdown(
        ";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
        "# One\n\nFirst.\n\n---\n\n# Two\n\nSecond.\n\n---\n\n# Three\n\nThird.\n");
    imported.props.set(tsr_model::props::Target::deck(), "theme.scene",
                       tsr_model::props::PropValue::text("orbit + probe"));
    const auto model = tsr_model::deck::derive(imported.editor.blocks());
    // See-through slides, so the scene behind them shows.
    for (const auto& slide : model.slides)
      imported.props.set(tsr_model::props::Target::slide(slide.key), "background",
                         tsr_model::props::PropValue::text("transparent"));
    deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
    tsr_deck::layout::ConvertContext context{
        fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
    const auto converted = tsr_deck::convert(model, imported.editor.blocks(), imported.props, context);
    const auto& d = converted.dressing;
    ASSERT_EQ(d.models.size(), 1U) << "the probe part's layout script places one model";
    EXPECT_EQ(d.models[0].path, kProbe);
    ASSERT_TRUE(d.models[0].animation);
    EXPECT_EQ(d.models[0].animation->clip, "drift");
    EXPECT_TRUE(d.models[0].animation->looping);
    // The script's model is a decoration object, not the render model's own
    // model object, so the spawner makes its `SceneModel`.
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
      if (std::holds_alternative<tsr_deck::scene::ObjectShape::Model>(d.looks[i].shape.value)) {
        EXPECT_FALSE(std::holds_alternative<deck_model::ObjectKind::Model>(d.objects[i].kind.value));
      }
    }
    ASSERT_TRUE(d.orbit);
    orbit = *d.orbit;
    right = Vec3{1, 0, 0};
    if (!converted.deck.slides.empty()) {
      const auto r = converted.deck.slides[0].placement.rotation.rotate({1, 0, 0});
      right = Vec3{r.x, r.y, r.z};
    }
    const auto post = tsr_deck::post::post_look(imported.props);
    auto p = Presentation::starting_at(converted.deck, 0);
    p.presenter = false;
    p.post = post_processing(imported.props, post);
    p.camera_effects = camera_effects(imported.props, post.dof).effects;
    p.has_scene = !d.is_empty();
    app.world().insert_resource(Look::new_(post));
    ::testing::internal::CaptureStderr();
    capturing = true;
    spawn(app.world(), d, text_meshes(fonts, d), {SceneOwner::Presentation}, std::nullopt);
    app.world().insert_resource(std::move(p));
    present_into(t, {0, 0, 0, 1}, camera);
  }
  void TearDown() override {
    if (capturing) (void)::testing::internal::GetCapturedStderr();
    SceneGpu::TearDown();
  }
  std::string captured() {
    capturing = false;
    return ::testing::internal::GetCapturedStderr();
  }
  ecs::Entity probe() {
    for (auto [e, m] : app.world().query<ecs::Entity, const models::SceneModel>())
      if (m.path == kProbe) return e;
    return ecs::Entity::null();
  }
  // Frames until the model is finished (with its clip started) or has
  // failed; loads and pipelines take their time on a loaded machine, so
  // the bound is wall time.
  const models::ModelState* settle_model(ecs::Entity model) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const models::ModelState* state = nullptr;
    while (std::chrono::steady_clock::now() < deadline) {
      app.update();
      state = app.world().get<models::ModelState>(model);
      if (state && (state->player || state->failed)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A few frames more, so the pipelines of the new meshes are ready.
    for (int i = 0; i < 3; ++i) app.update();
    return app.world().get<models::ModelState>(model);
  }
  ecs::Entity hull() {
    for (auto [e, name] : app.world().query<ecs::Entity, const render3d::GltfName>())
      if (name.value == "hull") return e;
    return ecs::Entity::null();
  }
  Vec3 hull_at() { return app.world().get<render3d::GlobalTransform>(hull())->translation(); }
  std::optional<std::array<float, 2>> project(Vec3 p) {
    return render3d::world_to_viewport(*app.world().get<render3d::GlobalTransform>(camera),
                                       *app.world().get<render3d::Projection>(camera), kWidth, kHeight, p);
  }
  // The share of pixels within `inner` to `outer` pixels of `at` that pass
  // `colour`.
  template <class Colour>
  static double share(Colour colour, const test_support::Picture& p, std::array<float, 2> at, float inner,
                      float outer) {
    std::size_t in = 0, all = 0;
    for (int y = 0; y < static_cast<int>(kHeight); ++y)
      for (int x = 0; x < static_cast<int>(kWidth); ++x) {
        const float r = std::hypot(static_cast<float>(x) + 0.5F - at[0], static_cast<float>(y) + 0.5F - at[1]);
        if (r < inner || r > outer) continue;
        ++all;
        in += colour(test_support::at(p, x, y)) ? 1 : 0;
      }
    return all == 0 ? -1.0 : static_cast<double>(in) / static_cast<double>(all);
  }
  // The hull's radius on the target in pixels, at its place `p`.
  float projected_radius(Vec3 p) {
    const auto a = project(p), b = project(p + right * kHullRadius);
    return a && b ? std::hypot((*b)[0] - (*a)[0], (*b)[1] - (*a)[1]) : 0.0F;
  }
  // Runs 1/60 s frames until the player's clip has played `seconds` in all.
  void run_until_seek(ecs::Entity player, float seconds) {
    const auto seek = [&] {
      const auto* p = app.world().get<render3d::AnimationPlayer>(player);
      return p && !p->active.empty() ? p->active.begin()->second.seek_time : 0.0F;
    };
    ASSERT_LT(seek(), seconds) << "the clip has not played that far yet";
    for (int frames = 0; seek() < seconds - 0.5F / 60 && frames < 600; ++frames) app.update();
    EXPECT_NEAR(seek(), seconds, 0.5F / 60);
  }
  void expect_planet(const test_support::Picture& shot) {
    const auto planet = project({orbit.center.x, orbit.center.y, orbit.center.z});
    ASSERT_TRUE(planet) << "the planet is in front of the first slide's camera";
    const int x = static_cast<int>(std::lround((*planet)[0])), y = static_cast<int>(std::lround((*planet)[1]));
    const auto disc = test_support::region(shot, x - 2, y - 2, x + 3, y + 3);
    EXPECT_GT(disc.mean[2], disc.mean[1] + 20) << "the planet's violet: " << disc.describe();
    EXPECT_GT(disc.luminance(), 20) << disc.describe();
  }

  ecs::Entity camera = ecs::Entity::null();
  tsr_deck::scene::Orbit orbit{};
  Vec3 right{1, 0, 0};
  bool capturing = false;
};

TEST_F(ModelsDeck, TheShippedProbeFillsItsDiscAndItsClipCarriesItAsideInTheFirstSecond) {
  const gpu::Texture t = target(kWidth, kHeight);
  start(t);
  const ecs::Entity model = probe();
  ASSERT_FALSE(model.is_null());
  const auto* state = settle_model(model);
  ASSERT_TRUE(state && state->player && !state->failed) << "the probe loaded and its clip started";
  ASSERT_FALSE(hull().is_null());
  // The clip loops every two seconds and began while the show was getting
  // ready: from the start of its second round, so that clip time 0 is seen.
  const ecs::Entity player = *state->player;
  run_until_seek(player, 2.0F);
  const Vec3 rest = app.world().get<render3d::GlobalTransform>(model)->translation();
  const Vec3 first = hull_at();
  EXPECT_LT((first - rest).length(), 0.01F) << "at clip time 0 the hull is at its rest";
  const auto shot = read(t, "models_deck_start");
  const auto at = project(first);
  ASSERT_TRUE(at) << "the probe is in front of the first slide's camera";
  const float r = projected_radius(first);
  ASSERT_GT(r, 12.0F) << "the hull is large enough to measure";
  EXPECT_GT(share(probe_coloured, shot, *at, 0, r * 0.7F), 0.97)
      << "the probe fills its disc around (" << (*at)[0] << ", " << (*at)[1] << "), radius " << r;
  EXPECT_GT(share(hull_coloured, shot, *at, 0, r * 0.7F), 0.6) << "mostly with its hull's orange";
  EXPECT_LT(share(probe_coloured, shot, *at, r * (kRingRadius / kHullRadius) * 1.3F, r * 2.5F), 0.01)
      << "and nothing of it lies beyond its ring";
  expect_planet(shot);

  run_until_seek(player, 3.0F);
  const Vec3 later = hull_at();
  const auto shot_later = read(t, "models_deck_one_second");
  EXPECT_NEAR((later - first).length(), 0.3F, 0.04F) << "the clip's sway is at its widest";
  EXPECT_GT((later - first).dot(right), 0.25F) << "towards the slide's right";
  const auto moved = project(later);
  ASSERT_TRUE(moved);
  const float r_later = projected_radius(later);
  EXPECT_GT(share(probe_coloured, shot_later, *moved, 0, r_later * 0.7F), 0.97) << "the probe fills its new disc";
  EXPECT_GT(share(hull_coloured, shot_later, *moved, 0, r_later * 0.7F), 0.6);
  EXPECT_LT(share(hull_coloured, shot_later, *at, 0, r * 0.3F), 0.05) << "and its hull has left its first place";
  EXPECT_EQ(captured(), "") << "nothing to report";
}

// The engine's asset server reads a folder without the probe's model file;
// the converter still reads the theme's parts and scripts as shipped.
class ModelsDeckWithoutProbe : public ModelsDeck {
 public:
  fs::path assets() override {
    root = fs::path(::testing::TempDir()) / ("models_deck_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "themes" / "spatial" / "models");
    return root;
  }
  void TearDown() override {
    ModelsDeck::TearDown();
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(ModelsDeckWithoutProbe, AMissingModelPrintsOneLineAndTheRestDraws) {
  const gpu::Texture t = target(kWidth, kHeight);
  start(t);
  const ecs::Entity model = probe();
  ASSERT_FALSE(model.is_null());
  const auto* state = settle_model(model);
  ASSERT_TRUE(state && state->failed);
  for (int i = 0; i < 30; ++i) app.update();
  EXPECT_EQ(captured(), std::string("model ") + kProbe + ": No such file or directory\n") << "one line";
  EXPECT_TRUE(hull().is_null()) << "nothing of the model is made";
  const auto shot = read(t, "models_deck_missing");
  expect_planet(shot);
}

TEST_F(ModelsDeck, OnceLoadedAStillSceneAsksForNoRedraw) {
  app.world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  const gpu::Texture t = target(kWidth, kHeight);
  start(t);
  const ecs::Entity model = probe();
  ASSERT_FALSE(model.is_null());
  const auto* state = settle_model(model);
  ASSERT_TRUE(state && state->player) << "the clip is set up, paused";
  const Vec3 still = hull_at();
  // The slides settle their densities, then nothing moves.
  for (int i = 0; i < 120; ++i) app.update();
  EXPECT_LT((hull_at() - still).length(), 1e-5F) << "the paused clip holds the probe";
  ASSERT_NE(app.world().messages<ecs::RequestRedraw>(), nullptr);
  app.world().update_messages();
  app.world().update_messages();
  app.update();
  EXPECT_EQ(app.world().messages<ecs::RequestRedraw>()->size(), 0U) << "an idle loaded scene asks no redraw";
  (void)captured();
}

}  // namespace
