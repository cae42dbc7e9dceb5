// PNG files made in memory for the picture tests: every row is the same
// row, so even a very large picture costs one row of memory to write.
#pragma once

#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace png_fixture {

inline void append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// `row` holds one row in the file's own layout (16-bit samples big-endian).
inline std::vector<std::uint8_t> encode(std::uint32_t width, std::uint32_t height, int color_type, int bit_depth,
                                        const std::vector<std::uint8_t>& row) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, nullptr);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// An 8-bit RGBA picture of one colour.
inline std::vector<std::uint8_t> rgba(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                                      std::uint8_t b, std::uint8_t a = 255) {
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t x = 0; x < width; ++x) {
    row[x * 4] = r;
    row[x * 4 + 1] = g;
    row[x * 4 + 2] = b;
    row[x * 4 + 3] = a;
  }
  return encode(width, height, PNG_COLOR_TYPE_RGBA, 8, row);
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace png_fixture
