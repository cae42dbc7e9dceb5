#include "deck_comp/decode.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace deck_comp {

namespace {

using Result = std::expected<ImageData, std::string>;

std::string size_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Sides are checked before the pixel buffer is allocated, so a file that
// claims a huge size costs nothing.
std::optional<std::string> size_problem(PictureFormat format, std::uint64_t width, std::uint64_t height,
                                        std::uint32_t max_side) {
  const std::string name(picture_format_name(format));
  if (width == 0 || height == 0) return name + ": the picture has no pixels (" + size_text(width, height) + ")";
  if (width > max_side || height > max_side)
    return name + ": the picture is " + size_text(width, height) + " pixels, larger than " +
           std::to_string(max_side) + " on a side";
  return std::nullopt;
}

Result decode_png(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // The simplified reader keeps libpng's error jumps inside the library.
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string message = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  if (auto problem = size_problem(PictureFormat::Png, image.width, image.height, max_side)) {
    png_image_free(&image);
    return std::unexpected(*problem);
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    std::string message = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return std::unexpected(message);
  }
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  png_image_free(&image);
  return ImageData::srgb(asset, width, height, std::move(pixels));
}

Result decode_jpeg(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  if (!handle) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0)
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(handle.get()));
  if (auto problem = size_problem(PictureFormat::Jpeg, static_cast<std::uint64_t>(std::max(width, 0)),
                                  static_cast<std::uint64_t>(std::max(height, 0)), max_side))
    return std::unexpected(*problem);
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), pixels.data(), width, 0,
                    height, TJPF_RGBA, 0) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING)
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(handle.get()));
  // A warning (say, data ending early) still leaves a whole picture, grey
  // where data was missing, as other viewers show it.
  return ImageData::srgb(asset, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                         std::move(pixels));
}

std::string webp_status(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the file is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "the file uses a feature that is not supported";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends early";
    case VP8_STATUS_USER_ABORT:
    case VP8_STATUS_OK:
      break;
  }
  return "decoding failed";
}

Result decode_webp(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  WebPBitstreamFeatures features;
  if (const auto status = WebPGetFeatures(bytes.data(), bytes.size(), &features); status != VP8_STATUS_OK)
    return std::unexpected("WebP: " + webp_status(status));
  if (features.has_animation) return std::unexpected(std::string("WebP: animated pictures are not supported"));
  if (auto problem = size_problem(PictureFormat::Webp, static_cast<std::uint64_t>(std::max(features.width, 0)),
                                  static_cast<std::uint64_t>(std::max(features.height, 0)), max_side))
    return std::unexpected(*problem);
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  WebPDecoderConfig config;
  if (WebPInitDecoderConfig(&config) == 0) return std::unexpected(std::string("WebP: decoding failed"));
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(width * 4);
  config.output.u.RGBA.size = pixels.size();
  const auto status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected("WebP: " + webp_status(status));
  return ImageData::srgb(asset, width, height, std::move(pixels));
}

}  // namespace

std::string_view picture_format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::Png:
      return "PNG";
    case PictureFormat::Jpeg:
      return "JPEG";
    case PictureFormat::Webp:
      return "WebP";
  }
  return "picture";
}

std::optional<PictureFormat> sniff_picture(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto starts = [&](std::size_t at, std::span<const std::uint8_t> with) {
    return bytes.size() >= at + with.size() && std::equal(with.begin(), with.end(), bytes.begin() + at);
  };
  if (starts(0, png)) return PictureFormat::Png;
  if (starts(0, std::array<std::uint8_t, 3>{0xff, 0xd8, 0xff})) return PictureFormat::Jpeg;
  if (starts(0, std::array<std::uint8_t, 4>{'R', 'I', 'F', 'F'}) &&
      starts(8, std::array<std::uint8_t, 4>{'W', 'E', 'B', 'P'}))
    return PictureFormat::Webp;
  return std::nullopt;
}

std::expected<ImageData, std::string> decode_picture(deck_model::AssetId asset, std::span<const std::uint8_t> bytes,
                                                     std::uint32_t max_side) {
  const auto format = sniff_picture(bytes);
  if (!format) {
    if (bytes.empty()) return std::unexpected(std::string("the picture file is empty"));
    return std::unexpected(std::string("not a PNG, JPEG or WebP picture"));
  }
  switch (*format) {
    case PictureFormat::Png:
      return decode_png(asset, bytes, max_side);
    case PictureFormat::Jpeg:
      return decode_jpeg(asset, bytes, max_side);
    case PictureFormat::Webp:
      return decode_webp(asset, bytes, max_side);
  }
  return std::unexpected(std::string("not a PNG, JPEG or WebP picture"));
}

namespace compositor {

gpu::Result<void> Compositor::upload_encoded(const gpu::Device& device, const gpu::Queue& queue,
                                             deck_model::AssetId asset, std::span<const std::uint8_t> bytes) {
  auto decoded = decode_picture(asset, bytes, device.limits().max_texture_dimension_2d);
  if (!decoded) {
    remove_image(asset);
    return std::unexpected(gpu::Error{gpu::ErrorType::Validation, decoded.error()});
  }
  return upload(device, queue, *decoded);
}

}  // namespace compositor
}  // namespace deck_comp
