#include "deck_comp/decode.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gpu_fixture.hpp"

namespace {

using deck_comp::decode_picture;
using deck_comp::PictureFormat;
using Bytes = std::vector<std::uint8_t>;

// Test pictures are encoded here with the same libraries, so no picture
// file is kept in the tree.
Bytes png_of(std::uint32_t w, std::uint32_t h, std::uint32_t format, const void* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr), 0) << image.message;
  Bytes out(size);
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr), 0) << image.message;
  out.resize(size);
  return out;
}

Bytes rgba_png(std::uint32_t w, std::uint32_t h, const Bytes& rgba) { return png_of(w, h, PNG_FORMAT_RGBA, rgba.data()); }

Bytes jpeg_of(int w, int h, const Bytes& rgba) {
  tjhandle handle = tjInitCompress();
  unsigned char* data = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle, rgba.data(), w, 0, h, TJPF_RGBA, &data, &size, TJSAMP_444, 95, 0), 0)
      << tjGetErrorStr2(handle);
  Bytes out(data, data + size);
  tjFree(data);
  tjDestroy(handle);
  return out;
}

Bytes webp_of(int w, int h, const Bytes& rgba) {
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data);
  EXPECT_GT(size, 0U);
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

Bytes solid(std::size_t pixels, std::array<std::uint8_t, 4> rgba) {
  Bytes out;
  for (std::size_t i = 0; i < pixels; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

const Bytes pattern{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40, 250, 240, 230, 1, 7, 8, 9, 255};

TEST(DecodePicture, LosslessFormatsGiveTheirPixelsBack) {
  const auto asset = deck_model::AssetId::new_();
  for (const auto& [name, bytes] : {std::pair{"PNG", rgba_png(3, 2, pattern)}, std::pair{"WebP", webp_of(3, 2, pattern)}}) {
    const auto image = decode_picture(asset, bytes, 8192);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image->asset, asset);
    EXPECT_EQ(image->width, 3U) << name;
    EXPECT_EQ(image->height, 2U) << name;
    EXPECT_FALSE(image->hdr);
    EXPECT_EQ(*image->bytes, pattern) << name << ": straight alpha, rows top to bottom";
  }
}

TEST(DecodePicture, OtherLayoutsBecomeSrgbRgba) {
  const auto asset = deck_model::AssetId::new_();
  // Grey without alpha: opaque grey texels.
  const Bytes grey{0, 90, 255};
  auto image = decode_picture(asset, png_of(3, 1, PNG_FORMAT_GRAY, grey.data()), 8192);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(*image->bytes, (Bytes{0, 0, 0, 255, 90, 90, 90, 255, 255, 255, 255, 255}));
  // 16-bit linear light at one half: sRGB 188 by the exact curve, 186 by
  // the 2.2 power libpng encodes with; dropping the low byte would give 128.
  const std::vector<std::uint16_t> linear{32768, 32768, 32768, 65535};
  image = decode_picture(asset, png_of(1, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, linear.data()), 8192);
  ASSERT_TRUE(image) << image.error();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR((*image->bytes)[c], 187, 2) << "channel " << c;
  EXPECT_EQ((*image->bytes)[3], 255);
  // JPEG is lossy: a flat colour comes back within a few steps, opaque.
  image = decode_picture(asset, jpeg_of(16, 8, solid(128, {200, 40, 20, 255})), 8192);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->bytes->size(), 16U * 8U * 4U);
  const std::array<int, 4> want{200, 40, 20, 255};
  for (std::size_t i = 0; i < image->bytes->size(); ++i)
    ASSERT_NEAR((*image->bytes)[i], want[i % 4], 4) << "byte " << i;
}

TEST(DecodePicture, FailuresSayWhatIsWrong) {
  const auto asset = deck_model::AssetId::new_();
  const Bytes png = rgba_png(20, 1, solid(20, {1, 2, 3, 255}));
  const Bytes jpeg = jpeg_of(20, 1, solid(20, {1, 2, 3, 255}));
  const Bytes webp = webp_of(20, 1, solid(20, {1, 2, 3, 255}));
  Bytes damaged_png = rgba_png(64, 64, solid(64 * 64, {9, 9, 9, 255}));
  for (std::size_t i = 60; i < damaged_png.size() - 20; ++i) damaged_png[i] ^= 0x5a;
  const auto prefix = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
  struct Case {
    std::string name;
    Bytes bytes;
    std::uint32_t max_side;
    std::string message;  // exact, or the start when it ends with "…"
  };
  const std::vector<Case> cases{
      {"empty", {}, 8192, "the picture file is empty"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 8192, "not a PNG, JPEG, WebP or Radiance HDR picture"},
      {"RIFF but not WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 8192,
       "not a PNG, JPEG, WebP or Radiance HDR picture"},
      {"PNG cut short", prefix(png, 20), 8192, "PNG: …"},
      {"PNG damaged", damaged_png, 8192, "PNG: …"},
      {"JPEG cut short", prefix(jpeg, 20), 8192, "JPEG: …"},
      {"WebP cut short", prefix(webp, 16), 8192, "WebP: the file ends early"},
      {"PNG too wide", png, 10, "PNG: the picture is 20 x 1 pixels, larger than 10 on a side"},
      {"JPEG too wide", jpeg, 10, "JPEG: the picture is 20 x 1 pixels, larger than 10 on a side"},
      {"WebP too wide", webp, 19, "WebP: the picture is 20 x 1 pixels, larger than 19 on a side"},
  };
  for (const auto& c : cases) {
    const auto image = decode_picture(asset, c.bytes, c.max_side);
    ASSERT_FALSE(image) << c.name;
    if (c.message.ends_with("…")) {
      const auto start = c.message.substr(0, c.message.size() - std::string("…").size());
      EXPECT_TRUE(image.error().starts_with(start) && image.error().size() > start.size() + 3)
          << c.name << ": " << image.error();
    } else {
      EXPECT_EQ(image.error(), c.message) << c.name;
    }
  }
  EXPECT_TRUE(decode_picture(asset, png, 20)) << "a side equal to the largest is fine";

  // The pixel count is judged from the header too, for every codec.
  const std::pair<std::string, const Bytes*> counted[] = {{"PNG", &png}, {"JPEG", &jpeg}, {"WebP", &webp}};
  for (const auto& [name, bytes] : counted) {
    const auto refused = decode_picture(asset, *bytes, 8192, 19);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), name + ": the picture is 20 x 1 pixels, more than 19 in all");
    EXPECT_TRUE(decode_picture(asset, *bytes, 8192, 20)) << name << ": exactly the largest count";
  }
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes radiance(std::string_view header, const Bytes& pixels) {
  Bytes out = text_bytes(header);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

float half_at(const Bytes& bytes, std::size_t texel, std::size_t channel) {
  const std::size_t i = texel * 8 + channel * 2;
  const std::uint32_t h = bytes[i] | (bytes[i + 1] << 8);
  const std::uint32_t exponent = (h >> 10) & 0x1f;
  const float mantissa = static_cast<float>(h & 0x3ff);
  if (exponent == 0) return std::ldexp(mantissa, -24);
  return std::ldexp(1.0F + mantissa / 1024.0F, static_cast<int>(exponent) - 15);
}

TEST(DecodePicture, RadianceBecomesLinearHalfFloats) {
  const auto asset = deck_model::AssetId::new_();
  // Flat scanlines, bottom row first: (128, 64, 1) at exponent 129 is
  // (128, 64, 1) / 128; exponent 0 is black; exponent 200 is beyond a half
  // and is limited to 65504; tiny values become subnormal halves.
  const Bytes flat{128, 64, 1, 129, 0, 0, 0, 0, 255, 255, 255, 200, 128, 2, 1, 113};
  auto image = decode_picture(asset, radiance("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n+Y 2 +X 2\n", flat), 8192);
  ASSERT_TRUE(image) << image.error();
  EXPECT_TRUE(image->hdr);
  ASSERT_EQ(image->bytes->size(), 2U * 2U * 8U);
  const Bytes& px = *image->bytes;
  struct Want {
    std::size_t texel;
    std::array<float, 4> rgba;
  };
  // The file's first row is the picture's bottom row (texels 2 and 3).
  for (const Want& w : {Want{2, {1, 0.5F, 1.0F / 128, 1}}, Want{3, {0, 0, 0, 1}},
                        Want{0, {65504, 65504, 65504, 1}}, Want{1, {128.0F / 8388608.0F, 2.0F / 8388608.0F, 1.0F / 8388608.0F, 1}}})
    for (std::size_t c = 0; c < 4; ++c)
      EXPECT_NEAR(half_at(px, w.texel, c), w.rgba[c], std::max(w.rgba[c] / 1000.0F, 1e-7F))
          << "texel " << w.texel << " channel " << c;

  // Run-length scanlines: each plane is runs and literals.
  Bytes rle{2, 2, 0, 8};
  for (const Bytes& plane : {Bytes{128 + 8, 10}, Bytes{4, 1, 2, 3, 4, 128 + 4, 9}, Bytes{128 + 8, 0}, Bytes{128 + 8, 128}})
    rle.insert(rle.end(), plane.begin(), plane.end());
  image = decode_picture(asset, radiance("#?RGBE\n\n-Y 1 +X 8\n", rle), 8192);
  ASSERT_TRUE(image) << image.error();
  EXPECT_NEAR(half_at(*image->bytes, 0, 0), 10.0F / 256, 1e-4F);
  EXPECT_NEAR(half_at(*image->bytes, 2, 1), 3.0F / 256, 1e-4F);
  EXPECT_NEAR(half_at(*image->bytes, 6, 1), 9.0F / 256, 1e-4F);

  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;
  };
  const std::vector<Case> cases{
      {"no end of header", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "Radiance HDR: the file ends early"},
      {"XYZ pixels", text_bytes("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n\1\1\1\1"),
       "Radiance HDR: pixels in 32-bit_rle_xyze are not supported"},
      {"mirrored", text_bytes("#?RADIANCE\n\n-Y 1 -X 1\n\1\1\1\1"),
       "Radiance HDR: the picture's orientation \"-Y 1 -X 1\" is not supported"},
      {"pixels missing", radiance("#?RADIANCE\n\n-Y 2 +X 1\n", {1, 1, 1, 1}), "Radiance HDR: the file ends early"},
      {"run past the row", radiance("#?RADIANCE\n\n-Y 1 +X 8\n", {2, 2, 0, 8, 128 + 9, 1}),
       "Radiance HDR: a scanline's runs overrun it"},
      {"too tall", radiance("#?RADIANCE\n\n-Y 9000 +X 1\n", {}),
       "Radiance HDR: the picture is 1 x 9000 pixels, larger than 8192 on a side"},
  };
  for (const auto& c : cases) {
    const auto failed = decode_picture(asset, c.bytes, 8192);
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error(), c.message) << c.name;
  }
}

TEST(DecodePicture, SniffsBySignature) {
  EXPECT_EQ(deck_comp::sniff_picture(rgba_png(1, 1, solid(1, {0, 0, 0, 0}))), PictureFormat::Png);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{0xff, 0xd8, 0xff, 0xe0}), PictureFormat::Jpeg);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}), PictureFormat::Webp);
  EXPECT_EQ(deck_comp::sniff_picture(text_bytes("#?RADIANCE\n")), PictureFormat::Radiance);
  EXPECT_EQ(deck_comp::sniff_picture(text_bytes("#?RADIANCE")), std::nullopt);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{0xff, 0xd8}), std::nullopt);
}

class EncodedUploadTest : public deck_comp_test::GpuTest {};

Bytes lossy_webp_of(int w, int h, const Bytes& rgba) {
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeRGBA(rgba.data(), w, h, w * 4, 90, &data);
  EXPECT_GT(size, 0U);
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

// The header gives what a decode would, for each format and chunk kind,
// and refuses what the decoder refuses from its header.
TEST(PictureHeader, AgreesWithTheDecoderWithoutDecoding) {
  using deck_comp::picture_header;
  const auto asset = deck_model::AssetId::new_();
  const Bytes webp_lossy = lossy_webp_of(16, 8, solid(128, {200, 40, 20, 255}));
  const Bytes webp_alpha = lossy_webp_of(16, 8, solid(128, {200, 40, 20, 100}));  // VP8X with ALPH
  ASSERT_EQ(std::string(webp_alpha.begin() + 12, webp_alpha.begin() + 16), "VP8X");
  ASSERT_EQ(std::string(webp_lossy.begin() + 12, webp_lossy.begin() + 16), "VP8 ");
  const Bytes webp_lossless = webp_of(3, 2, pattern);
  ASSERT_EQ(std::string(webp_lossless.begin() + 12, webp_lossless.begin() + 16), "VP8L");
  const Bytes flat{128, 64, 1, 129, 0, 0, 0, 0, 255, 255, 255, 200, 128, 2, 1, 113, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::pair<std::string, Bytes> good[] = {
      {"PNG", rgba_png(3, 2, pattern)},
      {"JPEG", jpeg_of(16, 8, solid(128, {200, 40, 20, 255}))},
      {"WebP VP8", webp_lossy},
      {"WebP VP8L", webp_lossless},
      {"WebP VP8X", webp_alpha},
      {"Radiance", radiance("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n", flat)},
  };
  for (const auto& [name, bytes] : good) {
    const auto header = picture_header(bytes, 8192);
    ASSERT_TRUE(header) << name << ": " << header.error();
    const auto image = decode_picture(asset, bytes, 8192);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(header->format, *deck_comp::sniff_picture(bytes)) << name;
    EXPECT_EQ(header->width, image->width) << name;
    EXPECT_EQ(header->height, image->height) << name;
    EXPECT_EQ(header->hdr, image->hdr) << name;
    EXPECT_EQ(header->decoded_bytes(), image->bytes->size()) << name;
  }

  const Bytes png = rgba_png(64, 64, solid(64 * 64, {9, 9, 9, 255}));
  const Bytes jpeg = jpeg_of(20, 1, solid(20, {1, 2, 3, 255}));
  const auto prefix = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); };
  struct Refused {
    std::string name;
    Bytes bytes;
    std::uint32_t max_side;
    std::uint64_t max_pixels;
    std::string message;
  };
  const Refused refused[] = {
      {"empty", {}, 8192, 1U << 30, "the picture file is empty"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, 8192, 1U << 30, "not a PNG, JPEG, WebP or Radiance HDR picture"},
      {"PNG cut after its header", prefix(png, png.size() - 30), 8192, 1U << 30, "PNG: the file ends early"},
      {"PNG without an end chunk", prefix(png, png.size() - 12), 8192, 1U << 30, "PNG: the file ends early"},
      {"WebP cut short", prefix(webp_lossless, webp_lossless.size() - 2), 8192, 1U << 30, "WebP: the file ends early"},
      {"PNG too wide", png, 63, 1U << 30, "PNG: the picture is 64 x 64 pixels, larger than 63 on a side"},
      {"JPEG too many pixels", jpeg, 8192, 19, "JPEG: the picture is 20 x 1 pixels, more than 19 in all"},
      {"WebP too wide", webp_lossy, 15, 1U << 30, "WebP: the picture is 16 x 8 pixels, larger than 15 on a side"},
      {"Radiance without pixels", radiance("#?RGBE\n\n-Y 1 +X 8\n", {}), 8192, 1U << 30,
       "Radiance HDR: the file ends early"},
  };
  for (const auto& c : refused) {
    const auto header = picture_header(c.bytes, c.max_side, c.max_pixels);
    ASSERT_FALSE(header) << c.name;
    EXPECT_EQ(header.error(), c.message) << c.name;
  }
  EXPECT_FALSE(picture_header(prefix(jpeg, 20), 8192)) << "JPEG cut before its frame header";

  // Damage inside the compressed pixels is the decoder's to find.
  Bytes damaged = png;
  for (std::size_t i = 60; i < damaged.size() - 20; ++i) damaged[i] ^= 0x5a;
  EXPECT_TRUE(picture_header(damaged, 8192)) << "the header and the chunk lengths are whole";
  EXPECT_FALSE(decode_picture(asset, damaged, 8192));
}

TEST_F(EncodedUploadTest, EncodedImagesDrawAndUndecodableOnesDrawMagenta) {
  using deck_model::Layer;
  auto comp = deck_comp::compositor::Compositor::create(device(), queue(), gpu::TextureFormat::Rgba8UnormSrgb);
  ASSERT_TRUE(comp) << comp.error().message;
  gpu::TextureDescriptor d;
  d.label = "test target";
  d.size = {4, 4, 1};
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  auto target = device().create_texture(d);
  ASSERT_TRUE(target);
  const auto asset = deck_model::AssetId::new_();
  deck_model::Slide slide = deck_model::Slide::new_("test");
  slide.layers.push_back(Layer::new_("img", deck_model::LayerKind::image(asset),
                                     deck_model::Transform2d::rect(0, 0, 1920, 1080)));
  const auto centre = [&]() -> std::array<int, 4> {
    comp->begin_frame_with_queue(queue());
    auto encoder = device().create_command_encoder({"test"});
    EXPECT_TRUE(comp->composite_slide(device(), encoder, slide,
                                      {*target->create_view(), target->format(), 4, 4}, 1.0F));
    comp->finish_frame(queue());
    queue().submit({*encoder.finish()});
    const auto bytes = gpu::read_texture(device(), queue(), *target);
    if (!bytes) return {};
    const std::size_t i = (2 * 4 + 2) * 4;
    return {(*bytes)[i], (*bytes)[i + 1], (*bytes)[i + 2], (*bytes)[i + 3]};
  };
  ASSERT_TRUE(comp->upload_encoded(device(), queue(), asset, webp_of(1, 1, Bytes{0, 128, 255, 255})));
  EXPECT_EQ(centre(), (std::array<int, 4>{0, 128, 255, 255}));
  // Linear light of one half from a Radiance file: sRGB 188.
  ASSERT_TRUE(comp->upload_encoded(device(), queue(), asset, radiance("#?RADIANCE\n\n-Y 1 +X 1\n", {128, 128, 128, 128})));
  EXPECT_TRUE(comp->image_frame(asset)->texture.format() == gpu::TextureFormat::Rgba16Float);
  const auto grey = centre();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[c], 188, 1) << "channel " << c;
  const auto failed = comp->upload_encoded(device(), queue(), asset, Bytes{1, 2, 3});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "not a PNG, JPEG, WebP or Radiance HDR picture");
  EXPECT_FALSE(comp->image_frame(asset)) << "the earlier picture is dropped";
  EXPECT_EQ(centre(), (std::array<int, 4>{255, 0, 255, 255}));
}

}  // namespace
