// The Make 3D deck's picture, drawn and encoded at run time so the tree holds
// no binary: a night-blue field with a cyan-to-violet band and a coral disc.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tessarine/demo.hpp"

namespace tessarine::demo {

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 290;

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void no_flush(png_structp) {}

// Nothing but pointers set before the jump point, so nothing is clobbered.
bool encode(png_bytepp rows, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::uint8_t mix(int a, int b, double t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

}  // namespace

std::vector<std::uint8_t> make_3d_picture() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      const double across = static_cast<double>(x) / (kWidth - 1);
      const double down = static_cast<double>(y) / (kHeight - 1);
      p[0] = mix(0x15, 0x24, down);
      p[1] = mix(0x1C, 0x30, down);
      p[2] = mix(0x2C, 0x4A, down);
      if (y >= 180 && y < 230) {  // the band
        p[0] = mix(0x39, 0x9D, across);
        p[1] = mix(0xC7, 0x8B, across);
        p[2] = mix(0xD5, 0xFF, across);
      }
      const double dx = x - 360.0, dy = y - 110.0;
      if (dx * dx + dy * dy <= 70.0 * 70.0) {  // the disc
        p[0] = 0xFA;
        p[1] = 0x77;
        p[2] = 0x5F;
      }
    }
  }

  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) rows[y] = &pixels[static_cast<std::size_t>(y) * kWidth * 3];
  std::vector<std::uint8_t> out;
  if (!encode(rows.data(), out)) out.clear();
  return out;
}

}  // namespace tessarine::demo
