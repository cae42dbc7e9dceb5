#include "tsr_deck/make_3d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tsr_deck/look.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck::make_3d {
namespace {

using tsr_model::props::Target;

constexpr float kDegree = 0.017453292F;

struct KindDefaults {
  double depth, bevel;
  const char* view;
};

KindDefaults kind_defaults(const ElementKind& kind) {
  switch (kind.tag) {
    case ElementKind::Headline:
      return {30, 2.5, "right"};
    case ElementKind::Paragraph:
    case ElementKind::List:
    case ElementKind::Quote:
      return {12, 1, "right"};
    case ElementKind::Chart:
      return {55, 4, "above"};
    default:
      return {45, 5, "right"};
  }
}

std::string default_view(const Props& props, std::uint64_t element, const ElementKind& kind) {
  if (const auto group = tsr_model::groups::group_of(props, element);
      group && tsr_model::groups::scene_enabled(props, *group))
    return "front";
  return kind_defaults(kind).view;
}

std::array<double, 3> view_angles(std::string_view view) {
  if (view == "right") return {12, -19, 0};
  if (view == "left") return {12, 19, 0};
  if (view == "above") return {32, -8, 0};
  return {0, 0, 0};
}

std::optional<PropValue> own(const Props& props, std::uint64_t element, std::string_view key) {
  return props.get(Target::element(element), key);
}

std::optional<double> number(const Props& props, std::uint64_t element, std::string_view key) {
  const auto v = own(props, element, key);
  if (!v) return std::nullopt;
  const auto n = v->as_f64();
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

constexpr std::string_view kPresets[] = {
    "matte", "satin", "glaze", "metal", "brushed", "ceramic", "black-lacquer", "brushed-aluminium"};

struct Row {
  std::string_view key;
  double lo, hi;
};

// The numeric settings and their clamps; the defaults depend on the kind
// and the preset.
constexpr Row kRows[] = {
    {"make-3d.depth", 1, 200},           {"make-3d.bevel", 0, 32},
    {"make-3d.position-z", -400, 400},   {"make-3d.roughness", 0, 100},
    {"make-3d.highlights", 0, 100},      {"make-3d.grain", 0, 100},
    {"make-3d.anisotropy", 0, 95},       {"make-3d.grain-angle", -180, 180},
    {"make-3d.clearcoat", 0, 100},       {"make-3d.coat-roughness", 2, 100},
    {"make-3d.normal-strength", 0, 200}, {"make-3d.map-size", 2, 2048},
};

double numeric_default(std::string_view key, const ElementKind& kind,
                       const deck_model::ExtrusionMaterial& p) {
  const auto k = kind_defaults(kind);
  if (key == "make-3d.depth") return k.depth;
  if (key == "make-3d.bevel") return k.bevel;
  if (key == "make-3d.roughness") return p.roughness * 100.0;
  if (key == "make-3d.highlights") return p.highlights * 100.0;
  if (key == "make-3d.grain") return p.grain * 100.0;
  if (key == "make-3d.anisotropy") return p.finish.anisotropy * 100.0;
  if (key == "make-3d.clearcoat") return p.finish.clearcoat * 100.0;
  if (key == "make-3d.coat-roughness") return p.finish.coat_roughness * 100.0;
  if (key == "make-3d.normal-strength") return 100.0;
  if (key == "make-3d.map-size") return 96.0;
  return 0.0;  // position-z, grain-angle
}

std::string hex_text(const deck_model::Color& c) {
  const auto byte = [](float v) {
    return std::min(255L, std::lround(static_cast<double>(v) * 255.0));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02lX%02lX%02lX", byte(c.r), byte(c.g), byte(c.b));
  return text;
}

float num(const std::optional<PropValue>& v) {
  return v ? static_cast<float>(v->as_f64().value_or(0.0)) : 0.0F;
}

}  // namespace

bool supports(const ElementKind& kind, tsr_blocks::MediaKind media) {
  if (kind.is_text()) return true;
  switch (kind.tag) {
    case ElementKind::Image:
    case ElementKind::Shape:
    case ElementKind::Chart:
      return true;
    case ElementKind::Media:
      return media == tsr_blocks::MediaKind::Video;
    default:
      return false;
  }
}

bool added(const Props& props, std::uint64_t element) {
  return own(props, element, "make-3d.enabled").has_value() ||
         tsr_model::effects::make_3d_enabled(props, element);
}

bool in_scene(const Props& props, std::uint64_t element, const ElementKind& kind, tsr_blocks::MediaKind media) {
  if (!supports(kind, media) || !tsr_model::effects::make_3d_enabled(props, element)) return false;
  const auto group = tsr_model::groups::group_of(props, element);
  return group && tsr_model::groups::scene_enabled(props, *group);
}

std::string view(const Props& props, std::uint64_t element, const ElementKind& kind) {
  if (const auto v = own(props, element, "make-3d.view")) {
    if (const auto text = v->as_str()) {
      for (const std::string_view name : {"front", "right", "above", "custom", "left"})
        if (*text == name) return std::string(name);
    }
  }
  return default_view(props, element, kind);
}

double custom_angle(const Props& props, std::uint64_t element, const ElementKind& kind, int axis) {
  static constexpr std::string_view kKeys[] = {"make-3d.rotation-x", "make-3d.rotation-y",
                                               "make-3d.rotation-z"};
  const int a = std::clamp(axis, 0, 2);
  const double fallback =
      view_angles(default_view(props, element, kind))[static_cast<std::size_t>(a)];
  return std::clamp(number(props, element, kKeys[a]).value_or(fallback), -180.0, 180.0);
}

std::array<double, 3> angles(const Props& props, std::uint64_t element, const ElementKind& kind) {
  const auto v = view(props, element, kind);
  if (v == "custom")
    return {custom_angle(props, element, kind, 0), custom_angle(props, element, kind, 1),
            custom_angle(props, element, kind, 2)};
  return view_angles(v);
}

std::string material(const Props& props, std::uint64_t element) {
  if (const auto v = own(props, element, "make-3d.material")) {
    if (const auto text = v->as_str()) {
      for (const auto name : kPresets)
        if (*text == name) return std::string(name);
    }
  }
  return "satin";
}

deck_model::ExtrusionMaterial preset(std::string_view name) {
  deck_model::ExtrusionMaterial m;
  auto& f = m.finish;
  if (name == "matte") {
    m.roughness = 0.86F, m.highlights = 0.08F;
  } else if (name == "glaze") {
    m.roughness = 0.24F, m.highlights = 0.58F;
  } else if (name == "metal") {
    m.roughness = 0.21F, m.highlights = 0.72F, m.metallic = 0.9F, m.grain = 0.0F,
    m.environment = true;
  } else if (name == "brushed") {
    f.anisotropy = 0.75F;
    m.roughness = 0.5F, m.highlights = 0.63F, m.metallic = 0.7F, m.grain = 0.48F,
    m.environment = true;
  } else if (name == "ceramic") {
    f.base_color = deck_model::Color::hex(0xF1E7D6), f.clearcoat = 0.52F, f.coat_roughness = 0.24F;
    m.roughness = 0.47F, m.highlights = 0.55F;
  } else if (name == "black-lacquer") {
    f.base_color = deck_model::Color::hex(0x17181C), f.clearcoat = 1.0F, f.coat_roughness = 0.085F;
    m.roughness = 0.34F, m.highlights = 0.6F;
  } else if (name == "brushed-aluminium") {
    f.base_color = deck_model::Color::hex(0xD9DDE0), f.anisotropy = 0.86F;
    m.roughness = 0.36F, m.highlights = 0.92F, m.metallic = 0.96F, m.grain = 0.42F,
    m.environment = true;
  }
  return m;
}

std::optional<PropValue> value(const Props& props, std::uint64_t element, const ElementKind& kind,
                               std::string_view key) {
  if (key == "make-3d.enabled")
    return PropValue::boolean(tsr_model::effects::make_3d_enabled(props, element));
  if (key == "make-3d.view") return PropValue::text(view(props, element, kind));
  if (key == "make-3d.material") return PropValue::text(material(props, element));
  if (key == "make-3d.rotation-x") return PropValue::number(custom_angle(props, element, kind, 0));
  if (key == "make-3d.rotation-y") return PropValue::number(custom_angle(props, element, kind, 1));
  if (key == "make-3d.rotation-z") return PropValue::number(custom_angle(props, element, kind, 2));
  for (const auto& row : kRows) {
    if (row.key != key) continue;
    const double fallback = numeric_default(key, kind, preset(material(props, element)));
    return PropValue::number(
        std::clamp(number(props, element, key).value_or(fallback), row.lo, row.hi));
  }
  if (key == "make-3d.base-color") {
    if (auto v = own(props, element, key)) return v;
    const auto p = preset(material(props, element));
    if (p.finish.base_color) return PropValue::text(hex_text(*p.finish.base_color));
    return std::nullopt;
  }
  if (key == "make-3d.normal-map" || key == "make-3d.roughness-map") {
    if (auto v = own(props, element, key)) return v;
    return PropValue::text("");
  }
  return std::nullopt;
}

std::optional<deck_model::Extrusion> resolve(const Props& props, std::uint64_t element,
                                             const ElementKind& kind, tsr_blocks::MediaKind media,
                                             deck_model::Color tint, const ImageLookup& images,
                                             float corners) {
  if (!supports(kind, media) || !tsr_model::effects::make_3d_enabled(props, element))
    return std::nullopt;
  const auto get = [&](std::string_view key) { return num(value(props, element, kind, key)); };
  deck_model::Extrusion out;
  const auto a = angles(props, element, kind);
  out.tilt = {static_cast<float>(a[0]) * kDegree, static_cast<float>(a[1]) * kDegree};
  out.roll = static_cast<float>(a[2]) * kDegree;
  auto m = preset(material(props, element));
  m.roughness = get("make-3d.roughness") / 100.0F;
  m.highlights = get("make-3d.highlights") / 100.0F;
  if (m.grain > 0.0F) m.grain = get("make-3d.grain") / 100.0F;
  auto& f = m.finish;
  f.base_color.reset();
  if (const auto base = value(props, element, kind, "make-3d.base-color"))
    f.base_color = look::parse_color(base->display());
  f.anisotropy = get("make-3d.anisotropy") / 100.0F;
  f.grain_angle = get("make-3d.grain-angle");
  f.clearcoat = get("make-3d.clearcoat") / 100.0F;
  f.coat_roughness = get("make-3d.coat-roughness") / 100.0F;
  f.tile_size = get("make-3d.map-size");
  f.normal_strength = get("make-3d.normal-strength") / 100.0F;
  const auto map = [&](std::string_view key) -> std::optional<deck_model::AssetId> {
    const auto v = own(props, element, key);
    if (!v || !v->as_str() || !images) return std::nullopt;
    const auto found = images(*v->as_str());
    if (!found) return std::nullopt;
    return found->asset;
  };
  f.normal_map = map("make-3d.normal-map");
  f.roughness_map = map("make-3d.roughness-map");
  out.material = m;
  out.depth = get("make-3d.depth");
  out.bevel = std::min(get("make-3d.bevel"), out.depth * 0.5F);
  out.offset_z = get("make-3d.position-z");
  out.tint = tint;
  out.corners = corners;
  return out;
}

}  // namespace tsr_deck::make_3d
