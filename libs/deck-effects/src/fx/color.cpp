/*
 * Applies single-pixel colour effects on the CPU and registers them together with the WGSL module
 * that does the same work on the GPU. An effect's id becomes a number through kind, and cpu runs
 * once per texel on that number. It divides out alpha, then sends 15 and 16 to the keying
 * functions, 8 to threshold and other numbers to adjust, and multiplies alpha back in. Colours
 * travel between these functions as linear light; many formulas encode to sRGB first and decode
 * their result. Parameters arrive as a flat list read by position, so the order of values is part
 * of each formula.
 */
#include "deck_effects/fx/color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "color_wgsl.hpp"
#include "deck_effects/padding.hpp"
#include "hsl_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::color {
namespace {

// Has to equal the name of the @compute function inside the WGSL text.
constexpr std::string_view adjust_entries[] = {"adjust_color"};
constexpr ShaderModuleSpec modules[] = {
    {"adjust", wgsl::Joined<wgsl::adjust, wgsl::hsl, wgsl::common>::value, adjust_entries},
};

using cpu::k::smoothstep;

float dec(float v) { return cpu::k::srgb_to_linear1(v); }
float luma(Rgb c) { return cpu::k::luma(c); }
Rgb enc3(Rgb c) { return {lin2srgb1(c[0]), lin2srgb1(c[1]), lin2srgb1(c[2])}; }
Rgb dec3(Rgb c) { return {dec(c[0]), dec(c[1]), dec(c[2])}; }
// Reads three neighbouring sRGB-encoded parameters starting at i and returns them as a linear
// colour.
Rgb col(std::span<const float> p, std::size_t i) { return dec3({p[i], p[i + 1], p[i + 2]}); }
Rgb mix3(Rgb a, Rgb b, float t) {
  return {cpu::k::mixf(a[0], b[0], t), cpu::k::mixf(a[1], b[1], t), cpu::k::mixf(a[2], b[2], t)};
}
Rgb max0(Rgb c) { return {std::max(c[0], 0.0F), std::max(c[1], 0.0F), std::max(c[2], 0.0F)}; }

// A black body's colour, linear; a published curve fit.
Rgb kelvin(float k) {
  // From here on t is in hundreds of kelvin, 10 to 400. At 6500 K, t is 65 and the encoded result
  // is about (1, 0.997, 0.981).
  const float t = std::clamp(k, 1000.0F, 40000.0F) / 100;
  float r = 1;
  float g = 0;
  if (t <= 66) {
    g = std::clamp((99.4708025861F * std::log(t) - 161.1195681661F) / 255, 0.0F, 1.0F);
  } else {
    r = std::clamp(329.698727446F * std::pow(t - 60, -0.1332047592F) / 255, 0.0F, 1.0F);
    g = std::clamp(288.1221695283F * std::pow(t - 60, -0.0755148492F) / 255, 0.0F, 1.0F);
  }
  float b = 1;
  // The cut at 19 also keeps log(t - 10) away from t = 10, where its argument would be zero.
  if (t < 66) b = t <= 19 ? 0 : std::clamp((138.5177312231F * std::log(t - 10) - 305.0447927307F) / 255, 0.0F, 1.0F);
  return dec3({r, g, b});
}

// How far green rises above a blend of the smaller and the larger of red and blue. For (0.2, 0.8,
// 0.4) it is 0.6 with b = 0 and 0.4 with b = 1.
float excess(Rgb v, float b) {
  return v[1] - cpu::k::mixf(std::min(v[0], v[2]), std::max(v[0], v[2]), b);
}

}  // namespace

// No padding is needed because an output texel depends only on the input texel at the same place.
const Family FAMILY{"color", rows::color, modules, &no_padding, &cpu};

// The number is the row's position in rows::color. The switch in adjust, the tests in cpu and the
// WGSL branches rely on that order, so moving a row changes which formula runs. An id without a
// row aborts the program.
std::uint32_t kind(const EffectInfo& info) {
  for (std::size_t i = 0; i < rows::color.size(); ++i)
    if (rows::color[i].id == info.id) return static_cast<std::uint32_t>(i);
  std::fprintf(stderr, "colour adjustment\n");
  std::abort();
}

float lin2srgb1(float v) { return cpu::k::linear_to_srgb1(std::max(v, 0.0F)); }

// Maps the input range g[0]..g[1] to g[3]..g[4] with a gamma of g[2] in between. With g = {0.2,
// 0.7, 2, 0, 1} and x = 0.325, t is 0.25 and the result is its square root, 0.5. The upper bound
// is held above the lower one so the division has a nonzero divisor.
float level(float x, std::span<const float> g) {
  const float lo = g[0];
  const float hi = std::max(g[1], lo + 0.0001F);
  const float t = std::clamp((x - lo) / (hi - lo), 0.0F, 1.0F);
  return cpu::k::mixf(g[3], g[4], std::pow(t, 1 / std::max(g[2], 0.001F)));
}

// Takes and returns colour without alpha applied. Only case 14 uses the position l and the size. A
// number without a case gives back x with negative channels raised to zero.
Rgb adjust(std::uint32_t kind, std::span<const float> p, Rgb x, cpu::Vec2 l, cpu::Vec2 size) {
  x = max0(x);
  const Rgb e = enc3(x);
  switch (kind) {
    // The min stops a channel above 1 from inverting to a negative value: 0.8 becomes 0.2 at full
    // strength, 1.5 becomes 0.
    case 0: {
      Rgb o{};
      for (int i = 0; i < 3; ++i) o[i] = dec(cpu::k::mixf(e[i], 1 - std::min(e[i], 1.0F), p[0]));
      return o;
    }
    // The weights work on linear light and the first two rows sum to more than 1, so white leaves
    // with red 1.351 and green 1.203; nothing is clamped here.
    case 1: {
      const Rgb s{0.393F * x[0] + 0.769F * x[1] + 0.189F * x[2], 0.349F * x[0] + 0.686F * x[1] + 0.168F * x[2],
                  0.272F * x[0] + 0.534F * x[1] + 0.131F * x[2]};
      return mix3(x, s, p[0]);
    }
    // The parameter counts in doublings of linear light: 1 doubles, -1 halves, 0 changes nothing.
    case 2: {
      const float f = std::exp2(p[0]);
      return {x[0] * f, x[1] * f, x[2] * f};
    }
    case 3:
      return dec3({std::pow(e[0], p[0]), std::pow(e[1], p[0]), std::pow(e[2], p[0])});
    // An offset, then a gain about 0.5, then a mix away from or towards grey. With p[0] = 0.1 and
    // p[1] = 2, 0.6 becomes 0.2 * 2 + 0.5 = 0.9. The steps can go below zero, hence max0 before
    // decoding.
    case 4: {
      Rgb v{};
      for (int i = 0; i < 3; ++i) v[i] = (e[i] + p[0] - 0.5F) * p[1] + 0.5F;
      const float y = luma(v);
      return dec3(max0(mix3({y, y, y}, v, p[2])));
    }
    // Weakly saturated colours are changed more. Channels (0.5, 0.4, 0.3) have a spread of 0.2, so
    // p[0] = 0.5 gives a factor of 1 + 0.5 * 0.8 = 1.4, while a spread of 1 leaves the colour
    // alone.
    case 5: {
      const float sat = std::max({e[0], e[1], e[2]}) - std::min({e[0], e[1], e[2]});
      const float y = luma(e);
      return dec3(max0(mix3({y, y, y}, e, 1 + p[0] * (1 - sat))));
    }
    // Scales each channel by the 6500 K white over the white at p[0], so p[0] = 6500 is neutral. A
    // low temperature can have zero blue, which the floor on the divisor covers. Dividing by the
    // gain's luma evens out brightness before the tint, which is not normalised: p[1] = 20 gives
    // (1.1, 0.8, 1.1).
    case 6: {
      const Rgb w = kelvin(6500);
      const Rgb k = kelvin(p[0]);
      Rgb gain{};
      for (int i = 0; i < 3; ++i) gain[i] = w[i] / std::max(k[i], 0.0001F);
      const float n = std::max(luma(gain), 0.0001F);
      const float t = p[1] / 100;
      const Rgb tint{1 + 0.5F * t, 1 - t, 1 + 0.5F * t};
      Rgb o{};
      for (int i = 0; i < 3; ++i) o[i] = x[i] * gain[i] / n * tint[i];
      return o;
    }
    // Slots 0 to 4 hold one curve shared by the channels, applied first; slots 5 to 9, 10 to 14
    // and 15 to 19 then hold the curves for red, green and blue.
    case 7: {
      Rgb o{};
      for (std::size_t i = 0; i < 3; ++i) o[i] = dec(level(level(e[i], p.subspan(0, 5)), p.subspan(5 + 5 * i, 5)));
      return o;
    }
    // The weighted sum is divided by the total weight, so scaling the weights together does not
    // change the grey. With p[6] nonzero, the colour in slots 3 to 5 supplies hue and saturation,
    // and the encoded grey becomes the lightness.
    case 9: {
      const float y = (x[0] * p[0] + x[1] * p[1] + x[2] * p[2]) / std::max(p[0] + p[1] + p[2], 0.0001F);
      if (p[6] == 0) return {y, y, y};
      const auto hsl = cpu::rgb_to_hsl(p[3], p[4], p[5]);
      const auto rgb = cpu::hsl_to_rgb(hsl[0], hsl[1] * p[6], std::clamp(lin2srgb1(y), 0.0F, 1.0F));
      return dec3(rgb);
    }
    // Encoded luma picks the position between the two colours, but the blending itself is done in
    // linear light. The clamp keeps highlights above 1 from running past the second colour.
    case 10: {
      const float y = std::clamp(luma(e), 0.0F, 1.0F);
      return mix3(x, mix3(col(p, 0), col(p, 3), y), p[6]);
    }
    // The three weights sum to 1 at any y; at y = 0.5 they are 0.25, 0.5 and 0.25. Slots 0 to 2
    // shift the dark end, 3 to 5 the middle and 6 to 8 the bright end.
    case 11: {
      const float y = std::clamp(luma(e), 0.0F, 1.0F);
      const float ws = (1 - y) * (1 - y);
      const float wh = y * y;
      const float wm = 1 - ws - wh;
      Rgb o{};
      for (std::size_t i = 0; i < 3; ++i)
        o[i] = dec(std::max(e[i] + 0.25F * (p[i] * ws + p[3 + i] * wm + p[6 + i] * wh), 0.0F));
      return o;
    }
    // n is the number of steps, one less than the number of levels. Four levels give n = 3, so 0.4
    // becomes round(1.2) / 3, about 0.333. The floor of 1 leaves at least two levels and a nonzero
    // divisor.
    case 12: {
      const float n = std::max(std::round(p[0]) - 1, 1.0F);
      Rgb o{};
      for (int i = 0; i < 3; ++i) o[i] = dec(std::round(std::clamp(e[i], 0.0F, 1.0F) * n) / n);
      return o;
    }
    // Channels are inverted above p[0], with a soft transition p[1] wide on both sides; p[2] then
    // blends the result with the input.
    case 13: {
      const float s = std::max(p[1], 0.0001F);
      Rgb o{};
      for (int i = 0; i < 3; ++i) {
        const float k = smoothstep(p[0] - s, p[0] + s, e[i]);
        o[i] = dec(cpu::k::mixf(e[i], cpu::k::mixf(e[i], 1 - std::min(e[i], 1.0F), k), p[2]));
      }
      return o;
    }
    // Distance is measured in half diagonals, so a corner lies at 1 whatever the aspect ratio. On
    // a 300 by 400 layer half is 250, and the middle of the top edge lies at 0.8. Darkening starts
    // p[2] inside p[1] and is complete at p[1].
    case 14: {
      const float half = std::sqrt(size[0] * size[0] + size[1] * size[1]) / 2;
      const float dx = (l[0] - size[0] / 2) / half;
      const float dy = (l[1] - size[1] / 2) / half;
      const float k = smoothstep(p[1] - std::max(p[2], 0.001F), p[1], std::sqrt(dx * dx + dy * dy));
      const float f = std::max(1 - p[0] * k, 0.0F);
      return {x[0] * f, x[1] * f, x[2] * f};
    }
    default:
      return x;
  }
}

// Flags are stored as floats and count as set from 0.5 up. Weighting by alpha takes precedence
// over comparing in linear light, so setting both behaves as the alpha mode alone.
Rgb threshold(std::span<const float> p, Rgb x, float alpha) {
  const bool respects = p[3] >= 0.5F;
  const bool linear = p[4] >= 0.5F && !respects;
  const bool per_channel = p[2] >= 0.5F;
  Rgb in = linear ? x : enc3(x);
  if (respects)
    for (float& v : in) v *= alpha;
  if (!per_channel) {
    const float y = luma(in);
    in = {y, y, y};
  }
  Rgb o{};
  for (int i = 0; i < 3; ++i) {
    // The exact step is used only when one of the modes is on; plain luma with zero softness goes
    // to the last branch and gets a very narrow ramp. A value equal to the threshold counts as
    // white.
    if (p[1] == 0 && (per_channel || respects || linear)) {
      o[i] = in[i] >= (linear ? dec(p[0]) : p[0]) ? 1.0F : 0.0F;
    } else if (linear) {
      // The threshold is an encoded value, so the ends of the ramp are found in encoded space and
      // decoded separately. The small gap keeps the ramp from having zero width.
      const float lo = dec(std::max(p[0] - p[1], 0.0F));
      const float hi = dec(std::min(p[0] + p[1], 1.0F));
      o[i] = smoothstep(lo, std::max(hi, lo + 0.00001F), in[i]);
    } else {
      const float s = std::max(p[1], 0.0001F);
      o[i] = smoothstep(p[0] - s, p[0] + s, in[i]);
    }
  }
  return o;
}

// Returns 0 near the key colour and rises to 1 away from it. Both rows of weights sum to zero, so
// grey of any brightness lands at the origin and distance depends on colour difference. With p[3]
// = 0.4 and p[4] = 0.2 the ramp runs from 0.2 to 0.3.
float key_alpha(std::span<const float> p, Rgb x) {
  const Rgb e = enc3(max0(x));
  const Rgb k = enc3(col(p, 0));
  const auto chroma = [](Rgb v) {
    return cpu::Vec2{-0.1146F * v[0] - 0.3854F * v[1] + 0.5F * v[2], 0.5F * v[0] - 0.4542F * v[1] - 0.0458F * v[2]};
  };
  const cpu::Vec2 a = chroma(e);
  const cpu::Vec2 b = chroma(k);
  const float d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
  const float tol = 0.5F * p[3];
  return smoothstep(tol, tol + std::max(0.5F * p[4], 0.0001F), d);
}

// Treats x as a mixture of foreground and screen, estimates the screen's share from the green
// excess, and returns a premultiplied texel with that share removed.
cpu::Texel delta_key(std::span<const float> p, Rgb screen, const cpu::Texel& texel, Rgb x) {
  // A screen that is not greener than both other channels cannot be separated this way, so the
  // texel passes through. For p[3] from 0 to 1 this test also keeps the divisor below above zero.
  if (excess(screen, 1) <= 0.0001F) return texel;
  // A texel with an excess of 0.2 against a screen with 0.5 is 0.4 background and 0.6 coverage.
  const float background = std::clamp(excess(x, p[3]) / excess(screen, p[3]), 0.0F, 1.0F);
  const float coverage = 1 - background;
  // Coverage up to p[4] becomes clear and from p[5] becomes full. With limits 0.1 and 0.9, 0.6
  // gives 0.625.
  const float matte = std::clamp((coverage - p[4]) / std::max(p[5] - p[4], 0.0001F), 0.0F, 1.0F);
  if (matte == 0) return {0, 0, 0, 0};
  // Dividing by a small coverage magnifies noise, so the recovered colour may not exceed the
  // texel's brightest channel, or 1 if that is larger.
  const float limit = std::max({x[0], x[1], x[2], 1.0F});
  Rgb fg{};
  for (int i = 0; i < 3; ++i)
    fg[i] = std::clamp((x[i] - screen[i] * background) / std::max(coverage, 0.0001F), 0.0F, limit);
  // Takes leftover green out in proportion to the screen's share. It must follow the loop, because
  // the excess is measured on all three recovered channels.
  fg[1] -= p[6] * background * std::max(excess(fg, 0), 0.0F);
  const float a = texel[3] * matte;
  return {fg[0] * a, fg[1] * a, fg[2] * a, a};
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  const std::span<const float> p = params.values;
  // Decoded once ahead of the pixel loop; only effect 16 reads it.
  const Rgb screen = k == 16 ? col(p, 0) : Rgb{};
  const cpu::Vec2 size = ctx.layer_size();
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& t = image.get(x, y);
    // Has to come before the division by alpha.
    if (t[3] <= 0) return {0, 0, 0, 0};
    const Rgb c = cpu::k::unpremul(t);
    if (k == 15) {
      const float a = t[3] * key_alpha(p, c);
      return {c[0] * a, c[1] * a, c[2] * a, a};
    }
    if (k == 16) return delta_key(p, screen, t, c);
    const Rgb r = k == 8 ? threshold(p, c, t[3]) : adjust(k, p, c, cpu::k::layer_pos(ctx, x, y), size);
    return {r[0] * t[3], r[1] * t[3], r[2] * t[3], t[3]};
  });
}

}  // namespace deck_effects::fx::color
