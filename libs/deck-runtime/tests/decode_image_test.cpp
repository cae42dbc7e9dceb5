/*
 * Runs decode_image over a table of picture files and checks the size, the float flag and the
 * pixels, or the error text. The helpers build PNG, JPEG, WebP and Radiance files in memory, so
 * nothing is read from disk. Each case holds a function that makes its file, so a large picture is
 * built only when its turn comes. The optional size decides the outcome: a case with a size must
 * decode, and one without must fail with the given text.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "deck_runtime/assets.hpp"
#include "png_fixture.hpp"

namespace {

using deck_runtime::assets::decode_image;
using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A flat Radiance HDR file: one row of RGBE texels.
Bytes radiance(const std::string& resolution, const Bytes& texels) {
  // The blank line ends the header, and the resolution line and raw texels must follow it
  // directly. The claimed size does not depend on the number of texels, so a case can claim 8192 x
  // 4096 with no pixel data at all.
  Bytes out = text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n");
  out.insert(out.end(), texels.begin(), texels.end());
  return out;
}

Bytes jpeg(int width, int height) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 200);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With out null and size 0, TurboJPEG allocates the buffer itself, so it is copied and then
  // released with tjFree. The pitch of 0 means tightly packed rows of width * 3 bytes.
  tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
  Bytes bytes(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

Bytes webp(int width, int height) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 90);
  std::uint8_t* out = nullptr;
  // The encoder allocates out, which is copied and released with WebPFree. Lossless coding lets
  // the test compare the value 90 exactly, where the JPEG case needs a tolerance of 2.
  const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

std::uint16_t half_at(const deck_runtime::assets::ImageData& image, std::size_t pixel, std::size_t channel) {
  const auto& b = *image.bytes;
  // Four channels of two bytes make 8 bytes per pixel, low byte first. Channel 3 of pixel 2 starts
  // at 2 * 8 + 3 * 2 = 22.
  const std::size_t at = pixel * 8 + channel * 2;
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

struct DecodeCase {
  const char* name;
  std::function<Bytes()> file;
  // Success: the size, the float flag and a check of the pixels.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  bool hdr = false;
  // May be null when the size and the flag say enough; the loop tests it before the call.
  std::function<void(const deck_runtime::assets::ImageData&)> pixels;
  // Failure: the whole text, or a part of the decoder's own text.
  std::string error_is;
  std::string error_has;
};

TEST(DecodeImage, Table) {
  // Size is refused in two ways. 8193 x 100 is too wide, while 8000 x 5000 has acceptable sides
  // but 40,000,000 pixels, more than the 33,554,432 of the 8192 x 4096 picture that decodes.
  const DecodeCase cases[] = {
      {"an 8-bit RGBA PNG of 8192 x 4096 decodes", [] { return png_fixture::rgba(8192, 4096, 10, 20, 30, 40); },
       std::pair{8192U, 4096U}, false,
       [](const auto& image) {
         ASSERT_EQ(image.bytes->size(), std::size_t{8192} * 4096 * 4);
         const std::size_t last = image.bytes->size() - 4;
         EXPECT_EQ((*image.bytes)[last], 10);
         EXPECT_EQ((*image.bytes)[last + 3], 40) << "straight alpha as stored";
       },
       "", ""},
      {"8193 x 100 fails in the decoder's limits", [] { return png_fixture::rgba(8193, 100, 0, 0, 0); }, std::nullopt,
       false, nullptr, "", "8193 x 100"},
      {"8000 x 5000 is refused by its pixel count", [] { return png_fixture::rgba(8000, 5000, 0, 0, 0); },
       std::nullopt, false, nullptr, "unsupported image dimensions 8000 × 5000", ""},
      {"a 16-bit PNG arrives as 8-bit sRGB",
       [] {
         // Two RGB pixels: (0x8080, 0xffff, 0x0000) and (0x1010, 0x2020, 0x3030).
         const Bytes row{0x80, 0x80, 0xff, 0xff, 0x00, 0x00, 0x10, 0x10, 0x20, 0x20, 0x30, 0x30};
         // Both bytes of each 16-bit sample are equal, so the expected 8-bit value is that byte:
         // 0x8080 becomes 0x80.
         return png_fixture::encode(2, 3, PNG_COLOR_TYPE_RGB, 16, row);
       },
       std::pair{2U, 3U}, false,
       [](const auto& image) {
         ASSERT_EQ(image.bytes->size(), 2U * 3U * 4U);
         const Bytes first(image.bytes->begin(), image.bytes->begin() + 8);
         EXPECT_EQ(first, (Bytes{0x80, 0xff, 0x00, 0xff, 0x10, 0x20, 0x30, 0xff}));
       },
       "", ""},
      {"a gray PNG is replicated with opaque alpha",
       [] { return png_fixture::encode(3, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes{0, 100, 255}); }, std::pair{3U, 1U}, false,
       [](const auto& image) {
         EXPECT_EQ(*image.bytes, (Bytes{0, 0, 0, 255, 100, 100, 100, 255, 255, 255, 255, 255}));
       },
       "", ""},
      {"Radiance HDR arrives as half floats, alpha 1, above 65504 clamped",
       [] {
         // Zero, 1.0, and 255 x 2^24 (far above the half range).
         return radiance("-Y 1 +X 3", Bytes{0, 0, 0, 0, 128, 128, 128, 129, 255, 255, 255, 160});
       },
       std::pair{3U, 1U}, true,
       [](const auto& image) {
         // An RGBE channel is mantissa / 256 * 2^(exponent - 128). The second texel gives 128 /
         // 256 * 2 = 1.0, or 0x3c00 as a half. The third is far above the largest half, so it must
         // clamp to 0x7bff and not become infinity, 0x7c00.
         ASSERT_EQ(image.bytes->size(), 3U * 8U);
         for (std::size_t c = 0; c < 3; ++c) {
           EXPECT_EQ(half_at(image, 0, c), 0x0000) << "zero (RGBE holds no negatives; they come out as 0)";
           EXPECT_EQ(half_at(image, 1, c), 0x3c00) << "1.0";
           EXPECT_EQ(half_at(image, 2, c), 0x7bff) << "65504";
         }
         for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(half_at(image, p, 3), 0x3c00) << "alpha 1";
       },
       "", ""},
      {"a Radiance HDR picture needing over 256 MiB of decoder memory is refused",
       [] { return radiance("-Y 4096 +X 8192", Bytes{}); }, std::nullopt, false, nullptr, "", "8192 x 4096"},
      {"JPEG decodes", [] { return jpeg(16, 8); }, std::pair{16U, 8U}, false,
       [](const auto& image) { EXPECT_NEAR((*image.bytes)[0], 200, 2); }, "", ""},
      {"WebP decodes", [] { return webp(5, 7); }, std::pair{5U, 7U}, false,
       [](const auto& image) { EXPECT_EQ((*image.bytes)[0], 90); }, "", ""},
      {"an unknown format gives the decoder's text", [] { return text_bytes("GIF89a......"); }, std::nullopt, false,
       nullptr, "", "not a PNG"},
  };
  const deck_model::AssetId id = deck_model::AssetId::new_();
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    auto decoded = decode_image(id, file);
    if (c.size) {
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(decoded->width, c.size->first);
      EXPECT_EQ(decoded->height, c.size->second);
      EXPECT_EQ(decoded->hdr, c.hdr);
      EXPECT_EQ(decoded->asset, id);
      if (c.pixels) c.pixels(*decoded);
    } else {
      // On an unexpected success the message prints the decoded size, as there is no error text to
      // show.
      ASSERT_FALSE(decoded) << "decoded " << decoded->width << " x " << decoded->height;
      if (!c.error_is.empty()) {
        EXPECT_EQ(decoded.error(), c.error_is);
      }
      if (!c.error_has.empty()) {
        EXPECT_NE(decoded.error().find(c.error_has), std::string::npos) << decoded.error();
        // Tells the two refusals apart: a text from the decoder must not start like the one for
        // the pixel count.
        EXPECT_FALSE(decoded.error().starts_with("unsupported image dimensions")) << decoded.error();
      }
    }
  }
}

}  // namespace
