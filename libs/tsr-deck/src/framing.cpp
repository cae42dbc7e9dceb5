/*
 * Turns authored properties into two kinds of settings: how a picture fills its box, and how an
 * element is tilted in space. Both resolvers return nothing when there is nothing to apply, which
 * lets callers skip the work.
 */
#include "tsr_deck/framing.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_model/framing.hpp"
#include "numbers.hpp"

namespace tsr_deck::framing {

std::optional<deck_model::Framing> framing(const tsr_model::props::Props& props,
                                           const tsr_model::deck::Element& element) {
  const auto fit = tsr_model::framing::fit_of(props, element.id, element.kind);
  if (!fit) return std::nullopt;
  deck_model::Framing out;
  switch (*fit) {
    case tsr_model::framing::Fit::Fill:
      out.fit = deck_model::FitMode::Fill;
      break;
    case tsr_model::framing::Fit::Fit:
      out.fit = deck_model::FitMode::Fit;
      break;
    case tsr_model::framing::Fit::Stretch:
      out.fit = deck_model::FitMode::Stretch;
      break;
  }
  const auto [fx, fy] = tsr_model::framing::focus_of(props, element.id);
  out.align = {fx, fy};
  out.crop = tsr_model::framing::crop_of(props, element.id);
  return out;
}

float cropped_aspect(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                     float aspect) {
  const auto crop = tsr_model::framing::crop_of(props, element.id);
  // Crop entries 0 and 2 cut the width, 1 and 3 the height. An aspect of 1.6 with 0.25 cut from
  // both sides becomes 1.6 * 0.5 / 1 = 0.8. The 0.01 floor keeps a full crop from dividing by
  // zero.
  const float across = std::max(1.0F - crop[0] - crop[2], 0.01F);
  const float down = std::max(1.0F - crop[1] - crop[3], 0.01F);
  return aspect * across / down;
}

}  // namespace tsr_deck::framing

namespace tsr_deck::flat {

namespace {

// Pi / 180: authored angles are in degrees, the settings hold radians.
constexpr float kDegree = 0.017453292F;

std::optional<float> number(const Lookup& value, std::string_view key) {
  return numbers::finite_f32(value(key));
}

}  // namespace

std::optional<Settings> resolve(const Lookup& value) {
  Settings s;
  s.rotate_x = number(value, "rotate-x").value_or(0.0F) * kDegree;
  s.rotate_y = number(value, "rotate-y").value_or(0.0F) * kDegree;
  s.translate_z = number(value, "translate-z").value_or(0.0F);
  for (const auto key : {"transform-perspective", "perspective"}) {
    if (const auto p = number(value, key); p && *p > 0.0F) {
      s.perspective = p;
      break;
    }
  }
  const auto backface = value("backface-visibility");
  const auto text = backface ? backface->as_str() : std::nullopt;
  s.backface_hidden = text && *text == "hidden";
  // These are exact comparisons with the defaults set above, so even a tiny angle yields settings,
  // and so does a perspective or a hidden backface alone.
  if (!s.perspective && s.rotate_x == 0.0F && s.rotate_y == 0.0F && s.translate_z == 0.0F &&
      !s.backface_hidden) {
    return std::nullopt;
  }
  return s;
}

}  // namespace tsr_deck::flat
