#include "deck_comp/decode.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>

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
      {"text", {'h', 'e', 'l', 'l', 'o'}, 8192, "not a PNG, JPEG or WebP picture"},
      {"RIFF but not WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 8192,
       "not a PNG, JPEG or WebP picture"},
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
}

TEST(DecodePicture, SniffsBySignature) {
  EXPECT_EQ(deck_comp::sniff_picture(rgba_png(1, 1, solid(1, {0, 0, 0, 0}))), PictureFormat::Png);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{0xff, 0xd8, 0xff, 0xe0}), PictureFormat::Jpeg);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}), PictureFormat::Webp);
  EXPECT_EQ(deck_comp::sniff_picture(Bytes{0xff, 0xd8}), std::nullopt);
}

class EncodedUploadTest : public deck_comp_test::GpuTest {};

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
  const auto failed = comp->upload_encoded(device(), queue(), asset, Bytes{1, 2, 3});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "not a PNG, JPEG or WebP picture");
  EXPECT_FALSE(comp->image_frame(asset)) << "the earlier picture is dropped";
  EXPECT_EQ(centre(), (std::array<int, 4>{255, 0, 255, 255}));
}

}  // namespace
