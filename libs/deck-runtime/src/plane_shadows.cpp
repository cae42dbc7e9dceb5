// Shadow catchers in front of slide faces.
#include "deck_runtime/plane_shadows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "deck_model/coords.hpp"
#include "render3d/light.hpp"

namespace deck_runtime::plane_shadows {

namespace detail {
std::string_view plane_shadow_text();
}

// PlaneShadowsPlugin::build registers this text under kShaderModule, and each catcher's material
// imports it from there.
std::string_view shader_source() { return detail::plane_shadow_text(); }

render3d::CustomMaterial PlaneShadowMaterial::material() const {
  render3d::CustomMaterial m;
  m.shader_path = std::string(kShaderPath);
  // The text itself is the registered module, so it is compiled once per
  // pipeline however many catchers there are.
  m.source = "#import " + std::string(kShaderModule) + "\n";
  // The uniform block is the first 16 bytes of params as they lie in memory; params[0] carries the
  // strength.
  m.uniform.resize(16);
  std::memcpy(m.uniform.data(), params.data(), 16);
  m.alpha_mode = render3d::AlphaMode{render3d::AlphaModeKind::Blend};
  // No culling, so the catcher is drawn from both sides.
  m.cull_mode = std::nullopt;
  m.shadows_enabled = false;
  m.prepass_enabled = false;
  return m;
}

// An empty result means no catcher: for slides with fade or screen set, and for a shadow value
// that is zero, negative or NaN. Values above 1 count as 1.
std::optional<float> strength(const deck_model::Slide& slide) {
  if (slide.fade || slide.screen) return std::nullopt;
  const float s = std::isnan(slide.shadows) ? 0.0F : std::clamp(slide.shadows, 0.0F, 1.0F);
  if (!(s > 0.0F)) return std::nullopt;
  return s;
}

// All checks come before the first add, so a refused catcher leaves nothing in the asset stores.
// The negated comparisons also refuse NaN.
std::optional<Catcher> catcher(std::optional<render3d::RenderLayers> layers,
                               render3d::Assets<render3d::Mesh>& meshes,
                               render3d::Assets<render3d::CustomMaterial>& materials, float width,
                               float height, float strength) {
  if (!(strength > 0.0F)) return std::nullopt;
  const deck_model::Vec2 size = deck_model::coords::plane_size(width, height);
  if (!std::isfinite(size.x) || !std::isfinite(size.y) || !(std::min(size.x, size.y) > 0.0F))
    return std::nullopt;
  PlaneShadowMaterial params;
  params.params[0] = std::min(strength, 1.0F);
  Catcher out;
  // Half a slide pixel in front of the face.
  out.transform = render3d::Transform::from_xyz(0, 0, 0.0005F);
  out.mesh = {meshes.add(render3d::Mesh::rectangle(size.x, size.y))};
  out.material = {materials.add(params.material())};
  out.layers = layers.value_or(render3d::RenderLayers{});
  out.params = params;
  return out;
}

// As a child of the face, the catcher moves with it and keeps its small offset in front.
// NotShadowCaster stops it from casting a shadow of its own.
ecs::Entity spawn_catcher(ecs::World& world, ecs::Entity face, Catcher c) {
  const ecs::Entity e = world.spawn(c.transform, c.mesh, c.material, c.layers, std::move(c.name),
                                    render3d::NotShadowCaster{});
  world.set_parent(e, face);
  return e;
}

void PlaneShadowsPlugin::build(ecs::App& app) {
  // Catcher materials consist only of an import of this module, so it has to be registered before
  // one of them is compiled.
  app.world().init_resource<render3d::ShaderLibrary>().add(std::string(kShaderModule),
                                                           std::string(shader_source()));
}

}  // namespace deck_runtime::plane_shadows
