#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deck_effects/cpu.hpp"
#include "deck_effects/fx.hpp"

namespace deck_effects::gpu {

EffectCtx EffectCtx::full(std::uint32_t width, std::uint32_t height, float density) {
  return {{0, 0, static_cast<float>(width), static_cast<float>(height)}, density};
}

EffectCtx EffectCtx::padded(std::array<float, 2> layer, float density, float pad) {
  const float p = density * pad;
  return {{p, p, p + density * layer[0], p + density * layer[1]}, density};
}

std::array<float, 2> EffectCtx::layer_size() const {
  return {(rect[2] - rect[0]) / density, (rect[3] - rect[1]) / density};
}

std::array<float, 2> EffectCtx::to_layer(std::array<float, 2> p) const {
  return {(p[0] - rect[0]) / density, (p[1] - rect[1]) / density};
}

std::array<float, 2> EffectCtx::to_texel(std::array<float, 2> q) const {
  return {q[0] * density + rect[0], q[1] * density + rect[1]};
}

}  // namespace deck_effects::gpu

namespace deck_effects::cpu {

void Image::map_straight(const std::function<std::array<float, 3>(std::array<float, 3>)>& f) {
  for (Texel& t : pixels) {
    const float a = t[3];
    if (!(a > 0)) continue;
    const auto c = f({t[0] / a, t[1] / a, t[2] / a});
    t = {c[0] * a, c[1] * a, c[2] * a, a};
  }
}

float luminance(float r, float g, float b) { return 0.2126F * r + 0.7152F * g + 0.0722F * b; }

namespace k {

float smoothstep(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0F, 1.0F);
  return t * t * (3 - 2 * t);
}

Texel mix(const Texel& a, const Texel& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

float mixf(float a, float b, float t) { return a + (b - a) * t; }

Texel add(const Texel& a, const Texel& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

Texel scale(const Texel& a, float s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }

float fract(float x) { return x - std::floor(x); }

float luma(const std::array<float, 3>& c) { return luminance(c[0], c[1], c[2]); }

std::array<float, 3> unpremul(const Texel& t) {
  if (t[3] > 0) return {t[0] / t[3], t[1] / t[3], t[2] / t[3]};
  return {0, 0, 0};
}

float srgb_to_linear1(float v) { return v <= 0.04045F ? v / 12.92F : std::pow((v + 0.055F) / 1.055F, 2.4F); }

float linear_to_srgb1(float v) {
  return v <= 0.0031308F ? v * 12.92F : 1.055F * std::pow(v, 1.0F / 2.4F) - 0.055F;
}

std::array<float, 3> srgb_to_linear(const std::array<float, 3>& c) {
  return {srgb_to_linear1(c[0]), srgb_to_linear1(c[1]), srgb_to_linear1(c[2])};
}

Vec2 rotate2(Vec2 v, float a) {
  const float c = std::cos(a);
  const float s = std::sin(a);
  return {c * v[0] - s * v[1], s * v[0] + c * v[1]};
}

Texel load0(const Image& image, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= image.width || static_cast<std::uint32_t>(y) >= image.height)
    return {0, 0, 0, 0};
  return image.get(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

Texel sample(const Image& image, Vec2 p) {
  const float qx = p[0] - 0.5F;
  const float qy = p[1] - 0.5F;
  const float fx = std::floor(qx);
  const float fy = std::floor(qy);
  const auto ix = static_cast<std::int32_t>(fx);
  const auto iy = static_cast<std::int32_t>(fy);
  const float tx = qx - fx;
  const float ty = qy - fy;
  const Texel top = mix(load0(image, ix, iy), load0(image, ix + 1, iy), tx);
  const Texel bottom = mix(load0(image, ix, iy + 1), load0(image, ix + 1, iy + 1), tx);
  return mix(top, bottom, ty);
}

Texel sample_layer(const gpu::EffectCtx& ctx, const Image& image, Vec2 q) { return sample(image, ctx.to_texel(q)); }

Vec2 layer_pos(const gpu::EffectCtx& ctx, std::uint32_t x, std::uint32_t y) {
  return ctx.to_layer({static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F});
}

std::uint32_t pcg(std::uint32_t v) {
  const std::uint32_t state = v * 747796405U + 2891336453U;
  const std::uint32_t word = ((state >> ((state >> 28U) + 4U)) ^ state) * 277803737U;
  return (word >> 22U) ^ word;
}

float hash2(std::array<std::int32_t, 2> p, std::uint32_t seed) {
  std::uint32_t h = pcg(seed);
  h = pcg(static_cast<std::uint32_t>(p[1]) ^ h);
  h = pcg(static_cast<std::uint32_t>(p[0]) ^ h);
  return static_cast<float>(h >> 8U) / 16777216.0F;
}

float hash2k(std::array<std::int32_t, 2> p, std::uint32_t a, std::uint32_t b) {
  return hash2(p, pcg((b * 2654435769U) ^ a));
}

float value_noise(Vec2 p, std::uint32_t seed) {
  const float flx = std::floor(p[0]);
  const float fly = std::floor(p[1]);
  const auto ix = static_cast<std::int32_t>(flx);
  const auto iy = static_cast<std::int32_t>(fly);
  const float fx = p[0] - flx;
  const float fy = p[1] - fly;
  const float c00 = hash2({ix, iy}, seed);
  const float c10 = hash2({ix + 1, iy}, seed);
  const float c01 = hash2({ix, iy + 1}, seed);
  const float c11 = hash2({ix + 1, iy + 1}, seed);
  const float ux = fx * fx * (3 - 2 * fx);
  const float uy = fy * fy * (3 - 2 * fy);
  return mixf(mixf(c00, c10, ux), mixf(c01, c11, ux), uy);
}

float fbm(Vec2 p, std::uint32_t seed, std::int32_t octaves, float gain) {
  if (octaves < 1) return 0;
  float sum = 0;
  float norm = 0;
  float amplitude = 1;
  for (std::int32_t o = 0; o < octaves; ++o) {
    sum += amplitude * value_noise(p, seed);
    norm += amplitude;
    amplitude *= gain;
    p = {p[0] * 2, p[1] * 2};
    seed += 1013U;
  }
  return sum / std::max(norm, 0.000001F);
}

Image per_pixel(const Image& source, const std::function<Texel(std::uint32_t, std::uint32_t)>& f) {
  Image out(source.width, source.height);
  for (std::uint32_t y = 0; y < source.height; ++y)
    for (std::uint32_t x = 0; x < source.width; ++x) out.set(x, y, f(x, y));
  return out;
}

}  // namespace k

std::vector<std::uint32_t> box_radii(std::uint32_t n, double sigma) {
  std::vector<std::uint32_t> out(n, 0);
  if (!(sigma > 0) || n == 0) return out;
  const double nn = n;
  auto w = static_cast<std::int64_t>(std::floor(std::sqrt(12 * sigma * sigma / nn + 1)));
  if (w % 2 == 0) --w;
  const std::int64_t wu = w + 2;
  const double wd = static_cast<double>(w);
  const double m = std::round((12 * sigma * sigma - nn * wd * wd - 4 * nn * wd - 3 * nn) / (-4 * wd - 4));
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t width = static_cast<double>(i) < m ? w : wu;
    const std::int64_t r = (width - 1) / 2;
    out[i] = r > 0 ? static_cast<std::uint32_t>(r) : 0;
  }
  return out;
}

void box_h_into(std::span<const Texel> source, std::span<Texel> target, std::uint32_t w, std::uint32_t r,
                bool repeat_edges) {
  if (w == 0) return;
  const std::size_t rows = source.size() / w;
  const auto ri = static_cast<std::int64_t>(r);
  const auto wi = static_cast<std::int64_t>(w);
  for (std::size_t row = 0; row < rows; ++row) {
    const Texel* src = source.data() + row * w;
    Texel* dst = target.data() + row * w;
    if (r == 0) {
      std::copy(src, src + w, dst);
      continue;
    }
    const auto fetch = [&](std::int64_t i) -> Texel {
      if (i >= 0 && i < wi) return src[i];
      if (!repeat_edges) return {0, 0, 0, 0};
      return i < 0 ? src[0] : src[wi - 1];
    };
    const float norm = 1.0F / static_cast<float>(2 * r + 1);
    Texel acc{0, 0, 0, 0};
    for (std::int64_t i = -ri; i <= ri; ++i) acc = k::add(acc, fetch(i));
    for (std::int64_t x = 0; x < wi; ++x) {
      dst[x] = k::scale(acc, norm);
      const Texel in = fetch(x + ri + 1);
      const Texel gone = fetch(x - ri);
      for (int c = 0; c < 4; ++c) acc[c] += in[c] - gone[c];
    }
  }
}

namespace {

void transpose(std::span<const Texel> in, std::span<Texel> out, std::uint32_t w, std::uint32_t h) {
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) out[std::size_t{x} * h + y] = in[std::size_t{y} * w + x];
}

}  // namespace

Image box_passes(const Image& image, std::span<const std::uint32_t> horizontal,
                 std::span<const std::uint32_t> vertical, bool repeat_edges) {
  struct Pass {
    bool vertical;
    std::uint32_t r;
  };
  std::vector<Pass> passes;
  for (auto r : horizontal)
    if (r > 0) passes.push_back({false, r});
  for (auto r : vertical)
    if (r > 0) passes.push_back({true, r});
  if (passes.empty() || image.width == 0 || image.height == 0) return image;
  Image cur = image;
  Image target(image.width, image.height);
  std::vector<Texel> columns;
  std::vector<Texel> scratch;
  for (const Pass& pass : passes) {
    if (!pass.vertical) {
      box_h_into(cur.pixels, target.pixels, cur.width, pass.r, repeat_edges);
    } else {
      columns.resize(cur.pixels.size());
      scratch.resize(cur.pixels.size());
      transpose(cur.pixels, columns, cur.width, cur.height);
      box_h_into(columns, scratch, cur.height, pass.r, repeat_edges);
      transpose(scratch, target.pixels, cur.height, cur.width);
    }
    std::swap(cur, target);
  }
  return cur;
}

Image gaussian_blur(const Image& image, bool repeat_edges, double sigma_x, double sigma_y) {
  std::vector<std::uint32_t> h;
  std::vector<std::uint32_t> v;
  if (sigma_x > 0.05) h = box_radii(3, sigma_x);
  if (sigma_y > 0.05) v = box_radii(3, sigma_y);
  return box_passes(image, h, v, repeat_edges);
}

std::array<float, 3> rgb_to_hsl(float r, float g, float b) {
  const float mx = std::max({r, g, b});
  const float mn = std::min({r, g, b});
  const float l = (mx + mn) / 2;
  if (std::abs(mx - mn) < 0.0000001F) return {0, 0, l};
  const float d = mx - mn;
  const float s = l > 0.5F ? d / (2 - mx - mn) : d / (mx + mn);
  float h = 0;
  if (mx == r) {
    h = ((g - b) / d + (g < b ? 6.0F : 0.0F)) / 6;
  } else if (mx == g) {
    h = ((b - r) / d + 2) / 6;
  } else {
    h = ((r - g) / d + 4) / 6;
  }
  return {h, s, l};
}

std::array<float, 3> hsl_to_rgb(float h, float s, float l) {
  if (s <= 0) return {l, l, l};
  const float q = l < 0.5F ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const auto channel = [&](float t) {
    t = t - std::floor(t);
    if (t < 1.0F / 6.0F) return p + (q - p) * 6 * t;
    if (t < 0.5F) return q;
    if (t < 2.0F / 3.0F) return p + (q - p) * (2.0F / 3.0F - t) * 6;
    return p;
  };
  return {channel(h + 1.0F / 3.0F), channel(h), channel(h - 1.0F / 3.0F)};
}

float adjust_sat(float s, float a) { return a >= 0 ? s + (1 - s) * a * std::min(s, 1.0F) : s * (1 + a); }

float adjust_light(float l, float a) { return a >= 0 ? l + (1 - l) * a : l * (1 + a); }

Image hue_saturation(const Image& image, const Params& params) {
  const float hue = params.get("hue") / 360;
  const float sat = params.get("saturation") / 100;
  const float light = params.get("lightness") / 100;
  const bool colorize = params.get("colorize") >= 0.5F;
  const float c_hue = params.get("colorizeHue") / 360;
  const float c_sat = params.get("colorizeSaturation") / 100;
  const float c_light = params.get("colorizeLightness") / 100;
  Image out = image;
  out.map_straight([&](std::array<float, 3> c) {
    const auto [h, s, l] = rgb_to_hsl(c[0], c[1], c[2]);
    float h2 = 0;
    float s2 = 0;
    float l2 = 0;
    if (colorize) {
      h2 = c_hue;
      s2 = c_sat;
      const float room = c_light > 0 ? 1 - l : l;
      l2 = std::clamp(l + c_light * room, 0.0F, 1.0F);
    } else {
      h2 = h + hue;
      h2 = h2 - std::floor(h2);
      s2 = std::clamp(adjust_sat(s, sat), 0.0F, 1.0F);
      l2 = adjust_light(l, light);
    }
    return hsl_to_rgb(h2, s2, l2);
  });
  return out;
}

Image glow(const Image& image, const Params& params, float density) {
  const float thr = params.get("threshold") / 100;
  const float radius = params.get("radius");
  const float intensity = params.get("intensity");
  const bool based_on_alpha = params.get("basedOnAlpha") >= 0.5F;
  Image bright = image;
  for (Texel& t : bright.pixels) {
    const float a = t[3];
    if (!(a > 0)) {
      t = {0, 0, 0, 0};
    } else if (based_on_alpha) {
      const float kk = std::clamp((a - thr) / std::max(1 - thr, 0.001F), 0.0F, 1.0F);
      t = k::scale(t, kk);
    } else {
      for (int c = 0; c < 3; ++c) t[c] = std::max(8 * (t[c] / a - thr + 0.0611F), 0.0F) * a;
    }
  }
  const double sigma = glow_sigma(static_cast<double>(radius) * density);
  const Image g = gaussian_blur(bright, false, sigma, sigma);
  Image out = image;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    Texel& o = out.pixels[i];
    const Texel& gt = g.pixels[i];
    const float ga = based_on_alpha ? gt[3] * intensity : gt[3];
    for (int c = 0; c < 3; ++c) o[c] += gt[c] * intensity;
    o[3] = std::clamp(o[3] + ga * (1 - o[3]), 0.0F, 1.0F);
  }
  return out;
}

Image apply_inputs(const Image& image, const Params& params, const gpu::EffectCtx& ctx,
                   std::span<const std::optional<Image>> images) {
  const std::string_view id = params.id();
  if (const Family* f = family(id)) return f->cpu(image, params, ctx, images);
  if (id == "hue_saturation") return hue_saturation(image, params);
  if (id == "gaussian_blur") {
    const double sigma = static_cast<double>(params.get("sigma")) * ctx.density;
    return gaussian_blur(image, false, sigma, sigma);
  }
  if (id == "glow") return glow(image, params, ctx.density);
  // Only drop_shadow, which never takes the read-back path, gets here from
  // the catalogue: reaching it is a fault of the program, not of a document.
  std::fprintf(stderr, "no CPU reference for %.*s\n", static_cast<int>(id.size()), id.data());
  std::abort();
}

}  // namespace deck_effects::cpu

namespace deck_effects {

double glow_sigma(double radius) { return std::max(0.384 * radius, 0.5); }

}  // namespace deck_effects
