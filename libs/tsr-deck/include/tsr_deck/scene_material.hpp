// Material specs: the physically based surface a recipe (as JSON) or a
// script (as a map) asks for. One strict reader checks names, types, ranges
// and texture paths and answers the first problem as one line beginning
// "material: ".
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "json_text/value.hpp"
#include "rhai/value.hpp"

namespace tsr_deck::scene::material {

enum class Blend { Opaque, Blend, Add, Multiply, Premultiplied, Mask };

struct MaterialSpec {
  std::optional<deck_model::Color> color;
  std::optional<float> emissive;
  std::optional<deck_model::Color> emissive_color;
  std::optional<float> metallic;
  std::optional<float> roughness;
  std::optional<float> reflectance;
  std::optional<float> transmission;
  std::optional<float> diffuse_transmission;
  std::optional<float> thickness;
  std::optional<float> ior;
  std::optional<deck_model::Color> attenuation_color;
  std::optional<float> attenuation_distance;
  std::optional<float> clearcoat;
  std::optional<float> clearcoat_roughness;
  std::optional<float> anisotropy;
  std::optional<float> anisotropy_rotation;
  bool unlit = false;
  std::optional<float> opacity;
  std::optional<Blend> blend;
  std::optional<float> alpha_cutoff;
  bool double_sided = false;
  std::optional<bool> fog;
  std::optional<std::string> texture;
  std::optional<std::string> normal_map;
  std::optional<std::string> emissive_map;
  std::optional<std::string> occlusion_map;
  std::optional<std::string> metallic_roughness_map;
  std::optional<std::array<float, 2>> uv_scale;
  std::optional<bool> cast_shadows;

  // An object by key or an array in key order. Unknown keys, wrong types,
  // negative or non-finite numbers and paths leaving the assets folder are
  // refused.
  static std::expected<MaterialSpec, std::string> from_json(const json_text::Value& value);
  // The map as a JSON object with "_" in its keys read as "-".
  static std::expected<MaterialSpec, std::string> from_rhai(const rhai::Map& map);
  // The texture paths present, in the order "texture", "normal-map",
  // "emissive-map", "occlusion-map", "metallic-roughness-map".
  std::vector<std::string_view> textures() const;
  friend bool operator==(const MaterialSpec&, const MaterialSpec&) = default;
};

// A script value as JSON: non-finite floats and values JSON has no form for
// become null; map keys are kept as they are.
json_text::Value rhai_json(const rhai::Dynamic& value);
// A colour member: null gives none; a string is trimmed and parsed; the
// error quotes the untrimmed string ("\"x\" is not a colour").
std::expected<std::optional<deck_model::Color>, std::string> color(const json_text::Value& value);

}  // namespace tsr_deck::scene::material
