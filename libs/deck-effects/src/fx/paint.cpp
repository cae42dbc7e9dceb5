/*
 * Works out the colour of a paint at a point of the layer: solid, linear gradient, radial gradient
 * or repeated pattern. The caller prepares the gradient once with stops, which filters and sorts
 * the list, and passes it to color_at for each point; color_at finds the position along the
 * gradient and leaves the search to gradient_lookup. Settings are read by index with a table of
 * defaults behind them. Blending two colours is a separate step that shares no state with the
 * rest.
 */
#include "deck_effects/fx/paint.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace deck_effects::fx::paint {

float setting(const Params& params, std::size_t i) {
  // The index follows the order of the settings table and matches float slot 24 + i in the WGSL
  // paint package, so the orders have to change together. An index past the table throws.
  const Setting& s = settings.at(i);
  return params.has(s.name) ? params.get(s.name) : s.default_value;
}

std::vector<Stop> stops(const Params& params) {
  std::vector<Stop> out;
  const auto* data = params.data("gradientStops");
  if (!data) return out;
  const auto* list =
      std::get_if<std::vector<deck_model::effect_data::EffectGradientStop>>(&data->value);
  // Absent data and data of another type both give an empty list, which makes color_at fall back
  // to its two-colour gradient.
  if (!list) return out;
  const auto unit = [](float v) { return std::clamp(v, 0.0F, 1.0F); };
  for (const auto& s : *list) {
    const float values[] = {s.position, s.color.r, s.color.g, s.color.b, s.color.a};
    // A NaN would survive the clamp and break the ordering that the sort and the later binary
    // search rely on, so the whole stop is dropped.
    if (!std::ranges::all_of(values, [](float v) { return std::isfinite(v); })) continue;
    out.push_back(
        {unit(s.position), {unit(s.color.r), unit(s.color.g), unit(s.color.b), unit(s.color.a)}});
  }
  // Stability matters for stops at the same position: they keep their list order, which gives a
  // hard edge from the first one's colour to the last one's.
  std::ranges::stable_sort(out, {}, &Stop::first);
  return out;
}

cpu::Texel gradient_lookup(std::span<const Stop> stops, float t) {
  if (stops.empty()) return {0, 0, 0, 0};
  // Counts the stops at or before t, so the list must be sorted. With stops at 0, 0.5 and 1, t =
  // 0.75 gives n = 2 and a half-way mix of the last two.
  const auto n = static_cast<std::size_t>(std::ranges::upper_bound(stops, t, {}, &Stop::first) -
                                          stops.begin());
  if (n == 0) return stops.front().second;
  if (n >= stops.size()) return stops.back().second;
  const Stop& a = stops[n - 1];
  const Stop& b = stops[n];
  // Here a.first <= t < b.first, so the divisor is above zero even when other stops coincide.
  return cpu::k::mix(a.second, b.second, (t - a.first) / (b.first - a.first));
}

namespace {

// The % operator keeps the sign of i, so -1 % 8 is -1 and needs n added to become 7. n must be
// positive.
std::int64_t wrap(std::int64_t i, std::int64_t n) {
  const std::int64_t m = i % n;
  return m < 0 ? m + n : m;
}

cpu::Texel pattern_at(const cpu::Image& image, cpu::Vec2 l, float scale) {
  // The half pixel shift puts whole numbers on pixel centres. At l = 0 and scale 1 this is -0.5,
  // which blends the last column with the first, so the tiles join without a seam.
  const float px = l[0] / scale - 0.5F;
  const float py = l[1] / scale - 0.5F;
  const float flx = std::floor(px);
  const float fly = std::floor(py);
  const float fx = px - flx;
  const float fy = py - fly;
  const auto ix = static_cast<std::int64_t>(flx);
  const auto iy = static_cast<std::int64_t>(fly);
  const auto w = static_cast<std::int64_t>(image.width);
  const auto h = static_cast<std::int64_t>(image.height);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return image.get(static_cast<std::uint32_t>(wrap(x, w)),
                     static_cast<std::uint32_t>(wrap(y, h)));
  };
  const cpu::Texel top = cpu::k::mix(at(ix, iy), at(ix + 1, iy), fx);
  const cpu::Texel bottom = cpu::k::mix(at(ix, iy + 1), at(ix + 1, iy + 1), fx);
  return cpu::k::mix(top, bottom, fy);
}

}  // namespace

cpu::Texel color_at(const Params& params, cpu::Vec2 l, cpu::Vec2 size, std::span<const Stop> stops,
                    const cpu::Image* pattern) {
  const float style = std::round(setting(params, 0));
  if (style == 3) {
    if (!pattern || pattern->width == 0 || pattern->height == 0) return {0, 0, 0, 0};
    // Pattern texels leave here directly, without the sRGB conversion that the other styles get at
    // the end.
    return pattern_at(*pattern, l, setting(params, 11));
  }
  const cpu::Texel base{params.get("red"), params.get("green"), params.get("blue"),
                        setting(params, 1)};
  cpu::Texel c = base;
  if (style == 1 || style == 2) {
    const float ax = setting(params, 6) * size[0];
    const float ay = setting(params, 7) * size[1];
    const float dx = l[0] - ax;
    const float dy = l[1] - ay;
    float t = 0;
    if (style == 1) {
      const float bx = setting(params, 8) * size[0] - ax;
      const float by = setting(params, 9) * size[1] - ay;
      // Projects the point onto the line from start to end: with the start at 0 and the end at
      // 200, a point at 50 gives 10000 / 40000 = 0.25. When both ends coincide the floor avoids a
      // division by zero and t is 0.
      t = (dx * bx + dy * by) / std::max(bx * bx + by * by, 0.000001F);
    } else {
      t = std::sqrt(dx * dx + dy * dy) /
          std::max(setting(params, 10) * std::min(size[0], size[1]), 0.000001F);
    }
    t = std::clamp(t, 0.0F, 1.0F);
    if (!stops.empty()) {
      c = gradient_lookup(stops, t);
    } else {
      const cpu::Texel end{setting(params, 2), setting(params, 3), setting(params, 4),
                           setting(params, 5)};
      c = cpu::k::mix(base, end, t);
    }
  }
  // Gradients are mixed in sRGB values and converted to linear only here, so converting the stops
  // earlier would change the ramp. Alpha is not converted.
  const auto rgb = cpu::k::srgb_to_linear({c[0], c[1], c[2]});
  return {rgb[0], rgb[1], rgb[2], c[3]};
}

std::array<float, 3> blend(std::array<float, 3> a, std::array<float, 3> b, std::int32_t mode) {
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float x = a[i];
    const float y = b[i];
    switch (mode) {
      case 1:
        out[i] = x * y;
        break;
      case 2:
        out[i] = x + y - x * y;
        break;
      case 3:
        // The base a picks the branch: 0.25 with 0.5 gives 0.25, and 0.75 with 0.5 gives 0.75, so
        // a mid-grey b leaves a unchanged.
        out[i] = x < 0.5F ? 2 * x * y : 1 - 2 * (1 - x) * (1 - y);
        break;
      case 4:
        out[i] = std::min(x, y);
        break;
      case 5:
        out[i] = std::max(x, y);
        break;
      case 6:
        out[i] = std::abs(x - y);
        break;
      case 7:
        // The sum is not clamped, so 0.8 and 0.6 give 1.4.
        out[i] = x + y;
        break;
      default:
        out[i] = y;
        break;
    }
  }
  return out;
}

}  // namespace deck_effects::fx::paint
