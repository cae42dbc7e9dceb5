#include "deck_effects/padding.hpp"

#include <algorithm>
#include <cmath>

#include "deck_effects/cpu.hpp"

namespace deck_effects {

float padding_for_layer(const Params& p, std::array<float, 2> layer) {
  const std::string_view id = p.id();
  float pad = 0;
  if (const Family* f = family(id)) {
    pad = f->padding(p, layer);
    pad = std::isnan(pad) ? 0.0F : std::max(pad, 0.0F);
  } else if (id == "gaussian_blur") {
    pad = p.has("sigma") ? 3 * p.get("sigma") : 0.0F;
  } else if (id == "glow") {
    if (!p.has("radius")) return 2;
    pad = 3 * static_cast<float>(glow_sigma(p.get("radius")));
  } else if (id == "drop_shadow") {
    pad = std::max(std::abs(p.get("offsetX")), std::abs(p.get("offsetY"))) + 1.5F * p.get("blur") +
          std::max(p.get("spread"), 0.0F);
  }
  return std::ceil(pad);
}

namespace fx {

float no_padding(const Params& /*params*/, std::array<float, 2> /*layer*/) { return 0; }

Vec2 reach(Vec2 a, Vec2 b) {
  return {std::max(std::abs(b[0]), std::abs(a[0] - b[0])), std::max(std::abs(b[1]), std::abs(a[1] - b[1]))};
}

Vec2 center_px(const Params& params, Vec2 size) {
  return {params.get("centerX") * size[0], params.get("centerY") * size[1]};
}

float circle_overhang(Vec2 size, Vec2 c, float r) {
  return std::max({0.0F, r - c[0], r + c[0] - size[0], r - c[1], r + c[1] - size[1]});
}

float outward_factor(float x) {
  x = std::clamp(x, 0.0F, 0.8F);
  return x / (1 - x);
}

}  // namespace fx
}  // namespace deck_effects
