#include "deck_runtime/plane_shadows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "deck_runtime/text3d.hpp"
#include "deck_text/fonts.hpp"

namespace {

using namespace deck_runtime::plane_shadows;

TEST(PlaneShadows, StrengthOfASlide) {
  struct Case {
    const char* name;
    float shadows;
    bool fade, screen;
    std::optional<float> expected;
  } cases[] = {
      {"no shadows", 0.0F, false, false, std::nullopt},
      {"negative", -0.5F, false, false, std::nullopt},
      {"NaN", std::nanf(""), false, false, std::nullopt},
      {"half", 0.5F, false, false, 0.5F},
      {"1.7 clamps to 1", 1.7F, false, false, 1.0F},
      {"a faded slide", 0.8F, true, false, std::nullopt},
      {"a screen slide", 0.8F, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    deck_model::Slide s = deck_model::Slide::new_("s");
    s.shadows = c.shadows;
    if (c.fade) s.fade = deck_model::SlideFade{};
    s.screen = c.screen;
    EXPECT_EQ(strength(s), c.expected) << c.name;
  }
}

TEST(PlaneShadows, CatchersOfSizesAndStrengths) {
  render3d::Assets<render3d::Mesh> meshes;
  render3d::Assets<render3d::CustomMaterial> materials;
  struct Case {
    const char* name;
    float w, h, strength;
    bool made;
  } cases[] = {
      {"a slide", 1920, 1080, 0.6F, true},
      {"no strength", 1920, 1080, 0.0F, false},
      {"NaN strength", 1920, 1080, std::nanf(""), false},
      {"no width", 0, 100, 0.6F, false},
      {"infinite height", 100, std::numeric_limits<float>::infinity(), 0.6F, false},
  };
  for (const auto& c : cases) {
    const auto made = catcher(std::nullopt, meshes, materials, c.w, c.h, c.strength);
    ASSERT_EQ(made.has_value(), c.made) << c.name;
    if (!made) continue;
    EXPECT_EQ(made->transform, render3d::Transform::from_xyz(0, 0, 0.0005F)) << c.name;
    EXPECT_EQ(made->layers, render3d::RenderLayers{}) << c.name << ": layer 0 without layers";
    EXPECT_EQ(made->name.name, "Shadow catcher");
    const auto* m = materials.get(made->material.material);
    ASSERT_TRUE(m) << c.name;
    float params[4];
    ASSERT_GE(m->uniform.size(), 16U);
    std::memcpy(params, m->uniform.data(), 16);
    EXPECT_FLOAT_EQ(params[0], c.strength);
    EXPECT_FLOAT_EQ(params[1], 0.0022F);
    EXPECT_FLOAT_EQ(params[2], 1.4F);
    EXPECT_EQ(params[3], 0.0F);
    EXPECT_EQ(m->alpha_mode.kind, render3d::AlphaModeKind::Blend);
    EXPECT_FALSE(m->cull_mode.has_value()) << "both faces";
    EXPECT_FALSE(m->shadows_enabled) << "the catcher casts no shadow";
    EXPECT_EQ(m->shader_path, kShaderPath);
    ASSERT_TRUE(meshes.get(made->mesh.mesh));
    EXPECT_EQ(meshes.get(made->mesh.mesh)->positions.size(), 4U);
  }
  const auto layered = catcher(render3d::RenderLayers::layer(5), meshes, materials, 100, 100, 1.0F);
  ASSERT_TRUE(layered);
  EXPECT_EQ(layered->layers, render3d::RenderLayers::layer(5));
  EXPECT_NE(shader_source().find("fn fs("), std::string_view::npos);
}

TEST(Text3d, MeshesKeepBothAttributesAndTheirCounts) {
  using deck_text::extrude::TextMesh;
  TextMesh empty;
  const render3d::Mesh none = deck_runtime::text3d::text_mesh(empty);
  EXPECT_TRUE(none.positions.empty() && none.normals.empty() && none.indices.empty());
  EXPECT_TRUE(none.uv0.empty() && none.tangents.empty() && none.colors.empty());

  TextMesh tri;
  tri.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5F}};
  tri.normals = {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
  tri.indices = {0, 1, 2};
  const TextMesh before = tri;
  const render3d::Mesh m = deck_runtime::text3d::text_mesh(tri);
  ASSERT_EQ(m.positions.size(), 3U);
  ASSERT_EQ(m.normals.size(), 3U);
  EXPECT_EQ(m.indices, tri.indices);
  EXPECT_EQ(m.positions[2].z, 0.5F);
  EXPECT_EQ(m.normals[2].y, 1.0F);
  EXPECT_EQ(tri.positions, before.positions) << "the input is left alone";

  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto text = deck_model::TextBlock::plain("Tessa", deck_model::TextStyle{});
  const auto params = deck_text::extrude::Text3dParams::default_();
  const TextMesh direct = deck_text::extrude::extrude_text(fonts, text, params);
  const render3d::Mesh solid = deck_runtime::text3d::extruded_text(fonts, text, params);
  ASSERT_FALSE(direct.positions.empty());
  EXPECT_EQ(solid.positions.size(), direct.positions.size());
  EXPECT_EQ(solid.normals.size(), direct.positions.size());
  EXPECT_EQ(solid.indices.size(), direct.indices.size());
  EXPECT_EQ(solid.indices.size() % 3, 0U);
}

}  // namespace
