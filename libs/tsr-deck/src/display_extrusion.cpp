/*
 * Turns the "display." settings of a master or deck into the extrusion of display text. Without a
 * true "extrude" there is no result; once it is on, a missing or unreadable setting falls back to
 * a default and numbers out of range are clamped, so a bad value does not cancel the effect.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "tsr_deck/look.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/slide_look.hpp"

namespace tsr_deck::look {
namespace {

// from_chars does not accept a leading plus, so it is removed first. The whole token must be a
// number: "12" passes and "12deg" does not.
std::optional<float> finite_number(std::string_view token) {
  if (token.starts_with('+')) token.remove_prefix(1);
  double v = 0.0;
  const auto* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, v);
  if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
  return static_cast<float>(v);
}

// The finite test comes after narrowing to float, since a large double can be finite and still not
// fit. Such a value gets the fallback instead of the upper limit.
float setting(const std::optional<PropValue>& value, float lo, float hi, float fallback) {
  if (!value) return fallback;
  const auto n = value->as_f64();
  if (!n) return fallback;
  const auto f = static_cast<float>(*n);
  return std::isfinite(f) ? std::clamp(f, lo, hi) : fallback;
}

}  // namespace

std::optional<deck_model::Extrusion> display_extrusion(const Props& props,
                                                       std::string_view master) {
  const auto get = [&](std::string_view name) {
    return master_or_deck(props, master, std::string("display.") + std::string(name));
  };
  const auto on = get("extrude");
  if (!on || on->as_bool() != true) return std::nullopt;
  // This name stands unless the setting matches a listed preset exactly, so an unknown material
  // gives "satin".
  std::string name = "satin";
  if (const auto m = get("material")) {
    const std::string shown = m->display();
    for (const std::string_view preset : {"matte", "satin", "glaze", "metal", "brushed", "ceramic",
                                          "black-lacquer", "brushed-aluminium"})
      if (shown == preset) name = shown;
  }
  deck_model::Extrusion out;
  out.material = make_3d::preset(name);
  // A colour that cannot be parsed leaves the preset's own base colour in place.
  if (const auto c = get("color"))
    if (const auto colour = parse_color(c->display())) out.material.finish.base_color = colour;
  std::vector<float> tilt;
  if (const auto t = get("tilt")) {
    const std::string shown = t->display();
    std::size_t i = 0;
    // Splits at white space and drops tokens that are not numbers, so later ones move up: "x 10
    // 20" gives 10 and 20.
    while (i < shown.size()) {
      while (i < shown.size() && std::isspace(static_cast<unsigned char>(shown[i])) != 0) ++i;
      std::size_t j = i;
      while (j < shown.size() && std::isspace(static_cast<unsigned char>(shown[j])) == 0) ++j;
      if (j > i)
        if (const auto n = finite_number(std::string_view(shown).substr(i, j - i)))
          tilt.push_back(*n);
      i = j;
    }
  }
  // Clamping is done in degrees before the conversion, so 90 becomes 45 degrees, about 0.785
  // radians.
  const auto radians = [](float degrees) {
    return std::clamp(degrees, -45.0F, 45.0F) * std::numbers::pi_v<float> / 180.0F;
  };
  // Numbers after the second are ignored. A single number sets the first angle and leaves the
  // second at zero, and with none the default tilt stays.
  if (tilt.size() >= 2)
    out.tilt = {radians(tilt[0]), radians(tilt[1])};
  else if (tilt.size() == 1)
    out.tilt = {radians(tilt[0]), 0.0F};
  // A depth of 0 is allowed as a setting but raised to 0.5 here, so extruded text keeps some
  // thickness.
  out.depth = std::max(setting(get("depth"), 0.0F, 200.0F, 16.0F), 0.5F);
  out.bevel = setting(get("bevel"), 0.0F, 32.0F, 1.0F);
  out.offset_z = setting(get("offset"), -400.0F, 400.0F, 36.0F);
  out.roll = 0.0F;
  out.tint = deck_model::Color{1, 1, 1, 1};
  out.corners = 0.0F;
  return out;
}

}  // namespace tsr_deck::look
