/*
 * Turns 3D scene settings, extrusions, objects, lights and assets into JSON, and supplies the
 * default reflection panels. Each plain record opens an object, writes its keys in a fixed order
 * and closes it, handing nested values to the writer. Variant types instead go through
 * write_tagged, with alternatives that supply bare fields. Several keys are left out when their
 * value is the default, so a reader has to fill in the same default for a missing key.
 */
#include "deck_model/scene.hpp"

#include "deck_model/json.hpp"

namespace deck_model {

void StudioSweep::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("yawDegrees", yaw_degrees);
  w.field("reflectionDegrees", reflection_degrees);
  w.field("period", period);
  w.field("time", time);
  w.end_object();
}

void ReflectionPanel::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("azimuth", azimuth);
  w.field("elevation", elevation);
  w.field("width", width);
  w.field("height", height);
  w.field("roll", roll);
  w.field("color", color);
  w.field("intensity", intensity);
  w.end_object();
}

// Fills all six slots. The slots are optional, so an environment can also hold fewer panels in the
// same fixed-size array.
std::array<std::optional<ReflectionPanel>, 6> ReflectionEnvironment::default_panels() {
  const auto panel = [](float azimuth, float elevation, float width, float height,
                        std::uint32_t rgb, float intensity) {
    // The fields are set by position and roll is fixed at 0. Reordering the float members of
    // ReflectionPanel would still compile but would shift these values.
    return std::optional<ReflectionPanel>(
        ReflectionPanel{azimuth, elevation, width, height, 0.0F, Color::hex(rgb), intensity});
  };
  return {
      panel(-37.0F, 35.0F, 40.0F, 24.0F, 0xFFFAF4, 3.7F),
      panel(1.0F, 7.0F, 55.0F, 12.0F, 0xFFFFFF, 1.65F),
      panel(37.0F, 7.0F, 15.0F, 51.0F, 0xEAF3FF, 2.62F),
      panel(-158.0F, 75.0F, 58.0F, 24.0F, 0xFFFFFF, 2.4F),
      panel(-146.0F, 6.0F, 19.0F, 47.0F, 0xFFFFFF, 3.0F),
      panel(6.0F, -58.0F, 55.0F, 26.0F, 0xFFF5EF, 1.08F),
  };
}

void ReflectionEnvironment::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("sky", sky);
  w.field("ground", ground);
  w.field("panorama", panorama);
  w.field("panels", panels);
  w.end_object();
}

// Sweep and stagger are the conditional keys here; the others are written whatever their value.
void GroupScene::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("yaw", yaw);
  w.field("lightAngle", light_angle);
  w.field("lightRadius", light_radius);
  w.field("reflections", reflections);
  w.field("reflectionRotation", reflection_rotation);
  w.field_if_present("sweep", sweep);
  w.field("keyColor", key_color);
  w.field("fillColor", fill_color);
  w.field("shadows", shadows);
  // Zero stagger leaves no key, so a missing stagger has to be read as zero.
  if (!is_zero(stagger)) w.field("stagger", stagger);
  w.end_object();
}

void SceneEntrance::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("yawDegrees", yaw_degrees);
  w.field("reflectionDegrees", reflection_degrees);
  w.field("offset", offset);
  w.field("opacityOffset", opacity_offset);
  w.field("delay", delay);
  w.field("duration", duration);
  // Follows the same rule as stagger: the key appears only for a scale offset other than zero.
  if (!is_zero(scale_offset)) w.field("scaleOffset", scale_offset);
  w.end_object();
}

// Decides whether ExtrusionMaterial writes a finish at all. The numbers must match what a new
// SurfaceFinish starts with; if they drift apart, a finish that differs from the default could be
// dropped from the output. The comparisons are exact, and a NaN counts as not default, so it is
// written.
bool SurfaceFinish::is_default() const {
  return !base_color && !reverse_color && anisotropy == 0.0F && grain_angle == 0.0F &&
         clearcoat == 0.0F && coat_roughness == 0.12F && !normal_map && !roughness_map &&
         tile_size == 96.0F && normal_strength == 1.0F;
}

// Asks whether the finish has a visible ingredient, which is a different question from is_default.
// A grain angle of 30 alone is neither default nor active, since angle, coat roughness, tile size
// and normal strength only modify something else. A negative anisotropy or clearcoat is not active
// either.
bool SurfaceFinish::active() const {
  return base_color || reverse_color || anisotropy > 0.0F || clearcoat > 0.0F || normal_map ||
         roughness_map;
}

void SurfaceFinish::write_json(JsonWriter& w) const {
  w.begin_object();
  // Goes through field even when unset, unlike the reverse color on the next line.
  w.field("baseColor", base_color);
  w.field_if_present("reverseColor", reverse_color);
  w.field("anisotropy", anisotropy);
  w.field("grainAngle", grain_angle);
  w.field("clearcoat", clearcoat);
  w.field("coatRoughness", coat_roughness);
  w.field("normalMap", normal_map);
  w.field("roughnessMap", roughness_map);
  w.field("tileSize", tile_size);
  w.field("normalStrength", normal_strength);
  w.end_object();
}

void ExtrusionMaterial::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("roughness", roughness);
  w.field("highlights", highlights);
  w.field("metallic", metallic);
  w.field("grain", grain);
  // Uses the finish's own test, so a finish that is set but not active is still saved.
  if (!finish.is_default()) w.field("finish", finish);
  if (!is_false(environment)) w.field("environment", environment);
  w.end_object();
}

// Roll, corners and the z offset are skipped at zero; depth, bevel, tilt, tint and material are
// written in any case.
void Extrusion::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("depth", depth);
  w.field("bevel", bevel);
  w.field("tilt", tilt);
  if (!is_zero(roll)) w.field("roll", roll);
  w.field("tint", tint);
  w.field("material", material);
  if (!is_zero(corners)) w.field("corners", corners);
  // This key is spelled with an underscore, unlike the camelCase keys elsewhere. Saved data is
  // matched by key, so the spelling has to stay.
  if (!is_zero(offset_z)) w.field("offset_z", offset_z);
  w.end_object();
}

// The switch has no default case, so compilers can warn when a new mode is not handled. A value
// outside the enumerators ends at the last return and is written as "x".
std::string_view json_name(ReflectionMode v) {
  switch (v) {
    case ReflectionMode::X:
      return "x";
    case ReflectionMode::Z:
      return "z";
    case ReflectionMode::Frosted:
      return "frosted";
  }
  return "x";
}

void ModelView::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("yaw", yaw);
  w.field("pitch", pitch);
  w.field("spin", spin);
  w.field("zoom", zoom);
  w.field("clip", clip);
  w.end_object();
}

void TextBevel::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("depth", depth);
  w.field("segments", segments);
  w.end_object();
}

// Writes bare fields and opens no object, as do the other alternatives of ObjectKind; write_tagged
// is called with the variant and the tag key "type".
void ObjectKind::Model::write_fields(JsonWriter& w) const { w.field("asset", asset); }

void ObjectKind::Text3d::write_fields(JsonWriter& w) const {
  w.field("text", text);
  w.field("depth", depth);
  w.field("bevel", bevel);
}

void ObjectKind::Cube::write_fields(JsonWriter& w) const { w.field("color", color); }

void ObjectKind::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

void Object3d::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("name", name);
  // The kind sits under its own key, so its tag and fields cannot collide with the id, name or
  // transform of the object.
  w.field("kind", kind);
  w.field("transform", transform);
  w.end_object();
}

// The angle keys use underscores and put the outer angle before the inner one.
void LightKind::Spot::write_fields(JsonWriter& w) const {
  w.field("range", range);
  w.field("outer_angle", outer_angle);
  w.field("inner_angle", inner_angle);
}

void LightKind::Point::write_fields(JsonWriter& w) const { w.field("range", range); }

void LightKind::write_json(JsonWriter& w) const { write_tagged(w, "type", value); }

void Light::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("kind", kind);
  w.field("color", color);
  w.field("intensity", intensity);
  w.field("transform", transform);
  w.field("shadows", shadows);
  w.end_object();
}

// An out-of-range value falls back to "image".
std::string_view json_name(AssetKind v) {
  switch (v) {
    case AssetKind::Image:
      return "image";
    case AssetKind::Font:
      return "font";
    case AssetKind::Gltf:
      return "gltf";
    case AssetKind::Video:
      return "video";
  }
  return "image";
}

void Asset::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("id", id);
  w.field("kind", kind);
  w.field("path", path);
  w.end_object();
}

}  // namespace deck_model
