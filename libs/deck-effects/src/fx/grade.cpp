/*
 * Grades colours in one of three ways: tone curves per channel, a gradient chosen by brightness,
 * or a 3D lookup table stored as tiles in an image. cpu unpremultiplies each visible pixel,
 * encodes it to sRGB in 0..1, and uses the encoded value as the lookup position. Curves and
 * gradients come from authored data when grade_data finds some, and otherwise from fixed parameter
 * slots. Lookup tables take another path: cube_to_image parses text into an 8-bit tiled image,
 * lut_texels decodes it to linear light, and lut recovers the cube's edge length with lut_size
 * before sampling.
 */
#include "deck_effects/fx/grade.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deck_effects/fx/paint.hpp"
#include "deck_effects/padding.hpp"
#include "grade_wgsl.hpp"
#include "paint_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::grade {
namespace {

constexpr std::string_view grade_entries[] = {"grade"};
// The entry name has to match a compute function in the joined text.
constexpr ShaderModuleSpec modules[] = {
    {"grade", wgsl::Joined<wgsl::grade, wgsl::paint, wgsl::common>::value, grade_entries},
};

using Rgb = std::array<float, 3>;
using Point = std::array<float, 2>;

// The family's encoding clamps to [0, 1].
float enc(float v) { return cpu::k::linear_to_srgb1(std::clamp(v, 0.0F, 1.0F)); }
float dec(float v) { return cpu::k::srgb_to_linear1(v); }

// Fritsch-Carlson tangents of points sorted by x with distinct x.
std::vector<float> tangents_of(std::span<const Point> p) {
  const std::size_t n = p.size();
  std::vector<float> m(n, 0);
  // Without two points there is no segment to take a slope from, and the index n - 2 below would
  // wrap around. Zero tangents leave a single point as a constant.
  if (n < 2) return m;
  std::vector<float> d(n - 1);
  // Slope of each segment. Equal x values would divide by zero here.
  for (std::size_t k = 0; k + 1 < n; ++k) d[k] = (p[k + 1][1] - p[k][1]) / (p[k + 1][0] - p[k][0]);
  // An end point touches one segment only and takes its slope.
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  // Averages the neighbouring slopes when they share a sign: 1 and 3 give 2. At a peak, a valley
  // or next to a flat segment the tangent is 0, so the curve does not overshoot the point.
  for (std::size_t k = 1; k + 1 < n; ++k) m[k] = d[k - 1] * d[k] > 0 ? (d[k - 1] + d[k]) / 2 : 0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // A flat segment needs zero tangents at both ends to stay flat, and the ratios below would
    // divide by zero.
    if (d[k] == 0) {
      m[k] = 0;
      m[k + 1] = 0;
      continue;
    }
    const float a = m[k] / d[k];
    const float b = m[k + 1] / d[k];
    const float r = std::sqrt(a * a + b * b);
    // Scales the pair of ratios back to length 3, which keeps the segment monotone. a = 4 and b =
    // 3 have length 5 and become 2.4 and 1.8. The new m[k + 1] is then the starting tangent that
    // the next segment checks, so the order of the loop matters.
    if (r > 3) {
      m[k] = 3 * a * d[k] / r;
      m[k + 1] = 3 * b * d[k] / r;
    }
  }
  return m;
}

// Cubic through y0 at t = 0 and y1 at t = 1. The tangents are slopes per unit of x, so h, the
// width of the segment, converts them to the 0..1 range of t. At t = 0.5 the result is the mean of
// y0 and y1 plus h * (m0 - m1) / 8.
float hermite(float y0, float y1, float m0, float m1, float h, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * m1;
}

std::array<float, 5> master_values(std::span<const float> p) { return {p[0], p[1], p[2], p[3], p[4]}; }
// The ends are pinned to 0 and 1, and only the three inner heights are stored: slots 5 to 7 for
// channel 0, 8 to 10 for channel 1 and 11 to 13 for channel 2.
std::array<float, 5> channel_values(std::span<const float> p, std::size_t c) {
  return {0, p[5 + 3 * c], p[6 + 3 * c], p[7 + 3 * c], 1};
}

// Returns null both when no control points are present and when the entry holds another type of
// data. The pointer refers to the stored value and gives the caller no ownership.
const deck_model::effect_data::EffectCurves* authored_curves(const Params& params) {
  const auto* data = params.data("controlPoints");
  return data ? std::get_if<deck_model::effect_data::EffectCurves>(&data->value) : nullptr;
}

// Bakes the curves into table_size entries, spaced so that the first is exactly x = 0 and the last
// exactly x = 1. A curve with no usable authored points falls back to its parameter slots, so a
// user may author one channel alone.
std::vector<cpu::Texel> curve_table(const Params& params, const deck_model::effect_data::EffectCurves& authored) {
  const std::span<const float> p = params.values;
  const ToneCurve master = ToneCurve::make(authored.master, master_values(p));
  const ToneCurve channels[] = {ToneCurve::make(authored.red, channel_values(p, 0)),
                                ToneCurve::make(authored.green, channel_values(p, 1)),
                                ToneCurve::make(authored.blue, channel_values(p, 2))};
  std::vector<cpu::Texel> table(table_size);
  for (std::uint32_t i = 0; i < table_size; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(table_size - 1);
    // The channel curve runs first and the master curve is applied to its result. Swapping them
    // would change the picture, since curves do not commute.
    for (std::size_t c = 0; c < 3; ++c) table[i][c] = master.sample(channels[c].sample(x));
    table[i][3] = 1;
  }
  return table;
}

struct GradientStop {
  Rgb colour;
  float location;
};

// Gradient from parameter slots: p[0] counts the stops beyond two, and each stop takes four slots
// from slot 1, three for colour and one for location. Four stops end at slot 16, so a p[0] above 2
// would run into slot 17, which cpu reads as the intensity.
Rgb fixed_gradient(std::span<const float> p, float lum) {
  const auto n = static_cast<std::size_t>(std::round(p[0])) + 2;
  std::vector<GradientStop> stops;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = 1 + 4 * i;
    GradientStop s{{p[b], p[b + 1], p[b + 2]}, std::clamp(p[b + 3], 0.0F, 1.0F)};
    // Stable insertion: equal locations keep their order.
    auto at = stops.end();
    while (at != stops.begin() && (at - 1)->location > s.location) --at;
    stops.insert(at, s);
  }
  // Also guarantees that the loop below starts with lum past the first stop, so t cannot be
  // negative.
  if (lum <= stops.front().location) return stops.front().colour;
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    // The strict comparison skips a segment of zero width. With stops at 0, 0.5, 0.5 and 1, a lum
    // of 0.5 starts at the third stop, which makes a hard edge.
    if (lum < stops[i + 1].location) {
      const float t = (lum - stops[i].location) / std::max(stops[i + 1].location - stops[i].location, 0.000001F);
      const auto& a = stops[i].colour;
      const auto& b = stops[i + 1].colour;
      return {cpu::k::mixf(a[0], b[0], t), cpu::k::mixf(a[1], b[1], t), cpu::k::mixf(a[2], b[2], t)};
    }
  }
  return stops.back().colour;
}

// Bilinear with the neighbours clamped to the image.
cpu::Texel sample_clamped(const cpu::Image& image, float x, float y) {
  // Pixel centres lie at half coordinates, so x = 2.5 reads pixel 2 with no share of its
  // neighbour.
  const float qx = x - 0.5F;
  const float qy = y - 0.5F;
  const float fx = std::floor(qx);
  const float fy = std::floor(qy);
  const auto at = [&](float ix, float iy) {
    // Clamped while still a float, because a negative value cannot be converted to unsigned. The
    // image must not be empty, or width - 1 would wrap around.
    const auto cx = static_cast<std::uint32_t>(std::clamp(ix, 0.0F, static_cast<float>(image.width - 1)));
    const auto cy = static_cast<std::uint32_t>(std::clamp(iy, 0.0F, static_cast<float>(image.height - 1)));
    return image.get(cx, cy);
  };
  const float tx = qx - fx;
  const float ty = qy - fy;
  return cpu::k::mix(cpu::k::mix(at(fx, fy), at(fx + 1, fy), tx), cpu::k::mix(at(fx, fy + 1), at(fx + 1, fy + 1), tx),
                     ty);
}

// Looks each pixel up in a cube cut into square slices, one per blue level, laid out row by row in
// table. A table whose dimensions do not form a cube leaves the image unchanged. The texels of
// table must already be in linear light, since they are mixed with linear source colours.
cpu::Image lut(const cpu::Image& image, const Params& params, const cpu::Image& table) {
  const auto size = lut_size(table.width, table.height);
  if (!size) return image;
  const auto n = *size;
  const float last = static_cast<float>(n - 1);
  // Slices per row of the table: a 512 by 512 image holds a cube of edge 64, eight slices across.
  const std::uint32_t per_row = table.width / n;
  const float intensity = std::clamp(params.at(1), 0.0F, 1.0F);
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& t = image.get(x, y);
    if (t[3] <= 0) return t;
    const Rgb u = cpu::k::unpremul(t);
    const Rgb e{enc(u[0]), enc(u[1]), enc(u[2])};
    const float b = e[2] * last;
    const float b0 = std::floor(b);
    // At full blue b0 is already the last slice. The limit keeps b1 from addressing a slice past
    // the end.
    const float b1 = std::min(b0 + 1, last);
    // With edge 64 and eight slices per row, slice 9 starts at (64, 64). Scaling by last and
    // adding 0.5 runs from the centre of the first texel to the centre of the last, so a
    // neighbouring slice gets no weight, even at 1.
    const auto slice = [&](float s) {
      const auto si = static_cast<std::uint32_t>(s);
      const auto ox = static_cast<float>((si % per_row) * n);
      const auto oy = static_cast<float>((si / per_row) * n);
      return sample_clamped(table, ox + e[0] * last + 0.5F, oy + e[1] * last + 0.5F);
    };
    // Blends the two nearest blue slices. Red and green are already interpolated inside each
    // slice, which completes the trilinear lookup.
    const cpu::Texel g = cpu::k::mix(slice(b0), slice(b1), b - b0);
    cpu::Texel o{0, 0, 0, t[3]};
    // The mix starts from u, not from the clamped e, so at intensity 0 source values above 1
    // survive.
    for (std::size_t c = 0; c < 3; ++c) o[c] = cpu::k::mixf(u[c], g[c], intensity) * t[3];
    return o;
  });
}

// from_chars does not accept a leading plus sign, so one is removed first. The whole token has to
// be a number: "0.5x" is refused, as is a value out of range for float.
std::optional<float> parse_float(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return v;
}

// Digits only after an optional plus sign, so "-3" and "3.0" are refused. A number too large for
// 32 bits gives no value instead of wrapping.
std::optional<std::uint32_t> parse_size(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || !std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc{} || end != token.data() + token.size()) return std::nullopt;
  return v;
}

// Splits on runs of blanks and never yields an empty token. The views point into line, so the text
// behind it must outlive them.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Values above 1 saturate and the rest round to the nearest step: 0.5 gives 127.5, stored as 128.
std::uint8_t to_byte(float v) {
  if (!(v > 0)) return 0;  // NaN as well
  return static_cast<std::uint8_t>(std::round(std::min(v, 1.0F) * 255));
}

}  // namespace

const Family FAMILY{"grade", rows::grade, modules, &no_padding, &cpu};

// Callers branch on these numbers: 0 for curves, 1 for the gradient map, 2 for the lookup table.
// An unknown id aborts the process.
std::uint32_t kind(const EffectInfo& info) {
  const std::string_view id = info.id;
  if (id == "curves") return 0;
  if (id == "gradient_map") return 1;
  if (id == "lut") return 2;
  std::fprintf(stderr, "grade\n");
  std::abort();
}

// Builds a curve that holds at least one point, which sample depends on. Points that are not
// finite are dropped and the rest clamped to the unit square. If none remain, the five fallback
// heights are placed at x = 0, 0.25, 0.5, 0.75 and 1.
ToneCurve ToneCurve::make(std::span<const Point> points, std::array<float, 5> fallback) {
  std::vector<Point> kept;
  for (const Point& p : points)
    if (std::isfinite(p[0]) && std::isfinite(p[1]))
      kept.push_back({std::clamp(p[0], 0.0F, 1.0F), std::clamp(p[1], 0.0F, 1.0F)});
  if (kept.empty())
    for (std::size_t k = 0; k < 5; ++k) kept.push_back({0.25F * static_cast<float>(k), fallback[k]});
  // The stable sort and the pass below together keep the first authored point of each x: (0.5,
  // 0.2) followed by (0.5, 0.8) leaves 0.2. tangents_of needs both the order and the distinct x
  // values.
  std::ranges::stable_sort(kept, {}, [](const Point& p) { return p[0]; });
  std::vector<Point> unique;
  for (const Point& p : kept)
    if (unique.empty() || unique.back()[0] != p[0]) unique.push_back(p);
  ToneCurve curve;
  // Has to run before the move on the next line, which takes the points out of unique.
  curve.tangents = tangents_of(unique);
  curve.points = std::move(unique);
  return curve;
}

// n counts the points at or left of x, so the segment runs from n - 1 to n. Outside the outermost
// points the curve holds the height of the nearest end instead of extrapolating.
float ToneCurve::sample(float x) const {
  std::size_t n = 0;
  while (n < points.size() && points[n][0] <= x) ++n;
  if (n == 0) return points.front()[1];
  if (n == points.size()) return points.back()[1];
  const std::size_t k = n - 1;
  // Above zero, because make leaves no two points with the same x.
  const float h = points[n][0] - points[k][0];
  const float t = (x - points[k][0]) / h;
  return std::clamp(hermite(points[k][1], points[n][1], tangents[k], tangents[n], h, t), 0.0F, 1.0F);
}

// Same interpolation as ToneCurve for five heights at fixed quarter steps, without building a
// curve object. Tangents are computed anew on each call, and cpu makes six calls per pixel when no
// table exists.
float curve(std::array<float, 5> y, float x) {
  Point p[5];
  for (std::size_t k = 0; k < 5; ++k) p[k] = {0.25F * static_cast<float>(k), y[k]};
  const std::vector<float> m = tangents_of(p);
  x = std::clamp(x, 0.0F, 1.0F);
  // The limit of 3 puts x = 1 at the end of the last segment (t = 1) instead of in a fifth one
  // that does not exist. x = 0.6 gives k = 2 and t = 0.4.
  const auto k = static_cast<std::size_t>(std::min(std::floor(x / 0.25F), 3.0F));
  const float t = (x - 0.25F * static_cast<float>(k)) / 0.25F;
  return std::clamp(hermite(y[k], y[k + 1], m[k], m[k + 1], 0.25F, t), 0.0F, 1.0F);
}

// Packs authored data into texels, or returns nothing, in which case the parameter slots apply. A
// gradient becomes two rows as wide as the number of stops: colours first, then locations in the
// red channel. Curves become a single row of table_size entries. The lookup table effect gets no
// data here.
std::optional<DataTexture> grade_data(const Params& params) {
  const std::uint32_t k = kind(*params.info);
  if (k == 1) {
    const auto clean = paint::stops(params);
    if (clean.empty()) return std::nullopt;
    DataTexture d{static_cast<std::uint32_t>(clean.size()), {}};
    for (const auto& s : clean) d.texels.push_back(s.second);
    for (const auto& s : clean) d.texels.push_back({s.first, 0, 0, 0});
    return d;
  }
  if (k == 0) {
    if (const auto* authored = authored_curves(params)) return DataTexture{table_size, curve_table(params, *authored)};
  }
  return std::nullopt;
}

// Finds the edge n of a cube whose n * n * n texels fill a w by h image in whole slices: 1024 by
// 32 gives 32. The rounded cube root is only a guess, so it is checked by exact multiplication.
// Testing n < 2 first also keeps the remainders from dividing by zero, and the 64-bit product
// cannot overflow.
std::optional<std::uint32_t> lut_size(std::uint32_t w, std::uint32_t h) {
  const std::uint64_t count = std::uint64_t{w} * h;
  const auto n = static_cast<std::uint64_t>(std::llround(std::cbrt(static_cast<double>(count))));
  if (n < 2 || n * n * n != count || w % n != 0 || h % n != 0) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Colour bytes are decoded from sRGB to linear, as lut expects, while alpha is only scaled. If
// rgba is shorter than the dimensions call for, the loop stops early and the remaining pixels keep
// their initial value.
cpu::Image lut_texels(const LutImage& lut) {
  cpu::Image image(lut.width, lut.height);
  for (std::size_t i = 0; i < image.pixels.size() && i * 4 + 3 < lut.rgba.size(); ++i) {
    const std::uint8_t* b = lut.rgba.data() + i * 4;
    image.pixels[i] = {dec(b[0] / 255.0F), dec(b[1] / 255.0F), dec(b[2] / 255.0F), b[3] / 255.0F};
  }
  return image;
}

// Parses the text form of a 3D lookup table into one row of n slices, an image n * n wide and n
// high. Blank lines and lines starting with # are skipped. The first line that cannot be handled
// ends the parse with a message. The size may come after the rows, because the count is compared
// only at the end.
std::expected<LutImage, std::string> cube_to_image(std::string_view text) {
  std::optional<std::uint32_t> size;
  std::vector<Rgb> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a final newline end is npos, and substr then takes all that is left, so the last
    // line is still read.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    const auto words = tokens(line);
    const std::string_view key = words.front();
    if (key == "LUT_1D_SIZE") return std::unexpected(std::string("a 1D LUT is not supported"));
    if (key == "LUT_3D_SIZE") {
      const auto n = words.size() > 1 ? parse_size(words[1]) : std::nullopt;
      if (!n) return std::unexpected(std::string("LUT_3D_SIZE without a size"));
      // At the upper limit of 90 the resulting image is 8100 texels wide.
      if (*n < 2 || *n > 90) return std::unexpected("LUT size " + std::to_string(*n) + " is outside 2..=90");
      size = *n;
      continue;
    }
    // lut indexes the table with encoded values in 0..1 and has no scaling for another range, so a
    // different domain is refused rather than sampled in the wrong place. Words that are not
    // numbers are left out, and exactly three numbers must remain.
    if (key == "DOMAIN_MIN" || key == "DOMAIN_MAX") {
      const float want = key == "DOMAIN_MIN" ? 0.0F : 1.0F;
      std::vector<float> values;
      for (std::size_t i = 1; i < words.size(); ++i)
        if (const auto v = parse_float(words[i])) values.push_back(*v);
      const bool ok = values.size() == 3 &&
                      std::ranges::all_of(values, [&](float v) { return std::abs(v - want) <= 0.000001F; });
      if (!ok) return std::unexpected(std::string(key) + (want == 0 ? " other than 0" : " other than 1") + " is not supported");
      continue;
    }
    if (key == "TITLE") continue;
    // Whatever is not a known keyword must be a row of exactly three numbers, so an unknown
    // keyword ends in the error below.
    Rgb row{};
    bool ok = words.size() == 3;
    for (std::size_t i = 0; ok && i < 3; ++i) {
      const auto v = parse_float(words[i]);
      ok = v.has_value();
      if (ok) row[i] = *v;
    }
    if (!ok) return std::unexpected("not a LUT row: " + std::string(line));
    rows.push_back(row);
  }
  if (!size) return std::unexpected(std::string("no LUT_3D_SIZE"));
  const std::uint32_t n = *size;
  // An exact match means that the loop below writes each texel once and stays inside the buffer.
  if (rows.size() != std::size_t{n} * n * n) return std::unexpected(std::to_string(rows.size()) + " rows for a " + std::to_string(n) + "³ LUT");
  LutImage image{n * n, n, std::vector<std::uint8_t>(std::size_t{n} * n * n * 4, 0)};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Red varies fastest, then green, then blue. For n = 33, row 1123 has r = 1, g = 1 and b = 1,
    // and lands at x = 1 * 33 + 1 = 34, y = 1.
    const std::size_t r = k % n;
    const std::size_t g = (k / n) % n;
    const std::size_t b = k / (std::size_t{n} * n);
    std::uint8_t* px = image.rgba.data() + (g * image.width + b * n + r) * 4;
    // Values are cut to 0..1 and to 8 bits here, so finer steps in the text are lost.
    for (std::size_t c = 0; c < 3; ++c) px[c] = to_byte(rows[k][c]);
    px[3] = 255;
  }
  return image;
}

// Applies the effect on the CPU. Tables and stops are prepared once before the pixel loop, because
// they depend on the parameters alone.
cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& /*ctx*/,
               std::span<const std::optional<cpu::Image>> images) {
  const std::uint32_t k = kind(*params.info);
  const std::span<const float> p = params.values;
  if (k == 2) {
    // The lookup table effect needs its image. Without one the input passes through unchanged.
    if (images.empty() || !images[0]) return image;
    return lut(image, params, *images[0]);
  }
  const std::optional<DataTexture> data = grade_data(params);
  const std::vector<paint::Stop> stops = k == 1 && data ? paint::stops(params) : std::vector<paint::Stop>{};
  const std::array<float, 5> master = master_values(p);
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& t = image.get(x, y);
    // A fully transparent pixel has no colour to grade, so it is returned as it is.
    if (t[3] <= 0) return t;
    const Rgb u = cpu::k::unpremul(t);
    const Rgb e{enc(u[0]), enc(u[1]), enc(u[2])};
    Rgb g{};
    float alpha = t[3];
    if (k == 0) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (data) {
          // Reads the baked table with linear interpolation. enc keeps e within 0..1, so i stays
          // in range, and at e = 1 the limit on j repeats the last entry.
          const float xi = e[c] * static_cast<float>(table_size - 1);
          const auto i = static_cast<std::size_t>(std::floor(xi));
          const std::size_t j = std::min<std::size_t>(i + 1, table_size - 1);
          g[c] = data->texels[i][c] + (data->texels[j][c] - data->texels[i][c]) * (xi - static_cast<float>(i));
        } else {
          // Channel curve first, then master, the same order as in curve_table.
          g[c] = curve(master, curve(channel_values(p, c), e[c]));
        }
      }
    } else {
      // Brightness with the Rec. 709 weights, taken from encoded rather than linear values. The
      // weights sum to 1, so white maps to the end of the gradient.
      const float lum = 0.2126F * e[0] + 0.7152F * e[1] + 0.0722F * e[2];
      const float intensity = p[17];
      if (data) {
        const cpu::Texel s = paint::gradient_lookup(stops, lum);
        for (std::size_t c = 0; c < 3; ++c) g[c] = cpu::k::mixf(e[c], s[c], intensity);
        // An authored gradient can also make the pixel more transparent: a stop alpha of 0 at
        // intensity 0.5 halves the pixel's alpha.
        alpha = t[3] * cpu::k::mixf(1, s[3], intensity);
      } else {
        // The gradient from slots has no alpha of its own, so the pixel keeps its alpha and only
        // the colour changes.
        const Rgb mapped = fixed_gradient(p, lum);
        const float i01 = std::clamp(intensity, 0.0F, 1.0F);
        for (std::size_t c = 0; c < 3; ++c) g[c] = cpu::k::mixf(e[c], mapped[c], i01);
      }
    }
    // Decodes to linear first and multiplies by alpha afterwards, using the alpha that the
    // gradient may have lowered. In the other order the sRGB curve would act on premultiplied
    // values and shift the colours at soft edges.
    return {dec(g[0]) * alpha, dec(g[1]) * alpha, dec(g[2]) * alpha, alpha};
  });
}

}  // namespace deck_effects::fx::grade
