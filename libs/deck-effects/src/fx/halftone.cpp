/*
 * Renders the five halftone screens on the CPU, one output pixel at a time. Each pixel finds the
 * cell or ring it lies in, samples the layer once at that centre, turns the colour into an amount
 * of ink, and asks a coverage function how much of the pixel the dot or line fills. The coverage
 * then blends ink over white paper, or becomes the alpha itself. Four-ink printing repeats this on
 * four rotated grids. The numbers from kind() and the parameter indices are shared with the
 * shader, so both sides have to change together.
 */
#include "deck_effects/fx/halftone.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "deck_effects/padding.hpp"
#include "halftone_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::halftone {
namespace {

constexpr std::string_view halftone_entries[] = {"halftone"};
constexpr ShaderModuleSpec modules[] = {
    {"halftone", wgsl::Joined<wgsl::halftone, wgsl::common>::value, halftone_entries},
};

using Rgb = std::array<float, 3>;
constexpr float pi = std::numbers::pi_v<float>;

// Where a pixel sits in the rotated grid: the centre says where to sample the colour, the local
// offset says how far the pixel is from the dot or line.
struct Cell {
  cpu::Vec2 centre;  // layer points
  cpu::Vec2 local;   // cell units, in [-0.5, 0.5)
};

// Turns the point by -a about the pivot and divides by s, so that cells become unit squares and
// floor + 0.5 is a centre. With pivot 0, a 0, s 10 and l (23, 7), q is (2.3, 0.7), the centre (25,
// 5) and local (-0.2, 0.2).
Cell cell_at(cpu::Vec2 l, cpu::Vec2 pivot, float s, float a) {
  const cpu::Vec2 q0 = cpu::k::rotate2({l[0] - pivot[0], l[1] - pivot[1]}, -a);
  const cpu::Vec2 q{q0[0] / s, q0[1] / s};
  const cpu::Vec2 c{std::floor(q[0]) + 0.5F, std::floor(q[1]) + 0.5F};
  const cpu::Vec2 back = cpu::k::rotate2({c[0] * s, c[1] * s}, a);
  return {{back[0] + pivot[0], back[1] + pivot[1]}, {q[0] - c[0], q[1] - c[1]}};
}

// Ink is measured on the encoded luma, so white gives 0 and black gives 1.
float ink_of(Rgb c) { return 1 - std::clamp(lin2srgb1(cpu::k::luma(c)), 0.0F, 1.0F); }

float radians(float degrees) { return degrees * pi / 180; }

}  // namespace

// No padding is needed because the output alpha is the pixel's own alpha, at most scaled down by
// the coverage.
const Family FAMILY{"halftone", rows::halftone, modules, &no_padding, &cpu};

// These numbers pick the branches in cpu() and in the shader, which compares them with u[0].x. An
// id outside the list aborts the process.
std::uint32_t kind(const EffectInfo& info) {
  const std::string_view id = info.id;
  if (id == "dot_screen") return 0;
  if (id == "line_screen") return 1;
  if (id == "circular_screen") return 2;
  if (id == "hatched_screen") return 3;
  if (id == "cmyk_halftone") return 4;
  std::fprintf(stderr, "halftone\n");
  std::abort();
}

// Only negatives are cut here; values above 1 pass through, which is why ink_of clamps the result
// again.
float lin2srgb1(float v) { return cpu::k::linear_to_srgb1(std::max(v, 0.0F)); }

// A dot or line thinner than its soft edge fades with its area, so that no
// ink prints nothing rather than a half-covered speck.
float dot_coverage(float ink, float dist, float e) {
  // Written as a negation so that a NaN ink also returns 0.
  if (!(ink > 0)) return 0;
  // The dot's area pi r² equals the ink, as the cell has area 1: ink 0.5 gives r 0.399, and ink 1
  // gives 0.564, beyond the half width 0.5.
  const float r = std::sqrt(std::min(ink, 1.0F) / pi);
  // Squared below because area goes with the radius squared: r at half of e leaves a quarter of
  // the coverage.
  const float fade = std::min(r / e, 1.0F);
  return (1 - cpu::k::smoothstep(r - e, r + e, dist)) * fade * fade;
}

// The line's half width is half the ink, so ink 0.4 fills 40% of the cell across. The fade is
// linear here, since a line thins in one direction only.
float line_coverage(float ink, float t, float e) {
  if (!(ink > 0)) return 0;
  const float w = 0.5F * std::min(ink, 1.0F);
  return (1 - cpu::k::smoothstep(w - e, w + e, std::abs(t))) * std::min(w / e, 1.0F);
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  const std::span<const float> p = params.values;
  const cpu::Vec2 size = ctx.layer_size();
  const float s = std::max(p[0], 0.5F);
  // Half the soft edge in cell units. With s 8, density 2 and p[1] 1 it is 0.03125; a smaller p[1]
  // widens it, up to 20 times at the 0.05 limit.
  const float e = 0.5F / (s * ctx.density * std::max(p[1], 0.05F));
  // Kinds 2 and 4 hold the pivot in slots 4 and 5. The others use slot 4 for the angle, which
  // moves the pivot to 5 and 6.
  const std::size_t centre_slot = k == 2 || k == 4 ? 4 : 5;
  const cpu::Vec2 pivot{p[centre_slot] * size[0], p[centre_slot + 1] * size[1]};
  const auto colour_at = [&](cpu::Vec2 l) { return cpu::k::unpremul(cpu::k::sample_layer(ctx, image, l)); };
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const float here = image.get(x, y)[3];
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    if (k == 4) {
      // Grid angles of 15, 75, 0 and 45 degrees for cyan, magenta, yellow and black. Each ink is
      // the factor it leaves on the paper, so cyan takes out red.
      constexpr float offsets[] = {0.2617994F, 1.3089969F, 0, 0.7853982F};
      constexpr Rgb inks[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 0}};
      Rgb paper{1, 1, 1};
      for (std::size_t i = 0; i < 4; ++i) {
        // Each ink has its own grid, so the cell and its colour must be found again for each one.
        const Cell cell = cell_at(l, pivot, s, radians(p[2]) + offsets[i]);
        const Rgb c = colour_at(cell.centre);
        const Rgb en{lin2srgb1(c[0]), lin2srgb1(c[1]), lin2srgb1(c[2])};
        const float gray = 1 - std::max({en[0], en[1], en[2]});
        // A negative p[6] or p[7] means the shared amount in p[3] applies.
        const float black = gray * (p[6] >= 0 ? p[6] : p[3]);
        const float removed = gray * (p[7] >= 0 ? p[7] : p[3]);
        // With encoded (0.2, 0.4, 0.6) and p[3] 1, gray and removed are 0.4, so cyan is 0.4 / 0.6
        // = 0.667, yellow 0 and black 0.4. The lower limit on the divisor matters for full black,
        // where removed reaches 1.
        const float amount = i == 3 ? black : (1 - en[i] - removed) / std::max(1 - removed, 0.0001F);
        const float cov = dot_coverage(amount, std::hypot(cell.local[0], cell.local[1]), e);
        // Inks multiply, so overlapping dots darken each other whatever their order. This happens
        // in encoded values, hence the decoding before alpha is applied.
        for (std::size_t ch = 0; ch < 3; ++ch) paper[ch] *= cpu::k::mixf(1, inks[i][ch], cov);
      }
      return {cpu::k::srgb_to_linear1(paper[0]) * here, cpu::k::srgb_to_linear1(paper[1]) * here,
              cpu::k::srgb_to_linear1(paper[2]) * here, here};
    }
    Rgb sampled{};
    float cov = 0;
    if (k == 2) {
      const float dx = l[0] - pivot[0];
      const float dy = l[1] - pivot[1];
      const float d = std::hypot(dx, dy);
      // The middle radius of the ring the pixel is in: s 10 and d 23 give 25.
      const float ring = (std::floor(d / s) + 0.5F) * s;
      // At the pivot itself there is no direction to divide out, so a point to its right on the
      // first ring is sampled.
      const cpu::Vec2 at = d > 0 ? cpu::Vec2{pivot[0] + dx / d * ring, pivot[1] + dy / d * ring}
                                 : cpu::Vec2{pivot[0] + ring, pivot[1]};
      sampled = colour_at(at);
      cov = line_coverage(ink_of(sampled), d / s - std::floor(d / s) - 0.5F, e);
    } else {
      const Cell cell = cell_at(l, pivot, s, radians(p[4]));
      sampled = colour_at(cell.centre);
      const float ink = ink_of(sampled);
      if (k == 0) {
        cov = dot_coverage(ink, std::hypot(cell.local[0], cell.local[1]), e);
      } else if (k == 1) {
        cov = line_coverage(ink, cell.local[1], e);
      } else {
        // The larger of the two line sets, not their sum, keeps crossings within full coverage.
        cov = std::max(line_coverage(ink, cell.local[1], e), line_coverage(ink, cell.local[0], e));
      }
    }
    const Rgb ink = p[2] >= 0.5F ? sampled : Rgb{0, 0, 0};
    // Without paper the coverage goes into alpha, and the ink is premultiplied by it.
    if (p[3] >= 0.5F) {
      const float a = cov * here;
      return {ink[0] * a, ink[1] * a, ink[2] * a, a};
    }
    return {cpu::k::mixf(1, ink[0], cov) * here, cpu::k::mixf(1, ink[1], cov) * here,
            cpu::k::mixf(1, ink[2], cov) * here, here};
  });
}

}  // namespace deck_effects::fx::halftone
