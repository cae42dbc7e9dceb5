/*
 * Runs a family of filters that average, smooth, sharpen, split or stylise an image, on the CPU
 * and through a registered shader module. The position of the effect's row is its kind, and that
 * number selects the meaning of the settings, the blur radius and the branch in render. Kind 0
 * replaces the frame by its mean. Kinds with a radius blur the source once and combine it with the
 * blurred copy, while the others feed render its own output for a number of passes.
 */
#include "deck_effects/fx/restore.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deck_effects/padding.hpp"
#include "restore_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::restore {
namespace {

constexpr std::string_view restore_entries[] = {"restore", "average_reduce"};
constexpr ShaderModuleSpec modules[] = {
    {"restore", wgsl::Joined<wgsl::restore, wgsl::common>::value, restore_entries},
};

using Rgb = std::array<float, 3>;

Rgb sub(Rgb a, Rgb b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

const Family FAMILY{"restore", rows::restore, modules, &no_padding, &cpu};

// The returned row index is what the switches below test, so reordering the rows changes which
// filter runs. An unknown id aborts instead of falling into the default branch.
std::uint32_t kind(const EffectInfo& info) {
  for (std::size_t i = 0; i < rows::restore.size(); ++i)
    if (rows::restore[i].id == info.id) return static_cast<std::uint32_t>(i);
  std::fprintf(stderr, "restore\n");
  std::abort();
}

std::array<float, 3> settings(const Params& params, std::uint32_t kind) {
  // Parameters beyond the end of the list read as 0.
  const auto at = [&](std::size_t i) { return i < params.values.size() ? params.values[i] : 0.0F; };
  // Kind 1 gets a luma threshold, the share of detail to keep and a pass count. A first parameter
  // of 5 gives ceil(2.5) = 3 passes, and the clamp keeps the count between 1 and 6.
  if (kind == 1) return {at(1) * 0.08F + 0.002F, at(2), std::clamp(std::ceil(at(0) * 0.5F), 1.0F, 6.0F)};
  if (kind == 5) return {at(0), at(1), 1};
  return {at(0), at(1), at(2)};
}

// The radius is in layer units. No value means the kind needs no blurred copy, which sends cpu
// into its pass loop.
std::optional<float> low_radius(std::uint32_t kind, std::array<float, 3> s) {
  switch (kind) {
    case 2:
    case 4:
    case 8: return s[0];
    case 3: return s[1];
    case 6: return 2 * s[0] + 1;
    case 7: return 1.35F;
    default: return std::nullopt;
  }
}

// Zero means no blur for kind 2 and no strength for kinds 3 and 6, so the source can be returned
// before the blur is paid for. Kind 4 is left out because its output differs from the source even
// at zero, for example the grey of mode 1.
bool is_identity(std::uint32_t kind, std::array<float, 3> s) { return (kind == 2 || kind == 3 || kind == 6) && s[0] == 0; }

std::array<std::uint32_t, 4> pixel_frame(const gpu::EffectCtx& ctx, std::uint32_t width, std::uint32_t height) {
  const auto edge = [](float v, std::uint32_t limit) {
    // A texel belongs to the frame when its centre does, with the end exclusive. Edges 2.6 and 5.5
    // give 3 and 5, that is texels 3 and 4. Negative and NaN edges become 0.
    const float e = std::ceil(v - 0.5F);
    if (!(e > 0)) return 0U;
    return static_cast<std::uint32_t>(std::min(e, static_cast<float>(limit)));
  };
  return {edge(ctx.rect[0], width), edge(ctx.rect[1], height), edge(ctx.rect[2], width), edge(ctx.rect[3], height)};
}

cpu::Image average_cpu(const cpu::Image& image, const gpu::EffectCtx& ctx) {
  const auto [x0, y0, x1, y1] = pixel_frame(ctx, image.width, image.height);
  if (x1 <= x0 || y1 <= y0) return image;
  // Doubles keep small texel values from being lost once the sum over a large frame has grown.
  std::array<double, 4> sum{0, 0, 0, 0};
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      for (std::size_t c = 0; c < 4; ++c) sum[c] += image.get(x, y)[c];
  const double n = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
  const cpu::Texel mean{static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[2] / n),
                        static_cast<float>(sum[3] / n)};
  // Starting from a copy keeps the texels outside the frame as they were.
  cpu::Image out = image;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) out.set(x, y, mean);
  return out;
}

cpu::Image render(const cpu::Image& source, const cpu::Image& low, std::uint32_t kind, std::array<float, 3> st,
                  const gpu::EffectCtx& ctx) {
  using cpu::k::luma;
  using cpu::k::smoothstep;
  const float d = ctx.density;
  const auto [x, y, z] = st;
  return cpu::k::per_pixel(source, [&](std::uint32_t px, std::uint32_t py) -> cpu::Texel {
    const cpu::Texel& s = source.get(px, py);
    // A texel without alpha has no colour to recover, so it is passed on before the division in
    // unpremul.
    if (s[3] <= 0) return s;
    const Rgb c = cpu::k::unpremul(s);
    const Rgb lo = cpu::k::unpremul(low.get(px, py));
    const float detail = luma(sub(c, lo));
    const cpu::Vec2 pos{static_cast<float>(px) + 0.5F, static_cast<float>(py) + 0.5F};
    const auto nearby = [&](float dx, float dy) -> Rgb {
      const cpu::Texel t = cpu::k::sample(source, {pos[0] + dx, pos[1] + dy});
      // An almost transparent neighbour is replaced by the centre colour, so the layer's
      // silhouette does not register as an edge or bleed into the average.
      return t[3] <= 1e-5F ? c : cpu::k::unpremul(t);
    };
    const auto edge = [&](float r) {
      const float dx = luma(nearby(r, 0)) - luma(nearby(-r, 0));
      const float dy = luma(nearby(0, r)) - luma(nearby(0, -r));
      return std::sqrt(dx * dx + dy * dy);
    };
    Rgb r{};
    switch (kind) {
      case 1:
      case 5: {
        const float y0 = luma(c);
        Rgb sum{0, 0, 0};
        float weights = 0;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            const Rgb b = nearby(static_cast<float>(i) * d, static_cast<float>(j) * d);
            // Neighbours count fully up to a luma difference of x and not at all from 2x: with x =
            // 0.04, a difference of 0.06 weighs 0.5. The floor keeps the two limits apart when x
            // is 0. The centre differs from itself by 0 and weighs 1, so the later division has a
            // nonzero divisor.
            const float w = 1 - smoothstep(x, std::max(2 * x, 0.0001F), std::abs(luma(b) - y0));
            for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += b[ch] * w;
            weights += w;
          }
        for (std::size_t ch = 0; ch < 3; ++ch) {
          const float base = sum[ch] / weights;
          // y is the share of the original difference put back: 0 gives the plain average, 1 the
          // source colour.
          r[ch] = base + (c[ch] - base) * y;
        }
        break;
      }
      case 2: {
        const float e = std::max(edge(d * (1 + z * 0.5F)), 2 * std::abs(detail));
        // Flat areas take the blurred colour and edges keep the source. With y = 0.1, strength
        // below 0.05 is fully smoothed and above 0.125 left alone.
        const float t = smoothstep(y * 0.5F, 0.025F + y, e);
        for (std::size_t ch = 0; ch < 3; ++ch) r[ch] = cpu::k::mixf(lo[ch], c[ch], t);
        break;
      }
      case 3:
        // Adding the same luma difference to the three channels sharpens brightness without
        // changing the differences between them.
        for (std::size_t ch = 0; ch < 3; ++ch) r[ch] = c[ch] + detail * x;
        break;
      case 4: {
        const float mode = std::round(y);
        for (std::size_t ch = 0; ch < 3; ++ch)
          r[ch] = mode == 0 ? lo[ch] : mode == 1 ? 0.5F + (c[ch] - lo[ch]) * z : lo[ch] + (c[ch] - lo[ch]) * z;
        break;
      }
      case 6: {
        // Smoothing fades as the edge strength grows and stops at 0.25, so contours are not
        // blurred.
        const float t = x * (1 - std::clamp(edge(d) * 4, 0.0F, 1.0F));
        const cpu::Vec2 l = cpu::k::layer_pos(ctx, px, py);
        // Hashing whole layer units ties the dither to the layer, so its grain does not shrink
        // when the density rises.
        const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(std::floor(l[0])),
                                               static_cast<std::int32_t>(std::floor(l[1]))};
        const float dither = (cpu::k::hash2(cell, 0) - 0.5F) * 0.02F * x;
        for (std::size_t ch = 0; ch < 3; ++ch) r[ch] = cpu::k::mixf(c[ch], lo[ch], t) + dither;
        break;
      }
      case 7: {
        const float ink = smoothstep(0.06F, 0.3F, edge(d));
        for (std::size_t ch = 0; ch < 3; ++ch) {
          const float e = std::clamp(cpu::k::linear_to_srgb1(std::max(lo[ch], 0.0F)), 0.0F, 1.0F);
          // Rounding to fifths leaves six levels per channel, spaced evenly in sRGB: 0.5 becomes
          // 0.6. Strong edges are then darkened towards black.
          r[ch] = cpu::k::srgb_to_linear1(std::round(e * 5) / 5) * (1 - ink);
        }
        break;
      }
      default: {
        const float v = 1 - std::clamp(std::abs(detail) * 6 + edge(d * std::max(x, 0.5F)) * 2, 0.0F, 1.0F);
        r = {v, v, v};
        break;
      }
    }
    // Negative results from sharpening or dither are cut off, but values above 1 stay. Multiplying
    // by the untouched alpha makes the colour premultiplied again.
    return {std::max(r[0], 0.0F) * s[3], std::max(r[1], 0.0F) * s[3], std::max(r[2], 0.0F) * s[3], s[3]};
  });
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  if (k == 0) return average_cpu(image, ctx);
  const auto st = settings(params, k);
  const auto radius = low_radius(k, st);
  if (!radius) {
    cpu::Image cur = image;
    // render builds a new image, so each pass reads the complete result of the previous one.
    for (int pass = 0; pass < static_cast<int>(st[2]); ++pass) cur = render(cur, cur, k, st, ctx);
    return cur;
  }
  if (is_identity(k, st)) return image;
  // Density converts the radius from layer units to texels, so the blur covers the same part of
  // the layer at any resolution.
  const double sigma = static_cast<double>(*radius) * ctx.density;
  const cpu::Image low = cpu::gaussian_blur(image, false, sigma, sigma);
  return render(image, low, k, st, ctx);
}

}  // namespace deck_effects::fx::restore
