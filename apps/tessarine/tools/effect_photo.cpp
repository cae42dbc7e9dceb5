// Build step: the effect pickers' sample photo, cut to the 994 x 670 shape
// from the middle of the source PNG, resampled bilinearly and written as a
// baseline JPEG, with an assembler file that includes it in the program.
//
//   tessarine_effect_photo <source.png> <photo.jpg> <photo.S>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kWidth = 994;
constexpr int kHeight = 670;

// Writes to a sibling ".tmp" and renames it over the target, so a write reported as failed leaves
// any earlier file in place.
bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    // The inner block destroys the stream, which flushes and closes it before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size))) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <source.png> <photo.jpg> <photo.S>\n", argv[0]);
    return 2;
  }
  // libpng's simplified API needs a zeroed struct with its version set before the first call.
  png_image source{};
  source.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&source, argv[1]) == 0) {
    std::fprintf(stderr, "effect photo: cannot read %s: %s\n", argv[1], source.message);
    return 1;
  }
  // Set between the two read calls: it makes libpng convert any PNG to 8-bit RGB, and
  // PNG_IMAGE_SIZE depends on it.
  source.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(source));
  // With no background given, transparent pixels are blended onto the buffer, whose zeros make
  // them black.
  if (png_image_finish_read(&source, nullptr, pixels.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "effect photo: cannot decode %s: %s\n", argv[1], source.message);
    return 1;
  }
  const double sw = source.width, sh = source.height;
  // The largest window of the target's shape in the middle of the source.
  double cw = sw, ch = sw * kHeight / kWidth;
  // A 1988 x 2000 source gives ch = 1340, which fits, so y0 is 330. A 2000 x 670 one gives ch of
  // about 1348, too tall, so the height stays 670, cw becomes 994 and x0 is 503.
  if (ch > sh) ch = sh, cw = sh * kWidth / kHeight;
  const double x0 = (sw - cw) / 2, y0 = (sh - ch) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
  // Repeats the edge pixels, since the neighbours asked for below can lie one step outside the
  // source.
  const auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, static_cast<int>(source.width) - 1);
    y = std::clamp(y, 0, static_cast<int>(source.height) - 1);
    return static_cast<double>(pixels[(static_cast<std::size_t>(y) * source.width + x) * 3 + c]);
  };
  for (int y = 0; y < kHeight; ++y) {
    // Maps pixel centres, not corners: at a 2:1 reduction from the top, row 0 lands on 0.5 and
    // mixes source rows 0 and 1 equally. When enlarging 2:1 it lands on -0.25, where floor gives
    // -1 and keeps ty at 0.75; a plain cast would give 0 and a negative weight.
    const double fy = y0 + (y + 0.5) * ch / kHeight - 0.5;
    const int iy = static_cast<int>(std::floor(fy));
    const double ty = fy - iy;
    for (int x = 0; x < kWidth; ++x) {
      const double fx = x0 + (x + 0.5) * cw / kWidth - 0.5;
      const int ix = static_cast<int>(std::floor(fx));
      const double tx = fx - ix;
      for (int c = 0; c < 3; ++c) {
        const double top = at(ix, iy, c) * (1 - tx) + at(ix + 1, iy, c) * tx;
        const double bottom = at(ix, iy + 1, c) * (1 - tx) + at(ix + 1, iy + 1, c) * tx;
        out[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(top * (1 - ty) + bottom * ty), 0L, 255L));
      }
    }
  }
  tjhandle handle = tjInitCompress();
  // A null pointer and zero size let TurboJPEG allocate the buffer, which tjFree must release.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // No progressive flag: a baseline JPEG.
  const int failed = tjCompress2(handle, out.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg, &size, TJSAMP_420, 88, 0);
  if (failed != 0) {
    // The message belongs to the handle, so it is read before tjDestroy.
    std::fprintf(stderr, "effect photo: %s\n", tjGetErrorStr2(handle));
    tjDestroy(handle);
    return 1;
  }
  const std::filesystem::path jpeg_path = argv[2];
  const bool wrote = write_file(jpeg_path, jpeg, size);
  tjFree(jpeg);
  tjDestroy(handle);
  if (!wrote) {
    std::fprintf(stderr, "effect photo: cannot write %s\n", argv[2]);
    return 1;
  }
  // The assembler may run in another directory, where a relative .incbin path would not resolve.
  const std::string absolute = std::filesystem::absolute(jpeg_path).string();
  // The two global labels bracket the bytes, so their difference is the JPEG's size. The last
  // section marks the object as needing no executable stack.
  const std::string assembly =
      "/* The effect pickers' sample photo, included byte for byte at assembly time. */\n"
      "  .section .rodata.tessarine_effect_photo, \"a\", @progbits\n"
      "  .global tessarine_effect_photo\n"
      "  .global tessarine_effect_photo_end\n"
      "  .balign 16\n"
      "tessarine_effect_photo:\n"
      "  .incbin \"" +
      absolute +
      "\"\n"
      "tessarine_effect_photo_end:\n"
      "  .section .note.GNU-stack, \"\", @progbits\n";
  // Written last, so a failure with the photo leaves the assembler file untouched.
  if (!write_file(argv[3], assembly.data(), assembly.size())) {
    std::fprintf(stderr, "effect photo: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
