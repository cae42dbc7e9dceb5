/*
 * Computes image warps on the CPU by working backwards: for each output pixel it finds the layer
 * position to read and samples the image there. cpu() turns the effect id into a kind number and
 * takes one of three routes: a list of liquify strokes, a displacement map, or the formulas in
 * warp(). The kind numbers, parameter slots and constants are the same as in the WGSL module, so a
 * change on one side needs the same change on the other. padding() tells how far an effect can
 * reach past the layer's edge.
 */
#include "deck_effects/fx/warp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "deck_effects/padding.hpp"
#include "deck_model/effect_data.hpp"
#include "rows.hpp"
#include "warp_wgsl.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::warp {
namespace {

constexpr std::string_view warp_entries[] = {"warp"};
// The warp source calls helpers it doesn't define, such as slot, rotate and store_warped, so it
// has to be joined with the other two packages.
constexpr ShaderModuleSpec modules[] = {
    {"warp", wgsl::Joined<wgsl::warp, wgsl::geometry, wgsl::common>::value, warp_entries},
};

using cpu::Vec2;
constexpr float pi = std::numbers::pi_v<float>;
constexpr float tau = 2 * pi;

float radians(float degrees) { return degrees * pi / 180; }
float length(Vec2 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
// Floor, unlike std::fmod, keeps the result from 0 up to d for negative v too: positive_mod(-0.5,
// 2) is 1.5. d must be above 0.
float positive_mod(float v, float d) { return v - d * std::floor(v / d); }
// A triangle wave 0 -> 1 -> 0 of period 2.
float mirror(float v) { return 1 - std::abs(cpu::k::fract(v * 0.5F) * 2 - 1); }
Vec2 add(Vec2 a, Vec2 b) { return {a[0] + b[0], a[1] + b[1]}; }
Vec2 sub(Vec2 a, Vec2 b) { return {a[0] - b[0], a[1] - b[1]}; }
Vec2 mul(Vec2 a, float s) { return {a[0] * s, a[1] * s}; }

// A brush of mode 0 push, 1 twirl, 2 pinch, 3 bloat (others leave p) from s
// to e of radius r and strength st.
Vec2 brush(Vec2 p, Vec2 s, Vec2 e, float r, float st, std::uint32_t mode) {
  // The brush is centred on the stroke's end; the start matters only to push.
  const Vec2 q = sub(p, e);
  const float d = length(q);
  // This also catches r = 0 before the division below.
  if (d >= r) return p;
  // The weight is 1 at the centre and reaches 0 at the rim with no slope, so no ring shows there.
  // Halfway out, u is 0.75 and w is 0.5625.
  const float u = 1 - (d / r) * (d / r);
  const float w = u * u;
  switch (mode) {
    case 0:
      // The source lies back along the stroke, which makes the picture seem to move from s to e.
      return sub(p, mul(sub(e, s), st * w));
    case 1:
      return add(e, cpu::k::rotate2(q, -st * pi * w));
    case 2:
      // Reading from farther out, up to 1.65 times the distance, draws the picture in towards the
      // centre.
      return add(e, mul(q, 1 + st * 0.65F * w));
    case 3:
      // For strengths up to 1 the factor stays at 0.35 or more; the floor stops a greater strength
      // from turning the picture inside out.
      return add(e, mul(q, std::max(1 - st * 0.65F * w, 0.05F)));
    default:
      return p;
  }
}

// Must run before std::clamp, which lets NaN through.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

const Family FAMILY{"warp", rows::warp, modules, &padding, &cpu};

// The position in ids is the kind number that warp(), cpu() and the shader switch on, so a new id
// must not shift the others. An unknown id ends the program.
std::uint32_t kind(const EffectInfo& info) {
  constexpr std::string_view ids[] = {
      "vortex",    "zig_zag", "glass",           "triangle_kaleidoscope",
      "snowflake", "tessera", "pinwheel",        "shutters",
      "brickwork", "liquify", "displacement_map"};
  for (std::uint32_t i = 0; i < std::size(ids); ++i)
    if (info.id == ids[i]) return i;
  std::fprintf(stderr, "warp\n");
  std::abort();
}

// Keeps a position at least half an output pixel inside the layer: at density 2 and width 100, x
// stays within 0.25 to 99.75. The inner max keeps the upper bound from dropping below the lower
// one on a layer thinner than a pixel, which std::clamp doesn't allow.
Vec2 clamp_frame(Vec2 position, Vec2 size, float density) {
  const float h = 0.5F / density;
  return {std::clamp(position[0], h, std::max(size[0] - h, h)),
          std::clamp(position[1], h, std::max(size[1] - h, h))};
}

// Returns the layer position to read for l, l itself where the effect doesn't reach, or nothing
// where the pixel is to be transparent. The meaning of p depends on the kind.
std::optional<Vec2> warp(std::uint32_t kind, std::span<const float> p, Vec2 size, Vec2 l,
                         float density) {
  if (kind >= 10) return l;
  // Kinds 0 to 2 may draw outside the layer, which is why padding() gives them room; the later
  // ones fill just the frame.
  if (kind >= 3 && (l[0] < 0 || l[1] < 0 || l[0] > size[0] || l[1] > size[1])) return std::nullopt;
  const float m = std::min(size[0], size[1]);
  // Kinds 2, 7, 8 and 9 use slots 0 and 1 for other values and must not read c or q.
  const Vec2 c{p[0] * size[0], p[1] * size[1]};
  const Vec2 q = sub(l, c);
  switch (kind) {
    case 0: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      const float t = length(q) / r0;
      if (t >= 1) return l;
      // The fourth power gathers the turn near the centre: halfway out, only 1/16 of the angle is
      // left.
      const float k = 1 - t;
      return add(c, cpu::k::rotate2(q, -radians(p[3]) * k * k * k * k));
    }
    case 1: {
      const float r0 = p[2] * m;
      const float d = length(q);
      // Leaves the centre alone because of the division by d below, and a radius of 0 ends here
      // too.
      if (d <= 0.00001F || d >= r0) return l;
      const float t = d / r0;
      // Fades the wave over the outer quarter, so it joins the untouched picture at the rim.
      const float fall = 1 - cpu::k::smoothstep(0.75F, 1, t);
      const float disp = std::sin(t * p[4] * tau + radians(p[5])) * p[3] * m * fall;
      // The max stops a strong inward wave from carrying the position through the centre to the
      // other side.
      return add(c, mul(q, std::max(d + disp, 0.0F) / d));
    }
    case 2: {
      const Vec2 n = mul(l, p[1] / m);
      // Negative values are raised to 0 first, as converting them to unsigned is undefined.
      const auto seed = static_cast<std::uint32_t>(std::max(std::round(p[2]), 0.0F));
      float nx = cpu::k::value_noise(n, seed) * 2 - 1;
      // Another offset and seed keep the y noise from repeating the x noise.
      float ny = cpu::k::value_noise({n[0] + 19.17F, n[1] + 7.31F}, seed + 41) * 2 - 1;
      nx = nx * 0.72F + std::sin((n[1] + ny) * 5.1F) * 0.28F;
      // This uses the nx already updated above, as the shader does; swapping the two lines would
      // change the pattern. The weights 0.72 and 0.28 sum to 1, so the sine adds no reach.
      ny = ny * 0.72F + std::sin((n[0] + nx) * 4.7F) * 0.28F;
      return add(l, mul({nx, ny}, p[0] * m));
    }
    case 3: {
      const float s = std::max(std::abs(p[2]), 0.01F) * m;
      const float r = radians(p[3]);
      Vec2 u = mul(cpu::k::rotate2(q, -r), 1 / s);
      const float row = std::floor(u[1] * 0.8660254F);
      // Shifts odd rows by half a tile. Taking abs first gives rows -1 and 1 the same shift.
      u[0] += positive_mod(std::abs(row), 2) * 0.5F;
      const Vec2 tile{mirror(u[0]), mirror(u[1])};
      // Puts the folded tile back in layer units around the centre, then adds a share of the
      // original offset: at p[4] = 0 one tile repeats everywhere, and higher values let the tiles
      // drift across the picture.
      const Vec2 q2 = add(cpu::k::rotate2(mul({tile[0] - 0.5F, tile[1] - 0.5F}, s), r),
                          mul(q, std::clamp(p[4], 0.0F, 1.0F)));
      return clamp_frame(add(c, q2), size, density);
    }
    case 4: {
      const float wedge = tau / 6;
      const float rot = radians(p[2]);
      // Folds the angle into one 60 degree wedge by way of a 120 degree period: 80 degrees becomes
      // 120 - 80 = 40, so neighbouring wedges mirror each other.
      float a = positive_mod(std::atan2(q[1], q[0]) - rot, 2 * wedge);
      if (a > wedge) a = 2 * wedge - a;
      Vec2 q2 = mul({std::cos(a + rot), std::sin(a + rot)}, length(q));
      const float d = length(q2);
      // Wraps the distance so that the pattern starts again at each ring; the test avoids 0 / 0 at
      // the centre.
      if (d > 0) q2 = mul(q2, positive_mod(d, std::max(std::abs(p[3]), 0.02F) * m) / d);
      return clamp_frame(add(c, q2), size, density);
    }
    case 5: {
      const float s = std::max(std::abs(p[2]), 0.01F) * m;
      const float r = radians(p[3]);
      const Vec2 u = mul(cpu::k::rotate2(q, -r), 1 / s);
      // Mirrored tiles meet edge to edge with equal colours, while plain repeats jump from the far
      // side to the near one.
      const Vec2 tile = p[4] >= 0.5F ? Vec2{mirror(u[0]), mirror(u[1])}
                                     : Vec2{cpu::k::fract(u[0]), cpu::k::fract(u[1])};
      return clamp_frame(add(c, cpu::k::rotate2(mul({tile[0] - 0.5F, tile[1] - 0.5F}, s), r)), size,
                         density);
    }
    case 6: {
      // At least 2 blades, so the wedge below is always a usable divisor.
      const float blades = std::clamp(std::round(std::abs(p[2])), 2.0F, 64.0F);
      const float rot = radians(p[3]);
      const float d = length(q);
      const float wedge = tau / blades;
      const float base = std::atan2(q[1], q[0]) - rot;
      float a = positive_mod(base - p[4] * d / m, wedge);
      // Odd wedges run backwards: with 6 blades, no rotation and no twist, 80 degrees leaves 20 in
      // wedge 1 and becomes 40.
      if (positive_mod(std::floor(base / wedge), 2) >= 1) a = wedge - a;
      a += rot;
      return clamp_frame(add(c, mul({std::cos(a), std::sin(a)}, d)), size, density);
    }
    case 7: {
      const Vec2 h{size[0] / 2, size[1] / 2};
      const float a = radians(p[1]);
      const float w = std::max(std::abs(p[0]), 0.005F) * m;
      Vec2 u = cpu::k::rotate2(sub(l, h), -a);
      const float s = std::floor(u[0] / w);
      const bool even = positive_mod(s, 2) < 1;
      u[1] += (even ? 1.0F : -1.0F) * p[2] * m;
      // Mirrors odd strips within themselves: for w = 10 and s = 1, 13 becomes 20 - 3 = 17.
      if (!even) u[0] = (s + 1) * w - (u[0] - s * w);
      return clamp_frame(add(h, cpu::k::rotate2(u, a)), size, density);
    }
    case 8: {
      const float bw = std::max(std::abs(p[0]), 0.01F);
      const float bh = std::max(std::abs(p[1]), 0.01F);
      const Vec2 v{l[0] / size[0], l[1] / size[1]};
      const float row = std::floor(v[1] / bh);
      // Works in fractions of the layer, so each brick holds the whole frame: with bw = 0.25 and
      // no row shift, 0.3 across gives 1.2, which reads 20% across the layer.
      const Vec2 t{v[0] / bw + positive_mod(std::abs(row), 2) * p[2], v[1] / bh};
      const Vec2 tile = p[3] >= 0.5F ? Vec2{mirror(t[0]), mirror(t[1])}
                                     : Vec2{cpu::k::fract(t[0]), cpu::k::fract(t[1])};
      return clamp_frame({tile[0] * size[0], tile[1] * size[1]}, size, density);
    }
    default: {
      Vec2 at = l;
      // Four brushes of seven values each, so p needs 28. They run last to first because the path
      // goes from the result back to the source, and the last brush must be undone first.
      for (int b = 3; b >= 0; --b) {
        const std::span<const float> brush_p = p.subspan(static_cast<std::size_t>(7 * b), 7);
        const float mode = std::round(brush_p[0]);
        at = brush(at, {brush_p[1] * size[0], brush_p[2] * size[1]},
                   {brush_p[3] * size[0], brush_p[4] * size[1]}, std::max(brush_p[5], 0.0001F) * m,
                   std::clamp(brush_p[6], -1.0F, 1.0F),
                   mode >= 0 && mode <= 2 ? static_cast<std::uint32_t>(mode) : 3);
      }
      return clamp_frame(at, size, density);
    }
  }
}

// Packs a stroke into the two texels the shader reads: start and end, then radius, strength and
// mode. Coordinates may lie up to one layer size outside the frame. The scale is applied after the
// radius is limited, so the stored radius can exceed 2.
StrokeRow stroke_row(const deck_model::effect_data::LiquifyStroke& stroke, float radius_scale) {
  const auto coord = [](float v) { return std::clamp(finite_or(v, 0.5F), -1.0F, 2.0F); };
  return {
      {{coord(stroke.start[0]), coord(stroke.start[1]), coord(stroke.end[0]), coord(stroke.end[1])},
       {std::clamp(finite_or(stroke.radius, 0), 0.0F, 2.0F) * radius_scale,
        std::clamp(finite_or(stroke.strength, 0), -1.0F, 1.0F), static_cast<float>(stroke.mode),
        0}}};
}

// Radii are fractions of the shorter side, so a layer whose shape differs from the reference needs
// a correction. From 200 by 100 to 400 by 100 the result is 100 * 2 / 100 = 2, doubling the radius
// with the wider axis. A missing or unusable reference gives 1.
float radius_scale(const deck_model::effect_data::LiquifyStrokes& strokes, Vec2 size) {
  if (!strokes.reference_size) return 1;
  const auto [rw, rh] = *strokes.reference_size;
  if (!(std::isfinite(rw) && std::isfinite(rh) && rw > 0 && rh > 0)) return 1;
  return std::min(rw, rh) * std::max(size[0] / rw, size[1] / rh) /
         std::max(std::min(size[0], size[1]), 0.0001F);
}

// Null when the data is absent or of another type; cpu() then uses the four brushes in the
// parameters. The pointer is borrowed.
const deck_model::effect_data::LiquifyStrokes* strokes(const Params& params) {
  const auto* data = params.data("strokes");
  return data ? std::get_if<deck_model::effect_data::LiquifyStrokes>(&data->value) : nullptr;
}

Vec2 apply_stroke(Vec2 position, Vec2 size, const StrokeRow& row) {
  const float m = std::min(size[0], size[1]);
  const float mode = row[1][2];
  // Written as a negation so that NaN is refused too, before the conversion to unsigned.
  if (!(mode >= 0 && mode <= 3)) return position;
  return brush(position, {row[0][0] * size[0], row[0][1] * size[1]},
               {row[0][2] * size[0], row[0][3] * size[1]}, row[1][0] * m, row[1][1],
               static_cast<std::uint32_t>(mode));
}

// Blends the four nearest texels, whose centres lie at half positions: x = 2.0 falls midway
// between texels 1 and 2. Both sides of the map must be above 0.
cpu::Texel map_sample(const cpu::Image& map, Vec2 position, bool wrap) {
  const auto w = static_cast<std::int64_t>(map.width);
  const auto h = static_cast<std::int64_t>(map.height);
  const float qx = position[0] - 0.5F;
  const float qy = position[1] - 0.5F;
  const float fx = std::floor(qx);
  const float fy = std::floor(qy);
  const float tx = qx - fx;
  const float ty = qy - fy;
  const auto index = [&](float v, std::int64_t n) {
    // Limited first, since converting a float outside the integer's range is undefined.
    const auto i = static_cast<std::int64_t>(std::clamp(v, -1e9F, 1e9F));
    // The second % brings negatives back into range: for n = 4, -1 becomes 3.
    return wrap ? ((i % n) + n) % n : std::clamp<std::int64_t>(i, 0, n - 1);
  };
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return map.get(static_cast<std::uint32_t>(index(static_cast<float>(x), w)),
                   static_cast<std::uint32_t>(index(static_cast<float>(y), h)));
  };
  const auto x0 = static_cast<std::int64_t>(std::clamp(fx, -1e9F, 1e9F));
  const auto y0 = static_cast<std::int64_t>(std::clamp(fy, -1e9F, 1e9F));
  const cpu::Texel top = cpu::k::mix(at(x0, y0), at(x0 + 1, y0), tx);
  const cpu::Texel bottom = cpu::k::mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
  return cpu::k::mix(top, bottom, ty);
}

Vec2 displaced(std::span<const float> p, Vec2 size, const cpu::Image& map, Vec2 l) {
  const bool tile = p[4] >= 0.5F;
  const auto mw = static_cast<float>(map.width);
  const auto mh = static_cast<float>(map.height);
  // Tiling uses one map pixel per layer unit; otherwise the map is stretched over the layer.
  const Vec2 at = tile ? Vec2{positive_mod(l[0], mw), positive_mod(l[1], mh)}
                       : Vec2{l[0] / size[0] * mw, l[1] / size[1] * mh};
  const cpu::Texel s = map_sample(map, at, tile);
  // Colours are compared as sRGB values, so an encoded mid grey means no shift. Alpha is used as
  // it is.
  const auto enc = [](float v) { return cpu::k::linear_to_srgb1(std::clamp(v, 0.0F, 1.0F)); };
  const std::array<float, 3> e{enc(s[0]), enc(s[1]), enc(s[2])};
  const auto channel = [&](float choice) {
    const float c = std::round(choice);
    if (c <= 0) return e[0];
    if (c == 1) return e[1];
    if (c == 2) return e[2];
    if (c == 3) return s[3];
    return 0.2126F * e[0] + 0.7152F * e[1] + 0.0722F * e[2];
  };
  // A channel value of 0.5 stays put, 0 moves by -p[1] and 1 by +p[1]; 0.75 with p[1] = 20 moves
  // by 10.
  return {l[0] + (channel(p[2]) - 0.5F) * 2 * p[1], l[1] + (channel(p[3]) - 0.5F) * 2 * p[1]};
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images) {
  const std::uint32_t k = kind(*params.info);
  const Vec2 size = ctx.layer_size();
  if (const auto* data = k == 9 ? strokes(params) : nullptr) {
    // An empty list means no change and doesn't fall back to the brushes in the parameters.
    if (data->strokes.empty()) return image;
    const float scale = radius_scale(*data, size);
    // The rows are built once and then only read by the pixel callback.
    std::vector<StrokeRow> rows;
    rows.reserve(data->strokes.size());
    for (const auto& s : data->strokes) rows.push_back(stroke_row(s, scale));
    return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
      const Vec2 l = cpu::k::layer_pos(ctx, x, y);
      // Pixels outside the layer keep their content here, whereas warp() makes them transparent.
      if (l[0] < 0 || l[1] < 0 || l[0] >= size[0] || l[1] >= size[1]) return image.get(x, y);
      Vec2 at = l;
      // Newest stroke first, for the same reason as the brushes in warp(). The frame limit comes
      // after the loop, so positions between strokes may leave the layer.
      for (auto row = rows.rbegin(); row != rows.rend(); ++row) at = apply_stroke(at, size, *row);
      return cpu::k::sample_layer(ctx, image, clamp_frame(at, size, ctx.density));
    });
  }
  if (k == 10) {
    // A map with a zero side is no map.
    if (images.empty() || !images[0] || images[0]->width == 0 || images[0]->height == 0)
      return image;
    const cpu::Image& map = *images[0];
    return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
      return cpu::k::sample_layer(
          ctx, image, displaced(params.values, size, map, cpu::k::layer_pos(ctx, x, y)));
    });
  }
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const auto from = warp(k, params.values, size, cpu::k::layer_pos(ctx, x, y), ctx.density);
    if (!from) return {0, 0, 0, 0};
    return cpu::k::sample_layer(ctx, image, *from);
  });
}

// The reach follows each formula: the circle's overhang for the two radial effects, the amount
// times the shorter side for glass, and the plain scale for the map, whose shift is already in
// layer units. The others draw only inside the frame and need none.
float padding(const Params& params, LayerSize size) {
  const std::string_view id = params.id();
  const float m = std::min(size[0], size[1]);
  if (id == "vortex" || id == "zig_zag")
    return circle_overhang(size, center_px(params, size), m * params.get("radius"));
  if (id == "glass") return m * std::abs(params.get("amount"));
  if (id == "displacement_map") return std::abs(params.get("scale"));
  return 0;
}

}  // namespace deck_effects::fx::warp
