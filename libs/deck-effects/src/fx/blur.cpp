/*
 * Computes a family of blurs on the CPU and describes the shader module that does the same on the
 * GPU. The `cpu` entry picks an algorithm by effect id: a box blur, a sampling loop per pixel for
 * motion, zoom, spin and lens, or a Gaussian copy that `blur_mix` combines with the sharp image.
 * Parameters are in layer units and degrees, and sampling code scales lengths by the density.
 * `padding` tells how far an effect spreads beyond the layer, so it has to follow changes to the
 * sampling ranges.
 */
#include "deck_effects/fx/blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "blur_wgsl.hpp"
#include "deck_effects/padding.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::blur {
namespace {

// These names must equal the compute functions in the `blurs` source. The disc blur has none of
// its own, as it is the lens blur with highlights at 0.
constexpr std::string_view blurs_entries[] = {"motion_blur", "zoom_blur", "spin_blur", "lens_blur", "blur_mix"};
constexpr ShaderModuleSpec modules[] = {
    {"blurs", wgsl::Joined<wgsl::blurs, wgsl::common>::value, blurs_entries},
};

// The length is passed explicitly because a string_view need not end in a null byte.
[[noreturn]] void unreachable(std::string_view id) {
  std::fprintf(stderr, "blur family effect %.*s\n", static_cast<int>(id.size()), id.data());
  std::abort();
}

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180; }
float length2(float x, float y) { return std::sqrt(x * x + y * y); }

// One more sample than whole pixels of reach, so neighbours are at most a pixel apart until the
// cap: a reach of 10.2 gives 12 samples and 0 gives 1. The cap has to agree with BLUR_MAX_SAMPLES
// in the shader.
std::uint32_t count(float reach) {
  return static_cast<std::uint32_t>(std::clamp(std::ceil(reach) + 1, 1.0F, static_cast<float>(max_samples)));
}

// t of sample i of n spread evenly over [-0.5, 0.5]; 0 for one sample.
float centred(std::uint32_t i, std::uint32_t n) {
  return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) - 0.5F : 0.0F;
}

cpu::Texel average(const cpu::Texel& sum, std::uint32_t n) { return cpu::k::scale(sum, 1.0F / static_cast<float>(n)); }

cpu::Image motion(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx) {
  const float len = p.at(1) * ctx.density;
  const std::uint32_t n = count(len);
  const float a = radians(p.at(0));
  const cpu::Vec2 d{std::cos(a), std::sin(a)};
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    cpu::Texel sum{0, 0, 0, 0};
    for (std::uint32_t k = 0; k < n; ++k) {
      const float t = centred(k, n) * len;
      sum = cpu::k::add(sum, cpu::k::sample(image, {static_cast<float>(x) + 0.5F + d[0] * t,
                                                    static_cast<float>(y) + 0.5F + d[1] * t}));
    }
    return average(sum, n);
  });
}

// Averages samples from the pixel toward the centre, covering the fraction `k` of the way. A pixel
// 200 units away with k 0.1 at density 1 has a reach of 20 and takes 21 samples, so the blur grows
// with distance and vanishes at the centre.
cpu::Image zoom(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx) {
  const cpu::Vec2 c = center_px(p, ctx.layer_size());
  const float k = p.at(2);
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    const std::uint32_t n = count(length2(l[0] - c[0], l[1] - c[1]) * k * ctx.density);
    cpu::Texel sum{0, 0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
      const float t = n > 1 ? k * static_cast<float>(i) / static_cast<float>(n - 1) : 0.0F;
      sum = cpu::k::add(sum, cpu::k::sample_layer(ctx, image, {cpu::k::mixf(l[0], c[0], t),
                                                               cpu::k::mixf(l[1], c[1], t)}));
    }
    return average(sum, n);
  });
}

// Averages samples on an arc around the centre, half of the angle to each side. A positive fourth
// parameter selects fixed mode, with that many samples at every radius.
cpu::Image spin(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx) {
  const cpu::Vec2 size = ctx.layer_size();
  const cpu::Vec2 c = center_px(p, size);
  const float a = radians(p.at(2));
  const bool fixed = p.at(3) > 0;
  const auto fixed_n = static_cast<std::uint32_t>(std::clamp(std::round(p.at(3)), 3.0F, 41.0F));
  const auto& r = ctx.rect;
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    const cpu::Vec2 v{l[0] - c[0], l[1] - c[1]};
    std::uint32_t n = 0;
    if (fixed) {
      // Fixed mode leaves pixels outside the layer as they are, which is why `padding` can return
      // 0 for it.
      if (l[0] < 0 || l[1] < 0 || l[0] >= size[0] || l[1] >= size[1]) return image.get(x, y);
      n = fixed_n;
    } else {
      // The reach is the arc's length, radius times angle: 100 pixels at 30 degrees is 52.4, which
      // gives 54 samples before the cap.
      n = count(length2(v[0], v[1]) * std::abs(a) * ctx.density);
    }
    cpu::Texel sum{0, 0, 0, 0};
    for (std::uint32_t i = 0; i < n; ++i) {
      const cpu::Vec2 q = cpu::k::rotate2(v, centred(i, n) * a);
      cpu::Vec2 t = ctx.to_texel({c[0] + q[0], c[1] + q[1]});
      if (fixed) {
        // Keeps samples on texel centres inside the layer's rectangle, so the edge is repeated
        // rather than mixed with what lies outside. The inner max keeps the upper bound from
        // falling below the lower one when the rectangle is under a texel wide, where std::clamp
        // would be undefined.
        t[0] = std::clamp(t[0], r[0] + 0.5F, std::max(r[2] - 0.5F, r[0] + 0.5F));
        t[1] = std::clamp(t[1], r[1] + 0.5F, std::max(r[3] - 0.5F, r[1] + 0.5F));
      }
      sum = cpu::k::add(sum, cpu::k::sample(image, t));
    }
    return average(sum, n);
  });
}

cpu::Image lens(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx, float highlights) {
  const float radius = p.at(0) * ctx.density;
  // The count follows the disc's area, about one sample per four pixels: radius 5 gives 19 + 1 =
  // 20.
  const auto n = static_cast<std::uint32_t>(
      std::clamp(std::ceil(0.75F * radius * radius) + 1, 1.0F, static_cast<float>(max_samples)));
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    cpu::Texel sum{0, 0, 0, 0};
    float weights = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The square root spreads the samples evenly by area; a radius linear in `i` would crowd
      // them at the centre. The golden angle below keeps successive samples from lining up in
      // spokes.
      const float rho = std::sqrt((static_cast<float>(i) + 0.5F) / static_cast<float>(n)) * radius;
      const float theta = 2.39996323F * static_cast<float>(i);
      const cpu::Texel s = cpu::k::sample(image, {static_cast<float>(x) + 0.5F + std::cos(theta) * rho,
                                                  static_cast<float>(y) + 0.5F + std::sin(theta) * rho});
      const float w = lens_weight(highlights, s);
      sum = cpu::k::add(sum, cpu::k::scale(s, w));
      weights += w;
    }
    // Divides by the summed weights, not `n`, so that bright samples count more without
    // brightening a flat area.
    return cpu::k::scale(sum, 1 / weights);
  });
}

// The sRGB encoding floored at 0 and not capped.
float enc(float v) { return cpu::k::linear_to_srgb1(std::max(v, 0.0F)); }

}  // namespace

const Family FAMILY{"blur", rows::blur, modules, &padding, &cpu};

// The numbers are shared with the `switch` in `blur_mix` and with the shader's mode, so they must
// change together. nullopt means that the effect is not a mix of sharp and blurred images.
std::optional<std::uint32_t> mix_mode(std::string_view id) {
  if (id == "tilt_shift") return 0;
  if (id == "focus") return 1;
  if (id == "unsharp_mask") return 2;
  if (id == "high_pass") return 3;
  if (id == "bloom") return 4;
  if (id == "gloom") return 5;
  return std::nullopt;
}

// Sigma is half of the radius in pixels: radius 12 at density 2 gives 12.
double mix_sigma(const Params& params, float density) {
  const std::string_view id = params.id();
  const float v = id == "tilt_shift" || id == "focus" ? params.get("blur") : params.get("radius");
  return static_cast<double>(density) * (static_cast<double>(v) * 0.5);
}

// The fourth power singles out highlights: with `highlights` 1, luma 1 weighs 9 but luma 0.5 only
// 1.5. Luma is taken from the unpremultiplied colour so that transparency does not count as
// darkness, and the clamp bounds colours above 1.
float lens_weight(float highlights, const cpu::Texel& sample) {
  const float y = std::clamp(cpu::k::luma(cpu::k::unpremul(sample)), 0.0F, 1.0F);
  return 1 + 8 * highlights * y * y * y * y;
}

// Floored at 0 before the cast, since converting a negative float to unsigned is undefined.
std::uint32_t box_radius(const Params& params, float density) {
  return static_cast<std::uint32_t>(std::max(std::round(density * params.at(0)), 0.0F));
}

// Combines one sharp pixel `s` with its blurred counterpart `b`, both premultiplied; `l` is the
// position in the layer. The meaning of the parameter slots depends on the mode, and the centre
// matters only to modes 0 and 1.
cpu::Texel blur_mix(std::uint32_t mode, const Params& p, const cpu::Texel& s, const cpu::Texel& b, cpu::Vec2 l,
                    cpu::Vec2 size) {
  const cpu::Vec2 c = center_px(p, size);
  switch (mode) {
    // `d` is the distance from a line through the centre, as a fraction of the shorter side. With
    // slot 3 at 0.3 and slot 4 at 0.2, the image is sharp up to 0.15 and fully blurred from 0.35.
    // The 0.0001 keeps the two smoothstep edges apart.
    case 0: {
      const cpu::Vec2 n = cpu::k::rotate2({0, 1}, radians(p.at(2)));
      const float d = std::abs((l[0] - c[0]) * n[0] + (l[1] - c[1]) * n[1]) / std::min(size[0], size[1]);
      const float w = 0.5F * p.at(3);
      return cpu::k::mix(s, b, cpu::k::smoothstep(w, w + std::max(p.at(4), 0.0001F), d));
    }
    // `d` is 1 on an ellipse whose half axes are fractions of the layer: 0.25 of a width of 800 is
    // 200. Inside it the image stays sharp.
    case 1: {
      const float d = length2((l[0] - c[0]) / std::max(size[0] * p.at(2), 0.0001F),
                              (l[1] - c[1]) / std::max(size[1] * p.at(3), 0.0001F));
      return cpu::k::mix(s, b, cpu::k::smoothstep(1, 1 + std::max(p.at(4), 0.0001F), d));
    }
    // Pushes the colour away from its blurred value: 0.6 over 0.5 with amount 2 becomes 0.8.
    // Results above 1 are kept, and so is the sharp alpha.
    case 2: {
      cpu::Texel o = s;
      for (int i = 0; i < 3; ++i) o[i] = std::max(s[i] + p.at(1) * (s[i] - b[i]), 0.0F);
      return o;
    }
    // The difference is taken on sRGB-encoded values around 0.5, so a flat area becomes mid grey.
    // The result is made linear again and multiplied by the sharp alpha.
    case 3: {
      const auto cs = cpu::k::unpremul(s);
      const auto cb = cpu::k::unpremul(b);
      cpu::Texel o{0, 0, 0, s[3]};
      for (int i = 0; i < 3; ++i) {
        const float e = std::clamp(0.5F + p.at(1) * (enc(cs[i]) - enc(cb[i])), 0.0F, 1.0F);
        o[i] = cpu::k::srgb_to_linear1(e) * s[3];
      }
      return o;
    }
    // Colour is added without a cap, while alpha only fills what is still transparent: 0.5 with a
    // blurred 0.4 at k 1 gives 0.7.
    case 4: {
      const float k = p.at(1);
      return {s[0] + k * b[0], s[1] + k * b[1], s[2] + k * b[2], std::min(s[3] + (1 - s[3]) * b[3] * k, 1.0F)};
    }
    // Taking the smaller value per channel means the blurred copy can darken the pixel but not
    // lighten it.
    default: {
      const cpu::Texel dark{std::min(s[0], b[0]), std::min(s[1], b[1]), std::min(s[2], b[2]), s[3]};
      return cpu::k::mix(s, dark, p.at(1));
    }
  }
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::string_view id = params.id();
  if (id == "box_blur") {
    const std::uint32_t r[] = {box_radius(params, ctx.density)};
    return cpu::box_passes(image, r, r, false);
  }
  if (id == "motion_blur") return motion(image, params, ctx);
  if (id == "zoom_blur") return zoom(image, params, ctx);
  if (id == "spin_blur") return spin(image, params, ctx);
  if (id == "lens_blur") return lens(image, params, ctx, params.at(1));
  if (id == "disc_blur") return lens(image, params, ctx, 0);
  // Ids not handled above must be mix effects; others abort instead of returning a wrong image.
  const auto mode = mix_mode(id);
  if (!mode) unreachable(id);
  const double sigma = mix_sigma(params, ctx.density);
  const cpu::Image blurred = cpu::gaussian_blur(image, false, sigma, sigma);
  const cpu::Vec2 size = ctx.layer_size();
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    return blur_mix(*mode, params, image.get(x, y), blurred.get(x, y), cpu::k::layer_pos(ctx, x, y), size);
  });
}

// Returned in layer units, without the density that the sampling code applies.
float padding(const Params& params, LayerSize size) {
  const std::string_view id = params.id();
  if (id == "box_blur") return params.get("radius");
  if (id == "motion_blur") return 0.5F * params.get("distance") + 1;
  const Vec2 c = center_px(params, size);
  if (id == "zoom_blur") {
    const Vec2 r = reach(size, c);
    return std::max(r[0], r[1]) * outward_factor(params.get("amount"));
  }
  if (id == "spin_blur") {
    // Fixed mode does not draw outside the layer.
    if (params.get("sampleCount") > 0) return 0;
    const float rx = std::max(c[0], size[0] - c[0]);
    const float ry = std::max(c[1], size[1] - c[1]);
    // The farthest corner sweeps half of the angle to each side: 500 units at 30 degrees needs
    // about 131. The factor stops at 1, so the padding does not exceed that corner's distance.
    return length2(rx, ry) * std::min(std::abs(radians(params.get("angle"))) * 0.5F, 1.0F);
  }
  // Sigma is half of the blur value, so this is three sigmas, beyond which a Gaussian is
  // negligible. The same holds for bloom.
  if (id == "tilt_shift" || id == "focus") return 1.5F * params.get("blur");
  if (id == "bloom") return 1.5F * params.get("radius");
  if (id == "lens_blur" || id == "disc_blur") return params.get("radius") + 1;
  // The remaining mixes keep the sharp alpha, so they add no coverage outside the layer.
  return 0;
}

}  // namespace deck_effects::fx::blur
