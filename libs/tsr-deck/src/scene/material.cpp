/*
 * Turns material options, given as JSON or as a Rhai script map, into a MaterialSpec and refuses
 * values out of range. Script maps take the JSON route: from_rhai rewrites keys and values into a
 * JSON object and hands it to from_json, so both sources share one set of keys, checks and
 * messages. In from_json the fields are read through a record first, then the numbers are checked,
 * and last the texture paths. The first failure ends the call with a message as its error value.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "common/quote.hpp"
#include "json_text/reader.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/scene_material.hpp"

namespace tsr_deck::scene::material {

namespace {

// The order must match the enumerators of Blend, because from_json casts the index found here
// straight to that type.
constexpr std::array<std::string_view, 6> kBlends = {"opaque",   "blend",         "add",
                                                     "multiply", "premultiplied", "mask"};

// Text of nothing but whitespace gives an empty view. Past that test the second search is bound to
// find a character, so the length cannot wrap. The result points into the caller's text.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

// Plain decimal without exponent, the fewest digits that read back.
std::string plain(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Ample for a float in fixed notation: the largest has 39 digits before the point, and the
  // smallest need fewer than 60 characters. That is why the error code of to_chars is not looked
  // at.
  char buf[96];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Tells a value of the wrong type from a string that names no colour, so that each gets its own
// kind of reader error. A null is no error: it clears the field.
json_text::Result<void> read_color(const json_text::Reader& r, const json_text::Value& v,
                                   std::optional<deck_model::Color>& out) {
  auto c = color(v);
  if (!c) {
    if (!v.is_string()) return std::unexpected(r.invalid_type(v, "a string"));
    return std::unexpected(r.custom(c.error(), v));
  }
  out = *c;
  return {};
}

}  // namespace

// There are three outcomes: a colour, an empty optional for null, and an error. Callers must test
// the expected before the optional inside it. Whitespace around the text is ignored when parsing,
// but the message quotes the text as it was given.
std::expected<std::optional<deck_model::Color>, std::string> color(const json_text::Value& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_string())
    return std::unexpected("invalid type: " + json_text::describe(value) + ", expected a string");
  const auto parsed = look::parse_color(trimmed(value.as_string()));
  if (!parsed) return std::unexpected(common::debug_quoted(value.as_string()) + " is not a colour");
  return parsed;
}

std::expected<MaterialSpec, std::string> MaterialSpec::from_json(const json_text::Value& value) {
  // When a JSON object repeats a key, the last one counts.
  const json_text::Reader reader({json_text::Duplicates::LastWins, json_text::Positions::Omit});
  MaterialSpec s;
  std::optional<std::string> blend;
  auto colour = [&](std::optional<deck_model::Color>& out) {
    // The returned reader refers to the field of s itself, not to the parameter of the outer
    // lambda, so it stays usable after that lambda has returned.
    return [&reader, &out](const json_text::Value& v) { return read_color(reader, v, out); };
  };
  json_text::Record record(reader, value, "struct MaterialSpec");
  record.optional_with("color", colour(s.color))
      .optional("emissive", s.emissive)
      .optional_with("emissive-color", colour(s.emissive_color))
      .optional("metallic", s.metallic)
      .optional("roughness", s.roughness)
      .optional("reflectance", s.reflectance)
      .optional("transmission", s.transmission)
      .optional("diffuse-transmission", s.diffuse_transmission)
      .optional("thickness", s.thickness)
      .optional("ior", s.ior)
      .optional_with("attenuation-color", colour(s.attenuation_color))
      .optional("attenuation-distance", s.attenuation_distance)
      .optional("clearcoat", s.clearcoat)
      .optional("clearcoat-roughness", s.clearcoat_roughness)
      .optional("anisotropy", s.anisotropy)
      .optional("anisotropy-rotation", s.anisotropy_rotation)
      .optional("unlit", s.unlit)
      .optional("opacity", s.opacity)
      .optional_with("blend",
                     [&](const json_text::Value& v) -> json_text::Result<void> {
                       // A null blend counts as not given and leaves s.blend as it was.
                       if (v.is_null()) return {};
                       auto index = json_text::read_unit_enum(reader, v, kBlends);
                       if (!index) return std::unexpected(std::move(index.error()));
                       s.blend = static_cast<Blend>(*index);
                       return {};
                     })
      .optional("alpha-cutoff", s.alpha_cutoff)
      .optional("double-sided", s.double_sided)
      .optional("fog", s.fog)
      .optional("texture", s.texture)
      .optional("normal-map", s.normal_map)
      .optional("emissive-map", s.emissive_map)
      .optional("occlusion-map", s.occlusion_map)
      .optional("metallic-roughness-map", s.metallic_roughness_map)
      .optional("uv-scale", s.uv_scale)
      .optional("cast-shadows", s.cast_shadows)
      .deny_unknown();
  // Errors met while reading the fields come out here, so s must not be used before this test.
  if (auto done = record.finish(); !done)
    return std::unexpected("material: " + done.error().display());

  // Only a lower bound is checked: a metallic of 3 passes. The rotation is left out because it may
  // be negative, and it gets a finiteness test of its own below. A new number that must not be
  // negative has to be added to this table.
  const std::pair<std::string_view, const std::optional<float>*> non_negative[] = {
      {"emissive", &s.emissive},
      {"metallic", &s.metallic},
      {"roughness", &s.roughness},
      {"reflectance", &s.reflectance},
      {"transmission", &s.transmission},
      {"diffuse-transmission", &s.diffuse_transmission},
      {"thickness", &s.thickness},
      {"ior", &s.ior},
      {"attenuation-distance", &s.attenuation_distance},
      {"clearcoat", &s.clearcoat},
      {"clearcoat-roughness", &s.clearcoat_roughness},
      {"anisotropy", &s.anisotropy},
      {"opacity", &s.opacity},
      {"alpha-cutoff", &s.alpha_cutoff}};
  for (const auto& [key, field] : non_negative) {
    if (!*field) continue;
    const float v = **field;
    // -0 passes: it is not below 0.
    if (!std::isfinite(v) || v < 0.0F) {
      return std::unexpected("material: " + std::string(key) +
                             " must be a number of at least 0, not " + plain(v));
    }
  }
  if (s.anisotropy_rotation && !std::isfinite(*s.anisotropy_rotation)) {
    return std::unexpected("material: anisotropy-rotation must be a number");
  }
  if (s.uv_scale && !(std::isfinite((*s.uv_scale)[0]) && std::isfinite((*s.uv_scale)[1]))) {
    return std::unexpected("material: uv-scale must be two numbers");
  }
  // A test on the text alone: two dots anywhere refuse the path, even inside a name such as
  // wood..png, and so does a leading slash.
  for (const std::string_view path : s.textures()) {
    if (path.find("..") != std::string_view::npos || path.starts_with('/')) {
      return std::unexpected("material: " + common::debug_quoted(path) +
                             " must be a path inside the assets directory");
    }
  }
  return s;
}

std::expected<MaterialSpec, std::string> MaterialSpec::from_rhai(const rhai::Map& map) {
  // Keys sorted after the replacement; of two that meet, the later in the
  // map's own order wins.
  std::map<std::string, json_text::Value> members;
  // Both emissive_color and emissive-color end up as emissive-color, the only spelling from_json
  // accepts. Just the outer keys are rewritten; rhai_json leaves those of nested maps alone.
  for (const auto& [key, value] : map) {
    std::string k = key;
    std::ranges::replace(k, '_', '-');
    members.insert_or_assign(std::move(k), rhai_json(value));
  }
  json_text::Value::Object object;
  for (auto& [key, value] : members) object.push_back({key, {}, {}, std::move(value)});
  return from_json(json_text::Value::object(std::move(object)));
}

// The views point into the strings of this spec, so they hold only while it lives and those fields
// are unchanged. Maps that are not set are left out, which means a position in the list does not
// tell which map it is.
std::vector<std::string_view> MaterialSpec::textures() const {
  std::vector<std::string_view> out;
  for (const auto* p :
       {&texture, &normal_map, &emissive_map, &occlusion_map, &metallic_roughness_map}) {
    if (*p) out.emplace_back(**p);
  }
  return out;
}

// Works through arrays and maps by calling itself, so the depth of the script value sets the depth
// of the recursion. Types not listed end as a default Value.
json_text::Value rhai_json(const rhai::Dynamic& value) {
  if (value.is_bool()) return json_text::Value::boolean(value.as_bool());
  if (value.is_int()) return json_text::Value::signed_integer(value.as_int());
  if (value.is_float()) {
    // JSON has no notation for NaN or infinity, so these become a default Value instead of a
    // number. The finiteness checks in from_json thus never see them coming from a script.
    const float f = value.as_float();
    return std::isfinite(f) ? json_text::Value::floating(f) : json_text::Value();
  }
  if (value.is_string()) return json_text::Value::string(value.str());
  if (value.is_array()) {
    json_text::Value::Array items;
    for (const auto& item : std::as_const(value).array()) items.push_back(rhai_json(item));
    return json_text::Value::array(std::move(items));
  }
  if (value.is_map()) {
    json_text::Value::Object members;
    for (const auto& [key, item] : value.map()) members.push_back({key, {}, {}, rhai_json(item)});
    return json_text::Value::object(std::move(members));
  }
  return {};
}

}  // namespace tsr_deck::scene::material
