#include "deck_effects/fx/ascii.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "deck_effects/fx/retro.hpp"

namespace deck_effects::fx::ascii {

std::string_view bitmap_font();  // the embedded BDF text

namespace {

using deck_model::effect_data::GlyphAtlas;

constexpr std::string_view default_alphabet =
    " !\"#$%&'()*+,-./"
    "0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ['\\']^_`abcdefghijklmnopqrstuvwxyz{|}~";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// UTF-8 scalar values; a malformed byte counts as itself.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + static_cast<std::size_t>(n) > s.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = b & (0x7F >> n);
    for (int k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

std::string alphabet(const Params& params) {
  switch (static_cast<int>(std::round(params.get("alphabet")))) {
    case 1:
      return " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    case 2:
      return " abcdefghijklmnopqrstuvwxyz";
    case 3:
      return " /\\!.*^_";
    case 4:
      return " !\"#$%&'()*+,-.:;=?@['\\']^_`{|}~";
    case 5:
      return " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    case 6:
      return " #";
    case 7: {
      const std::string custom(params.text("customAlphabet"));
      if (std::any_of(custom.begin(), custom.end(), [](char c) { return c >= 33 && c <= 126; }))
        return custom;
      return std::string(default_alphabet);
    }
    default:
      return std::string(default_alphabet);
  }
}

float grey(const cpu::Texel& t, bool naive) {
  if (naive) {
    const auto u = cpu::k::unpremul(t);
    return (retro::lin2srgb1(u[0]) + retro::lin2srgb1(u[1]) + retro::lin2srgb1(u[2])) / 3 * t[3];
  }
  return cpu::luminance(t[0], t[1], t[2]);
}

GlyphAtlas choose_atlas(const Params& params) {
  if (const auto* data = params.data("glyphAtlas")) {
    if (const auto* atlas = std::get_if<GlyphAtlas>(&data->value); atlas && atlas->valid())
      return *atlas;
  }
  const float font = std::round(params.get("font"));
  const float size = params.get("fontSize");
  if (font == 2) {
    if (auto a = system_atlas("Courier", size)) return std::move(*a);
  } else if (font == 3) {
    const std::string family = params.text("systemFont");
    if (!family.empty())
      if (auto a = system_atlas(family, size)) return std::move(*a);
  }
  return BITOCRA();
}

}  // namespace

GlyphAtlas parse_bdf(std::string_view text) {
  GlyphAtlas atlas;
  atlas.width = 7;
  atlas.height = 13;
  constexpr std::string_view marker = "STARTCHAR ";
  std::size_t at = text.find(marker);
  while (at != std::string_view::npos) {
    const std::size_t next = text.find(marker, at + marker.size());
    const std::string_view part =
        text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
    at = next;
    std::vector<std::string_view> lines;
    for (std::size_t s = 0; s <= part.size();) {
      const std::size_t e = part.find('\n', s);
      std::string_view line =
          part.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines.push_back(line);
      if (e == std::string_view::npos) break;
      s = e + 1;
    }
    std::optional<unsigned> code;
    for (std::string_view line : lines)
      if (line.starts_with("ENCODING ")) {
        std::string_view n = line.substr(9);
        if (!n.empty() && n.front() == '+') n.remove_prefix(1);
        unsigned v = 0;
        const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
        if (r.ec == std::errc{} && r.ptr == n.data() + n.size()) code = v;
        break;
      }
    if (!code || *code < 32 || *code > 126) continue;
    const std::size_t b = part.find("BITMAP");
    if (b == std::string_view::npos) continue;
    const std::size_t line_end = part.find('\n', b);
    if (line_end == std::string_view::npos) continue;
    std::vector<std::uint8_t> rows;
    std::size_t s = line_end + 1;
    for (int i = 0; i < 13 && s <= part.size(); ++i) {
      const std::size_t e = part.find('\n', s);
      const std::string_view line =
          trim(part.substr(s, e == std::string_view::npos ? std::string_view::npos : e - s));
      unsigned v = 0;
      const auto r = std::from_chars(line.data(), line.data() + line.size(), v, 16);
      if (!line.empty() && r.ec == std::errc{} && r.ptr == line.data() + line.size() && v <= 255)
        rows.push_back(static_cast<std::uint8_t>(v));
      if (e == std::string_view::npos) break;
      s = e + 1;
    }
    if (rows.size() != 13) continue;
    atlas.characters.push_back(static_cast<char>(*code));
    for (std::uint8_t row : rows)
      for (int bit = 7; bit >= 1; --bit) atlas.coverage.push_back((row >> bit) & 1 ? 255 : 0);
  }
  return atlas;
}

const GlyphAtlas& BITOCRA() {
  static const GlyphAtlas atlas = parse_bdf(bitmap_font());
  return atlas;
}

std::array<float, 2> direction(std::span<const float> g, std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) return {0, 0};
  float gx = 0;
  float gy = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    gx += g[std::size_t{y} * w + (w - 1)] - g[std::size_t{y} * w];
  for (std::uint32_t x = 0; x < w; ++x) gy += g[std::size_t{h - 1} * w + x] - g[x];
  return {-gy, gx};
}

std::size_t select(std::span<const float> s, std::span<const Glyph> glyphs, std::uint32_t w,
                   std::uint32_t h, int metric) {
  const float n = static_cast<float>(w) * static_cast<float>(h);
  float total = 0;
  for (float v : s) total += v;
  const auto ds = direction(s, w, h);
  float imax = 1;
  for (const Glyph& g : glyphs) imax = std::max(imax, g.intensity);
  const float level = std::clamp(std::floor(total), 0.0F, n);
  std::size_t best = 0;
  float best_score = -INFINITY;
  for (std::size_t gi = 0; gi < glyphs.size(); ++gi) {
    const Glyph& g = glyphs[gi];
    const float dist = std::hypot(ds[0] - g.direction[0], ds[1] - g.direction[1]);
    float score = 0;
    switch (metric) {
      case 0:
        for (std::size_t i = 0; i < s.size(); ++i) score += s[i] * g.coverage[i];
        break;
      case 1: {
        float lo = 0;
        float hi = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
          lo += std::min(s[i], g.coverage[i]);
          hi += std::max(s[i], g.coverage[i]);
        }
        score = lo / std::max(hi, 0.00001F);
        break;
      }
      case 2:
        score = n - std::abs(total - g.intensity);
        break;
      case 3:
        for (std::size_t i = 0; i < s.size(); ++i) score += std::abs(s[i] + g.coverage[i]);
        break;
      case 4:
        for (std::size_t i = 0; i < s.size(); ++i)
          if (g.coverage[i] <= 0) score -= s[i];
        break;
      case 5: {
        const float q = std::floor(std::floor(g.intensity) * n / imax);
        score = q >= level ? -q : q - 2 * n;
        break;
      }
      case 6:
        score = (dist + 4 * n) / (std::abs(total - g.intensity) + 1);
        break;
      case 8: {
        float lo = 0;
        float hi = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
          lo += std::min(s[i], g.coverage[i]);
          hi += std::max(s[i], g.coverage[i]);
        }
        score = (lo + 1) / (hi + 1) - std::abs(total - g.intensity);
        break;
      }
      default:
        score = -dist;
        break;
    }
    if (score > best_score) {
      best_score = score;
      best = gi;
    }
  }
  return best;
}

cpu::Image edge_image(const cpu::Image& image, bool naive, float density) {
  cpu::Image g(image.width, image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const float v = grey(image.pixels[i], naive);
    g.pixels[i] = {v, v, v, v};
  }
  const cpu::Image b = cpu::gaussian_blur(g, true, density, density);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    x = std::clamp<std::int64_t>(x, 0, b.width - 1);
    y = std::clamp<std::int64_t>(y, 0, b.height - 1);
    return b.get(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))[0];
  };
  cpu::Image out(image.width, image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const float e =
          4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, std::int64_t{y} - 1) - at(x, y + 1);
      out.set(x, y, {e, e, e, e});
    }
  return out;
}

cpu::Image render(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx) {
  const cpu::Vec2 layer = ctx.layer_size();
  if (image.pixels.empty() || !(layer[0] > 0) || !(layer[1] > 0)) return image;
  const GlyphAtlas atlas = choose_atlas(params);
  const std::uint32_t w = atlas.width;
  const std::uint32_t h = atlas.height;
  const std::size_t n = std::size_t{w} * h;
  const bool invert = params.get("invert") >= 0.5F;
  const std::vector<char32_t> allowed = scalars(alphabet(params));
  std::vector<Glyph> glyphs;
  const std::vector<char32_t> chars = scalars(atlas.characters);
  for (std::size_t c = 0; c < chars.size(); ++c) {
    if (chars[c] != U' ' && std::find(allowed.begin(), allowed.end(), chars[c]) == allowed.end())
      continue;
    Glyph g;
    g.character = chars[c];
    g.coverage.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float byte = atlas.coverage[c * n + i];
      g.coverage[i] = invert ? (255 - byte) / 255 : byte / 255;
      g.intensity += g.coverage[i];
    }
    g.direction = direction(g.coverage, w, h);
    glyphs.push_back(std::move(g));
  }
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const Glyph& a, const Glyph& b) { return a.character < b.character; });
  if (glyphs.empty()) return image;

  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  const float wanted = params.get("sizing") >= 0.5F ? params.get("columns")
                                                    : layer[0] / (aspect * params.get("fontSize"));
  const auto cols = static_cast<std::uint32_t>(std::clamp(std::round(wanted), 1.0F, 512.0F));
  const float rows_f = aspect * layer[1] * static_cast<float>(cols) / layer[0];
  const auto rows = static_cast<std::uint32_t>(std::clamp(std::round(rows_f), 1.0F, 512.0F));
  const float sx = layer[0] / (static_cast<float>(w) * static_cast<float>(cols));
  const float sy = layer[1] / (static_cast<float>(h) * static_cast<float>(rows));

  const int algorithm = static_cast<int>(std::round(params.get("algorithm")));
  const bool naive = params.get("naiveGrayscale") >= 0.5F;
  const float scale = params.get("brightnessScale");
  const float offset = params.get("brightnessOffset") / 255;
  const float edge_scale = params.get("edgeBrightnessScale");
  const int metric = static_cast<int>(std::round(params.get("metric")));
  std::optional<cpu::Image> edges;
  if (algorithm != 0) edges = edge_image(image, naive, ctx.density);

  struct Cell {
    std::size_t glyph;
    std::array<float, 3> colour;
  };
  std::vector<Cell> cells(std::size_t{cols} * rows);
  std::vector<float> values(n);
  std::vector<float> edge_values(n);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c) {
      for (std::uint32_t j = 0; j < h; ++j)
        for (std::uint32_t i = 0; i < w; ++i) {
          const cpu::Vec2 l{(static_cast<float>(c * w + i) + 0.5F) * sx,
                            (static_cast<float>(r * h + j) + 0.5F) * sy};
          float v = scale * grey(cpu::k::sample_layer(ctx, image, l), naive) - offset;
          if (edges) {
            const float e = cpu::k::sample_layer(ctx, *edges, l)[0];
            edge_values[std::size_t{j} * w + i] = scale * e - offset;
            if (algorithm == 2) v += edge_scale * e;
          }
          values[std::size_t{j} * w + i] = v;
        }
      std::size_t pick = 0;
      if (algorithm == 1) {
        pick = select(edge_values, glyphs, w, h, 7);
      } else if (algorithm == 3) {
        pick = select(edge_values, glyphs, w, h, 7);
        if (glyphs[pick].character == U' ') pick = select(values, glyphs, w, h, metric);
      } else {
        pick = select(values, glyphs, w, h, metric);
      }
      const cpu::Vec2 centre{(static_cast<float>(c) + 0.5F) * layer[0] / static_cast<float>(cols),
                             (static_cast<float>(r) + 0.5F) * layer[1] / static_cast<float>(rows)};
      cells[std::size_t{r} * cols + c] = {
          pick, cpu::k::unpremul(cpu::k::sample_layer(ctx, image, centre))};
    }

  const bool in_colour = params.get("inColor") >= 0.5F;
  const bool opaque = params.get("opaque") >= 0.5F;
  const auto ink_colour =
      cpu::k::srgb_to_linear({params.get("inkRed"), params.get("inkGreen"), params.get("inkBlue")});
  const auto paper = cpu::k::srgb_to_linear(
      {params.get("paperRed"), params.get("paperGreen"), params.get("paperBlue")});
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    if (!(l[0] >= 0 && l[1] >= 0 && l[0] < layer[0] && l[1] < layer[1]) || s[3] <= 0) return s;
    const auto gi = static_cast<std::uint32_t>(std::max(std::floor(l[0] / sx), 0.0F));
    const auto gj = static_cast<std::uint32_t>(std::max(std::floor(l[1] / sy), 0.0F));
    const Cell& cell =
        cells[std::size_t{std::min(gj / h, rows - 1)} * cols + std::min(gi / w, cols - 1)];
    const float k = glyphs[cell.glyph].coverage[std::size_t{gj % h} * w + gi % w];
    const std::array<float, 3> ink = in_colour ? cell.colour : ink_colour;
    const float a = s[3];
    if (opaque)
      return {cpu::k::mixf(paper[0], ink[0], k) * a, cpu::k::mixf(paper[1], ink[1], k) * a,
              cpu::k::mixf(paper[2], ink[2], k) * a, a};
    return {ink[0] * k * a, ink[1] * k * a, ink[2] * k * a, k * a};
  });
}

}  // namespace deck_effects::fx::ascii
