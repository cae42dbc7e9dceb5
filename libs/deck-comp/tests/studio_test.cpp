// Studio lighting of meshes: the key light's box and projection, the sweep,
// the per-draw uniform record, and lit studio groups drawn with shadows and
// translucent draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "deck_comp/compositor.hpp"
#include "deck_comp/mesh.hpp"
#include "deck_text/fonts.hpp"
#include "gpu_fixture.hpp"
#include "mesh_boxes.hpp"

namespace {

using deck_comp::mesh::Draw;
using deck_comp::mesh::Scene;
using deck_comp::mesh::Vec3;
using deck_model::Color;
using deck_model::GroupScene;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Slide;
using deck_model::Transform2d;

using deck_comp_test::box_draw;

std::array<float, 4> light_clip(const deck_comp::mesh::Mat4& m, const Vec3& p) {
  std::array<float, 4> out{};
  for (int r = 0; r < 4; ++r) out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r];
  return out;
}

TEST(StudioScene, TheLightBoxHoldsTheSceneWithRoomToSpare) {
  struct Case {
    const char* name;
    float angle;
  };
  for (const auto& c :
       {Case{"default", -125.0F}, Case{"from the right", 0.0F}, Case{"from below", 90.0F}}) {
    GroupScene settings;
    settings.light_angle = c.angle;
    const Vec3 lo{10, 20, -8}, hi{150, 70, 30};
    const auto scene = Scene::new_({box_draw(lo, hi)}, false, settings, std::nullopt, 160, 90, 0);
    const Vec3 L = deck_comp::mesh::key_light_direction(c.angle);
    EXPECT_NEAR(L[0] * L[0] + L[1] * L[1] + L[2] * L[2], 1.0F, 1e-5) << c.name;
    EXPECT_GT(L[2], 0.0F) << c.name << ": the light is in front of the slide";
    float nearest = 2, farthest = -1;
    for (int i = 0; i < 8; ++i) {
      const Vec3 p{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
      const auto q = light_clip(scene.light_projection, p);
      EXPECT_FLOAT_EQ(q[3], 1.0F) << c.name;
      // Inside, by the 4-unit margin on every side.
      EXPECT_LT(std::fabs(q[0]), 1.0F - 7.0F / scene.light_box[0]) << c.name << " corner " << i;
      EXPECT_LT(std::fabs(q[1]), 1.0F - 7.0F / scene.light_box[1]) << c.name << " corner " << i;
      nearest = std::min(nearest, q[2]);
      farthest = std::max(farthest, q[2]);
    }
    EXPECT_NEAR(nearest, 4.0F / scene.light_box[2], 1e-4) << c.name;
    EXPECT_NEAR(farthest, 1.0F - 4.0F / scene.light_box[2], 1e-4) << c.name;
    // A point moved towards the light comes nearer in the map.
    const Vec3 mid{80, 45, 10};
    const Vec3 towards{mid[0] + L[0], mid[1] + L[1], mid[2] + L[2]};
    EXPECT_LT(light_clip(scene.light_projection, towards)[2],
              light_clip(scene.light_projection, mid)[2])
        << c.name;
    EXPECT_TRUE(scene.casts_shadows()) << c.name;
  }
  // Without studio settings there is no light: identity and a unit box.
  const auto plain = Scene::new_({box_draw({0, 0, 0}, {10, 10, 10})}, false, std::nullopt,
                                 std::nullopt, 10, 10, 0);
  EXPECT_FALSE(plain.casts_shadows());
  EXPECT_EQ(plain.light_projection, deck_comp::mesh::identity());
  EXPECT_EQ(plain.light_box, (Vec3{1, 1, 1}));
  GroupScene dark;
  dark.shadows = 0.0F;
  EXPECT_FALSE(Scene::new_({}, false, dark, std::nullopt, 10, 10, 0).casts_shadows());
  EXPECT_EQ(Scene::new_({}, false, dark, std::nullopt, 10, 10, 0).light_projection,
            deck_comp::mesh::identity())
      << "no corners, no light box";
}

TEST(StudioScene, ACameraPlacesTheEye) {
  struct Case {
    const char* name;
    float distance, want;
  };
  const Case cases[] = {{"far camera", 900, 900}, {"inside the geometry", 10, 40 + 2}};
  for (const auto& c : cases) {
    const auto scene = Scene::new_({box_draw({0, 0, -10}, {100, 50, 40})}, false, std::nullopt,
                                   deck_comp::mesh::Camera{30, 20, c.distance}, 100, 50, 0);
    EXPECT_FLOAT_EQ(scene.distance, c.want) << c.name;
    EXPECT_EQ(scene.eye, (std::array<float, 2>{30, 20})) << c.name;
    // The point under the eye on the slide plane projects onto itself.
    const auto p = scene.project({30, 20, 25});
    EXPECT_NEAR(p[0], 30.0F, 1e-4) << c.name;
    EXPECT_NEAR(p[1], 20.0F, 1e-4) << c.name;
  }
}

TEST(StudioScene, TheSweepSwaysYawAndReflections) {
  GroupScene settings;
  settings.yaw = 10.0F;
  settings.reflection_rotation = 5.0F;
  settings.sweep = deck_model::StudioSweep{20.0F, 40.0F, 4.0F, 1.0F};  // a quarter period
  const Vec3 lo{70, 40, 0}, hi{90, 50, 0};
  const auto swayed = Scene::studio({box_draw(lo, hi)}, settings, std::nullopt, 160, 90);
  ASSERT_TRUE(swayed.settings);
  EXPECT_NEAR(swayed.settings->yaw, 30.0F, 1e-4);
  EXPECT_NEAR(swayed.settings->reflection_rotation, 45.0F, 1e-4);
  // The draw is turned by the swayed yaw: x' = cos x + sin z about the centre.
  const auto& t = swayed.draws[0].transform;
  EXPECT_NEAR(t[0][0], std::cos(30.0F * 3.14159265F / 180.0F), 1e-5);
  EXPECT_NEAR(t[0][2], -std::sin(30.0F * 3.14159265F / 180.0F), 1e-5);
  // A sweep without a period stands still.
  settings.sweep->period = 0.0F;
  EXPECT_NEAR(Scene::studio({box_draw(lo, hi)}, settings, std::nullopt, 160, 90).settings->yaw,
              10.0F, 1e-6);
}

TEST(StudioUniform, FieldsFromTheDrawAndTheStudio) {
  GroupScene settings;
  settings.light_radius = 40.0F;  // clamped to 24 degrees
  settings.shadows = 0.6F;
  settings.key_color = Color::rgba(1, 0.5F, 0, 1);
  settings.fill_color = Color::rgba(0, 0, 1, 0.5F);
  settings.reflection_rotation = 90.0F;
  Draw d = box_draw({0, 0, -5}, {20, 10, 5});
  d.opacity = 0.7F;
  d.material.finish.anisotropy = 3.0F;
  d.material.finish.clearcoat = -1.0F;
  d.material.finish.coat_roughness = 0.0F;
  d.material.finish.grain_angle = 90.0F;
  d.material.finish.base_color = Color::rgba(0.5F, 0.5F, 0.5F, 1);
  d.material.finish.tile_size = 0.2F;
  const auto own = Scene::new_({d}, false, settings, std::nullopt, 20, 10, 0);
  const auto u = deck_comp::mesh::draw_uniform(own.draws[0], own, deck_comp::mesh::identity(),
                                               settings, false);
  EXPECT_FLOAT_EQ(u.camera[3], 0.7F);
  EXPECT_FLOAT_EQ(u.environment[1], 1.0F) << "a studio scene";
  EXPECT_FLOAT_EQ(u.key_light[3], 0.6F);
  EXPECT_NEAR(u.shadow_extent[3], std::tan(24.0F * 3.14159265F / 180.0F), 1e-5);
  EXPECT_FLOAT_EQ(u.shadow_extent[0], own.light_box[0]);
  EXPECT_EQ(u.key_color, settings.key_color.to_linear_premul());
  EXPECT_EQ(u.fill_color, settings.fill_color.to_linear_premul());
  EXPECT_FLOAT_EQ(u.finish[0], 0.95F);
  EXPECT_NEAR(u.finish[1], 3.14159265F / 2.0F, 1e-5);
  EXPECT_FLOAT_EQ(u.finish[2], 0.0F);
  EXPECT_FLOAT_EQ(u.finish[3], 0.02F);
  EXPECT_EQ(u.tint, Color::rgba(0.5F, 0.5F, 0.5F, 1).to_linear_premul());
  EXPECT_EQ(u.reverse_tint, (std::array<float, 4>{}));
  EXPECT_EQ(u.maps, (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_NEAR(u.probe_rotation[0], 1.0F, 1e-6);
  EXPECT_NEAR(u.probe_rotation[1], 0.0F, 1e-6);
  EXPECT_FLOAT_EQ(u.probe_rotation[2], 1.0F) << "an active finish shades itself";
  EXPECT_EQ(u.light_projection, own.light_projection);
  // A scene lit by the slide's settings casts no shadow of its own and uses
  // the plain shading unless its finish or the slide asks for the studio's.
  Draw bare = box_draw({0, 0, -5}, {20, 10, 5});
  const auto lone = Scene::new_({bare}, false, std::nullopt, std::nullopt, 20, 10, 0);
  const auto v = deck_comp::mesh::draw_uniform(lone.draws[0], lone, deck_comp::mesh::identity(),
                                               settings, false);
  EXPECT_FLOAT_EQ(v.key_light[3], 0.0F);
  EXPECT_FLOAT_EQ(v.environment[1], 0.0F);
  EXPECT_FLOAT_EQ(v.probe_rotation[2], 0.0F);
  EXPECT_FLOAT_EQ(deck_comp::mesh::draw_uniform(lone.draws[0], lone, deck_comp::mesh::identity(),
                                                settings, true)
                      .probe_rotation[2],
                  1.0F);
}

TEST(StudioUniform, TranslucentDraws) {
  struct Case {
    const char* name;
    void (*set)(Draw&);
    bool translucent;
  };
  const Case cases[] = {
      {"opaque", [](Draw&) {}, false},
      {"half opacity", [](Draw& d) { d.opacity = 0.5F; }, true},
      {"radial clip", [](Draw& d) { d.clip_kind = 1; }, false},
      {"linear clip", [](Draw& d) { d.clip_kind = 2; }, true},
  };
  for (const auto& c : cases) {
    Draw d;
    c.set(d);
    EXPECT_EQ(d.translucent(), c.translucent) << c.name;
  }
}

// Writes the picture as a PPM when TSR_RENDER_DIR names a folder.
void keep_studio_render(const std::vector<std::uint8_t>& rgba, const std::string& name,
                        std::uint32_t w, std::uint32_t h) {
  const char* folder = std::getenv("TSR_RENDER_DIR");
  if (folder == nullptr || *folder == '\0') return;
  const std::string path = std::string(folder) + "/studio-" + name + ".ppm";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6 %u %u 255\n", w, h);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  std::fclose(f);
}

class StudioGpuTest : public deck_comp_test::CompositorGpuTest {
 protected:
  static constexpr std::uint32_t width = 160, height = 90;

  std::vector<std::uint8_t> draw(const Slide& slide) {
    return draw_and_read(slide, width, height, "studio test", false);
  }

  // Mean of one channel over a box of pixels.
  static double mean(const std::vector<std::uint8_t>& px, int channel, int x0, int y0, int x1,
                     int y1) {
    double sum = 0, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        sum += px[(static_cast<std::size_t>(y) * width + x) * 4 + channel];
        ++n;
      }
    return sum / n;
  }
  static double linear(double srgb8) {
    const double c = srgb8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }

  // A grey back wall over the whole box and, standing 30 units in front of
  // it, a red solid turned so that its right side wall shows.
  Slide studio(float shadows, float solid_opacity = 1.0F) {
    Slide slide = Slide::new_("studio");
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(0, 0, 0, 1);
    Layer wall = Layer::new_("wall", LayerKind::solid(Color::rgba(0.7F, 0.7F, 0.7F, 1)),
                             Transform2d::rect(0, 0, 160, 90));
    Layer solid = Layer::new_("solid", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                              Transform2d::rect(45, 15, 50, 35));
    solid.opacity = solid_opacity;
    deck_model::Extrusion e;
    e.depth = 12;
    e.bevel = 1;
    e.tint = Color::rgba(1, 1, 1, 1);
    e.tilt = {0.0F, -0.45F};
    e.offset_z = 30;
    solid.extrusion = e;
    Layer group =
        Layer::new_("studio", LayerKind::group({wall, solid}), Transform2d::rect(0, 0, 160, 90));
    group.scene_3d = GroupScene{};
    group.scene_3d->shadows = shadows;
    group.scene_3d->light_radius = 4.0F;
    slide.layers.push_back(group);
    deck_text::extrude::feed_meshes(slide, slide.layers, *comp, fonts, 1);
    return slide;
  }

  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

TEST_F(StudioGpuTest, ALitStudioCastsTheKeyLightsShadowAndShadesItsWalls) {
  if (!gpu) return;
  const auto lit = draw(studio(0.8F));
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  const auto lit_passes = comp->stats().counters[5];
  keep_studio_render(lit, "shadow", width, height);
  const auto unshadowed = draw(studio(0.0F));
  EXPECT_EQ(lit_passes, comp->stats().counters[5] + 1) << "the shadow casters' pass";
  keep_studio_render(unshadowed, "no-shadow", width, height);
  // The light comes from the upper left and in front: the shadow falls on the
  // wall below and to the right of the solid.
  const double shadow = mean(lit, 1, 85, 62, 100, 74);
  const double open = mean(unshadowed, 1, 85, 62, 100, 74);
  EXPECT_LT(shadow, open - 40.0) << "shadow " << shadow << ", open " << open;
  // Far from the solid the wall is lit alike with and without shadows.
  EXPECT_NEAR(mean(lit, 1, 5, 5, 25, 25), mean(unshadowed, 1, 5, 5, 25, 25), 3.0);
  // With shadow strength 0 every fragment is fully lit: the wall is its own
  // colour everywhere (a card shows its picture as drawn).
  EXPECT_NEAR(mean(unshadowed, 1, 85, 62, 100, 74), mean(unshadowed, 1, 5, 5, 25, 25), 3.0);
  // The solid's face is lit red; its right side wall, turned away from the
  // light, reads darker than the face.
  const double face = mean(lit, 0, 60, 25, 80, 40);
  EXPECT_GT(face, 120.0);
  // Lit faces do not shadow themselves (no acne from the map's own depth).
  for (int y = 22; y < 44; y += 4)
    EXPECT_NEAR(mean(lit, 0, 55, y, 85, y + 4), mean(unshadowed, 0, 55, y, 85, y + 4), 4.0)
        << "face rows from " << y;
  EXPECT_LT(mean(lit, 1, 60, 25, 80, 40), 40.0) << "the face is red, not the wall's grey";
  double wall_red = 0;
  int wall_x = 0;
  // The side wall: the red strip right of the face's right edge.
  for (int x = 88; x < 110; ++x) {
    const double r = mean(lit, 0, x, 30, x + 1, 36), g = mean(lit, 1, x, 30, x + 1, 36);
    if (r > g + 40.0 && r < face - 20.0) {
      wall_red = r;
      wall_x = x;
      break;
    }
  }
  EXPECT_GT(wall_x, 0) << "no side wall darker than the face (face " << face << ")";
  EXPECT_GT(wall_red, 20.0);
}

TEST_F(StudioGpuTest, AHalfTransparentCardIsDrawnOnceByTheTranslucentPass) {
  if (!gpu) return;
  const auto card = [&](float opacity) {
    Slide slide = Slide::new_("card");
    slide.size = {static_cast<float>(width), static_cast<float>(height)};
    slide.background = Color::rgba(0, 0, 0, 1);
    Layer red = Layer::new_("red", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                            Transform2d::rect(40, 20, 80, 50));
    red.opacity = opacity;
    Layer group = Layer::new_("studio", LayerKind::group({red}), Transform2d::rect(0, 0, 160, 90));
    group.scene_3d = GroupScene{};
    slide.layers.push_back(group);
    return draw(slide);
  };
  const auto opaque = card(1.0F);
  const auto half = card(0.5F);
  EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
  keep_studio_render(half, "half", width, height);
  // Once at half opacity over black is half the colour; drawn by both passes
  // it would be three quarters.
  const double full = linear(mean(opaque, 0, 60, 30, 100, 60));
  ASSERT_GT(full, 0.5);
  EXPECT_NEAR(linear(mean(half, 0, 60, 30, 100, 60)) / full, 0.5, 0.04);
}

TEST_F(StudioGpuTest, SurfaceFinishesShadeTheSolidsFace) {
  if (!gpu) return;
  struct Case {
    const char* name;
    void (*set)(deck_model::ExtrusionMaterial&);
  };
  const Case cases[] = {
      {"satin", [](deck_model::ExtrusionMaterial&) {}},
      {"polished metal",
       [](deck_model::ExtrusionMaterial& m) {
         m.metallic = 1.0F;
         m.roughness = 0.15F;
       }},
      {"brushed",
       [](deck_model::ExtrusionMaterial& m) {
         m.finish.anisotropy = 0.8F;
         m.finish.grain_angle = 30.0F;
         m.grain = 1.0F;
       }},
      {"clear coat", [](deck_model::ExtrusionMaterial& m) { m.finish.clearcoat = 1.0F; }},
      {"blue base colour",
       [](deck_model::ExtrusionMaterial& m) { m.finish.base_color = Color::rgba(0, 0, 1, 1); }},
  };
  std::vector<std::array<double, 3>> faces;
  for (const auto& c : cases) {
    Slide slide = studio(0.0F);
    auto& solid = std::get<LayerKind::Group>(slide.layers[0].kind.value).layers[1];
    c.set(solid.extrusion->material);
    const auto px = draw(slide);
    EXPECT_TRUE(comp->warnings().empty())
        << c.name << ": " << testing::PrintToString(comp->warnings());
    keep_studio_render(px, std::string("finish-") + c.name, width, height);
    faces.push_back(
        {mean(px, 0, 60, 25, 80, 40), mean(px, 1, 60, 25, 80, 40), mean(px, 2, 60, 25, 80, 40)});
    const auto& f = faces.back();
    EXPECT_GT(f[0] + f[1] + f[2], 20.0) << c.name << ": the face is lit";
  }
  const auto& satin = faces[0];
  EXPECT_GT(satin[0], satin[1] + 80.0) << "satin red";
  EXPECT_LT(faces[1][0], satin[0] - 30.0) << "a metal shows no diffuse body under a grey probe";
  EXPECT_GT(faces[2][0], faces[2][1] + 60.0) << "brushed red";
  EXPECT_GT(faces[3][0], faces[3][1] + 40.0) << "coated red";
  EXPECT_GT(faces[4][2], faces[4][0] + 80.0) << "the base colour tints the solid";
}

// The slide a fade shows between two studio slides: the outgoing slide's
// layers under ids of their own, and over them a group at the fade's
// opacity holding the incoming slide.
Slide fade_frame(const Slide& from, const Slide& to, float amount) {
  const auto renamed = [](auto& self, std::vector<Layer>& layers) -> void {
    for (Layer& layer : layers) {
      layer.id = deck_model::LayerId::from_u128(layer.id.as_u128() ^ 0x6F7574ULL);
      if (auto* kids = layer.kind.children()) self(self, *kids);
    }
  };
  // One slide identity for every frame, as a preview's frames have.
  Slide out = Slide::new_("fade");
  out.id = deck_model::SlideId::from_u128(0x66616465ULL);
  out.size = to.size;
  out.background = from.background;
  out.layers = from.layers;
  renamed(renamed, out.layers);
  Layer incoming = Layer::new_("incoming", LayerKind::group(to.layers),
                               Transform2d::rect(0, 0, to.size.x, to.size.y));
  incoming.id = deck_model::LayerId::from_u128(0x696E636F6D696E67ULL);
  incoming.opacity = amount;
  out.layers.push_back(incoming);
  return out;
}

// Each studio's set is rendered once in a whole fade, however many frames
// it takes; the frames drawn from the kept renders are the frames drawn
// from scratch.
TEST_F(StudioGpuTest, AFadeBetweenTwoStudiosRendersEachSetOnce) {
  if (!gpu) return;
  const Slide from = studio(0.8F);
  Slide to = studio(0.8F);
  auto& solid = std::get<LayerKind::Group>(to.layers[0].kind.value).layers[1];
  solid.extrusion->tilt = {0.2F, 0.45F};
  solid.kind = LayerKind::solid(Color::rgba(0, 0.3F, 1, 1));
  constexpr int kFrames = 12;
  std::uint32_t renders = 0, reuses = 0;
  std::vector<std::uint8_t> middle;
  for (int i = 1; i <= kFrames; ++i) {
    const Slide frame = fade_frame(from, to, static_cast<float>(i) / (kFrames + 1));
    deck_text::extrude::feed_meshes(frame, frame.layers, *comp, fonts, 1);
    auto px = draw(frame);
    EXPECT_TRUE(comp->warnings().empty()) << testing::PrintToString(comp->warnings());
    renders += comp->stats().studio_renders;
    reuses += comp->stats().studio_reuses;
    if (i == kFrames / 2) middle = std::move(px);
  }
  EXPECT_EQ(renders, 2U) << "the outgoing and the incoming set, once each";
  // The outgoing set is drawn from its kept render in every later frame
  // (the incoming one inside its group's kept render).
  EXPECT_GE(reuses, static_cast<std::uint32_t>(kFrames - 1));
  keep_studio_render(middle, "fade-middle", width, height);

  // The middle frame again with nothing kept: both sets rendered anew.
  const Slide again = fade_frame(from, to, static_cast<float>(kFrames / 2) / (kFrames + 1));
  comp->invalidate(again.id);
  deck_text::extrude::feed_meshes(again, again.layers, *comp, fonts, 1);
  const auto fresh = draw(again);
  EXPECT_EQ(comp->stats().studio_renders, 2U);
  int worst = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i)
    worst = std::max(worst, std::abs(fresh[i] - middle[i]));
  EXPECT_LE(worst, 1) << "kept renders draw the same frame";
  // Both studios show: the outgoing red face and the incoming blue one.
  EXPECT_GT(mean(middle, 0, 60, 25, 80, 40), mean(middle, 1, 60, 25, 80, 40) + 20.0)
      << "red of the outgoing solid";
  EXPECT_GT(mean(middle, 2, 60, 25, 80, 40), 20.0) << "blue of the incoming solid";
}

}  // namespace
