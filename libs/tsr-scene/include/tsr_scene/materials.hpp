// The system's scene records as engine values: colours, transforms, meshes
// with tangents, standard materials with a `MaterialSpec` laid over them,
// the spawner's keyed material cache, extruded text meshes and the camera
// settings that follow the deck's post look.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/transform.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "deck_runtime/present.hpp"
#include "deck_text/extrude.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/scene.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_scene/scene.hpp"

namespace deck_text {
class Fonts;
}
namespace tsr_model::props {
class Props;
}

namespace tsr_scene {

namespace textures {
class Textures;
}

// The colour as the engine holds it (sRGB numbers converted).
render3d::Color colour(const deck_model::Color& c);
// The colour's linear red, green and blue times `strength`, alpha 1.
render3d::Color linear(const render3d::Color& c, float strength);
render3d::Transform transform(const deck_model::Transform3d& t);
render3d::Vec3 vec3(const deck_model::Vec3& v);
// Positions, normals, colours, indices and uvs copied; tangents added.
render3d::Mesh mesh(const tsr_deck::shapes::MeshData& data);
// Adds tangents to a mesh with uvs and none; a mesh that cannot have them
// is left without.
void tangents(render3d::Mesh& mesh);

// The `MaterialSpec` laid over `base`; textures only when a store is given.
render3d::StandardMaterial standard_material(const scene::material::MaterialSpec& spec,
                                             render3d::StandardMaterial base,
                                             const textures::Textures* store);

// The colour with its OKLCH lightness lowered by `amount` (not below 0).
deck_model::Color darker(const deck_model::Color& c, float amount);

// The spawner's material kinds and their numbers.
struct MaterialKind {
  enum Kind : std::uint8_t { Own, Body, Glow };
  Kind kind = Own;
  deck_model::Color color{};
  float glow = 0.0F, metallic = 0.0F, roughness = 0.0F;
};

// One spawn's materials by key, and the glows its pulsing materials need.
struct MaterialCache {
  std::map<std::string, render3d::Handle<render3d::StandardMaterial>> by_key;
  std::vector<SceneGlow> glows;
  const textures::Textures* store = nullptr;

  // The material of that kind, `MaterialSpec` (with its index among the dressing's
  // materials) and pulse: made and added to `materials` the first time.
  render3d::Handle<render3d::StandardMaterial> get(render3d::Assets<render3d::StandardMaterial>& materials,
                                                   const MaterialKind& kind,
                                                   const scene::material::MaterialSpec* spec,
                                                   std::optional<std::uint32_t> spec_index,
                                                   const std::optional<scene::Pulse>& pulse);
  static std::string key(const MaterialKind& kind, std::optional<std::uint32_t> spec_index,
                         const std::optional<scene::Pulse>& pulse);
};

// The extrusion settings of a text object: its depth, its bevel (segments
// at most 16) and a flattening tolerance following its largest run.
deck_text::extrude::Text3dParams text_params(const deck_model::ObjectKind::Text3d& text);
// One optional mesh per dressing object: text objects extruded, others none.
// The caller holds the text engine's lock.
TextMeshes text_meshes(deck_text::Fonts& fonts, const scene::Dressing& dressing);

// Bloom from the post look, half resolution and bokeh from the deck.
deck_runtime::present::PostProcessing post_processing(const tsr_model::props::Props& props,
                                                      const tsr_deck::post::PostLook& post);

// The camera's effect settings from the deck's atmosphere, with the caller's
// depth-of-field focus and whether the deck is flat.
struct CameraLook {
  deck_runtime::camera_fx::CameraEffects effects{};
  std::optional<tsr_deck::post::Dof> focus;
  bool flat = false;
  friend bool operator==(const CameraLook&, const CameraLook&) = default;
};
CameraLook camera_effects(const tsr_model::props::Props& props, const std::optional<tsr_deck::post::Dof>& focus);

}  // namespace tsr_scene
