/*
 * Renders the dither, ascii and signal effects on the CPU and describes the family to the rest of
 * the library through FAMILY. The cpu function picks the member from the effect id, then either
 * runs a per-pixel function or hands the whole image to a separate path. Error diffusion is such a
 * path, because each cell depends on the cells before it. The per-pixel functions share the
 * palettes, the colour helpers and the slot numbers in Params, and they follow the same formulas
 * as the WGSL module, so a change to one side must be made on the other too.
 */
#include "deck_effects/fx/retro.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "deck_effects/fx.hpp"
#include "deck_effects/fx/ascii.hpp"
#include "deck_effects/padding.hpp"
#include "retro_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx {

namespace retro {
namespace {

// The name must equal the @compute function in the WGSL text.
constexpr std::string_view retro_entries[] = {"retro"};
// The shader calls helpers such as slot, layer_pos and sample_layer without defining them, so its
// text is joined with the common module.
constexpr ShaderModuleSpec modules[] = {
    {"retro", wgsl::Joined<wgsl::retro, wgsl::common>::value, retro_entries},
};

using Rgb = std::array<float, 3>;

// Palette entries are sRGB bytes packed as 0xRRGGBB. All three tables are repeated in
// rt_palette_entry and must stay equal to it, order included, since nearest settles ties by order.
constexpr std::uint32_t mono[] = {0x000000, 0xFFFFFF};
constexpr std::uint32_t color8[] = {0x000000, 0xCC3500, 0x5EC809, 0x1D286F,
                                    0x00C4FF, 0x8E8E8E, 0xFFE052, 0xFFFFFF};
constexpr std::uint32_t color16[] = {0x000000, 0x9D9D9D, 0xFFFFFF, 0xBE2633, 0xE06F8B, 0x493C2B,
                                     0xA46422, 0xEB8931, 0xF7E26B, 0x2F484E, 0x44891A, 0xA3CE27,
                                     0x1B2632, 0x005784, 0x31A2F2, 0xB2DCEF};

// One error diffusion pattern. Row 0 is the row being processed and column 2 is the current cell,
// so column c reaches c - 2 cells sideways.
struct Kernel {
  // In row 0, only columns 3 and 4 may be non-zero: a weight further left would change cells that
  // already hold their final colour.
  std::array<std::array<int, 5>, 3> rows;
  // Rows in use; diffuse does not read past it.
  int count;
  // Need not equal the sum of the weights. The Atkinson weights add up to 6 over a divisor of 8,
  // so a quarter of the error is dropped on purpose of the pattern, while the other kernels pass
  // on all of it.
  int divisor;
};

// The order is part of the settings: diffuse indexes this table with the method number minus 5, so
// method 5 is the first row and method 13 the last.
constexpr Kernel kernels[] = {
    {{{{0, 0, 0, 1, 0}, {0, 0, 1, 0, 0}, {}}}, 2, 2},                // simple 2D
    {{{{0, 0, 0, 7, 0}, {0, 3, 5, 1, 0}, {}}}, 2, 16},               // Floyd–Steinberg
    {{{{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}}, 3, 48},  // Jarvis
    {{{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}}, 3, 42},  // Stucki
    {{{{0, 0, 0, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}}, 3, 8},   // Atkinson
    {{{{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {}}}, 2, 32},               // Burkes
    {{{{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}}, 3, 32},  // Sierra
    {{{{0, 0, 0, 4, 3}, {1, 2, 3, 2, 1}, {}}}, 2, 16},               // Two-Row Sierra
    {{{{0, 0, 0, 2, 0}, {0, 1, 1, 0, 0}, {}}}, 2, 4},                // Sierra Lite
};

// Ten brightness levels of seven rows each. A row is a five-bit mask whose bit 4 is the leftmost
// column. rt_glyph_row holds the same values as one flat array.
constexpr std::array<std::array<std::uint8_t, 7>, 10> glyphs = {{
    {0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 12, 12},
    {0, 12, 12, 0, 12, 12, 0},
    {0, 0, 0, 31, 0, 0, 0},
    {0, 0, 31, 0, 31, 0, 0},
    {0, 4, 4, 31, 4, 4, 0},
    {0, 21, 14, 31, 14, 21, 0},
    {10, 10, 31, 10, 31, 10, 10},
    {25, 26, 2, 4, 8, 11, 19},
    {14, 17, 23, 21, 23, 16, 15},
}};

// Slot 4, the mask mode, forces black and white whatever slot 1 asks for, because dither_output
// then only needs a two-way decision. The span points at static tables, so it stays valid after
// the call.
std::span<const std::uint32_t> palette(const Params& params) {
  if (std::round(params.at(4)) > 0 || params.at(1) < 0.5F) return mono;
  if (params.at(1) < 1.5F) return color8;
  return color16;
}

// Unpacks to floats from 0 to 255, not 0 to 1: 0xCC3500 becomes {204, 53, 0}.
Rgb entry(std::uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
          static_cast<float>(c & 0xFF)};
}

// Alpha is divided out before encoding. The sRGB curve is not linear, so encoding premultiplied
// values would make translucent colours come out wrong.
Rgb encoded(const cpu::Texel& t) {
  const Rgb u = cpu::k::unpremul(t);
  return {lin2srgb1(u[0]), lin2srgb1(u[1]), lin2srgb1(u[2])};
}

cpu::Vec2 floor2(cpu::Vec2 v) { return {std::floor(v[0]), std::floor(v[1])}; }

// Converting a float outside the integer's range is undefined in C++. The limit 2147483520 is the
// largest float below 2^31.
std::int32_t to_i32(float v) {
  return static_cast<std::int32_t>(std::clamp(v, -2147483520.0F, 2147483520.0F));
}

// The negated test sends NaN to 0 along with negative values. The upper limit, 4294967040, is the
// largest float below 2^32.
std::uint32_t to_u32(float v) {
  const float r = std::round(v);
  if (!(r >= 0)) return 0;
  return static_cast<std::uint32_t>(std::min(r, 4294967040.0F));
}

// Luma comes first, then the two chroma axes. Expects encoded colour; signal reads element 0 alone
// where it needs only brightness.
Rgb yiq(Rgb c) {
  return {0.299F * c[0] + 0.587F * c[1] + 0.114F * c[2],
          0.5959F * c[0] - 0.2746F * c[1] - 0.3213F * c[2],
          0.2115F * c[0] - 0.5227F * c[1] + 0.3112F * c[2]};
}

}  // namespace

// These numbers are also what the shader branches on, so they cannot be reordered here alone. An
// unknown id ends the process, as there is no sensible member to fall back to.
std::uint32_t kind(const EffectInfo& info) {
  const std::string_view id = info.id;
  if (id == "dither") return 0;
  if (id == "ascii") return 1;
  if (id == "signal") return 2;
  std::fprintf(stderr, "retro\n");
  std::abort();
}

float lin2srgb1(float v) { return cpu::k::linear_to_srgb1(std::clamp(v, 0.0F, 1.0F)); }

// Builds the ordered threshold without a stored matrix, where n must be a power of two. The lowest
// coordinate bits weigh most, so neighbouring cells get thresholds far apart. For n = 4, cell (1,
// 0) gives 4 * 2 + 0 = 8, or 0.5, and cell (2, 0) gives 4 * 0 + 2 = 2, or 0.125. The result stays
// below 1.
float bayer(std::uint32_t x, std::uint32_t y, std::uint32_t n) {
  constexpr std::uint32_t base[] = {0, 2, 3, 1};
  std::uint32_t v = base[(x % 2) + 2 * (y % 2)];
  for (std::uint32_t s = 2; s < n; s *= 2) v = 4 * v + base[((x / s) % 2) + 2 * ((y / s) % 2)];
  return static_cast<float>(v) / static_cast<float>(n * n);
}

// Compares squared distances in encoded 0 to 255 space, so colour must be on that scale as well.
Rgb nearest(const Params& params, Rgb colour) {
  const std::span<const std::uint32_t> entries = palette(params);
  Rgb best = entry(entries[0]);
  float best_d = INFINITY;
  for (std::uint32_t c : entries) {
    const Rgb e = entry(c);
    const float d = (colour[0] - e[0]) * (colour[0] - e[0]) +
                    (colour[1] - e[1]) * (colour[1] - e[1]) +
                    (colour[2] - e[2]) * (colour[2] - e[2]);
    // The strict comparison keeps the earlier entry on a tie, as the shader does.
    if (d < best_d) {
      best_d = d;
      best = e;
    }
  }
  return best;
}

// Turns a palette colour into a premultiplied linear texel, or into nothing. Shared by dither and
// diffuse, so the mask and transparency settings act alike in both.
cpu::Texel dither_output(const cpu::Texel& source, Rgb colour, const Params& params, float a) {
  const float mask = std::round(params.at(4));
  // Red alone is enough: the result is used only when the palette is black and white.
  const bool white = colour[0] > 127.5F;
  if (mask > 0) {
    // Mask 1 keeps the pixels that came out white, any higher mask those that came out black. The
    // kept pixels show the source colour, not the palette's.
    if (a <= 0 || white != (mask == 1)) return {0, 0, 0, 0};
    const Rgb u = cpu::k::unpremul(source);
    return {u[0] * a, u[1] * a, u[2] * a, a};
  }
  const float tc = std::round(params.at(6));
  // With the two-colour palette, a setting of 1 removes black and 2 removes white.
  if (params.at(1) < 0.5F && tc > 0 && white == (tc == 2)) return {0, 0, 0, 0};
  return {cpu::k::srgb_to_linear1(colour[0] / 255) * a,
          cpu::k::srgb_to_linear1(colour[1] / 255) * a,
          cpu::k::srgb_to_linear1(colour[2] / 255) * a, a};
}

// Ordered, random and plain quantising for one pixel. Colour and threshold are taken per cell, so
// a cell is one flat block, while alpha by default comes from the pixel itself and keeps the
// outline at full resolution.
cpu::Texel dither(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                  std::uint32_t x, std::uint32_t y) {
  const float here = image.get(x, y)[3];
  if (here <= 0) return {0, 0, 0, 0};
  const float size = std::max(params.at(2), 1.0F);
  const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
  const cpu::Vec2 cell = floor2({l[0] / size, l[1] / size});
  // Sampling at the cell's centre gives all its pixels the same input.
  const cpu::Texel k =
      cpu::k::sample_layer(ctx, image, {(cell[0] + 0.5F) * size, (cell[1] + 0.5F) * size});
  const Rgb e = encoded(k);
  const float method = std::round(params.at(0));
  const std::int32_t cx = to_i32(cell[0]);
  const std::int32_t cy = to_i32(cell[1]);
  // The neutral threshold: it cancels the - 0.5 below, so methods without a pattern add no offset.
  float t = 0.5F;
  if (method == 3) {
    t = cpu::k::hash2({cx, cy}, to_u32(params.at(3)));
  } else if (method < 3) {
    // Methods 0, 1 and 2 give matrices of 2, 4 and 8. The max keeps a negative method from
    // reaching the unsigned conversion.
    const auto n =
        static_cast<std::int32_t>(2U << static_cast<std::uint32_t>(std::max(method, 0.0F)));
    // Cells left of or above the layer have negative indices and % keeps the sign: for n = 4, -1
    // gives -1, then 3, so the pattern repeats without a break at the origin.
    const auto mod = [n](std::int32_t v) { return static_cast<std::uint32_t>(((v % n) + n) % n); };
    t = bayer(mod(cx), mod(cy), static_cast<std::uint32_t>(n));
  }
  Rgb q{};
  for (std::size_t c = 0; c < 3; ++c) {
    // A mid grey of 0.5 with threshold 0.25 becomes 0.25 * 255 = 63.75, floors to 63 and lands on
    // black; with 0.75 it becomes 191 and lands on white.
    const float v = std::clamp(e[c] + t - 0.5F, 0.0F, 1.0F) * 255;
    q[c] = method == 4 ? std::floor(v + 0.5F) : std::floor(v);
  }
  // With alpha dithering on, the same threshold decides coverage: a cell with alpha 0.5 is opaque
  // where t is at least 0.5 and empty elsewhere.
  const float a = params.at(5) >= 0.5F ? (k[3] + t >= 1 ? 1.0F : 0.0F) : here;
  return dither_output(image.get(x, y), nearest(params, q), params, a);
}

// Error diffusion in three passes: sample one colour per cell, quantise the cells in reading order
// while pushing the error onward, then look up the finished cell for each pixel. Call it only when
// uses_diffusion holds.
cpu::Image diffuse(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx) {
  const cpu::Vec2 layer = ctx.layer_size();
  const float size = std::max(params.at(2), 1.0F);
  // At least one cell, so the cols - 1 below cannot wrap, and at most 16384 to bound the grid.
  const auto cols =
      static_cast<std::size_t>(std::clamp(std::ceil(layer[0] / size), 1.0F, 16384.0F));
  const auto rows =
      static_cast<std::size_t>(std::clamp(std::ceil(layer[1] / size), 1.0F, 16384.0F));
  const bool alpha = params.at(5) >= 0.5F;
  // Half a texel in layer units.
  const float h = 0.5F / ctx.density;
  std::vector<std::array<float, 4>> cells(cols * rows);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) {
      // The last cell can overhang the layer. With a width of 10, a size of 4 and a density of 1,
      // the third centre falls at 10 and is pulled back to 9.5. The inner max keeps the upper
      // bound from dropping below the lower one, which std::clamp requires.
      const float sx =
          std::clamp((static_cast<float>(j) + 0.5F) * size, h, std::max(layer[0] - h, h));
      const float sy =
          std::clamp((static_cast<float>(i) + 0.5F) * size, h, std::max(layer[1] - h, h));
      const cpu::Texel k = cpu::k::sample_layer(ctx, image, {sx, sy});
      const Rgb e = encoded(k);
      cells[i * cols + j] = {std::round(e[0] * 255), std::round(e[1] * 255), std::round(e[2] * 255),
                             std::round(std::clamp(k[3], 0.0F, 1.0F) * 255)};
    }
  // Relies on slot 0 being at least 5 after rounding, since a smaller value has no valid unsigned
  // index. Method 6 gives index 1, Floyd–Steinberg.
  const auto m = static_cast<std::size_t>(std::min(std::round(params.at(0)), 13.0F)) - 5;
  const Kernel& kernel = kernels[std::min<std::size_t>(m, std::size(kernels) - 1)];
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) {
      // A reference into the grid, so the error has to be computed before the cell is overwritten
      // with its result.
      auto& cur = cells[i * cols + j];
      const Rgb p = nearest(params, {cur[0], cur[1], cur[2]});
      // Without alpha dithering, alpha stays as sampled and its error is zero, so nothing spreads
      // in the fourth channel.
      const float a = alpha ? (cur[3] >= 128 ? 255.0F : 0.0F) : cur[3];
      const std::array<float, 4> err{cur[0] - p[0], cur[1] - p[1], cur[2] - p[2],
                                     alpha ? cur[3] - a : 0.0F};
      cur = {p[0], p[1], p[2], a};
      for (int r = 0; r < kernel.count; ++r) {
        const std::size_t ni = i + static_cast<std::size_t>(r);
        if (ni >= rows) break;
        for (int dx = -2; dx <= 2; ++dx) {
          const int w = kernel.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(dx + 2)];
          if (w == 0) continue;
          // Signed, so that a step off the left edge shows up as negative rather than wrapping.
          const auto nj = static_cast<std::ptrdiff_t>(j) + dx;
          if (nj < 0 || nj >= static_cast<std::ptrdiff_t>(cols)) continue;
          // Every share is rounded and clamped as it is added, so cells stay whole numbers from 0
          // to 255 and the order of additions matters. An error of 100 with weight 7 of 16 adds
          // 43.75, taking a cell from 50 to 94.
          auto& n = cells[ni * cols + static_cast<std::size_t>(nj)];
          for (std::size_t c = 0; c < 4; ++c)
            n[c] = std::clamp(std::round(n[c] + err[c] * static_cast<float>(w) /
                                                    static_cast<float>(kernel.divisor)),
                              0.0F, 255.0F);
        }
      }
    }
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    const cpu::Texel& s = image.get(x, y);
    // Pixels in the padding around the layer have no cell and keep their source value.
    if (!(l[0] >= 0 && l[1] >= 0 && l[0] < layer[0] && l[1] < layer[1])) return s;
    // The min covers a grid that was capped at 16384 cells: pixels beyond it reuse the last one.
    const auto j = std::min(static_cast<std::size_t>(l[0] / size), cols - 1);
    const auto i = std::min(static_cast<std::size_t>(l[1] / size), rows - 1);
    const auto& c = cells[i * cols + j];
    return dither_output(s, {c[0], c[1], c[2]}, params, alpha ? c[3] / 255 : s[3]);
  });
}

// The built-in bitmap glyphs, with 16 samples per pixel to smooth their edges. Each sample finds
// its own cell, so a pixel on a cell border blends both.
cpu::Texel ascii(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                 std::uint32_t x, std::uint32_t y) {
  const std::span<const float> p = params.values;
  const float ch = std::max(p[0], 1.0F);
  const float cw = 0.6F * ch;
  const Rgb ink = cpu::k::srgb_to_linear({p[5], p[6], p[7]});
  const Rgb paper = cpu::k::srgb_to_linear({p[9], p[10], p[11]});
  const cpu::Vec2 base = ctx.to_layer({static_cast<float>(x), static_cast<float>(y)});
  cpu::Texel sum{0, 0, 0, 0};
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      // Sample offsets are 0.125, 0.375, 0.625 and 0.875 of a pixel, divided by density to get
      // layer units.
      const cpu::Vec2 l{base[0] + (static_cast<float>(sx) + 0.5F) * 0.25F / ctx.density,
                        base[1] + (static_cast<float>(sy) + 0.5F) * 0.25F / ctx.density};
      const cpu::Vec2 cell = floor2({l[0] / cw, l[1] / ch});
      const cpu::Texel k =
          cpu::k::sample_layer(ctx, image, {(cell[0] + 0.5F) * cw, (cell[1] + 0.5F) * ch});
      // A skipped sample still counts in the fixed 1/16 weight, so it lowers the pixel's alpha.
      if (k[3] <= 0) continue;
      const Rgb u = cpu::k::unpremul(k);
      const Rgb e = encoded(k);
      float b = std::clamp((0.2126F * e[0] + 0.7152F * e[1] + 0.0722F * e[2]) * k[3] * p[1] + p[2],
                           0.0F, 1.0F);
      if (p[3] >= 0.5F) b = 1 - b;
      // Brightness 0.55 gives level 5. A full 1.0 would give 10, one past the table, hence the
      // min.
      const auto level = static_cast<std::size_t>(std::min(std::floor(b * 10), 9.0F));
      // The cell is split 6 by 8 but glyphs are 5 by 7, so the last column and row stay empty as
      // spacing.
      const float gx = std::floor((l[0] / cw - cell[0]) * 6);
      const float gy = std::floor((l[1] / ch - cell[1]) * 8);
      const bool on =
          gx >= 0 && gx < 5 && gy >= 0 && gy < 7 &&
          ((glyphs[level][static_cast<std::size_t>(gy)] >> (4 - static_cast<int>(gx))) & 1) != 0;
      cpu::Texel t{0, 0, 0, 0};
      if (on) {
        const Rgb c = p[4] >= 0.5F ? u : ink;
        t = {c[0] * k[3], c[1] * k[3], c[2] * k[3], k[3]};
      } else if (p[8] >= 0.5F) {
        t = {paper[0] * k[3], paper[1] * k[3], paper[2] * k[3], k[3]};
      }
      sum = cpu::k::add(sum, cpu::k::scale(t, 1.0F / 16));
    }
  return sum;
}

// An analogue video look: shift the row sideways, smear luma and chroma separately, rotate the
// hue, add noise, then convert back to RGB. Most offsets are multiplied by u, so the look scales
// with layer height.
cpu::Texel signal(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                  std::uint32_t x, std::uint32_t y) {
  const std::span<const float> p = params.values;
  const cpu::Vec2 size = ctx.layer_size();
  // One line of a 480-line picture, never less than one layer unit: a height of 960 gives 2.
  const float u = std::max(size[1] / 480, 1.0F);
  const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
  const float rowf = std::floor(l[1] / u);
  const std::int32_t row = to_i32(rowf);
  const std::uint32_t frame = to_u32(p[0]);
  // The frame number is mixed into the seed so the noise changes from frame to frame; unsigned
  // overflow simply wraps.
  const std::uint32_t seed = to_u32(p[1]) + frame * 7919U;
  // Depends only on row and frame, so a whole line moves together: a slow drift over neighbouring
  // rows plus a small independent jump per row.
  const float jit =
      (cpu::k::value_noise({rowf * 0.15F, static_cast<float>(frame) * 0.37F}, seed) - 0.5F) * 2 *
          p[8] * 6 * u +
      (cpu::k::hash2({row, 3}, seed) - 0.5F) * p[8] * 1.5F * u;
  const float band = p[11] * u;
  const float db = size[1] - l[1];
  // Rises from 0 at the band's top to 1 at the layer's bottom edge. With a band of 20 and a
  // distance of 5 it is 0.75, and the squared shift below uses 0.5625.
  const float in_band = band > 0 && db < band ? 1 - db / band : 0.0F;
  const float sx = l[0] - jit - p[9] * u * in_band * in_band;
  const auto at = [&](float lx) { return cpu::k::sample_layer(ctx, image, {lx, l[1]}); };
  // Alpha is read once at the shifted position and reused for the output, so the blurs do not
  // widen the outline.
  const float alpha = at(sx)[3];
  if (alpha <= 0) return {0, 0, 0, 0};
  constexpr float weights[] = {0.4F, 0.3F, 0.2F, 0.1F};
  cpu::Texel lum{0, 0, 0, 0};
  // Taps go only to the left, so detail trails off to the right. The weights add up to 1, which
  // keeps flat areas at their brightness.
  for (int i = 0; i < 4; ++i)
    lum =
        cpu::k::add(lum, cpu::k::scale(at(sx - static_cast<float>(i) * p[2] * 2 * u), weights[i]));
  const float big_y = yiq(encoded(lum))[0];
  const float ghost = yiq(encoded(at(sx - p[7] * 1.5F * u)))[0];
  float yv = big_y + (big_y - ghost) * 0.15F;
  cpu::Texel chroma{0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    chroma = cpu::k::add(chroma,
                         cpu::k::scale(at(sx - (p[3] * u + static_cast<float>(j) * 2 * u)), 0.25F));
  const Rgb c = yiq(encoded(chroma));
  // Slot 4 counts half turns: 1 rotates the chroma by 180 degrees.
  const float a = p[4] * std::numbers::pi_v<float>;
  const float i2 = c[1] * std::cos(a) - c[2] * std::sin(a);
  const float q2 = c[1] * std::sin(a) + c[2] * std::cos(a);
  const float ns = p[6] * 6 * u;
  yv += (cpu::k::fbm({l[0] / ns, l[1] / ns}, seed, 5, 0.53F) - 0.5F) * p[5] * 0.6F;
  const std::array<std::int32_t, 2> cell{to_i32(std::floor(l[0] / u)), row};
  // Bright specks. At amount 0 the threshold is 1, and at amount 1 it falls to 0.985. The offsets
  // 17 and 29 give the specks and the band noise separate random draws.
  if (cpu::k::hash2(cell, seed + 17) > 1 - p[5] * 0.015F) yv += 0.6F;
  yv += (cpu::k::hash2(cell, seed + 29) - 0.5F) * p[10] * in_band * 0.8F;
  const Rgb rgb{std::clamp(yv + 0.956F * i2 + 0.619F * q2, 0.0F, 1.0F),
                std::clamp(yv - 0.272F * i2 - 0.647F * q2, 0.0F, 1.0F),
                std::clamp(yv - 1.106F * i2 + 1.703F * q2, 0.0F, 1.0F)};
  const Rgb lin = cpu::k::srgb_to_linear(rgb);
  return {lin[0] * alpha, lin[1] * alpha, lin[2] * alpha, alpha};
}

// Chooses the path. The two early returns must come before the per-pixel loop: ascii with a font
// or an atlas is drawn by another renderer, and diffusion cannot be computed one pixel at a time.
cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  if (k == 1 && (params.get("font") >= 0.5F || params.data("glyphAtlas") != nullptr))
    return fx::ascii::render(image, params, ctx);
  if (k == 0 && uses_diffusion(params)) return diffuse(image, params, ctx);
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    if (k == 0) return dither(image, params, ctx, x, y);
    if (k == 1) return ascii(image, params, ctx, x, y);
    return signal(image, params, ctx, x, y);
  });
}

// How far a member can draw from its source. For signal it adds up the reach of each offset: 6 *
// p[2] is the last luma tap (3 * 2), and |p[3]| + 6 the last chroma tap. With a height of 960,
// p[2] = 1 and the other settings at 0, this gives 2 * 12 = 24. A wider offset in signal needs a
// larger term here.
float padding(const Params& params, LayerSize size) {
  const std::uint32_t k = kind(*params.info);
  if (k == 0) return 0;
  const std::span<const float> p = params.values;
  if (k == 1) return p[0];
  const float u = std::max(size[1] / 480, 1.0F);
  return u * (1.5F * p[7] + 7.5F * p[8] + std::abs(p[9]) + 6 * p[2] + std::abs(p[3]) + 6);
}

// Rounds the same way as diffuse, so 4.5 already counts as method 5.
bool uses_diffusion(const Params& params) { return std::round(params.get("method")) >= 5; }

const Family FAMILY{"retro", rows::retro, modules, &padding, &cpu};

}  // namespace retro
}  // namespace deck_effects::fx
