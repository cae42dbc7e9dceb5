// Conversions of the scene records into engine values, the `MaterialSpec` overlay of
// the standard material and the spawner's material cache.
#include "tsr_scene/materials.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "deck_runtime/text3d.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_scene/textures.hpp"

namespace tsr_scene {

using render3d::AlphaMode;
using render3d::AlphaModeKind;
using render3d::StandardMaterial;
namespace material = tsr_deck::scene::material;

// Converts scene records into engine values and builds the standard materials, text meshes and
// camera settings the scene is spawned with. `MaterialCache::get` starts from the object's own
// kind of material, lays a `MaterialSpec` over it through `standard_material`, and stores the
// handle under the text made by `key`. A pulsing material is also listed in `glows` with the
// colour it starts from. The text, look and camera functions at the end hold no state and work
// from their arguments alone.
render3d::Color colour(const deck_model::Color& c) { return render3d::Color::srgb(c.r, c.g, c.b, c.a); }

// Channels are not clamped, so a strength above 1 gives emission brighter than the colour itself.
// The input's alpha is dropped.
render3d::Color linear(const render3d::Color& c, float strength) {
  return render3d::Color::linear(c.r * strength, c.g * strength, c.b * strength, 1.0F);
}

render3d::Vec3 vec3(const deck_model::Vec3& v) { return {v.x, v.y, v.z}; }

render3d::Transform transform(const deck_model::Transform3d& t) {
  return {vec3(t.translation), {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w}, vec3(t.scale)};
}

render3d::Mesh mesh(const tsr_deck::shapes::MeshData& data) {
  render3d::Mesh m;
  m.positions.reserve(data.positions.size());
  for (const auto& p : data.positions) m.positions.push_back(vec3(p));
  m.normals.reserve(data.normals.size());
  for (const auto& n : data.normals) m.normals.push_back(vec3(n));
  if (data.colors)
    for (const auto& c : *data.colors) m.colors.push_back({c[0], c[1], c[2], c[3]});
  m.indices = data.indices;
  if (data.uvs)
    for (const auto& uv : *data.uvs) m.uv0.push_back({uv.x, uv.y});
  // Comes last, once the positions, normals, UVs and indices that tangents are worked out from are
  // all in place.
  tangents(m);
  return m;
}

void tangents(render3d::Mesh& mesh) {
  // Existing tangents are kept, and a mesh without UVs has nothing to derive them from.
  if (mesh.uv0.empty() || !mesh.tangents.empty()) return;
  (void)mesh.generate_tangents();  // a mesh that cannot have them goes without
}

namespace {

float clamp_roughness(float v) { return std::clamp(v, 0.089F, 1.0F); }

}  // namespace

// `m` is the starting material, and a field the spec leaves out keeps its value there. The order
// matters: colour comes before emission and opacity, which both build on it.
StandardMaterial standard_material(const material::MaterialSpec& spec, StandardMaterial m,
                                   const textures::Textures* store) {
  if (spec.color) m.base_color = colour(*spec.color);
  if (spec.emissive || spec.emissive_color) {
    // A strength without a colour glows in the base colour, which already includes the spec's own.
    // A colour without a strength uses 1.
    const render3d::Color c = spec.emissive_color ? colour(*spec.emissive_color) : m.base_color;
    m.emissive = linear(c, spec.emissive.value_or(1.0F));
  }
  if (spec.metallic) m.metallic = std::min(*spec.metallic, 1.0F);
  if (spec.roughness) m.perceptual_roughness = clamp_roughness(*spec.roughness);
  if (spec.reflectance) m.reflectance = std::min(*spec.reflectance, 1.0F);
  if (spec.transmission) m.specular_transmission = std::min(*spec.transmission, 1.0F);
  if (spec.diffuse_transmission) m.diffuse_transmission = std::min(*spec.diffuse_transmission, 1.0F);
  if (spec.thickness) m.thickness = *spec.thickness;
  if (spec.ior) m.ior = std::max(*spec.ior, 1.0F);
  if (spec.attenuation_color) m.attenuation_color = colour(*spec.attenuation_color);
  if (spec.attenuation_distance) m.attenuation_distance = std::max(*spec.attenuation_distance, 0.0001F);
  if (spec.clearcoat) m.clearcoat = std::min(*spec.clearcoat, 1.0F);
  if (spec.clearcoat_roughness) m.clearcoat_perceptual_roughness = clamp_roughness(*spec.clearcoat_roughness);
  if (spec.anisotropy) m.anisotropy_strength = std::min(*spec.anisotropy, 1.0F);
  if (spec.anisotropy_rotation) m.anisotropy_rotation = *spec.anisotropy_rotation;
  // A spec can switch lighting off but cannot switch it back on for a material that is already
  // unlit.
  m.unlit = m.unlit || spec.unlit;
  // Must follow the colour assignment, which overwrites alpha too.
  if (spec.opacity) m.base_color.a = std::min(*spec.opacity, 1.0F);
  // An explicit blend wins over opacity: opacity 0.5 with `Opaque` stays opaque, while opacity 0.5
  // with no blend selects alpha blending.
  if (spec.blend) {
    switch (*spec.blend) {
      case material::Blend::Opaque: m.alpha_mode = {}; break;
      case material::Blend::Blend: m.alpha_mode = {AlphaModeKind::Blend}; break;
      case material::Blend::Add: m.alpha_mode = {AlphaModeKind::Add}; break;
      case material::Blend::Multiply: m.alpha_mode = {AlphaModeKind::Multiply}; break;
      case material::Blend::Premultiplied: m.alpha_mode = {AlphaModeKind::Premultiplied}; break;
      case material::Blend::Mask: m.alpha_mode = AlphaMode::mask(spec.alpha_cutoff.value_or(0.5F)); break;
    }
  } else if (spec.opacity && *spec.opacity < 1.0F) {
    m.alpha_mode = {AlphaModeKind::Blend};
  }
  if (spec.double_sided) {
    m.double_sided = true;
    // Without this the back faces would still be culled, and lighting both sides would show
    // nothing new.
    m.cull_mode.reset();
  }
  if (spec.fog) m.fog_enabled = *spec.fog;
  if (store) {
    // A UV scale can push coordinates past 1, so the store is asked for a repeating texture.
    const bool repeat = spec.uv_scale.has_value();
    // A null handle leaves the slot alone, so a texture of the starting material survives a failed
    // lookup. The flag separates colour images from maps that hold plain data, such as normals.
    const auto take = [&](const std::optional<std::string>& path, bool colour_data, render3d::Handle<render3d::Image>& slot) {
      if (!path) return;
      const auto handle = store->get(*path, colour_data, repeat);
      if (!handle.is_null()) slot = handle;
    };
    take(spec.texture, true, m.base_color_texture);
    take(spec.normal_map, false, m.normal_map_texture);
    take(spec.emissive_map, true, m.emissive_texture);
    take(spec.occlusion_map, false, m.occlusion_texture);
    take(spec.metallic_roughness_map, false, m.metallic_roughness_texture);
  }
  if (spec.uv_scale) m.uv_transform = {(*spec.uv_scale)[0], 0, 0, (*spec.uv_scale)[1], 0, 0};
  return m;
}

// Lowers only the OKLab lightness and keeps both colour axes, so the hue holds far better than
// when scaling channels. White darkened by 0.6 has lightness 0.4, which cubes to 0.064 linear,
// about 0.28 in sRGB. Alpha is passed through.
deck_model::Color darker(const deck_model::Color& c, float amount) {
  const auto to_lin = deck_model::Color::srgb_to_linear;
  const float r = to_lin(c.r), g = to_lin(c.g), b = to_lin(c.b);
  // Linear sRGB to OKLab.
  const float l = std::cbrt(0.4122214708F * r + 0.5363325363F * g + 0.0514459929F * b);
  const float m = std::cbrt(0.2119034982F * r + 0.6806995451F * g + 0.1073969566F * b);
  const float s = std::cbrt(0.0883024619F * r + 0.2817188376F * g + 0.6299787005F * b);
  float L = 0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s;
  const float A = 1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s;
  const float B = 0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s;
  L = std::max(L - amount, 0.0F);
  const float l2 = L + 0.3963377774F * A + 0.2158037573F * B;
  const float m2 = L - 0.1055613458F * A - 0.0638541728F * B;
  const float s2 = L - 0.0894841775F * A - 1.2914855480F * B;
  const float l3 = l2 * l2 * l2, m3 = m2 * m2 * m2, s3 = s2 * s2 * s2;
  // Lowering lightness with the colour axes fixed can leave the sRGB range, so negative channels
  // are cut to 0 before encoding.
  const auto to_srgb = [](float v) { return deck_model::Color::linear_to_srgb(std::max(v, 0.0F)); };
  return deck_model::Color::rgba(to_srgb(4.0767416621F * l3 - 3.3077115913F * m3 + 0.2309699292F * s3),
                                 to_srgb(-1.2684380046F * l3 + 2.6097574011F * m3 - 0.3413193965F * s3),
                                 to_srgb(-0.0041960863F * l3 - 0.7034186147F * m3 + 1.7076147010F * s3), c.a);
}

namespace {

// The shortest text that reads back as the same float.
std::string num(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // `to_chars` writes no terminator, so the end comes from the returned pointer.
  return std::string(buf, r.ptr);
}

std::string nums(std::initializer_list<float> values) {
  std::string out;
  // Each value brings its own leading space, so neighbours cannot run together: 1 and 0.5 give " 1
  // 0.5".
  for (const float v : values) out += " " + num(v);
  return out;
}

std::string pulse_text(const scene::Pulse& p) { return nums({p.amount, p.period, p.phase}); }

}  // namespace

std::string MaterialCache::key(const MaterialKind& kind, std::optional<std::uint32_t> spec_index,
                               const std::optional<scene::Pulse>& pulse) {
  const auto& c = kind.color;
  std::string out;
  switch (kind.kind) {
    case MaterialKind::Own:
      out = "own" + nums({c.r, c.g, c.b, c.a, kind.glow, kind.metallic, kind.roughness});
      break;
    case MaterialKind::Body:
      // Glow strength is left out because `get` ignores it for bodies; a field that `get` starts
      // to use must be added here.
      out = "body" + nums({c.r, c.g, c.b, c.a, kind.metallic, kind.roughness});
      break;
    case MaterialKind::Glow:
      out = "glow" + nums({c.r, c.g, c.b, c.a, kind.glow});
      if (pulse) out += " with" + pulse_text(*pulse);
      break;
  }
  if (spec_index) out += " material " + std::to_string(*spec_index);
  // Keeps a pulsing material apart from a steady one of the same look, which would otherwise pulse
  // along with it.
  if (pulse) out += " pulse" + pulse_text(*pulse);
  return out;
}

// Returns the cached handle or builds the material once. The spec is known to the cache only by
// its index, so an index must keep meaning the same spec for as long as the cache lives.
render3d::Handle<StandardMaterial> MaterialCache::get(render3d::Assets<StandardMaterial>& materials,
                                                      const MaterialKind& kind, const material::MaterialSpec* spec,
                                                      std::optional<std::uint32_t> spec_index,
                                                      const std::optional<scene::Pulse>& pulse) {
  // The index counts only when a spec is given; otherwise a plain material would be filed as an
  // overlaid one.
  const std::string k = key(kind, spec ? spec_index : std::nullopt, pulse);
  if (const auto it = by_key.find(k); it != by_key.end()) return it->second;
  StandardMaterial m;
  const render3d::Color c = colour(kind.color);
  switch (kind.kind) {
    case MaterialKind::Own:
      m.base_color = c;
      m.emissive = linear(c, kind.glow);
      m.metallic = kind.metallic;
      m.perceptual_roughness = kind.roughness;
      break;
    case MaterialKind::Body:
      m.base_color = c;
      m.metallic = kind.metallic;
      m.perceptual_roughness = kind.roughness;
      break;
    case MaterialKind::Glow:
      m.base_color = colour(darker(kind.color, 0.6F));
      m.emissive = linear(c, kind.glow);
      break;
  }
  // The overlay goes on before the tint is read below, so a pulse starts from the final colours.
  if (spec) m = standard_material(*spec, m, store);
  const auto handle = materials.add(m);
  if (pulse) {
    Tint tint;
    // Emission is what pulses if there is any. Otherwise the base colour does, with `fade` set
    // only for modes that blend by alpha.
    if (m.emissive.r > 0 || m.emissive.g > 0 || m.emissive.b > 0) {
      tint = {Tint::Kind::Emissive, m.emissive, false};
    } else {
      const bool fade = m.alpha_mode.kind != AlphaModeKind::Opaque && m.alpha_mode.kind != AlphaModeKind::Mask;
      tint = {Tint::Kind::Base, m.base_color, fade};
    }
    // Reached only on a cache miss, so a material shared by many objects is listed once.
    glows.push_back(SceneGlow{handle, *pulse, tint, glow_rate(*pulse), std::nullopt});
  }
  by_key.emplace(k, handle);
  return handle;
}

deck_text::extrude::Text3dParams text_params(const deck_model::ObjectKind::Text3d& text) {
  auto params = deck_text::extrude::Text3dParams::default_();
  params.depth = text.depth;
  params.bevel = text.bevel ? text.bevel->depth : 0.0F;
  params.bevel_segments = text.bevel ? std::min<std::uint32_t>(text.bevel->segments, 16) : 0;
  float size = 0.0F;
  for (const auto& run : text.text.runs) size = std::max(size, run.style.size);
  // Curve tolerance grows with the largest run: size 12 gives 0.0025, and 24 or more gives the
  // 0.005 cap. Text without runs gets the lower bound.
  params.tolerance = std::clamp(size * 0.005F / 24.0F, 0.00002F, 0.005F);
  return params;
}

// Returns one entry per object in the same order, empty for objects that are not text and for text
// without geometry, so callers can look meshes up by object index.
TextMeshes text_meshes(deck_text::Fonts& fonts, const scene::Dressing& dressing) {
  TextMeshes out;
  out.reserve(dressing.objects.size());
  for (const auto& object : dressing.objects) {
    const auto* text = std::get_if<deck_model::ObjectKind::Text3d>(&object.kind.value);
    if (!text) {
      out.emplace_back();
      continue;
    }
    auto m = deck_runtime::text3d::extruded_text(fonts, text->text, text_params(*text));
    if (m.positions.empty()) out.emplace_back();
    else out.emplace_back(std::move(m));
  }
  return out;
}

Look Look::new_(const tsr_deck::post::PostLook& post) {
  Look look;
  // Falls back to opaque black when no space colour is set.
  look.space = post.space ? colour(*post.space) : render3d::Color::linear(0, 0, 0, 1);
  look.drift = post.drift;
  return look;
}

deck_runtime::present::PostProcessing post_processing(const tsr_model::props::Props& props,
                                                      const tsr_deck::post::PostLook& post) {
  deck_runtime::present::PostProcessing out;
  out.bloom = post.bloom;
  out.bloom_half_resolution = tsr_model::resolve::deck_bool(props, "look.bloom.half-resolution");
  out.bokeh = tsr_model::resolve::deck_bool(props, "look.dof.bokeh");
  return out;
}

CameraLook camera_effects(const tsr_model::props::Props& props, const std::optional<tsr_deck::post::Dof>& focus) {
  const auto a = tsr_deck::post::atmosphere(props);
  CameraLook out;
  auto& e = out.effects;
  e.environment = a.environment;
  e.environment_intensity = a.environment_intensity;
  e.skybox_brightness = a.skybox_brightness;
  e.fog_color = {a.fog_color.r, a.fog_color.g, a.fog_color.b};
  e.fog_start = a.fog_start;
  e.fog_end = a.fog_end;
  e.fog_density = a.fog_density;
  e.volumetric_density = a.volumetric_density;
  e.chromatic_aberration = a.chromatic_aberration;
  e.vignette = a.vignette;
  e.lens_distortion = a.lens_distortion;
  e.motion_blur = a.motion_blur;
  e.skybox = a.skybox;
  e.volumetric_fog = a.volumetric;
  e.ssao = a.ssao;
  e.ssr = a.ssr;
  e.auto_exposure = a.auto_exposure;
  // The enums cross over as bare numbers, so their values must match what the effects side
  // expects.
  e.antialias = static_cast<std::uint8_t>(a.antialias);
  e.fog = static_cast<std::uint8_t>(a.fog);
  e.tonemapping = static_cast<std::uint8_t>(a.tonemapping);
  out.focus = focus;
  out.flat = !tsr_deck::spatial::arrangement(props).is_spatial();
  return out;
}

}  // namespace tsr_scene
