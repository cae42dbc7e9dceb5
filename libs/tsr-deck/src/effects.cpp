/*
 * Turns the stored effect stack of the deck, a slide or an element into the ordered effects to
 * draw. resolve completes the stack with the shadow and blur an element's style keys ask for, then
 * makes each entry a built-in shadow, a built-in blur, a theme program or a catalogue item. Stored
 * properties become floats in item_param, whose empty result lets presets, insertion values and
 * defaults step in. Fx::instance then gives each effect an id hashed from its scope and key.
 * Problems are added to the caller's warnings and do not stop the rest.
 */
#include "tsr_deck/effects.hpp"

#include <algorithm>
#include <cmath>

#include "deck_effects/fx.hpp"
#include "deck_effects/params.hpp"
#include "deck_model/hash.hpp"
#include "effects_common.hpp"
#include "text.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::effects {

using deck_effects::EffectInfo;
using deck_effects::ParamKind;
using deck_effects::ParamSpec;
using tsr_model::props::Collection;
using tsr_model::props::Target;

namespace {

// Values a new item starts with where they should differ from the registry's defaults. A choice is
// given by its index and a toggle as 0 or 1, the same form item_param returns. The tables are
// static, so spans over them stay valid.
constexpr Pair kNoise[] = {{"kind", 8}, {"opacity", 1}};
constexpr Pair kAscii[] = {{"font", 1}, {"opaque", 1}};
constexpr Pair kDither[] = {{"method", 6}, {"size", 1}};
constexpr Pair kLevels[] = {{"inputBlack", 0}, {"inputWhite", 1}};
constexpr Pair kRipple[] = {{"directional", 1}, {"frequency", 10}, {"amplitude", 0.025F}};
constexpr Pair kThreshold[] = {{"perceptualCutoff", 1}, {"softness", 0}};
constexpr Pair kSpinBlur[] = {{"sampleCount", 15}};
constexpr Pair kLensBlur[] = {{"radius", 12}};
constexpr Pair kOilPaint[] = {{"algorithm", 1}, {"levels", 10}, {"detail", 0.55F}};

// An empty result means the key is not listed, which is different from a listed 0 such as
// inputBlack.
std::optional<float> lookup(std::span<const Pair> pairs, std::string_view key) {
  for (const auto& [name, v] : pairs) {
    if (name == key) return v;
  }
  return std::nullopt;
}

// The target is copied but props is held by reference, so the reader must not outlive it.
ValueReader item_reader(const Props& props, const Target& item) {
  return [&props, item](std::string_view key) { return props.get(item, key); };
}

// A missing value, or one that is not a boolean, is not a false: effects are on unless switched
// off.
bool said_false(const std::optional<PropValue>& value) {
  return value && value->as_bool() == false;
}

// The inner shadow a style asks for with its "inner-shadow" keys.
std::optional<Fx> builtin_inner_shadow(const ValueReader& value) {
  // Only these keys call for an inner shadow. Opacity, spread or enabled set alone do not.
  constexpr std::string_view keys[] = {"inner-shadow", "inner-shadow.color", "inner-shadow.x",
                                       "inner-shadow.y", "inner-shadow.blur"};
  if (!std::ranges::any_of(keys, [&](std::string_view key) { return value(key).has_value(); }))
    return std::nullopt;
  // A false or a none colour on the main key turns the shadow off even when other keys are set.
  if (const auto on = value("inner-shadow"); on && (on->as_bool() == false || is_none_color(*on))) {
    return std::nullopt;
  }
  const auto color_value = value("inner-shadow.color");
  if (color_value && is_none_color(*color_value)) return std::nullopt;
  auto color = deck_model::Color::rgba(0, 0, 0, 1);
  if (color_value) {
    const std::string shown = color_value->display();
    // A colour that cannot be read leaves the opaque black from above.
    if (const auto parsed = look::parse_color(shown)) color = *parsed;
  }
  const auto opacity = detail::number(value("inner-shadow.opacity"));
  // Opacity is a percentage and multiplies the colour's own alpha: 50 with alpha 0.8 gives 0.4.
  // Without it, a translucent colour keeps its alpha and an opaque one is halved to 0.5.
  const double factor =
      std::clamp(opacity ? *opacity / 100.0 : (color.a < 1.0F ? 1.0 : 0.5), 0.0, 1.0);
  const float alpha = color.a * static_cast<float>(factor);
  // Written as a negated test so that NaN is turned away along with 0.
  if (!(alpha > 0.0F)) return std::nullopt;
  const auto* info = deck_effects::find("inner_shadow");
  if (info == nullptr) return std::nullopt;
  auto params = deck_effects::Params::defaults(*info);
  const auto put = [&](std::string_view key, double v) { detail::set_clamped(params, key, v); };
  put("red", color.r);
  put("green", color.g);
  put("blue", color.b);
  put("opacity", alpha);
  put("offsetX", detail::number(value("inner-shadow.x")).value_or(0.0));
  put("offsetY", detail::number(value("inner-shadow.y")).value_or(4.0));
  put("blur", std::max(detail::number(value("inner-shadow.blur")).value_or(12.0), 0.0));
  put("spread", detail::number(value("inner-shadow.spread")).value_or(0.0));
  Fx fx;
  fx.key = "inner-shadow";
  fx.effect = "inner_shadow";
  fx.params = detail::numeric_map(params);
  // A disabled shadow stays in the list with its flag off, unlike one turned off by the main key.
  fx.enabled = !said_false(value("inner-shadow.enabled"));
  fx.shadow = true;
  return fx;
}

// Gives nothing for a missing, zero, negative or NaN blur, so no effect without a result enters
// the list.
std::optional<Fx> legacy_blur(const ValueReader& value, bool enabled) {
  const auto b = detail::number(value("blur"));
  if (!b) return std::nullopt;
  const double blur = std::max(*b, 0.0);
  if (!(blur > 0.0)) return std::nullopt;
  const auto* info = deck_effects::find("gaussian_blur");
  if (info == nullptr) return std::nullopt;
  auto params = deck_effects::Params::defaults(*info);
  // Limits sigma to 500, so 800 becomes 500. An infinite blur passes the test above but keeps the
  // default sigma.
  if (std::isfinite(blur)) detail::set_clamped(params, "sigma", std::min(blur, 500.0));
  Fx fx;
  fx.key = "blur";
  fx.effect = "gaussian_blur";
  fx.params = detail::numeric_map(params);
  fx.enabled = enabled;
  return fx;
}

// One item of the catalogue, or nothing.
std::optional<Fx> catalogue_item(const Props& props, const Owner& owner,
                                 const tsr_model::effects::Entry& entry, const ImageResolver& image,
                                 std::vector<std::string>& warnings) {
  const auto* info = deck_effects::find(entry.kind);
  if (info == nullptr) {
    warnings.push_back(detail::fill(
        "the effect '{}' is not available in this version; it is kept but not drawn", entry.kind));
    return std::nullopt;
  }
  const auto item = tsr_model::effects::item_target(owner, entry.id);
  const auto read = item_reader(props, item);
  // Both spans stay empty unless filled below, and a lookup in an empty span finds nothing.
  std::span<const Pair> preset;
  if (info->id == "ntsc") {
    const double n = std::round(item_param(*info, "preset", read).value_or(0.0F));
    preset = deck_effects::fx::ntsc::preset(n > 0 ? static_cast<std::uint32_t>(n) : 0U);
  }
  std::span<const Pair> inserted;
  if (const auto marked = read("vandrelDefaults"); marked && marked->as_bool() == true) {
    inserted = insertion_values(info->id);
  }
  // The item's own value wins, then the ntsc preset, then the insertion value of a marked item. An
  // empty result leaves the registry default, so a marked oil_paint without "levels" gets 10 and
  // an unmarked one the default.
  const auto authored = [&](std::string_view key) -> std::optional<float> {
    if (const auto v = item_param(*info, key, read)) return v;
    if (const auto v = lookup(preset, key)) return v;
    return lookup(inserted, key);
  };

  Fx fx;
  fx.key = detail::fill("tsr-fx:{}", entry.id);
  fx.effect = std::string(info->id);
  fx.enabled = entry.enabled;
  fx.shadow = info->id == "drop_shadow";

  bool done = false;
  if (info->id == "drop_shadow") {
    if (const auto color_value = read("color")) {
      // A colour of none drops the whole effect, and without a warning.
      if (is_none_color(*color_value)) return std::nullopt;
      const std::string shown = color_value->display();
      if (const auto color = look::parse_color(shown)) {
        const auto v = [&](std::string_view key) {
          if (const auto a = authored(key)) return *a;
          const auto* spec = detail::spec_of(*info, key);
          return spec != nullptr ? spec->default_value : 0.0F;
        };
        fx.params =
            shadow_params(*color, v("opacity"), v("offsetX"), v("offsetY"), v("blur"), v("spread"));
        // Set only once the colour has been read. With no colour, or an unreadable one, the
        // general path below builds the parameters from the separate channels.
        done = true;
      }
    }
  }
  if (!done) {
    auto params = deck_effects::Params::defaults(*info);
    for (const auto& spec : info->params) {
      // Text, data and image parameters have no float value and are added further down.
      if (!detail::is_numeric(spec.kind.tag)) continue;
      if (const auto v = authored(spec.name)) detail::set_clamped(params, spec.name, *v);
    }
    fx.params = detail::numeric_map(params);
  }

  // Must follow the numeric part, which assigns fx.params as a whole and would wipe out anything
  // put in earlier.
  for (const auto& spec : info->params) {
    if (spec.kind.tag == ParamKind::Text) {
      const auto v = read(spec.name);
      if (const auto s = v ? v->as_str() : std::nullopt) {
        fx.params.insert_or_assign(std::string(spec.name),
                                   deck_model::ParamValue::text(std::string(*s)));
      }
    } else if (spec.kind.tag == ParamKind::Data) {
      const auto v = read(spec.name);
      const auto s = v ? v->as_str() : std::nullopt;
      // Blank data counts as unset and gives no warning; data that does not parse does, and the
      // effect goes on without it.
      if (!s || text::trim(*s).empty()) continue;
      auto parsed = deck_model::effect_data::EffectData::from_json_text(*s);
      if (parsed) {
        fx.params.insert_or_assign(std::string(spec.name),
                                   deck_model::ParamValue::data(std::move(*parsed)));
      } else {
        warnings.push_back(detail::fill("Invalid {} for {}", label(spec.name), info->name));
      }
    }
  }
  for (const auto* spec : deck_effects::image_params(*info)) {
    const auto v = read(spec->name);
    if (!v) continue;
    const std::string shown = v->display();
    const auto path = text::trim(shown);
    if (path.empty()) continue;
    // The resolver may be empty, and then each path that is set ends in the warning and leaves its
    // input unfilled.
    if (const auto asset = image ? image(path) : std::nullopt) {
      fx.inputs.insert_or_assign(std::string(spec->name), *asset);
    } else {
      warnings.push_back(
          detail::fill("the image '{}' of {} is not in the asset table; the effect is not drawn",
                       path, info->name));
    }
  }
  return fx;
}

std::vector<deck_model::EffectInstance> instances(const std::vector<Fx>& list,
                                                  std::string_view scope) {
  std::vector<deck_model::EffectInstance> out;
  out.reserve(list.size());
  for (const auto& fx : list) out.push_back(fx.instance(scope));
  return out;
}

}  // namespace

// An empty span means the effect has no special starting values, which pick relies on when it
// decides whether to mark an item.
std::span<const Pair> insertion_values(std::string_view effect) {
  if (effect == "noise") return kNoise;
  if (effect == "ascii") return kAscii;
  if (effect == "dither") return kDither;
  if (effect == "levels") return kLevels;
  if (effect == "ripple") return kRipple;
  if (effect == "threshold") return kThreshold;
  if (effect == "spin_blur") return kSpinBlur;
  if (effect == "lens_blur") return kLensBlur;
  if (effect == "oil_paint") return kOilPaint;
  return {};
}

// In scope "s", key "tsr-fx:12" gives the seed "tsr-fx:s:12" and key "blur" gives "s:blur".
deck_model::EffectInstance Fx::instance(std::string_view scope) const {
  std::string seed;
  if (key.starts_with("tsr-fx:")) {
    seed = detail::fill("tsr-fx:{}:{}", scope, std::string_view(key).substr(7));
  } else {
    seed = detail::fill("{}:{}", scope, key);
  }
  deck_model::EffectInstance out(effect);
  // The id depends on nothing but the seed, so it stays the same when parameters change. Two
  // effects in one scope need different keys, or they would share an id.
  out.id = deck_model::EffectId::from_u128(deck_model::hash::stable_id(seed));
  out.program = program;
  out.params = params;
  out.inputs = inputs;
  out.enabled = enabled;
  return out;
}

// Reads one parameter as a float and never supplies a default itself. Empty means there is no
// usable value, and callers take that as the sign to try their own fallbacks.
std::optional<float> item_param(const EffectInfo& info, std::string_view key,
                                const ValueReader& read) {
  const auto specs = info.params;
  const auto found = std::ranges::find(specs, key, &ParamSpec::name);
  if (found == specs.end()) return std::nullopt;
  const auto& spec = *found;
  // Takes a number as it is and a boolean as 1 or 0.
  const auto plain = [&](const std::optional<PropValue>& v) -> std::optional<float> {
    if (!v) return std::nullopt;
    if (const auto n = v->as_f64()) return static_cast<float>(*n);
    if (const auto b = v->as_bool()) return *b ? 1.0F : 0.0F;
    return std::nullopt;
  };
  switch (spec.kind.tag) {
    case ParamKind::Image:
    case ParamKind::Text:
    case ParamKind::Data:
      return std::nullopt;
    case ParamKind::Choice: {
      const auto v = read(key);
      if (!v) return std::nullopt;
      const std::string shown = v->display();
      // Labels are compared without regard to ASCII case or outer white space, and the match gives
      // its index.
      const std::string wanted = text::ascii_lower(text::trim(shown));
      for (std::size_t i = 0; i < spec.kind.choices.size(); ++i) {
        if (text::ascii_lower(spec.kind.choices[i]) == wanted) return static_cast<float>(i);
      }
      // No label matched, so a stored number is taken as the index, without a range check here.
      return plain(v);
    }
    case ParamKind::ColorChannel: {
      const auto index = static_cast<std::size_t>(found - specs.begin());
      std::optional<std::string_view> color_key = spec.color_key();
      int channel = 0;
      // Finds which channel this is from the distance to the parameter with the colour key: none
      // for red, one for green, two for blue.
      if (!color_key && index >= 1) {
        color_key = specs[index - 1].color_key();
        channel = 1;
        if (!color_key && index >= 2) {
          color_key = specs[index - 2].color_key();
          channel = 2;
        }
      }
      if (!color_key) return std::nullopt;
      // The colour key takes precedence over the channel's own property. If it is set but
      // unreadable the result is empty, and the channel's property is not tried.
      if (const auto v = read(*color_key)) {
        const std::string shown = v->display();
        const auto color = look::parse_color(shown);
        if (!color) return std::nullopt;
        return channel == 0 ? color->r : channel == 1 ? color->g : color->b;
      }
      return plain(read(key));
    }
    default:
      return plain(read(key));
  }
}

// The order of the result follows the stack, with an element's inner shadow in front. value reads
// the owner's style keys, while catalogue items are read from props.
std::vector<Fx> resolve(const Props& props, const Owner& owner, const ValueReader& value,
                        const ImageResolver& image, std::vector<std::string>& warnings) {
  using tsr_model::effects::Entry;
  using tsr_model::effects::kBlur;
  using tsr_model::effects::kShadow;
  auto stack = tsr_model::effects::stack(props, owner);
  std::vector<Fx> out;
  if (owner.kind == Owner::Element) {
    const auto has = [&](std::uint64_t id) {
      return std::ranges::find(stack, id, &Entry::id) != stack.end();
    };
    constexpr std::string_view shadow_keys[] = {"shadow.color", "shadow.x", "shadow.y",
                                                "shadow.blur", "shadow.spread"};
    // Style keys can ask for a shadow that has no stack entry. One is added at the front of this
    // local stack only; the stored properties do not change.
    if (!has(kShadow) && std::ranges::any_of(shadow_keys, [&](std::string_view key) {
          return value(key).has_value();
        })) {
      stack.insert(stack.begin(), Entry{"shadow", kShadow, true});
    }
    if (!has(kBlur) && value("blur")) {
      const auto shadow = std::ranges::find(stack, kShadow, &Entry::id);
      // Puts the blur right behind the shadow, or first if there is none. This has to run after
      // the shadow was added, or that shadow would not be found.
      const auto at = shadow == stack.end() ? stack.begin() : shadow + 1;
      stack.insert(at, Entry{"blur", kBlur, true});
    }
    if (auto inner = builtin_inner_shadow(value)) out.push_back(std::move(*inner));
  }
  const auto* theme = tsr_model::themes::chosen(props);
  for (const auto& entry : stack) {
    if (entry.id == kShadow) {
      if (auto params = builtin_shadow(value)) {
        out.push_back(
            Fx{"shadow", "drop_shadow", std::nullopt, std::move(*params), {}, entry.enabled, true});
      }
      // Built-in entries end here even when they gave nothing, so they never reach the catalogue
      // lookup.
      continue;
    }
    if (entry.id == kBlur) {
      if (auto blur = legacy_blur(value, entry.enabled)) out.push_back(std::move(*blur));
      continue;
    }
    if (theme != nullptr && entry.kind.starts_with("theme:")) {
      // If the chosen theme lacks the program, the entry goes on to catalogue_item, which warns
      // when the registry does not know it either.
      if (const auto* program = theme->effect(std::string_view(entry.kind).substr(6))) {
        Fx fx;
        fx.key = detail::fill("tsr-fx:{}", entry.id);
        // Keeps the "theme:" prefix, which theme_effect requires when it looks the program up by
        // name.
        fx.effect = entry.kind;
        if (program->source) fx.program = deck_model::SharedText(*program->source);
        fx.enabled = entry.enabled;
        out.push_back(std::move(fx));
        continue;
      }
    }
    if (auto fx = catalogue_item(props, owner, entry, image, warnings))
      out.push_back(std::move(*fx));
  }
  return out;
}

std::vector<deck_model::EffectInstance> final_effects(const Props& props,
                                                      const ImageResolver& image,
                                                      std::vector<std::string>& warnings) {
  const auto reader = item_reader(props, Target::deck());
  return instances(resolve(props, Owner::deck(), reader, image, warnings), "tsr-final");
}

std::vector<deck_model::EffectInstance> slide_effects(const Props& props, std::uint64_t slide_id,
                                                      const ImageResolver& image,
                                                      std::vector<std::string>& warnings) {
  // The slide's id is part of the scope below, so entries with the same number on two slides get
  // different instance ids.
  const auto reader = item_reader(props, Target::slide(slide_id));
  return instances(resolve(props, Owner::slide(slide_id), reader, image, warnings),
                   detail::fill("tsr-slide:{}", slide_id));
}

// Null when no theme is chosen, when the name lacks the prefix or when the theme has no such
// program.
const tsr_model::themes::ThemeProgram* theme_effect(const Props& props, std::string_view name) {
  const auto* theme = tsr_model::themes::chosen(props);
  if (theme == nullptr || !name.starts_with("theme:")) return nullptr;
  return theme->effect(name.substr(6));
}

}  // namespace tsr_deck::effects
