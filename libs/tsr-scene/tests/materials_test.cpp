// Material specs over the standard material, the spawner's material cache,
// meshes, text extrusion settings and the camera look.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tsr_model/props.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/textures.hpp"

namespace {

using namespace tsr_scene;
using render3d::AlphaModeKind;
using render3d::StandardMaterial;
using tsr_deck::scene::material::Blend;
using tsr_deck::scene::material::MaterialSpec;

TEST(SceneMaterials, SpecsLayOverTheStandardMaterial) {
  // spec changes a default spec and check reads the material it produces, so each case shows the
  // effect of its own fields alone.
  struct Case {
    const char* name;
    std::function<void(MaterialSpec&)> spec;
    std::function<void(const StandardMaterial&)> check;
  };
  const auto red = deck_model::Color::rgba(0.8F, 0.2F, 0.1F, 1.0F);
  const std::vector<Case> cases = {
      {"opacity 0.5", [](MaterialSpec& s) { s.opacity = 0.5F; },
       [](const StandardMaterial& m) {
         EXPECT_FLOAT_EQ(m.base_color.a, 0.5F);
         // An opacity below 1 selects blending by itself when the spec names no blend mode.
         EXPECT_EQ(m.alpha_mode.kind, AlphaModeKind::Blend);
       }},
      {"opacity 0.5 with opaque blend",
       [](MaterialSpec& s) {
         s.opacity = 0.5F;
         s.blend = Blend::Opaque;
       },
       [](const StandardMaterial& m) {
         EXPECT_FLOAT_EQ(m.base_color.a, 0.5F);
         // A blend mode that is named wins over the one implied by opacity, while the alpha value
         // itself is kept.
         EXPECT_EQ(m.alpha_mode.kind, AlphaModeKind::Opaque);
       }},
      {"emissive 2 doubles the linear base",
       [&](MaterialSpec& s) {
         s.color = red;
         s.emissive = 2.0F;
       },
       [&](const StandardMaterial& m) {
         const auto base = colour(red);
         EXPECT_FLOAT_EQ(m.emissive.r, base.r * 2);
         EXPECT_FLOAT_EQ(m.emissive.g, base.g * 2);
         EXPECT_FLOAT_EQ(m.emissive.b, base.b * 2);
         // Only the three colour channels are multiplied; the alpha stays 1 instead of doubling.
         EXPECT_EQ(m.emissive.a, 1.0F);
       }},
      {"emissive colour alone at strength 1", [&](MaterialSpec& s) { s.emissive_color = red; },
       [&](const StandardMaterial& m) { EXPECT_EQ(m.emissive, linear(colour(red), 1.0F)); }},
      {"roughness 0", [](MaterialSpec& s) { s.roughness = 0.0F; },
       [](const StandardMaterial& m) { EXPECT_FLOAT_EQ(m.perceptual_roughness, 0.089F); }},
      {"roughness 5", [](MaterialSpec& s) { s.roughness = 5.0F; },
       [](const StandardMaterial& m) { EXPECT_FLOAT_EQ(m.perceptual_roughness, 1.0F); }},
      {"metallic 3", [](MaterialSpec& s) { s.metallic = 3.0F; },
       [](const StandardMaterial& m) { EXPECT_FLOAT_EQ(m.metallic, 1.0F); }},
      {"ior 0.5", [](MaterialSpec& s) { s.ior = 0.5F; }, [](const StandardMaterial& m) { EXPECT_FLOAT_EQ(m.ior, 1.0F); }},
      {"attenuation distance 0", [](MaterialSpec& s) { s.attenuation_distance = 0.0F; },
       [](const StandardMaterial& m) { EXPECT_FLOAT_EQ(m.attenuation_distance, 0.0001F); }},
      {"mask without cutoff", [](MaterialSpec& s) { s.blend = Blend::Mask; },
       [](const StandardMaterial& m) {
         EXPECT_EQ(m.alpha_mode.kind, AlphaModeKind::Mask);
         // Choosing the mask alone falls back to a cutoff of 0.5. The next case is the reverse: a
         // cutoff alone does not turn masking on.
         EXPECT_FLOAT_EQ(m.alpha_mode.cutoff, 0.5F);
       }},
      {"cutoff without mask", [](MaterialSpec& s) { s.alpha_cutoff = 0.2F; },
       [](const StandardMaterial& m) { EXPECT_EQ(m.alpha_mode.kind, AlphaModeKind::Opaque); }},
      {"double sided", [](MaterialSpec& s) { s.double_sided = true; },
       [](const StandardMaterial& m) {
         EXPECT_TRUE(m.double_sided);
         // No cull mode means that both faces are drawn. It has to change together with
         // double_sided, or the back faces would be dropped before they are lit.
         EXPECT_FALSE(m.cull_mode.has_value());
       }},
      {"not double sided", [](MaterialSpec&) {},
       [](const StandardMaterial& m) {
         EXPECT_FALSE(m.double_sided);
         EXPECT_EQ(m.cull_mode, render3d::Face::Back);
       }},
      {"uv scale without a store", [](MaterialSpec& s) { s.uv_scale = std::array{2.0F, 3.0F}; },
       [](const StandardMaterial& m) { EXPECT_EQ(m.uv_transform, (std::array<float, 6>{2, 0, 0, 3, 0, 0})); }},
      {"fog off", [](MaterialSpec& s) { s.fog = false; }, [](const StandardMaterial& m) { EXPECT_FALSE(m.fog_enabled); }},
  };
  for (const auto& c : cases) {
    // Names the case in any failure, since the checks sit in shared lambdas.
    SCOPED_TRACE(c.name);
    MaterialSpec spec;
    c.spec(spec);
    // The null store means that no texture can be asked for; the values and the uv transform must
    // still be applied.
    c.check(standard_material(spec, StandardMaterial{}, nullptr));
  }
  StandardMaterial lit_base;
  lit_base.unlit = true;
  EXPECT_TRUE(standard_material(MaterialSpec{}, lit_base, nullptr).unlit) << "a spec cannot make an unlit base lit";
}

TEST(SceneMaterials, TexturesAreAskedRepeatingExactlyWithAUvScale) {
  render3d::Assets<render3d::Image> images;
  // The store works on the image collection above, which is why that is declared first and
  // outlives it.
  const textures::Textures store(render3d::AssetServer(std::filesystem::path(::testing::TempDir())),
                                 images.handle_provider());
  MaterialSpec plain;
  plain.texture = "a.png";
  plain.normal_map = "n.png";
  const auto m = standard_material(plain, StandardMaterial{}, &store);
  EXPECT_FALSE(m.base_color_texture.is_null());
  EXPECT_FALSE(m.normal_map_texture.is_null());
  EXPECT_TRUE(m.emissive_texture.is_null()) << "slots without a path keep the base's texture";
  // Only repeating copies count as pending here, so a use without a uv scale leaves the count at
  // 0.
  EXPECT_EQ(store.pending(), 0U) << "plain uses are the loads themselves";
  MaterialSpec scaled = plain;
  // A scale of 4 takes coordinates beyond 1, which only shows a tiled picture if the sampler
  // repeats.
  scaled.uv_scale = std::array{4.0F, 4.0F};
  const auto r = standard_material(scaled, StandardMaterial{}, &store);
  EXPECT_EQ(store.pending(), 2U) << "both textures asked repeating, each a copy";
  // The repeating copy has a handle of its own, so the first material keeps its unrepeated
  // texture.
  EXPECT_NE(r.base_color_texture, m.base_color_texture);
  EXPECT_EQ(r.uv_transform, (std::array<float, 6>{4, 0, 0, 4, 0, 0}));
}

TEST(SceneMaterials, TheCacheSharesEqualLooksAndRecordsPulses) {
  render3d::Assets<StandardMaterial> materials;
  MaterialCache cache;
  const auto c = deck_model::Color::rgba(0.2F, 0.4F, 0.9F, 1.0F);
  const MaterialKind own{MaterialKind::Own, c, 0.5F, 0.1F, 0.7F};
  const auto a = cache.get(materials, own, nullptr, std::nullopt, std::nullopt);
  // The same arguments again must find the first entry; the material count of 1 shows that no
  // second asset was added and dropped.
  const auto b = cache.get(materials, own, nullptr, std::nullopt, std::nullopt);
  EXPECT_EQ(a, b);
  EXPECT_EQ(materials.size(), 1U);
  MaterialSpec spec;
  spec.metallic = 1.0F;
  // The number beside the spec belongs to it: the calls without a spec pass nothing there, and the
  // second spec below uses 1.
  const auto with_spec = cache.get(materials, own, &spec, 0U, std::nullopt);
  EXPECT_NE(with_spec, a) << "a spec makes another key";
  EXPECT_FLOAT_EQ(materials.get(with_spec)->metallic, 1.0F);
  const scene::Pulse pulse{0.3F, 2.0F, 0.0F};
  const auto glowing = cache.get(materials, own, nullptr, std::nullopt, pulse);
  // The earlier requests had no pulse and must leave no record, so this is the first entry.
  ASSERT_EQ(cache.glows.size(), 1U);
  EXPECT_EQ(cache.glows[0].material, glowing);
  EXPECT_EQ(cache.glows[0].tint.kind, Tint::Kind::Emissive) << "emissive above 0 drives the pulse";
  // The emissive strength is 0 here, so the pulse has nothing to drive but the base colour.
  const MaterialKind dull{MaterialKind::Body, c, 0, 0, 0.5F};
  // An opacity of 0.5 makes the material blend, and this is what sets fade on the recorded tint.
  MaterialSpec faded;
  faded.opacity = 0.5F;
  (void)cache.get(materials, dull, &faded, 1U, pulse);
  ASSERT_EQ(cache.glows.size(), 2U);
  EXPECT_EQ(cache.glows[1].tint.kind, Tint::Kind::Base);
  EXPECT_TRUE(cache.glows[1].tint.fade) << "a blended base fades";
  const MaterialKind glow{MaterialKind::Glow, c, 2.0F, 0, 0};
  const auto g = cache.get(materials, glow, nullptr, std::nullopt, std::nullopt);
  const auto* gm = materials.get(g);
  // The sums compare overall brightness. The glow itself comes from the emissive colour, at the
  // part's strength of 2.
  EXPECT_LT(gm->base_color.r + gm->base_color.g + gm->base_color.b, colour(c).r + colour(c).g + colour(c).b)
      << "a glow part's body is darker than its colour";
  EXPECT_EQ(gm->emissive, linear(colour(c), 2.0F));
  EXPECT_EQ(linear(render3d::Color::srgb(1, 1, 1, 0.3F), 1.0F).a, 1.0F) << "linear is always opaque";
}

TEST(SceneMaterials, DarkerLowersPerceptualLightnessOnly) {
  const auto c = deck_model::Color::rgba(0.3F, 0.6F, 0.9F, 0.5F);
  // An amount of 0 still passes through the lightness conversion and back, hence the small
  // tolerance on the colours. Alpha skips the conversion and must match exactly.
  const auto same = darker(c, 0.0F);
  EXPECT_NEAR(same.r, c.r, 1e-4F);
  EXPECT_NEAR(same.g, c.g, 1e-4F);
  EXPECT_NEAR(same.b, c.b, 1e-4F);
  EXPECT_EQ(same.a, 0.5F);
  const auto grey = deck_model::Color::rgba(0.5F, 0.5F, 0.5F, 1.0F);
  // The amount is far larger than the grey's lightness, so the result has to stop at 0 instead of
  // going negative and turning into a stray colour.
  const auto black = darker(grey, 5.0F);
  EXPECT_NEAR(black.r + black.g + black.b, 0.0F, 1e-3F) << "not below 0";
  const auto lower = darker(grey, 0.2F);
  EXPECT_LT(lower.r, grey.r);
  // Equal red and blue show that only the lightness moved and no hue crept in.
  EXPECT_NEAR(lower.r, lower.b, 1e-4F) << "a grey stays grey";
}

TEST(SceneMeshes, MeshDataCopiesAndGetsTangentsWithUvs) {
  tsr_deck::shapes::MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  data.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  data.indices = {0, 1, 2};
  const auto bare = mesh(data);
  EXPECT_EQ(bare.positions.size(), 3U);
  // Tangents follow the direction of the texture coordinates, so without uvs there is nothing to
  // derive them from.
  EXPECT_TRUE(bare.tangents.empty()) << "no uvs, no tangents";
  EXPECT_TRUE(bare.colors.empty());
  data.uvs = std::vector<deck_model::Vec2>{{0, 0}, {1, 0}, {0, 1}};
  data.colors = std::vector<std::array<float, 4>>(3, {1, 0, 0, 1});
  const auto full = mesh(data);
  EXPECT_EQ(full.tangents.size(), 3U);
  EXPECT_EQ(full.uv0.size(), 3U);
  EXPECT_EQ(full.colors[1].x, 1.0F);
  // Adding tangents must not reorder or split the vertices, so the triangles stay as given.
  EXPECT_EQ(full.indices, data.indices);
}

TEST(SceneMeshes, TextExtrusionSettingsFollowTheObject) {
  // The depth of 0.3 and the bevel's size pass through as they are; the 40 segments are well over
  // the cap.
  deck_model::ObjectKind::Text3d text{deck_model::TextBlock{}, 0.3F, deck_model::TextBevel{0.01F, 40}};
  deck_model::TextRun run;
  run.style.size = 48.0F;
  text.text.runs.push_back(run);
  const auto bevelled = text_params(text);
  EXPECT_EQ(bevelled.bevel_segments, 16U) << "40 segments are capped";
  EXPECT_FLOAT_EQ(bevelled.bevel, 0.01F);
  EXPECT_FLOAT_EQ(bevelled.depth, 0.3F);
  // The tolerance grows with the text size as size / 4800: 48 gives 0.01, which is capped at
  // 0.005, and 12 gives 0.0025 below.
  EXPECT_FLOAT_EQ(bevelled.tolerance, 0.005F) << "48 pt: 0.01, capped";
  text.bevel.reset();
  text.text.runs[0].style.size = 12.0F;
  const auto flat = text_params(text);
  // Without a bevel both its size and its segment count are 0, so nothing of the earlier setting
  // is left.
  EXPECT_EQ(flat.bevel_segments, 0U);
  EXPECT_EQ(flat.bevel, 0.0F);
  EXPECT_FLOAT_EQ(flat.tolerance, 0.0025F);
  text.text.runs.clear();
  // With no runs there is no size to scale from, and the tolerance stops at its floor instead of
  // reaching 0.
  EXPECT_FLOAT_EQ(text_params(text).tolerance, 0.00002F) << "no runs: the smallest tolerance";
}

TEST(SceneLook, LookAndCameraFollowThePostLook) {
  const auto dark = Look::new_(tsr_deck::post::PostLook{});
  EXPECT_EQ(dark.space, render3d::Color::linear(0, 0, 0, 1)) << "no space colour: linear black";
  tsr_deck::post::PostLook post;
  post.space = deck_model::Color::rgba(0.1F, 0.2F, 0.3F, 1);
  post.drift = 0.4F;
  post.bloom = 0.3F;
  const auto look = Look::new_(post);
  EXPECT_EQ(look.space, render3d::Color::srgb(0.1F, 0.2F, 0.3F, 1));
  EXPECT_EQ(look.drift, 0.4F);
  // The props stay empty, so the switches and camera effects below show the defaults plus what the
  // post look and the focus add.
  tsr_model::props::Props props;
  const auto switches = post_processing(props, post);
  EXPECT_EQ(switches.bloom, 0.3F);
  EXPECT_FALSE(switches.bokeh);
  const auto camera = camera_effects(props, tsr_deck::post::Dof{2.0F, 1.4F});
  EXPECT_TRUE(camera.flat) << "a deck without a spatial arrangement is flat";
  // The focus given here must come through unchanged even though the camera is flat.
  EXPECT_EQ(camera.focus, (tsr_deck::post::Dof{2.0F, 1.4F}));
  EXPECT_TRUE(camera.effects.final_effects.effects->empty());
}

}  // namespace
