// Scene materials: the option map reader that every material write and the
// material of a spawned mesh go through, and the Material members.
#include <algorithm>
#include <array>
#include <limits>

#include "api_scene_entries.hpp"
#include "api_scene_texts.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::scene {

using tsr_deck::scene::material::Blend;
using tsr_deck::scene::material::MaterialSpec;

namespace {

// The order carries meaning. The first ten keys are read by material_arg itself; from
// "reflectance" at index 10 on, the keys go through MaterialSpec. A new key of the first kind
// belongs before "reflectance", with the 10 in is_spec_key raised to match. A new key of the
// second kind also needs a line in overlay, or its value is parsed and then dropped.
constexpr std::array<std::string_view, 33> kMaterialKeys = {"base_color",
                                                            "color",
                                                            "emissive",
                                                            "emissive_color",
                                                            "emissive_strength",
                                                            "metallic",
                                                            "perceptual_roughness",
                                                            "roughness",
                                                            "alpha",
                                                            "opacity",
                                                            "reflectance",
                                                            "transmission",
                                                            "diffuse_transmission",
                                                            "thickness",
                                                            "ior",
                                                            "attenuation_color",
                                                            "attenuation_distance",
                                                            "clearcoat",
                                                            "clearcoat_roughness",
                                                            "anisotropy",
                                                            "anisotropy_rotation",
                                                            "unlit",
                                                            "blend",
                                                            "alpha_cutoff",
                                                            "double_sided",
                                                            "fog",
                                                            "texture",
                                                            "normal_map",
                                                            "emissive_map",
                                                            "occlusion_map",
                                                            "metallic_roughness_map",
                                                            "uv_scale",
                                                            "cast_shadows"};

// Indexed by the numeric value of Blend in the blend getter, so the names must keep the order of
// its enumerators, and a new enumerator needs a name here.
constexpr std::array<std::string_view, 6> kBlendNames = {"opaque",   "blend",         "add",
                                                         "multiply", "premultiplied", "mask"};

}  // namespace

// Searches the key list from index 10 to its end: "ior" gives true, while "color", which
// material_arg handles itself, gives false.
bool is_spec_key(std::string_view key) {
  return std::find(kMaterialKeys.begin() + 10, kMaterialKeys.end(), key) != kMaterialKeys.end();
}

// A material with the initial values of SceneMaterial. Given to material_arg as the base, it
// supplies the value for whatever the option map leaves out.
SceneMaterial spawned_material() { return SceneMaterial{}; }

// Tests the type before taking the map out, so a script that passes a number gets an error with
// the label and the type it used.
rhai::Result<rhai::Map> map_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                std::string_view label) {
  if (!value.is_map())
    return err(std::string(label) + " must be an object map #{ … }, not " +
               engine.value_type_name(value));
  return value.map();
}

// Copies into the material the spec fields that hold a value and leaves the rest alone. With ior
// 1.3 and clearcoat 0.2 in the material and a spec holding ior 1.5, the result has ior 1.5 and
// clearcoat 0.2. An empty field in the spec therefore cannot clear one that was set before.
void overlay(SceneMaterial& material, const MaterialSpec& spec, const rhai::Map& given) {
  auto& to = material.spec;
  // Works for fields that can be empty. The two plain flags at the end cannot tell "not given" by
  // their value, which is why the option map is passed in as well.
  const auto take = [](auto& into, const auto& from) {
    if (from) into = from;
  };
  take(to.reflectance, spec.reflectance);
  take(to.transmission, spec.transmission);
  take(to.diffuse_transmission, spec.diffuse_transmission);
  take(to.thickness, spec.thickness);
  take(to.ior, spec.ior);
  take(to.attenuation_distance, spec.attenuation_distance);
  take(to.clearcoat, spec.clearcoat);
  take(to.clearcoat_roughness, spec.clearcoat_roughness);
  take(to.anisotropy, spec.anisotropy);
  take(to.anisotropy_rotation, spec.anisotropy_rotation);
  take(to.alpha_cutoff, spec.alpha_cutoff);
  take(to.attenuation_color, spec.attenuation_color);
  take(to.blend, spec.blend);
  take(to.fog, spec.fog);
  take(to.cast_shadows, spec.cast_shadows);
  take(to.uv_scale, spec.uv_scale);
  take(to.texture, spec.texture);
  take(to.normal_map, spec.normal_map);
  take(to.emissive_map, spec.emissive_map);
  take(to.occlusion_map, spec.occlusion_map);
  take(to.metallic_roughness_map, spec.metallic_roughness_map);
  // Plain flags in a material spec: only a given key tells false from absent.
  if (given.contains("unlit")) to.unlit = spec.unlit;
  if (given.contains("double_sided")) to.double_sided = spec.double_sided;
}

// Lays an option map over a base material and returns the result. The work happens on the
// function's own copy, and the first bad value returns an error, so a caller gets either a
// complete material or none. The steps are ordered: where two keys name one value the later one
// wins, and alpha is read after the colours.
rhai::Result<SceneMaterial> material_arg(const rhai::Engine& engine, SceneMaterial base,
                                         const rhai::Map& map, std::string_view label) {
  auto options = Options::create(engine, map, label, kMaterialKeys);
  if (!options) return std::unexpected(options.error());
  SceneMaterial r = std::move(base);
  // Two spellings of one value: with both given, "color" overrides "base_color". A color result
  // has two layers, an error for a bad value and an empty optional that leaves the base as it is.
  for (const char* key : {"base_color", "color"}) {
    auto c = options->color(key);
    if (!c) return std::unexpected(c.error());
    // Replaces the alpha along with the colour, which is why the alpha keys are read further down.
    if (*c) r.base_color = **c;
  }
  for (const char* key : {"emissive", "emissive_color"}) {
    auto c = options->color(key);
    if (!c) return std::unexpected(c.error());
    // The alpha of the given colour is dropped and 1 stored in its place.
    if (*c) r.emissive = deck_model::Color::rgba((*c)->r, (*c)->g, (*c)->b, 1.0F);
  }
  // The present value is passed as the fallback, so without the key it stays. Negative strengths
  // become 0, and there is no upper limit: -2 is stored as 0, 50 as 50.
  auto strength = options->num("emissive_strength", r.emissive_strength);
  if (!strength) return std::unexpected(strength.error());
  r.emissive_strength = std::max(*strength, 0.0F);
  auto metallic = options->num("metallic", r.metallic);
  if (!metallic) return std::unexpected(metallic.error());
  // The clamp also covers the fallback, so the result lies in 0 to 1 even if the base did not.
  r.metallic = std::clamp(*metallic, 0.0F, 1.0F);
  // The second lookup falls back to what the first one stored. "perceptual_roughness" alone thus
  // survives the pass for "roughness", and with both given "roughness" wins.
  for (const char* key : {"perceptual_roughness", "roughness"}) {
    auto v = options->num(key, r.perceptual_roughness);
    if (!v) return std::unexpected(v.error());
    // The floor is 0.089, not 0: a roughness of 0 is stored as 0.089 and 2 as 1.
    r.perceptual_roughness = std::clamp(*v, 0.089F, 1.0F);
  }
  // Must follow the colours, since the fallback is the alpha they left. A colour with alpha 0.5
  // and no alpha key stays at 0.5; the same colour with alpha: 1 ends at 1. With both keys given,
  // "opacity" wins.
  for (const char* key : {"alpha", "opacity"}) {
    auto v = options->num(key, r.base_color.a);
    if (!v) return std::unexpected(v.error());
    r.base_color.a = std::clamp(*v, 0.0F, 1.0F);
  }
  // Gathers just the keys that MaterialSpec has to parse. The first ten were consumed above and
  // are kept out of its input.
  rhai::Map spec_keys;
  for (const auto& [key, value] : map)
    if (is_spec_key(key)) spec_keys.emplace(key, value);
  // Without spec keys the spec part of the base is returned unchanged.
  if (spec_keys.empty()) return r;
  auto spec = MaterialSpec::from_rhai(spec_keys);
  if (!spec) {
    // The prefix is ten characters long and is cut so that the label does not stand beside it.
    // With the label "material", an error "material: bad ior" comes out as "material: bad ior" and
    // not with the word twice. The view points into spec's error, which lives until the return.
    std::string_view rest = spec.error();
    while (rest.starts_with("material: ")) rest.remove_prefix(10);
    return err(std::string(label) + ": " + std::string(rest));
  }
  // The filtered map will do as the record of given keys, because "unlit" and "double_sided" are
  // both spec keys.
  overlay(r, *spec, spec_keys);
  return r;
}

// A Material handle holds just the transaction and the object's id, so the values are looked up
// again on each call. It fails when the object's record cannot be found, and also when the object
// exists but carries no material, in which case the message names the object.
rhai::Result<SceneMaterial> get(const Material& material) {
  const SceneObject object{material.tx, material.id};
  auto record = info(object);
  if (!record) return std::unexpected(record.error());
  if (!record->material) return err(record->name + " has no material scripts can change");
  return *record->material;
}

// Changes one member by reading the whole material, laying a map with a single key over it and
// writing the whole back. Assignments thus follow the same checks and clamps as an option map:
// m.alpha = 2 stores 1. If the read or the value fails, nothing is written.
rhai::Result<void> set(const rhai::Engine& engine, const Material& material, std::string_view key,
                       rhai::Dynamic value) {
  auto current = get(material);
  if (!current) return std::unexpected(current.error());
  // With one key in the map, the other members keep what get returned, the plain flags included.
  const rhai::Map one{{std::string(key), std::move(value)}};
  auto next = material_arg(engine, std::move(*current), one, "material");
  if (!next) return std::unexpected(next.error());
  material.tx->scene_write({SceneOp::Material{material.id, std::move(*next)}});
  return {};
}

namespace {

using Read = rhai::Dynamic (*)(const SceneMaterial&);

// Field is a pointer to a spec member and Unset is the number shown while that member is empty. An
// ior that was not set reads as 1.5, yet the spec stays empty; reading does not fill it in.
template <auto Field, float Unset>
rhai::Dynamic spec_number(const SceneMaterial& m) {
  return rhai::Dynamic((m.spec.*Field).value_or(Unset));
}

// An unset member reads as an empty Dynamic instead of an empty string, so a script can tell the
// two apart.
template <auto Field>
rhai::Dynamic spec_text(const SceneMaterial& m) {
  const auto& v = m.spec.*Field;
  return v ? rhai::Dynamic(*v) : rhai::Dynamic{};
}

// Alpha has no field of its own: it is the fourth component of base_color, so assigning base_color
// can change it as well.
rhai::Dynamic read_alpha(const SceneMaterial& m) { return rhai::Dynamic(m.base_color.a); }

// Binds one member. The getter fetches the current material and hands it to read; the setter
// passes the member's name to set as the option key. The name must therefore also stand in
// kMaterialKeys. The setter captures its own copy of the name, because the lambda outlives this
// call.
void register_member(rhai::Engine& engine, std::string member, Read read) {
  engine.register_get(member, [read](Material& m) -> rhai::Result<rhai::Dynamic> {
    auto current = get(m);
    if (!current) return std::unexpected(current.error());
    return read(*current);
  });
  engine.register_set(member, [member](rhai::CallContext& c, Material& m, rhai::Dynamic v) {
    return set(c.engine(), m, member, std::move(v));
  });
}

// The reading of an attenuation_distance that was not set.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One script member: its name, which is the option key as well, and the function that reads it.
// Read is a plain function pointer, so a lambda used here must not capture anything.
struct Member {
  std::string_view name;
  Read read;
};

// In table order.
constexpr std::array<Member, 27> kMembers = {{
    {"base_color",
     [](const SceneMaterial& m) { return rhai::Dynamic(overlay::hex(m.base_color)); }},
    {"emissive", [](const SceneMaterial& m) { return rhai::Dynamic(overlay::hex(m.emissive)); }},
    {"emissive_strength",
     [](const SceneMaterial& m) { return rhai::Dynamic(m.emissive_strength); }},
    {"metallic", [](const SceneMaterial& m) { return rhai::Dynamic(m.metallic); }},
    {"perceptual_roughness",
     [](const SceneMaterial& m) { return rhai::Dynamic(m.perceptual_roughness); }},
    {"alpha", read_alpha},
    {"transmission", spec_number<&MaterialSpec::transmission, 0.0F>},
    {"diffuse_transmission", spec_number<&MaterialSpec::diffuse_transmission, 0.0F>},
    {"thickness", spec_number<&MaterialSpec::thickness, 0.0F>},
    {"ior", spec_number<&MaterialSpec::ior, 1.5F>},
    {"reflectance", spec_number<&MaterialSpec::reflectance, 0.5F>},
    {"attenuation_distance", spec_number<&MaterialSpec::attenuation_distance, kInfinity>},
    {"clearcoat", spec_number<&MaterialSpec::clearcoat, 0.0F>},
    {"clearcoat_roughness", spec_number<&MaterialSpec::clearcoat_roughness, 0.5F>},
    {"anisotropy", spec_number<&MaterialSpec::anisotropy, 0.0F>},
    {"anisotropy_rotation", spec_number<&MaterialSpec::anisotropy_rotation, 0.0F>},
    {"alpha_cutoff", spec_number<&MaterialSpec::alpha_cutoff, 0.5F>},
    {"unlit", [](const SceneMaterial& m) { return rhai::Dynamic(m.spec.unlit); }},
    {"double_sided", [](const SceneMaterial& m) { return rhai::Dynamic(m.spec.double_sided); }},
    // The very getter of alpha: both always read the same.
    {"opacity", read_alpha},
    // Lower case, the names the setter takes, so `m.blend = m.blend` works.
    {"blend",
     [](const SceneMaterial& m) {
       // An unset blend reads as an empty Dynamic; the test also has to come before the value is
       // used as an index.
       if (!m.spec.blend) return rhai::Dynamic{};
       return rhai::Dynamic(kBlendNames[static_cast<std::size_t>(*m.spec.blend)]);
     }},
    {"attenuation_color",
     [](const SceneMaterial& m) { return color_value(m.spec.attenuation_color); }},
    {"texture", spec_text<&MaterialSpec::texture>},
    {"normal_map", spec_text<&MaterialSpec::normal_map>},
    {"emissive_map", spec_text<&MaterialSpec::emissive_map>},
    {"occlusion_map", spec_text<&MaterialSpec::occlusion_map>},
    {"metallic_roughness_map", spec_text<&MaterialSpec::metallic_roughness_map>},
}};

// Turns one row of kMembers into a function that takes only the engine. The row number has to be a
// template argument, as that signature leaves no parameter for it.
template <std::size_t I>
void register_at(rhai::Engine& engine) {
  register_member(engine, std::string(kMembers[I].name), kMembers[I].read);
}

// Expands to register_at<0>, register_at<1> and so on, one for each index in the sequence.
template <std::size_t... I>
constexpr std::array<Register, sizeof...(I)> registers(std::index_sequence<I...>) {
  return {register_at<I>...};
}

}  // namespace

// The number 27 stands for the rows of kMembers here and in the index sequence, so a new member
// changes them together. The rows must also keep the order of the text table. The six option keys
// without a member are color, emissive_color, roughness, fog, uv_scale and cast_shadows.
std::span<const Entry> material_entries() {
  static const auto table =
      entries_of<27>(texts::kMaterial, registers(std::make_index_sequence<27>{}));
  return table;
}

}  // namespace tsr_script::api::scene
