// The backdrop field drawn headless into an image target: a sky of four
// equal colours is flat but for its vertical factor and dither, motes keep
// at least a pixel and a half, and a spatial deck with the shipped sky,
// route and dust parts presents inside its sky with the route glowing,
// standing still under reduced motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <thread>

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
#include "tsr_scene/field.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"
#include "scene_gpu_fixture.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::present;
using namespace tsr_scene;
using render3d::Vec3;

class FieldHeadless : public scene_test::SceneGpu {
 public:
  void SetUp() override {
    SceneGpu::SetUp();
    add_show(tsr_model::resources::asset_root());
    require_device();
  }
  // A preview camera of its own.
  ecs::Entity camera(const gpu::Texture& t, render3d::Transform pose, gpu::Color clear = {1, 0, 1, 1}) {
    window::Camera c;
    c.target = window::RenderTarget::texture(t);
    c.clear_color = window::ClearColorConfig::custom(clear);
    render3d::PerspectiveProjection p;
    p.fov = 0.6F;
    p.aspect_ratio = static_cast<float>(t.width()) / static_cast<float>(t.height());
    return app.world().spawn(c, render3d::Camera3d{}, render3d::Projection{p}, pose, PreviewCamera{});
  }
  // Frames until the field's pipelines have compiled.
  // The pipelines compile on other threads, slower on a loaded machine:
  // frames until nothing has waited for ten frames in a row, for at most
  // 30 s of wall time.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int quiet = 0;
    for (int i = 0; quiet < 10 && std::chrono::steady_clock::now() < deadline; ++i) {
      app.update();
      const auto* cache = app.world().get_resource<render3d::PipelineCache>();
      const bool waiting = !cache || cache->waiting() > 0;
      quiet = i > 3 && !waiting ? quiet + 1 : 0;
      if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    app.update();
  }
  static test_support::RegionStats middle(const test_support::Picture& p, int r) {
    const int x = static_cast<int>(p.width) / 2, y = static_cast<int>(p.height) / 2;
    return test_support::region(p, x - r, y - r, x + r, y + r);
  }

};

double encoded(double linear) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return v * 255.0;
}
double decoded(double display) {
  return display <= 0.04045 ? display / 12.92 : std::pow((display + 0.055) / 1.055, 2.4);
}

TEST_F(FieldHeadless, AFlatSkyIsShadedOnlyByItsVerticalFactor) {
  tsr_deck::scene::Dressing d;
  d.sky.emplace();
  d.sky->colors.fill({0.5F, 0.5F, 0.5F});
  d.sky->steps = {{{-0.3F, 0.35F}, {0.28F, 0.8F}, {0.76F, 1.0F}}};
  d.sky->glow = {0.7322183F, 0.5466561F, 0.4062307F};
  field::spawn(app.world(), d, {SceneOwner::Preview}, std::nullopt);
  const gpu::Texture t = target(96, 96);
  struct Case {
    std::string what;
    Vec3 look;
    double factor;
  };
  const Case cases[] = {
      {"horizon", {0, 0, -1}, 0.93},
      {"straight up", {0, 1, 0}, 1.0},
      {"straight down", {0, -1, 0}, 0.86},
  };
  for (const auto& c : cases) {
    const Vec3 up = std::abs(c.look.y) > 0.5F ? Vec3{0, 0, -1} : Vec3{0, 1, 0};
    const ecs::Entity cam = camera(t, render3d::Transform{}.looking_at(c.look, up));
    settle();
    const auto shot = read(t, "field_sky_" + std::to_string(&c - cases));
    const auto centre = middle(shot, 2);
    // The display colour times the factor, within the dither's 1/320 each way.
    const double lo = encoded(decoded(0.5 * c.factor - 1.0 / 320.0)) - 1.0;
    const double hi = encoded(decoded(0.5 * c.factor + 1.0 / 320.0)) + 1.0;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_GE(centre.min[ch], lo) << c.what << ": " << centre.describe();
      EXPECT_LE(centre.max[ch], hi) << c.what << ": " << centre.describe();
    }
    const auto whole = test_support::region(shot, 0, 0, 96, 96);
    EXPECT_LT(whole.max[1], 200) << c.what << ": no clear colour (magenta) left: " << whole.describe();
    (void)app.world().despawn(cam);
  }
}

TEST_F(FieldHeadless, FarMotesKeepAPixelAndAHalf) {
  // Two motes far ahead: one asks for 0.8 pixels, the other for 3.
  tsr_deck::scene::Dressing d;
  d.dust.emplace();
  // At 40 units a pixel is 40 x 2 tan(0.3) / 810 units; both motes sit on
  // pixel centres, 39.5 pixels either side of the middle.
  const float pixel = 40.0F * 2.0F * std::tan(0.3F) / 810.0F;
  for (const float x : {-39.5F * pixel, 39.5F * pixel}) {
    tsr_deck::scene::field::Mote m;
    m.position = {x, 0.5F * pixel, -40};
    m.size = x < 0 ? 0.8F : 3.0F;
    m.color = {1, 1, 1};
    d.dust->motes.push_back(m);
  }
  field::spawn(app.world(), d, {SceneOwner::Preview}, std::nullopt);
  const gpu::Texture t = target(160, 810);
  (void)camera(t, render3d::Transform{}, {0, 0, 0, 1});
  settle();
  const auto shot = read(t, "field_dust");
  const auto lit = [&](int x0, int x1) {
    int pixels = 0;
    double light = 0;
    for (int y = 0; y < 810; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto p = test_support::at(shot, x, y);
        if (p.mean[0] > 0) ++pixels;
        light += decoded(p.mean[0] / 255.0);
      }
    return std::pair{pixels, light};
  };
  const auto [small_pixels, small_light] = lit(0, 80);
  const auto [large_pixels, large_light] = lit(80, 160);
  EXPECT_GE(small_pixels, 1) << "the small mote shows";
  EXPECT_LE(small_pixels, 4) << "about a pixel and a half across";
  EXPECT_GT(large_pixels, small_pixels) << "the larger mote covers more";
  EXPECT_LT(small_light, large_light * 0.6) << "the small one is dimmer: its size went into its alpha";
  // Its centre: the fogged alpha times 0.8 (grown by 1 + 1.12 / 40) over
  // 1.5; the shader's output is the linear value of that display value.
  const double alpha = std::exp(-40.0 * 0.0375) * 0.8 * (1.0 + 1.12 / 40.0) / 1.5;
  const double centre = test_support::at(shot, 40, 404).mean[0];
  EXPECT_NEAR(centre, alpha * 255.0, 3.0) << "the mote's centre pixel";
}

TEST_F(FieldHeadless, StationRingsShowFogOnlyAndTheRouteGlowsAtTheCamera) {
  // A straight route along x through a station ring facing the camera.
  tsr_deck::scene::Dressing d;
  tsr_deck::scene::field::Route r;
  for (int i = 0; i < 2000; ++i) r.curve.push_back({-5.0F + 10.0F * static_cast<float>(i) / 1999.0F, -0.6F, 0});
  r.length = 10.0F;
  r.profile.station_radius = 0.4F;
  r.profile.line_radius = 0.03F;
  r.profile.tube_radius = 0.03F;
  r.line = {1, 1, 1};
  tsr_deck::scene::field::Station st;
  st.position = {0, 0.3F, 0};
  r.stations.push_back(st);
  d.route = r;
  field::spawn(app.world(), d, {SceneOwner::Preview}, std::nullopt);
  const gpu::Texture t = target(200, 200);
  (void)camera(t, render3d::Transform::from_xyz(0, 0, 3), {0, 0, 0, 1});
  settle();
  const auto shot = read(t, "field_route");
  EXPECT_EQ(app.world().get_resource<render3d::PipelineCache>()->waiting(), 0U);
  // The ring's sides, where the tube's two faces overlap, add twice the
  // line colour at 0.34, fogged: no dashes, glow or end fades.
  int top = 0, top_row = 0;
  for (int y = 0; y < 100; ++y) {
    const int v = static_cast<int>(test_support::at(shot, 100, y).mean[1]);
    if (v > top) {
      top = v;
      top_row = y;
    }
  }
  const int centre_row = top_row + static_cast<int>(std::lround(0.4 / 3.0 / std::tan(0.3) * 100.0));
  int left = 0, right = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int x = 0; x < 100; ++x) {
      left = std::max(left, static_cast<int>(test_support::at(shot, x, centre_row + dy).mean[1]));
      right = std::max(right, static_cast<int>(test_support::at(shot, 199 - x, centre_row + dy).mean[1]));
    }
  EXPECT_GT(top, 40) << "the ring shows";
  const double expected = encoded(2.0 * decoded(0.34 * std::exp(-3.0 * 0.025)));
  EXPECT_NEAR(left, expected, 6.0) << "left side";
  EXPECT_NEAR(right, expected, 6.0) << "right side";
  // The route below: brighter where the camera is than a unit and a half
  // to either side (the glow falls off over 1.2 units).
  double middle = 0, side = 0;
  for (int y = 100; y < 200; ++y) {
    middle = std::max(middle, test_support::at(shot, 100, y).mean[0]);
    side = std::max(side, test_support::at(shot, 10, y).mean[0]);
  }
  EXPECT_GT(middle, 0.0) << "the route shows";
  EXPECT_GE(middle, side) << "the glow is where the camera is";
}

TEST_F(FieldHeadless, AParticleFallsUnderGravityAtItsPhaseAge) {
  // One still particle under gravity (0, -1, 0) with a lifetime of 2: with
  // the preview clock at 0 it stands at age phase x 2, 0.5 age^2 below its
  // start.
  tsr_deck::scene::particles::Emitter e;
  e.name = "drop";
  e.count = 1;
  e.extent = {0, 0, 0};
  e.velocity = {0, 0, 0};
  e.spread = 0.0F;
  e.gravity = {0, -1, 0};
  e.lifetime = 2.0F;
  e.size = 0.08F;
  e.emissive = 1.0F;
  e.fade = false;
  e.colors = {deck_model::Color::rgba(1, 1, 1, 0.2F)};
  const auto p = e.particle(0);
  const float age = p.phase * 2.0F;
  const Vec3 at{p.position.x, p.position.y - 0.5F * age * age, p.position.z};
  particles::spawn(app.world(), std::vector{e}, {SceneOwner::Preview}, std::nullopt);
  const gpu::Texture t = target(200, 200);
  const ecs::Entity cam = camera(t, render3d::Transform::from_xyz(0, -0.5F, 4), {0, 0, 0, 1});
  settle();
  const auto shot = read(t, "field_particle");
  const auto where = render3d::world_to_viewport(*app.world().get<render3d::GlobalTransform>(cam),
                                                 *app.world().get<render3d::Projection>(cam), 200, 200, at);
  ASSERT_TRUE(where);
  int bx = 0, by = 0, best = -1;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (const int v = static_cast<int>(test_support::at(shot, x, y).mean[0]); v > best) {
        best = v;
        bx = x;
        by = y;
      }
  EXPECT_GT(best, 100) << "the particle shows, white";
  EXPECT_NEAR(bx, (*where)[0], 2.0) << "phase " << p.phase;
  EXPECT_NEAR(by, (*where)[1], 2.0) << "phase " << p.phase;
}

// A themed spatial deck with the shipped sky, route and dust parts, started
// as the engine bridge starts a show.
class FieldDeck : public FieldHeadless {
 public:
  void start(const gpu::Texture& t) {
    auto imported = tsr_model::import::tessarine_markdown(
        ";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
        "# One\n\nFirst.\n\n---\n\n# Two\n\nSecond.\n\n---\n\n# Three\n\nThird.\n");
    imported.props.set(tsr_model::props::Target::deck(), "theme.scene",
                       tsr_model::props::PropValue::text("sky + route + dust"));
    imported.props.set(tsr_model::props::Target::deck(), "theme.scene.dust-count",
                       tsr_model::props::PropValue::number(1500));
    const auto model = tsr_model::deck::derive(imported.editor.blocks());
    // See-through slides, so the field behind them shows.
    for (const auto& slide : model.slides)
      imported.props.set(tsr_model::props::Target::slide(slide.key), "background",
                         tsr_model::props::PropValue::text("transparent"));
    deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
    tsr_deck::layout::ConvertContext context{
        fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
    const auto converted = tsr_deck::convert(model, imported.editor.blocks(), imported.props, context);
    ASSERT_TRUE(converted.dressing.sky);
    ASSERT_TRUE(converted.dressing.route);
    ASSERT_TRUE(converted.dressing.dust);
    route = *converted.dressing.route;
    const auto post = tsr_deck::post::post_look(imported.props);
    auto p = Presentation::starting_at(converted.deck, 0);
    p.presenter = false;
    p.post = post_processing(imported.props, post);
    p.has_scene = true;
    app.world().insert_resource(Look::new_(post));
    spawn(app.world(), converted.dressing, text_meshes(fonts, converted.dressing), {SceneOwner::Presentation},
          std::nullopt);
    app.world().insert_resource(std::move(p));
    present_into(t, {1, 0, 1, 1}, cam);
    if (HasFatalFailure()) return;
    settle();
  }
  std::optional<std::array<float, 2>> project(const deck_model::Vec3& p, std::uint32_t w, std::uint32_t h) {
    return render3d::world_to_viewport(*app.world().get<render3d::GlobalTransform>(cam),
                                       *app.world().get<render3d::Projection>(cam), w, h, {p.x, p.y, p.z});
  }
  ecs::Entity cam = ecs::Entity::null();
  tsr_deck::scene::field::Route route;
};

TEST_F(FieldDeck, ADeckPresentsInsideItsSkyWithItsRouteGlowing) {
  constexpr std::uint32_t kW = 480, kH = 270;
  const gpu::Texture t = target(kW, kH);
  start(t);
  const auto shot = read(t, "field_deck");
  int clear = 0;
  for (int y = 0; y < static_cast<int>(kH); ++y)
    for (int x = 0; x < static_cast<int>(kW); ++x) {
      const auto p = test_support::at(shot, x, y);
      clear += (p.mean[0] > 250 && p.mean[1] < 5 && p.mean[2] > 250) ? 1 : 0;
    }
  EXPECT_EQ(clear, 0) << "no pixel keeps the clear colour";

  // The route near the first station, where the camera is: brighter than
  // the sky a few pixels beside it.
  int brighter = 0, seen = 0;
  const auto& st = route.stations[0];
  for (std::size_t i = 0; i < route.curve.size(); i += 10) {
    if (std::abs(route.along(route.curve[i]) - st.along) > 1.0F) continue;
    const auto at = project(route.curve[i], kW, kH);
    if (!at) continue;
    const int x = static_cast<int>(std::lround((*at)[0])), y = static_cast<int>(std::lround((*at)[1]));
    if (x < 8 || y < 8 || x >= static_cast<int>(kW) - 8 || y >= static_cast<int>(kH) - 8) continue;
    ++seen;
    const double on = test_support::region(shot, x - 1, y - 1, x + 2, y + 2).max[0] +
                      test_support::region(shot, x - 1, y - 1, x + 2, y + 2).max[1] +
                      test_support::region(shot, x - 1, y - 1, x + 2, y + 2).max[2];
    const auto beside = test_support::at(shot, x, y + 7);
    brighter += on > beside.mean[0] + beside.mean[1] + beside.mean[2] + 6 ? 1 : 0;
  }
  ASSERT_GT(seen, 3) << "route points near the camera are in view";
  EXPECT_GT(brighter * 2, seen) << brighter << " of " << seen << " route points outshine the sky beside them";
}

TEST_F(FieldDeck, UnderReducedMotionTwoFramesASecondApartAreEqual) {
  app.world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  constexpr std::uint32_t kW = 320, kH = 180;
  const gpu::Texture t = target(kW, kH);
  start(t);
  const auto a = read(t, "field_reduced_a");
  for (int i = 0; i < 60; ++i) app.update();
  const auto b = read(t, "field_reduced_b");
  int differing = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) differing += a.rgba[i] != b.rgba[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
}

}  // namespace
