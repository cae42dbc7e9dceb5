/*
 * Turns shadow settings into effects and layers. Authored text goes through authored_shadow, which
 * text_shadow, box_shadow and the validity checks share, so they agree on what can be parsed.
 * Separate "shadow." properties take another path: builtin_shadow reads them, fills in defaults
 * and hands the result to shadow_params, while shadow_value answers for one key at a time with the
 * same defaults. Those defaults stand in both functions and have to be changed together.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "deck_effects/params.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/shape.hpp"
#include "effects_common.hpp"
#include "text.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::effects {

namespace {

// A length token: a decimal number followed by any "pt" and then any "px".
std::optional<float> length_token(std::string_view token) {
  while (token.ends_with("px")) token.remove_suffix(2);
  while (token.ends_with("pt")) token.remove_suffix(2);
  // A token made of units alone, such as "px", has nothing left to parse.
  if (token.empty()) return std::nullopt;
  double v = 0;
  const auto* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, v);
  // The number must use up the token: "12em" stops at the e and is refused, as is "12pxpt", where
  // stripping leaves "12px". The finite check is needed because from_chars also accepts "inf" and
  // "nan".
  if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return static_cast<float>(v);
}

deck_model::EffectId id_of(const std::string& seed) {
  return deck_model::EffectId::from_u128(deck_model::hash::stable_id(seed));
}

// A filled shape layer whose id is the parent's id and the name joined by a
// colon. Kept out of line: inlined into its caller, GCC 12 warns about the
// moved geometry variant.
[[gnu::noinline]] deck_model::Layer filled(const char* name, deck_model::ShapeGeometry geometry,
                                           deck_model::Color color,
                                           const deck_model::Transform2d& at,
                                           const std::string& parent) {
  // The id is built from the name, so two layers under one parent need different names. box_shadow
  // uses "shade" and "cutout".
  return deck_model::Layer::new_(
             name, deck_model::LayerKind::shape({std::move(geometry), color, std::nullopt}), at)
      .with_id(deck_model::LayerId::from_u128(deck_model::hash::stable_id(parent + ":" + name)));
}

}  // namespace

bool is_none_color(const PropValue& value) {
  const std::string shown = value.display();
  const auto lowered = text::ascii_lower(text::trim(shown));
  return lowered == "none" || lowered == "transparent";
}

// Takes lengths in the order x, y, blur, spread and at most one colour, which may stand anywhere
// among them. "2px 4px 6px red" gives x 2, y 4, blur 6 and spread 0. The text is split at white
// space first, so a colour has to be written without spaces.
std::optional<Shadow> authored_shadow(std::string_view text, deck_model::Color fallback,
                                      bool allow_spread) {
  std::vector<float> numbers;
  std::optional<deck_model::Color> color;
  for (const auto token : text::split_whitespace(text)) {
    if (const auto n = length_token(token)) {
      numbers.push_back(*n);
      continue;
    }
    // A token that is not a length must be the colour, so a second one makes the whole text
    // invalid.
    if (color) return std::nullopt;
    color = look::parse_color(token);
    if (!color) return std::nullopt;
  }
  // x and y are required. The fourth number, the spread, counts as an error unless the caller
  // allows it.
  if (numbers.size() < 2 || numbers.size() > (allow_spread ? 4U : 3U)) return std::nullopt;
  const float blur = numbers.size() > 2 ? numbers[2] : 0.0F;
  // A negative blur is refused, while values that are merely too large are clamped below: an x of
  // 5000 becomes 2000 and the shadow is still valid.
  if (blur < 0.0F) return std::nullopt;
  Shadow out;
  out.color = color.value_or(fallback);
  out.x = std::clamp(numbers[0], -2000.0F, 2000.0F);
  out.y = std::clamp(numbers[1], -2000.0F, 2000.0F);
  out.blur = std::min(blur, 500.0F);
  out.spread = numbers.size() > 3 ? std::clamp(numbers[3], -500.0F, 500.0F) : 0.0F;
  return out;
}

// The colour passed in is just a filler for text that names none; it has no effect on whether the
// parse succeeds.
bool valid_shadow(std::string_view text, bool allow_spread) {
  return authored_shadow(text, deck_model::Color::rgba(0, 0, 0, 1), allow_spread).has_value();
}

// The exact word "none" is accepted before parsing, as a valid way to ask for no shadow.
bool valid_box_shadow(std::string_view text) { return text == "none" || valid_shadow(text, true); }

// The colour's alpha and the opacity are multiplied: alpha 0.5 with opacity 0.5 gives 0.25. If the
// catalogue has no drop_shadow effect, the result is an empty map.
ParamMap shadow_params(deck_model::Color color, float opacity, float x, float y, float blur,
                       float spread) {
  const auto* info = deck_effects::find("drop_shadow");
  if (info == nullptr) return {};
  // An opacity that is not a number leaves the catalogue's opacity.
  const float alpha = color.a * std::clamp(opacity, 0.0F, 1.0F);
  // Starting from the defaults keeps the catalogue's value for any parameter not set below.
  auto params = deck_effects::Params::defaults(*info);
  detail::set_clamped(params, "offsetX", x);
  detail::set_clamped(params, "offsetY", y);
  detail::set_clamped(params, "blur", blur);
  detail::set_clamped(params, "red", color.r);
  detail::set_clamped(params, "green", color.g);
  detail::set_clamped(params, "blue", color.b);
  detail::set_clamped(params, "opacity", alpha);
  detail::set_clamped(params, "spread", spread);
  return detail::numeric_map(params);
}

std::optional<ParamMap> builtin_shadow(const ValueReader& value) {
  auto color = deck_model::Color::rgba(0, 0, 0, 1);
  if (const auto given = value("shadow.color")) {
    // "none" and "transparent" switch the shadow off, whereas a colour that cannot be parsed
    // leaves the opaque black set above.
    if (is_none_color(*given)) return std::nullopt;
    const std::string shown = given->display();
    if (const auto parsed = look::parse_color(shown)) color = *parsed;
  }
  const auto opacity = detail::number(value("shadow.opacity"));
  // The opacity is a percentage, so 40 gives 0.4. Without one, an opaque colour is drawn at half
  // strength, but a colour with its own alpha gets 1.0 so that it is not faded twice.
  const double factor =
      std::clamp(opacity ? *opacity / 100.0 : (color.a < 1.0F ? 1.0 : 0.5), 0.0, 1.0);
  // Written as a negated comparison so that NaN also ends here, along with a fully transparent
  // shadow.
  if (!(color.a * factor > 0.0)) return std::nullopt;
  const auto num = [&](std::string_view key, double fallback) {
    return detail::number(value(key)).value_or(fallback);
  };
  // A negative blur is raised to 0 here, unlike in authored_shadow, which refuses it.
  return shadow_params(color, static_cast<float>(factor), static_cast<float>(num("shadow.x", 0)),
                       static_cast<float>(num("shadow.y", 4)),
                       static_cast<float>(std::max(num("shadow.blur", 12), 0.0)),
                       static_cast<float>(num("shadow.spread", 0)));
}

// The element's own value comes first, then the default that builtin_shadow would use for the same
// key. A key not listed here gives nullopt.
std::optional<PropValue> shadow_value(const Props& props, std::uint64_t element_id,
                                      std::string_view key) {
  if (auto own = layout::ev(props, element_id, key)) return own;
  if (key == "shadow.x" || key == "shadow.spread") return PropValue::number(0);
  if (key == "shadow.y") return PropValue::number(4);
  if (key == "shadow.blur") return PropValue::number(12);
  if (key == "shadow.color") return PropValue::text("#000000");
  if (key == "shadow.opacity") {
    float alpha = 1.0F;
    if (const auto color = layout::ev(props, element_id, "shadow.color")) {
      const std::string shown = color->display();
      if (const auto parsed = look::parse_color(shown)) alpha = parsed->a;
    }
    // The same rule as the factor in builtin_shadow, but as a percentage: 100 for a colour with
    // its own alpha, otherwise 50. An absent or unreadable colour counts as opaque.
    return PropValue::number(alpha < 1.0F ? 100 : 50);
  }
  return std::nullopt;
}

std::optional<deck_model::EffectInstance> text_shadow(std::string_view text,
                                                      deck_model::Color fallback,
                                                      const deck_model::LayerId& layer) {
  // Spread is not allowed for text, so a fourth number yields no shadow at all.
  const auto shadow = authored_shadow(text, fallback, false);
  if (!shadow) return std::nullopt;
  using V = deck_model::ParamValue;
  deck_model::EffectInstance out("drop_shadow", {{"offsetX", V::number(shadow->x)},
                                                 {"offsetY", V::number(shadow->y)},
                                                 {"blur", V::number(shadow->blur)},
                                                 {"red", V::number(shadow->color.r)},
                                                 {"green", V::number(shadow->color.g)},
                                                 {"blue", V::number(shadow->color.b)},
                                                 {"opacity", V::number(shadow->color.a)}});
  // The id follows from the layer's id, so building the shadow again for the same layer gives the
  // same effect id.
  out.id = id_of(detail::fill("{}:text-shadow", layer.display()));
  return out;
}

// Builds a group that is larger than the box and holds the shade and a cutout of the box. For a
// 100 by 50 box at (10, 10) and "4px 6px 10px 2px", the shade is 104 by 54 at offset p = (2, 4), m
// is 16 and e is (-14, -12). The group then starts at (-4, -2) and measures 136 by 86.
std::optional<BoxShadow> box_shadow(std::string_view text, std::array<float, 4> rect,
                                    const std::optional<std::array<float, 4>>& radii,
                                    const deck_model::LayerId& layer, float radius) {
  const auto shadow = authored_shadow(text, deck_model::Color::rgba(0, 0, 0, 0.5F), true);
  if (!shadow) return std::nullopt;
  const float s = shadow->spread;
  const std::array<float, 2> box{rect[2], rect[3]};
  const std::array<float, 2> shade{box[0] + 2 * s, box[1] + 2 * s};
  // A negative spread can shrink the shade to nothing: -30 on a height of 50 gives -10, so there
  // is no shadow.
  if (!(std::min(shade[0], shade[1]) > 0.0F) || !(shadow->color.a > 0.0F)) return std::nullopt;
  const std::array<float, 2> p{shadow->x - s, shadow->y - s};
  // The blur below uses a sigma of half the blur value, so 1.5 times the blur is three sigmas; one
  // more unit is added as margin.
  const float m = std::ceil(1.5F * shadow->blur) + 1.0F;
  // The group's origin relative to the box. Capping it at 0 keeps the box inside the group even
  // when the shadow lies far to the right or below.
  const std::array<float, 2> e{std::min(p[0] - m, 0.0F), std::min(p[1] - m, 0.0F)};
  const std::string id = layer.display();

  using deck_model::Layer;
  using deck_model::LayerKind;
  auto shade_layer =
      filled("shade", decoration::rect_geometry(radii, radius, s), shadow->color,
             deck_model::Transform2d::rect(p[0] - e[0], p[1] - e[1], shade[0], shade[1]), id);
  if (shadow->blur > 0.0F) {
    deck_model::EffectInstance blur("gaussian_blur",
                                    {{"sigma", deck_model::ParamValue::number(shadow->blur / 2)}});
    blur.id = id_of(detail::fill("{}:blur", id));
    shade_layer.effects.push_back(std::move(blur));
  }
  // The cutout takes the box's own size and corners, without the spread. Subtracting e puts it
  // back where the box lies within the group.
  auto cutout = filled("cutout", decoration::rect_geometry(radii, radius, 0.0F),
                       deck_model::Color::rgba(1, 1, 1, 1),
                       deck_model::Transform2d::rect(-e[0], -e[1], box[0], box[1]), id);
  cutout.matte = deck_model::Matte{deck_model::MatteSource::Alpha, true};
  std::vector<Layer> children;
  children.push_back(std::move(shade_layer));
  children.push_back(std::move(cutout));
  BoxShadow out{LayerKind::group(std::move(children)), {rect[0] + e[0], rect[1] + e[1]}, {}};
  // The far edge is that of the box or of the shade with its margin, whichever is further. Since e
  // is zero or negative, subtracting it adds the part to the left or above.
  for (std::size_t i = 0; i < 2; ++i) out.size[i] = std::max(box[i], p[i] + shade[i] + m) - e[i];
  return out;
}

// If the catalogue does not know the effect, the result still carries its key and name, but no
// parameters are filled in.
Fx round_corners(float radius) {
  const auto* info = deck_effects::find("round_corners");
  Fx fx;
  fx.key = "round";
  fx.effect = "round_corners";
  if (info != nullptr) {
    auto params = deck_effects::Params::defaults(*info);
    detail::set_clamped(params, "radius", radius);
    fx.params = detail::numeric_map(params);
  }
  return fx;
}

}  // namespace tsr_deck::effects
