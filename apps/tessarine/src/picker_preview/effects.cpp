/*
 * Builds the slide that previews an effect choice on a sample photo. The picked value is either a
 * preset reference, whose entries become effect instances in order, or a single effect name, which
 * gets insertion values and then the sample values tabled here. Both routes share one conversion,
 * which tries the theme's own effects before the catalogue. The decoded photo and colour table
 * stay in the caller's image store under fixed ids, so later samples reuse them.
 */
#include <array>
#include <charconv>
#include <cstdio>

#include "deck_effects/catalogue.hpp"
#include "tessarine/picker_preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"

extern "C" {
// The end symbol lies one past the last byte, so the distance between the two symbols is the size
// of the picture.
extern const std::uint8_t tessarine_effect_photo[], tessarine_effect_photo_end[];
}

namespace tessarine::picker_preview::effects {

namespace {

// Leading zero bytes, then the ASCII name: no imported asset's id (random
// or a digest) looks like this.
deck_model::AssetId reserved(std::string_view name) {
  // The first character ends up in the highest byte: "fx" gives 0x6678. An id has room for 16
  // bytes, so a name may have at most 15 characters if a zero byte is to remain in front;
  // "fx-sample-photo" has exactly 15.
  deck_model::u128 n = 0;
  for (const char c : name) n = (n << 8) | static_cast<unsigned char>(c);
  return deck_model::AssetId::from_u128(n);
}

// The warm table's output at the nine input points, per channel.
constexpr std::array<std::array<double, 9>, 3> kWarm{{
    {0.040000, 0.156813, 0.282897, 0.417500, 0.554451, 0.687415, 0.810129, 0.916391, 1.000000},
    {0.030000, 0.127095, 0.243726, 0.373753, 0.509876, 0.644798, 0.771269, 0.882072, 0.970000},
    {0.060000, 0.137031, 0.233750, 0.343594, 0.460000, 0.576406, 0.686250, 0.782969, 0.860000},
}};

struct Row {
  std::string_view effect;
  std::array<std::pair<std::string_view, float>, 3> values;
  // Number of leading slots in use. The unused slots have an empty name and must not be passed on
  // as parameters.
  std::size_t count;
};

// Keyed by the engine's effect kind, since the lookup happens after the picked name has been
// resolved. The count of a row has to match its filled slots: a smaller one silently drops the
// last values.
constexpr Row kParams[] = {
    {"lut", {{{"intensity", 1.0F}}}, 1},
    {"hole", {{{"radius", 0.28F}}}, 1},
    {"wave", {{{"amplitudeX", 0.066F}, {"amplitudeY", 0.043F}}}, 2},
    {"glow", {{{"radius", 88.0F}, {"intensity", 0.95F}}}, 2},
    {"bloom", {{{"radius", 88.0F}, {"intensity", 0.95F}}}, 2},
    {"gloom", {{{"radius", 88.0F}, {"intensity", 0.95F}}}, 2},
    {"focus", {{{"blur", 115.0F}}}, 1},
    {"tilt_shift", {{{"blur", 115.0F}}}, 1},
    {"bulge", {{{"scale", 0.85F}, {"radius", 0.7F}}}, 2},
    {"pinch", {{{"amount", 0.96F}, {"radius", 0.65F}}}, 2},
    {"spherize", {{{"amount", 0.96F}, {"radius", 0.65F}}}, 2},
    {"circle_splash", {{{"amount", 0.96F}, {"radius", 0.65F}}}, 2},
    {"twirl", {{{"angle", 250.0F}, {"radius", 0.7F}}}, 2},
    {"ripple", {{{"amplitude", 0.075F}}}, 1},
    {"box_blur", {{{"radius", 62.0F}}}, 1},
    {"lens_blur", {{{"radius", 62.0F}}}, 1},
    {"displace", {{{"amount", 0.105F}}}, 1},
    {"zoom_blur", {{{"amount", 0.24F}}}, 1},
    {"spin_blur", {{{"angle", 35.0F}}}, 1},
    {"motion_blur", {{{"distance", 160.0F}, {"angle", 43.0F}}}, 2},
    {"drop_shadow", {{{"offsetY", 60.0F}, {"blur", 65.0F}, {"opacity", 0.72F}}}, 3},
    {"light_tunnel", {{{"depth", 0.9F}, {"rotation", 180.0F}}}, 2},
    {"gaussian_blur", {{{"sigma", 76.0F}}}, 1},
    {"hue_saturation", {{{"hue", 95.0F}, {"saturation", 34.0F}}}, 2},
};

// The result is a view into the caller's text, so it lives no longer than that text; input made
// only of whitespace gives an empty view.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// "preset:" and an unsigned decimal id, an optional "+" before it.
std::optional<std::uint64_t> preset_id(std::string_view value) {
  constexpr std::string_view kPrefix = "preset:";
  if (!value.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = value.substr(kPrefix.size());
  // One plus sign is removed by hand because from_chars does not accept it. "preset:+12" gives 12,
  // while "preset:++12" and "preset:-1" fail.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Parsing must use up all the digits, so "preset:12x" is refused, as is a number too large for
  // 64 bits.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

bool has_image(const engine::SlideImages& images, deck_model::AssetId id) { return images.images.contains(id); }

}  // namespace

deck_model::AssetId photo_id() { return reserved("fx-sample-photo"); }
deck_model::AssetId warm_table_id() { return reserved("fx-warm-table"); }

std::span<const std::uint8_t> photo_bytes() {
  return {tessarine_effect_photo, static_cast<std::size_t>(tessarine_effect_photo_end - tessarine_effect_photo)};
}

// Writes the 9 x 9 x 9 grid as .cube text, 729 rows in all. Each output channel depends only on
// its own input, so three curves of nine points are enough to fill the grid.
std::string warm_table() {
  std::string out =
      "TITLE \"Warm film\"\n"
      "LUT_3D_SIZE 9\n"
      "DOMAIN_MIN 0.0 0.0 0.0\n"
      "DOMAIN_MAX 1.0 1.0 1.0\n";
  char line[64];
  // The .cube format wants red to change fastest, so red is the innermost loop; another nesting
  // would swap the channels' inputs.
  for (std::size_t b = 0; b < 9; ++b)
    for (std::size_t g = 0; g < 9; ++g)
      for (std::size_t r = 0; r < 9; ++r) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", kWarm[0][r], kWarm[1][g], kWarm[2][b]);
        out += line;
      }
  return out;
}

std::vector<std::pair<std::string_view, float>> sample_params(std::string_view effect) {
  for (const Row& row : kParams)
    if (row.effect == effect) return {row.values.begin(), row.values.begin() + static_cast<std::ptrdiff_t>(row.count)};
  return {};
}

// Turns an effect name into an instance, reading its settings through the lookup. Nothing is
// returned for an unknown effect or for an image input that cannot be filled, and the caller then
// leaves the effect out.
std::optional<deck_model::EffectInstance> instance(engine::Engine& engine, const state::Studio& studio,
                                                   engine::SlideImages& images, std::string_view effect,
                                                   const Lookup& lookup) {
  // A theme effect wins over a catalogue effect of the same name. It keeps the name it was asked
  // for and takes no parameters from the lookup.
  if (const auto* program = tsr_deck::effects::theme_effect(studio->props, effect)) {
    deck_model::EffectInstance out(effect);
    if (program->source) out.program = deck_model::SharedText(*program->source);
    return out;
  }
  const std::string_view id = tsr_model::effects::engine_kind(effect);
  const deck_effects::EffectInfo* info = deck_effects::find(id);
  if (info == nullptr) return std::nullopt;
  deck_model::EffectInstance out(id);
  const tsr_deck::effects::ValueReader read = [&](std::string_view key) { return lookup(key); };
  for (const auto& spec : info->params) {
    // Image parameters go into the inputs rather than the numeric parameters, so the second loop
    // handles them.
    if (spec.kind.tag == deck_effects::ParamKind::Image) continue;
    if (const auto v = tsr_deck::effects::item_param(*info, spec.name, read))
      out.params.insert_or_assign(std::string(spec.name), deck_model::ParamValue::number(*v));
  }
  for (const auto& spec : info->params) {
    if (spec.kind.tag != deck_effects::ParamKind::Image) continue;
    if (const auto given = lookup(spec.name)) {
      // An image that was given but is not text, or names no known asset, rejects the whole
      // effect; even "lut" does not fall back to the warm table then.
      const auto text = given->as_str();
      if (!text) return std::nullopt;
      const auto asset = engine.picker_image_asset(trimmed(*text));
      if (!asset) return std::nullopt;
      out.inputs.insert_or_assign(std::string(spec.name), *asset);
    } else if (id == "lut") {
      // The table is generated and decoded only when the store lacks it. The byte span borrows
      // from the local string, which has to outlive the decoding call.
      if (!has_image(images, warm_table_id())) {
        const std::string table = warm_table();
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size());
        auto decoded = engine::surface_image(warm_table_id(), "warm.cube", bytes);
        if (!decoded) return std::nullopt;
        images.images.insert_or_assign(warm_table_id(), std::move(*decoded));
      }
      out.inputs.insert_or_assign(std::string(spec.name), warm_table_id());
    } else {
      return std::nullopt;
    }
  }
  return out;
}

deck_model::Slide sample(engine::Engine& engine, const state::Studio& studio, engine::SlideImages& images,
                         std::string_view value) {
  // Decoded once per image store. If decoding fails the slide is still built, and its layer refers
  // to an id the store does not hold.
  if (!has_image(images, photo_id()))
    if (auto decoded = engine::surface_image(photo_id(), "effect-preview.jpg", photo_bytes()))
      images.images.insert_or_assign(photo_id(), std::move(*decoded));

  std::vector<deck_model::EffectInstance> instances;
  std::optional<tsr_model::effects::Preset> preset;
  // A reference whose preset is not found leaves this empty, and the whole value is then tried as
  // an effect name.
  if (const auto id = preset_id(value)) preset = tsr_model::effects::preset(studio->props, *id);
  if (preset) {
    for (const auto& item : preset->entries) {
      const auto find = [&](std::string_view key) -> std::optional<tsr_model::props::PropValue> {
        for (const auto& [k, v] : item)
          if (k == key) return v;
        return std::nullopt;
      };
      // An entry without the flag counts as enabled. Skipped entries do not disturb the order of
      // the others.
      if (const auto enabled = find("enabled"); enabled && enabled->as_bool() == false) continue;
      const auto type = find("type");
      const auto kind = type ? type->as_str() : std::nullopt;
      if (!kind) continue;
      if (auto made = instance(engine, studio, images, *kind, find)) instances.push_back(std::move(*made));
    }
  } else {
    const Lookup none = [](std::string_view) { return std::optional<tsr_model::props::PropValue>(); };
    if (auto made = instance(engine, studio, images, value, none)) {
      // Insertion values go in first so that the sample values below can overwrite them. For
      // "glow" the radius ends as 88 and the intensity as 0.95, whatever was inserted before.
      for (const auto& [name, v] : tsr_deck::effects::insertion_values(made->effect))
        made->params.insert_or_assign(std::string(name), deck_model::ParamValue::number(v));
      for (const auto& [name, v] : sample_params(made->effect))
        made->params.insert_or_assign(std::string(name), deck_model::ParamValue::number(v));
      instances.push_back(std::move(*made));
    }
  }

  // A leading drop shadow insets the photo by 170 on every side, so its width shrinks by 340 and
  // the shadow has slide around it to fall on. This must be read before the instances are moved
  // into the layer.
  const float b = !instances.empty() && instances.front().effect == "drop_shadow" ? 170.0F : 0.0F;
  deck_model::Slide slide = sample_slide("Effect sample", 0xBBC1D3);
  deck_model::Layer photo =
      deck_model::Layer::new_("Sample photo", deck_model::LayerKind::image(photo_id()),
                              deck_model::Transform2d::rect(b, b, slide.size.x - 2 * b, slide.size.y - 2 * b));
  photo.framing = deck_model::Framing{};
  photo.effects = std::move(instances);
  slide.layers.push_back(std::move(photo));
  return slide;
}

}  // namespace tessarine::picker_preview::effects
