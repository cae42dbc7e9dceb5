/*
 * Chooses the density at which a slide is rendered, on a ladder whose steps grow by the square
 * root of two. A requested density is turned into a level, an area budget caps that level, and
 * DensityState remembers the last one so that small changes of the request do not switch it.
 * Separate helpers multiply layer scales down the tree and measure a density from sampled points.
 */
#include "deck_text/density.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"

namespace deck_comp::density {
namespace {

constexpr float kSqrt2 = 1.4142135F;

// Float to integer that saturates at the ends and maps NaN to 0.
int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(v);
}

float distance(deck_model::Vec2 a, deck_model::Vec2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

void walk(const std::vector<deck_model::Layer>& layers, float parent,
          std::vector<std::pair<deck_model::LayerId, float>>& out) {
  for (const auto& layer : layers) {
    if (!layer.visible) continue;
    auto term = [](float s) { return std::isnan(s) ? 0.001F : std::fabs(s); };
    // The larger axis sets the factor, a flip counts by its size, and the 0.001 floor keeps the
    // factor above zero. With parent 2 and scale (0.5, -3) the layer gets 6, which its children
    // then multiply further.
    const float k = std::max({term(layer.transform.scale.x), term(layer.transform.scale.y), 0.001F});
    const float d = parent * k;
    out.emplace_back(layer.id, d);
    if (const auto* children = layer.kind.children()) walk(*children, d, out);
  }
}

}  // namespace

float level_value(int32_t level) {
  // Repeated multiplication, so the ladder is the same on every platform.
  float v = 1.0F;
  // Widened before negating, since the lowest int32_t has no positive counterpart.
  const int64_t n = level < 0 ? -static_cast<int64_t>(level) : level;
  for (int64_t i = 0; i < n && v != 0.0F && std::isfinite(v); ++i) v *= kSqrt2;
  return level < 0 ? 1.0F / v : v;
}

int32_t level_at_least(float density) {
  const float d = (std::isnan(density) || density <= 1e-6F) ? 1e-6F : density;
  // The 0.0001 slack keeps a density that already sits on a step from being rounded up: 1.0 gives
  // level 0, while 1.5 gives ceil(1.17) = 2.
  return saturate(std::ceil(2.0 * std::log2(static_cast<double>(d)) - 0.0001));
}

float quantize_density(float density) { return level_value(level_at_least(density)); }

int32_t max_level(float width, float height, float budget) {
  const double ratio = static_cast<double>(budget) /
                       (static_cast<double>(width) * static_cast<double>(height));
  // A 1000 by 1000 slide with a budget of 4,000,000 gives floor(2 * log2(2.05)) = 2.
  const double v = std::floor(2.0 * std::log2(1.025 * std::sqrt(ratio)));
  // NaN (a degenerate slide or budget) falls back to the lowest level.
  if (std::isnan(v)) return kLowestLevel;
  return std::max(saturate(v), kLowestLevel);
}

float DensityState::update(int32_t max, float requested) {
  const int32_t hi = std::max(max, kLowestLevel);
  const int32_t target = std::clamp(level_at_least(requested), kLowestLevel, hi);
  int32_t next = target;
  if (present != 0) {
    const int32_t cur = std::clamp(level, kLowestLevel, hi);
    // Level 2 (density 2.0) holds for requests from about 1.30 to 2.16, so 2.1 stays and 2.2
    // climbs to level 3. A NaN request fails both comparisons and keeps the current level.
    if (requested > 1.08F * level_value(cur)) {
      next = std::max(cur, target);
    } else if (requested < 0.92F * level_value(cur - 1)) {
      next = std::min(cur, target);
    } else {
      next = cur;
    }
  }
  present = 1;
  level = next;
  return level_value(next);
}

std::vector<std::pair<deck_model::LayerId, float>> layer_densities(const deck_model::Slide& slide,
                                                                   float density) {
  std::vector<std::pair<deck_model::LayerId, float>> out;
  walk(slide.layers, density, out);
  return out;
}

float density_for_quad(std::span<const SampleTriple> samples, float step) {
  float best = 0.0F;
  for (const auto& s : samples) {
    const float v = std::max(distance(s.p, s.px), distance(s.p, s.py)) / step;
    if (v > best) best = v;  // NaN never compares greater
  }
  return best;
}

}  // namespace deck_comp::density
