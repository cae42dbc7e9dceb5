#include "deck_effects/fx/adjustments.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "adjustments_wgsl.hpp"
#include "deck_effects/padding.hpp"
#include "hsl_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::adjustments {
namespace {

constexpr std::string_view adjustments_entries[] = {"adjustment", "basic_detail"};
constexpr ShaderModuleSpec modules[] = {
    {"adjustments", wgsl::Joined<wgsl::adjustments, wgsl::hsl, wgsl::common>::value, adjustments_entries},
};

float enc(float v) { return cpu::k::linear_to_srgb1(std::max(v, 0.0F)); }
float dec(float v) { return cpu::k::srgb_to_linear1(v); }
float wrap(float v) { return v - std::floor(v); }
// From hue a to hue b the short way, in turns.
float hue_difference(float a, float b) { return wrap(b - a + 0.5F) - 0.5F; }

Rgb encoded01(Rgb c) {
  return {std::clamp(enc(c[0]), 0.0F, 1.0F), std::clamp(enc(c[1]), 0.0F, 1.0F), std::clamp(enc(c[2]), 0.0F, 1.0F)};
}

std::optional<Rgb> back_to_rgb(float h, float s, float l, Rgb e) {
  const Rgb r = cpu::hsl_to_rgb(h, s, l);
  if (r == e) return std::nullopt;
  return r;
}

Rgb basic(std::span<const float> p, Rgb c) {
  const float f = std::exp2(p[0]);
  for (float& v : c) v *= f;
  c = recover(c, p[2], p[1]);
  for (float& v : c) v = std::max((v - 0.5F) * (1 + p[4]) + 0.5F + p[3], 0.0F);
  if (p[5] > 0) {
    const float k = p[5] * 0.35F;
    for (float& v : c) v = dec(std::clamp((enc(v) - k) / (1 - k), 0.0F, 1.0F));
  }
  return c;
}

cpu::Image detail_pass(const cpu::Image& image, float sigma, float amount) {
  const cpu::Image blurred = cpu::gaussian_blur(image, false, sigma, sigma);
  cpu::Image out = image;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = detail(image.pixels[i], blurred.pixels[i], amount);
  return out;
}

}  // namespace

const Family FAMILY{"adjustments", rows::adjustments, modules, &no_padding, &cpu};

std::uint32_t kind(const EffectInfo& info) {
  const std::string_view id = info.id;
  if (id == "basic") return 0;
  if (id == "selective_color") return 1;
  if (id == "shadow_recovery") return 2;
  if (id == "highlight_recovery") return 3;
  if (id == "mask_to_alpha") return 4;
  if (id == "replace_color") return 5;
  std::fprintf(stderr, "adjustments\n");
  std::abort();
}

bool is_identity(const Params& params) {
  return kind(*params.info) <= 3 && std::ranges::all_of(params.values, [](float v) { return v == 0; });
}

Rgb recover(Rgb c, float shadows, float highlights) {
  const float y = std::clamp(cpu::k::luma(c), 0.0F, 1.0F);
  const float s = shadows < 0 ? shadows * 0.3F : shadows;
  const float f = 1 + s * (1 - y) * (1 - y) * (1 - y) - 0.7F * highlights * y * y;
  return {c[0] * f, c[1] * f, c[2] * f};
}

std::optional<Rgb> selective(std::span<const float> p, Rgb e) {
  const auto [h, s, l] = cpu::rgb_to_hsl(e[0], e[1], e[2]);
  if (s <= 0.0001F) return std::nullopt;
  constexpr float centres[] = {0, 30, 60, 120, 180, 240, 280, 320, 360};
  const float degrees = 360 * h;
  std::size_t i = 0;
  while (i < 7 && degrees >= centres[i + 1]) ++i;
  const float t = cpu::k::smoothstep(centres[i], centres[i + 1], degrees);
  const std::size_t j = (i + 1) % 8;
  Rgb shift{};
  for (std::size_t c = 0; c < 3; ++c) shift[c] = cpu::k::mixf(p[3 * i + c], p[3 * j + c], t);
  if (shift[0] == 0 && shift[1] == 0 && shift[2] == 0) return std::nullopt;
  const float nh = wrap(h + shift[0] / 6);
  const float ns = std::clamp(s * (1 + shift[1]), 0.0F, 1.0F);
  const float nl = std::clamp(l + shift[2] * 0.5F * (shift[2] >= 0 ? 1 - l : l), 0.0F, 1.0F);
  return back_to_rgb(nh, ns, nl, e);
}

std::optional<Rgb> replace(std::span<const float> p, Rgb e) {
  const auto src = cpu::rgb_to_hsl(p[0], p[1], p[2]);
  const auto dst = cpu::rgb_to_hsl(p[3], p[4], p[5]);
  const auto [h, s, l] = cpu::rgb_to_hsl(e[0], e[1], e[2]);
  const float dh = 2 * hue_difference(h, src[0]);
  const float ds = 0.5F * (s - src[1]);
  const float distance = std::sqrt(dh * dh + ds * ds);
  const float weight = 1 - cpu::k::smoothstep(p[6], p[6] + std::max(p[7], 0.0001F), distance);
  if (weight == 0 || src == dst) return std::nullopt;
  const float nh = wrap(h + weight * hue_difference(src[0], dst[0]));
  const float ns = std::clamp(s + weight * (dst[1] - src[1]), 0.0F, 1.0F);
  const float nl = std::clamp(l + weight * (dst[2] - src[2]), 0.0F, 1.0F);
  return back_to_rgb(nh, ns, nl, e);
}

cpu::Texel detail(const cpu::Texel& s, const cpu::Texel& b, float amount) {
  const auto u = cpu::k::unpremul(b);
  cpu::Texel o = s;
  for (std::size_t c = 0; c < 3; ++c) o[c] = std::max(s[c] + (s[c] - u[c] * s[3]) * amount, 0.0F);
  return o;
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  const std::span<const float> p = params.values;
  if (k == 4) {
    return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
      const cpu::Texel& t = image.get(x, y);
      const float v = std::clamp(cpu::k::luma({t[0], t[1], t[2]}), 0.0F, std::max(t[3], 0.0F));
      return {v, v, v, v};
    });
  }
  if (is_identity(params)) return image;
  cpu::Image out = image;
  for (cpu::Texel& t : out.pixels) {
    if (t[3] <= 0) continue;
    const Rgb c = cpu::k::unpremul(t);
    std::optional<Rgb> r;
    switch (k) {
      case 0: r = basic(p, c); break;
      case 1: r = selective(p, encoded01(c)); break;
      case 2: r = recover(c, p[0], 0); break;
      case 3: r = recover(c, 0, p[0]); break;
      default: r = replace(p, encoded01(c)); break;
    }
    if (!r) continue;
    if (k == 1 || k == 5)
      for (float& v : *r) v = dec(v);
    for (std::size_t i = 0; i < 3; ++i) t[i] = (*r)[i] * t[3];
  }
  if (k == 0) {
    if (p[6] > 0) out = detail_pass(out, texture_sigma * ctx.density, p[6]);
    if (p[7] > 0) out = detail_pass(out, clarity_sigma * ctx.density, p[7]);
  }
  return out;
}

}  // namespace deck_effects::fx::adjustments
