// CPU images and kernels: premultiplied linear RGBA texels in 32-bit floats,
// the small numeric helpers every kernel shares (`k`, the same functions and
// constants as the WGSL modules carry), the box-blur machinery and the CPU
// kernels of the built-in effects, and the dispatcher that runs any effect on
// the CPU for the read-back path.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "deck_effects/context.hpp"
#include "deck_effects/params.hpp"

namespace deck_effects::cpu {

using Texel = std::array<float, 4>;
using Vec2 = std::array<float, 2>;

struct Image {
  std::vector<Texel> pixels;  // row-major, y * width + x
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Image() = default;
  // All texels transparent.
  Image(std::uint32_t w, std::uint32_t h) : pixels(std::size_t{w} * h, Texel{0, 0, 0, 0}), width(w), height(h) {}

  const Texel& get(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
  void set(std::uint32_t x, std::uint32_t y, const Texel& t) { pixels[std::size_t{y} * width + x] = t; }
  // For every texel with alpha > 0: colour = f(colour / alpha) * alpha.
  void map_straight(const std::function<std::array<float, 3>(std::array<float, 3>)>& f);

  friend bool operator==(const Image&, const Image&) = default;
};

float luminance(float r, float g, float b);

namespace k {
float smoothstep(float e0, float e1, float x);
Texel mix(const Texel& a, const Texel& b, float t);
float mixf(float a, float b, float t);
Texel add(const Texel& a, const Texel& b);
Texel scale(const Texel& a, float s);
float fract(float x);
float luma(const std::array<float, 3>& c);
std::array<float, 3> unpremul(const Texel& t);
float srgb_to_linear1(float v);
float linear_to_srgb1(float v);
std::array<float, 3> srgb_to_linear(const std::array<float, 3>& c);
Vec2 rotate2(Vec2 v, float angle);
Texel load0(const Image& image, std::int32_t x, std::int32_t y);
// Bilinear, texel centres at +0.5, transparent outside.
Texel sample(const Image& image, Vec2 p);
Texel sample_layer(const gpu::EffectCtx& ctx, const Image& image, Vec2 q);
Vec2 layer_pos(const gpu::EffectCtx& ctx, std::uint32_t x, std::uint32_t y);
std::uint32_t pcg(std::uint32_t v);
float hash2(std::array<std::int32_t, 2> p, std::uint32_t seed);
float hash2k(std::array<std::int32_t, 2> p, std::uint32_t a, std::uint32_t b);
float value_noise(Vec2 p, std::uint32_t seed);
float fbm(Vec2 p, std::uint32_t seed, std::int32_t octaves, float gain);
// A new image of the source's size filled row by row with f(x, y).
Image per_pixel(const Image& source, const std::function<Texel(std::uint32_t, std::uint32_t)>& f);
}  // namespace k

// Box radii of n boxes approximating a Gaussian of deviation sigma.
std::vector<std::uint32_t> box_radii(std::uint32_t n, double sigma);
// One horizontal box pass over every row of w texels.
void box_h_into(std::span<const Texel> source, std::span<Texel> target, std::uint32_t w, std::uint32_t r,
                bool repeat_edges);
Image box_passes(const Image& image, std::span<const std::uint32_t> horizontal,
                 std::span<const std::uint32_t> vertical, bool repeat_edges);
// A sigma of 0.05 or less leaves that axis untouched.
Image gaussian_blur(const Image& image, bool repeat_edges, double sigma_x, double sigma_y);

// Hue in turns (0..1).
std::array<float, 3> rgb_to_hsl(float r, float g, float b);
std::array<float, 3> hsl_to_rgb(float h, float s, float l);
float adjust_sat(float s, float amount);
float adjust_light(float l, float amount);

Image hue_saturation(const Image& image, const Params& params);
Image glow(const Image& image, const Params& params, float density);

// Runs any effect with a CPU implementation; an effect without one is a
// programming error ("no CPU reference for {id}") that stops the program.
Image apply_inputs(const Image& image, const Params& params, const gpu::EffectCtx& ctx,
                   std::span<const std::optional<Image>> images);

}  // namespace deck_effects::cpu

namespace deck_effects {
// The glow's deviation for a radius in texels.
double glow_sigma(double radius);
}  // namespace deck_effects
