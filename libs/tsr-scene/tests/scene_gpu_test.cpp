// A spatial Markdown deck with a shipped theme presented headless into an
// image target, its scene spawned as a show starts: the planet shows its
// colours where it projects, the moon moves over five seconds (not under
// reduced motion), and ending the show removes its scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>

#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/fonts.hpp"
#include "gpu/readback.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_scene/animate.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"
#include "scene_gpu_fixture.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::present;
using namespace tsr_scene;

// Runs a whole show without a window and judges it by pixels and entity counts. start() turns a
// short Markdown deck into a running presentation that draws into a texture; the tests then step
// frames, read the texture back and compare small pixel squares with the places where project()
// puts world points. start() also fills `camera` and `orbit`, which project() and the checks read,
// so it has to run before them.
constexpr std::uint32_t kWidth = 640, kHeight = 360;

class SceneHeadless : public scene_test::SceneGpu {
 public:
  void SetUp() override {
    SceneGpu::SetUp();
    add_show(tsr_model::resources::asset_root());
    // add_show() registers animate but not drift, so drift joins here. Both are ordered after the
    // presentation's systems and so work on the state those leave in the same frame.
    app.add_systems(ecs::Update, ecs::system("tsr_scene::drift", drift).after(PresentSystems::set()));
    require_device();
  }

  // Converts the deck and starts its show as the engine bridge does: the
  // look, the scene spawned for the presentation, then the presentation.
  void start(const gpu::Texture& t) {
    auto imported = tsr_model::import::tessarine_markdown(
        ";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
        "# One\n\nFirst.\n\n---\n\n# Two\n\nSecond.\n\n---\n\n# Three\n\nThird.\n");
    // Set at deck level and before convert(), because the dressing whose orbit is asserted below
    // is built from these props.
    imported.props.set(tsr_model::props::Target::deck(), "theme.scene",
                       tsr_model::props::PropValue::text("stars + orbit"));
    // The slides' keys come out of the derived model, so it has to exist before a background can
    // be set per slide.
    const auto model = tsr_model::deck::derive(imported.editor.blocks());
    // See-through slides, so the scene behind them shows.
    for (const auto& slide : model.slides)
      imported.props.set(tsr_model::props::Target::slide(slide.key), "background",
                         tsr_model::props::PropValue::text("transparent"));
    deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
    tsr_deck::layout::ConvertContext context{
        fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
    const auto converted = tsr_deck::convert(model, imported.editor.blocks(), imported.props, context);
    // Guards the dereference on the next line: a theme without an orbit part stops start() here.
    ASSERT_TRUE(converted.dressing.orbit) << "the shipped orbit part";
    orbit = *converted.dressing.orbit;
    const auto post = tsr_deck::post::post_look(imported.props);
    auto p = Presentation::starting_at(converted.deck, 0);
    p.presenter = false;
    p.post = post_processing(imported.props, post);
    p.camera_effects = camera_effects(imported.props, post.dof).effects;
    p.has_scene = !converted.dressing.is_empty();
    app.world().insert_resource(Look::new_(post));
    // The orbit's dressing goes in under the Presentation owner, which presentation_entities()
    // counts. The nullopt leaves the render layers unset.
    spawn(app.world(), converted.dressing, text_meshes(fonts, converted.dressing), {SceneOwner::Presentation},
          std::nullopt);
    // Goes in last, so that the first update in present_into() already finds the look and the
    // scene entities in the world.
    app.world().insert_resource(std::move(p));
    // The clear is opaque black, so the luminance checks in the tests measure what was drawn and
    // not the background.
    present_into(t, {0, 0, 0, 1}, camera);
  }
  // Target pixels of a world point through the presentation camera.
  std::optional<std::array<float, 2>> project(render3d::Vec3 p) {
    // Reads the camera entity's components through their pointers, so `camera` must already have
    // been filled by present_into(). The result is empty when the point has no place on the
    // target, which is why callers assert it first.
    return render3d::world_to_viewport(*app.world().get<render3d::GlobalTransform>(camera),
                                       *app.world().get<render3d::Projection>(camera), kWidth, kHeight, p);
  }
  ecs::Entity moon() {
    for (auto [e, m] : app.world().query<ecs::Entity, const OrbitingMoon>()) {
      (void)m;
      return e;
    }
    return ecs::Entity::null();
  }
  // Filters by owner kind, so entities spawned for a preview would not hide whether the show's own
  // scene is gone.
  std::size_t presentation_entities() {
    std::size_t n = 0;
    for (const auto& o : app.world().query<const SceneOwner>()) n += o.kind == SceneOwner::Presentation ? 1 : 0;
    return n;
  }
  static test_support::RegionStats around(const test_support::Picture& p, std::array<float, 2> at, int r) {
    // Rounds to the nearest pixel, then takes a square of 2r + 1 a side, clipped to the target.
    // With r = 2 at (320, 180) the columns run from 318 up to but not including 323, five in all.
    const int x = static_cast<int>(std::lround(at[0])), y = static_cast<int>(std::lround(at[1]));
    return test_support::region(p, std::max(x - r, 0), std::max(y - r, 0), std::min(x + r + 1, static_cast<int>(kWidth)),
                                std::min(y + r + 1, static_cast<int>(kHeight)));
  }
  // Runs 1/60 s frames until the app clock has moved `seconds` on.
  void run_for(double seconds) {
    // The end is fixed before the first step, and the 1e-6 slack in the loop absorbs rounding in
    // the summed 1/60 s steps, which could otherwise cost one frame more.
    const double end = app.world().get_resource<ecs::Time>()->elapsed_secs() + seconds;
    while (app.world().get_resource<ecs::Time>()->elapsed_secs() < end - 1e-6) app.update();
  }

  ecs::Entity camera = ecs::Entity::null();
  tsr_deck::scene::Orbit orbit{};
};

TEST_F(SceneHeadless, ThePlanetShowsAndTheMoonMovesThenEndingRemovesTheScene) {
  const gpu::Texture t = target(kWidth, kHeight);
  start(t);
  for (int i = 0; i < 3; ++i) app.update();
  const auto first = read(t, "scene_start");
  const auto planet = project({orbit.center.x, orbit.center.y, orbit.center.z});
  ASSERT_TRUE(planet) << "the planet is in front of the first slide's camera";
  const auto disc = around(first, *planet, 2);
  EXPECT_GT(disc.mean[2], disc.mean[1] + 20) << "the planet's violet: " << disc.describe();
  EXPECT_GT(disc.mean[0], disc.mean[1]) << disc.describe();
  EXPECT_GT(disc.luminance(), 20) << disc.describe();

  // The stars: bright specks in the lower left, away from planet and text.
  std::size_t specks = 0;
  // Scans rows 180 to 359 and columns 0 to 319. It counts bright pixels, not stars, so one star
  // covering several pixels adds several.
  for (int y = static_cast<int>(kHeight) / 2; y < static_cast<int>(kHeight); ++y)
    for (int x = 0; x < static_cast<int>(kWidth) / 2; ++x)
      specks += test_support::at(first, x, y).luminance() > 60 ? 1 : 0;
  EXPECT_GE(specks, 5U) << "stars show";

  // The moon's own translation is passed on as a world point, which fits a moon that has no moved
  // parent.
  const auto moon_start = project(app.world().get<render3d::Transform>(moon())->translation);
  ASSERT_TRUE(moon_start);
  const auto moon_then = around(first, *moon_start, 1);
  EXPECT_GT(moon_then.luminance(), 20) << "the moon shows: " << moon_then.describe();
  run_for(5.0);
  const auto later = read(t, "scene_five_seconds");
  const auto moon_end = project(app.world().get<render3d::Transform>(moon())->translation);
  ASSERT_TRUE(moon_end);
  // Distance in target pixels between the two projections, so motion along the line of sight alone
  // would not count.
  const float moved = std::hypot((*moon_end)[0] - (*moon_start)[0], (*moon_end)[1] - (*moon_start)[1]);
  EXPECT_GT(moved, 3.0F) << "the moon's projection moved";
  const auto moon_now = around(later, *moon_end, 1);
  EXPECT_GT(moon_now.luminance(), 20) << "the moon shows at its new place: " << moon_now.describe();

  // Without this check, the zero expected below would also pass for a scene that was never
  // spawned.
  EXPECT_GT(presentation_entities(), 0U);
  (void)app.world().remove_resource<Presentation>();
  // Two frames are allowed for the systems to react to the missing resource before the scene and
  // the look must be gone.
  app.update();
  app.update();
  EXPECT_EQ(presentation_entities(), 0U) << "ending removes every presentation entity";
  EXPECT_FALSE(app.world().contains_resource<Look>());
}

TEST_F(SceneHeadless, UnderReducedMotionTheMoonStandsStill) {
  // Set before start(), since frames already run in there and the moon would otherwise have left
  // its starting place.
  app.world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  const gpu::Texture t = target(kWidth, kHeight);
  start(t);
  app.update();
  const auto before = app.world().get<render3d::Transform>(moon())->translation;
  const auto start_place = orbit.moon_at(0.0F);
  // An exact comparison: under reduced motion the moon must hold the very value moon_at(0) gives,
  // however many frames have passed.
  EXPECT_EQ(before, (render3d::Vec3{start_place.x, start_place.y, start_place.z}));
  run_for(5.0);
  EXPECT_EQ(app.world().get<render3d::Transform>(moon())->translation, before);
  const auto still = read(t, "scene_reduced");
  const auto at = project(before);
  ASSERT_TRUE(at);
  EXPECT_GT(around(still, *at, 1).luminance(), 20) << "the moon is where it started";
}

}  // namespace
