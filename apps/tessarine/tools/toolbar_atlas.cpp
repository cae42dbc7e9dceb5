// Draws the toolbar's icon atlas from the design system's vector icons and
// writes it as a lossless WebP, with the assembler file that builds the
// picture into the program.
//
//   tessarine_toolbar_atlas <atlas.webp> <atlas.S>
//
// The grid is 31 columns (hover frames, 0 at rest, 30 fully hovered) by 16
// rows (icons 0..7 in the light theme, then the same in the dark theme) of
// 108 × 100 pixel cells. Each icon eases from the muted chrome colour to the
// strong one while it makes a small movement of its own.
#include <cairo.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"

namespace {

namespace icons = tsr_design::icons;
using tsr_design::tokens::Tok;

constexpr int kCellW = 108, kCellH = 100, kFrames = 31, kIcons = 8, kRows = 16;
constexpr int kWidth = kCellW * kFrames, kHeight = kCellH * kRows;
// Icon drawing size in atlas pixels: the cell is shown at 0.45 and the icon
// at rest at 0.85 of that, so the icon reads at about 17 logical pixels.
constexpr float kIconSize = 44;
constexpr double kPi = 3.14159265358979323846;

// How an icon moves while hovered, at full hover.
struct Motion {
  const char* name;
  bool mirror = false;    // drawn mirrored left to right
  double scale = 1;       // growth
  double turn = 0;        // degrees, clockwise
  double dx = 0, dy = 0;  // shift in grid units
};

// Icon numbers: 0 Toggle Slides, 1 Insert, 2 Collaborate, 3 Project
// Settings, 4 Light Table, 5 Play, 6 Toggle Inspectors, 7 Generate.
constexpr std::array<Motion, kIcons> kMotions{{
    {"sidebar-left", false, 1.04, 0, -0.7, 0},
    {"plus", false, 1.06, 90, 0, 0},
    {"account", false, 1.05, 0, 0, -0.8},
    {"deck", false, 1.08, 0, 0, -0.5},
    {"grid", false, 1.12, 0, 0, 0},
    {"play", false, 1.04, 0, 0.9, 0},
    {"sidebar-left", true, 1.04, 0, -0.7, 0},
    {"sparkle", false, 1.1, 20, 0, 0},
}};

struct Rgb {
  double r, g, b;
};

Rgb rgb(ui::Color c) { return {c.r, c.g, c.b}; }

// The chrome's smooth ease-in-out, so the first and last frames change least.
double ease(double t) { return t * t * (3 - 2 * t); }

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// One piece as the UI draws its node: a box rotated about its centre, filled
// or outlined, with rounded corners; a clipping piece bounds its children,
// which are placed from its top-left corner.
void draw_piece(cairo_t* cr, const icons::Piece& p) {
  cairo_save(cr);
  cairo_translate(cr, p.left + p.width / 2, p.top + p.height / 2);
  cairo_rotate(cr, p.rotation);
  cairo_translate(cr, -p.width / 2.0, -p.height / 2.0);
  if (p.fill) {
    rounded(cr, 0, 0, p.width, p.height, p.radius);
    cairo_fill(cr);
  }
  if (p.border > 0) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    rounded(cr, 0, 0, p.width, p.height, p.radius);
    const double inner_r =
        std::max(0.0, std::min<double>(p.radius, std::min(p.width, p.height) / 2.0) - p.border);
    rounded(cr, p.border, p.border, p.width - 2 * p.border, p.height - 2 * p.border, inner_r);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  if (p.clip) {
    cairo_rectangle(cr, 0, 0, p.width, p.height);
    cairo_clip(cr);
  }
  for (const icons::Piece& c : p.children) draw_piece(cr, c);
  cairo_restore(cr);
}

// Draws one cell's alpha into `cr` (an A8 surface) at the cell's origin.
void draw_cell(cairo_t* cr, const std::vector<icons::Piece>& pieces, const Motion& m,
               double hover) {
  const double t = ease(hover);
  const double unit = kIconSize / 16.0;
  cairo_save(cr);
  cairo_translate(cr, kCellW / 2.0 + m.dx * unit * t, kCellH / 2.0 + m.dy * unit * t);
  cairo_rotate(cr, m.turn * t * kPi / 180);
  const double s = 1 + (m.scale - 1) * t;
  cairo_scale(cr, m.mirror ? -s : s, s);
  cairo_translate(cr, -kIconSize / 2.0, -kIconSize / 2.0);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  for (const icons::Piece& p : pieces) draw_piece(cr, p);
  cairo_restore(cr);
}

bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)))
      return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

// FNV-1a of the picture: named in the assembler file so that a compiler
// cache never hands back an object holding an older picture.
std::uint64_t fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <atlas.webp> <atlas.S>\n", argv[0]);
    return 2;
  }
  // Alpha first, one A8 surface for the light half; both halves share it and
  // the colours join below.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, kWidth, kIcons * kCellH);
  cairo_t* cr = cairo_create(mask);
  for (int icon = 0; icon < kIcons; ++icon) {
    const Motion& m = kMotions[static_cast<std::size_t>(icon)];
    const auto id = icons::Icon::from_name(m.name);
    if (!id) {
      std::fprintf(stderr, "toolbar atlas: no vector icon \"%s\"\n", m.name);
      return 1;
    }
    const auto pieces = icons::pieces(*id, kIconSize, Tok(15));
    for (int frame = 0; frame < kFrames; ++frame) {
      // Light and dark rows share the shape; only the colour differs.
      cairo_save(cr);
      cairo_translate(cr, frame * kCellW, icon * kCellH);
      cairo_rectangle(cr, 0, 0, kCellW, kCellH);
      cairo_clip(cr);
      draw_cell(cr, pieces, m, frame / double(kFrames - 1));
      cairo_restore(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  const unsigned char* alpha = cairo_image_surface_get_data(mask);
  const int alpha_stride = cairo_image_surface_get_stride(mask);

  // Straight alpha with every pixel, transparent ones too, in the frame's
  // ink, so filtering at the edges never darkens the icon.
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  for (int row = 0; row < kRows; ++row) {
    const bool dark = row >= kIcons;
    const Rgb rest = rgb(tsr_design::tokens::tok(Tok(15), dark));
    const Rgb hot = rgb(tsr_design::tokens::tok(Tok(14), dark));
    for (int frame = 0; frame < kFrames; ++frame) {
      const double t = ease(frame / double(kFrames - 1));
      const auto channel = [&](double a, double b) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(a + (b - a) * t, 0.0, 1.0) * 255));
      };
      const std::uint8_t ink[3] = {channel(rest.r, hot.r), channel(rest.g, hot.g),
                                   channel(rest.b, hot.b)};
      for (int y = 0; y < kCellH; ++y) {
        const int py = row * kCellH + y;
        const unsigned char* src = alpha + std::size_t(py % (kIcons * kCellH)) * alpha_stride;
        std::uint8_t* dst =
            rgba.data() + (std::size_t(py) * kWidth + std::size_t(frame) * kCellW) * 4;
        for (int x = 0; x < kCellW; ++x, dst += 4) {
          dst[0] = ink[0];
          dst[1] = ink[1];
          dst[2] = ink[2];
          dst[3] = src[frame * kCellW + x];
        }
      }
    }
  }
  cairo_surface_destroy(mask);

  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return 1;
  config.lossless = 1;
  // A low lossless effort: half a second to encode, and a stream that
  // decodes in a fifth of the time of the quickest effort's (which the
  // program pays at every start).
  config.method = 1;
  config.quality = 25;
  config.exact = 1;  // keep the ink under transparent pixels
  picture.use_argb = 1;
  picture.width = kWidth;
  picture.height = kHeight;
  if (!WebPPictureImportRGBA(&picture, rgba.data(), kWidth * 4)) {
    std::fprintf(stderr, "toolbar atlas: out of memory\n");
    return 1;
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &picture) != 0;
  const int error = picture.error_code;
  WebPPictureFree(&picture);
  if (!encoded) {
    WebPMemoryWriterClear(&writer);
    std::fprintf(stderr, "toolbar atlas: WebP encoding failed (%d)\n", error);
    return 1;
  }
  const std::filesystem::path webp_path = argv[1];
  const bool wrote = write_file(webp_path, writer.mem, writer.size);
  const std::uint64_t hash = fnv1a(writer.mem, writer.size);
  WebPMemoryWriterClear(&writer);
  if (!wrote) {
    std::fprintf(stderr, "toolbar atlas: cannot write %s\n", argv[1]);
    return 1;
  }
  char label[32];
  std::snprintf(label, sizeof label, "%016llx", static_cast<unsigned long long>(hash));
  const std::string absolute = std::filesystem::absolute(webp_path).string();
  const std::string assembly =
      "/* The toolbar's icon atlas, included byte for byte at assembly time. */\n"
      "  .section .rodata.tessarine_toolbar_atlas, \"a\", @progbits\n"
      "  .global tessarine_toolbar_atlas\n"
      "  .global tessarine_toolbar_atlas_end\n"
      "  .balign 16\n"
      ".Ltessarine_toolbar_atlas_" +
      std::string(label) +
      ":\n"
      "tessarine_toolbar_atlas:\n"
      "  .incbin \"" +
      absolute +
      "\"\n"
      "tessarine_toolbar_atlas_end:\n"
      "  .section .note.GNU-stack, \"\", @progbits\n";
  if (!write_file(argv[2], assembly.data(), assembly.size())) {
    std::fprintf(stderr, "toolbar atlas: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
