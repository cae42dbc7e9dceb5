#include "deck_comp/decode.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace deck_comp {

namespace {

using Result = std::expected<ImageData, std::string>;
using HeaderResult = std::expected<PictureHeader, std::string>;

std::string size_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Sides are checked before the pixel buffer is allocated, so a file that
// claims a huge size costs nothing.
struct Limits {
  std::uint32_t max_side;
  std::uint64_t max_pixels;
};

std::optional<std::string> size_problem(PictureFormat format, std::uint64_t width, std::uint64_t height,
                                        Limits limits) {
  const std::uint32_t max_side = limits.max_side;
  const std::string name(picture_format_name(format));
  if (width == 0 || height == 0) return name + ": the picture has no pixels (" + size_text(width, height) + ")";
  if (width > max_side || height > max_side)
    return name + ": the picture is " + size_text(width, height) + " pixels, larger than " +
           std::to_string(max_side) + " on a side";
  if (width * height > limits.max_pixels)
    return name + ": the picture is " + size_text(width, height) + " pixels, more than " +
           std::to_string(limits.max_pixels) + " in all";
  return std::nullopt;
}

// Starts libpng's simplified reader, which keeps its error jumps inside the
// library, on the chunks before the first image data; the message when the
// bytes are refused (the image is then already freed).
std::optional<std::string> png_begin(png_image& image, std::span<const std::uint8_t> bytes) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string message = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return message;
  }
  return std::nullopt;
}

Result decode_png(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, Limits limits) {
  png_image image;
  if (auto refused = png_begin(image, bytes)) return std::unexpected(*refused);
  if (auto problem = size_problem(PictureFormat::Png, image.width, image.height, limits)) {
    png_image_free(&image);
    return std::unexpected(*problem);
  }
  image.format = PNG_FORMAT_RGBA;
  // A 16-bit file that names no colour space holds sRGB samples, as every
  // viewer shows it; read as linear they would come out brightened.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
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

using JpegHandle = std::unique_ptr<void, int (*)(tjhandle)>;

JpegHandle jpeg_handle() { return {tjInitDecompress(), tjDestroy}; }

// The frame size, read from the markers up to the frame header only, and
// judged against the limits.
HeaderResult jpeg_frame(tjhandle handle, std::span<const std::uint8_t> bytes, Limits limits) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0)
    return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(handle));
  const auto w = static_cast<std::uint64_t>(std::max(width, 0));
  const auto h = static_cast<std::uint64_t>(std::max(height, 0));
  if (auto problem = size_problem(PictureFormat::Jpeg, w, h, limits)) return std::unexpected(*problem);
  return PictureHeader{PictureFormat::Jpeg, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), false};
}

Result decode_jpeg(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, Limits limits) {
  const JpegHandle handle = jpeg_handle();
  if (!handle) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  const auto frame = jpeg_frame(handle.get(), bytes, limits);
  if (!frame) return std::unexpected(frame.error());
  const int width = static_cast<int>(frame->width);
  const int height = static_cast<int>(frame->height);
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

// The frame size from the VP8, VP8L or VP8X chunk, judged against the
// limits; animations are refused.
HeaderResult webp_frame(std::span<const std::uint8_t> bytes, Limits limits) {
  WebPBitstreamFeatures features;
  if (const auto status = WebPGetFeatures(bytes.data(), bytes.size(), &features); status != VP8_STATUS_OK)
    return std::unexpected("WebP: " + webp_status(status));
  if (features.has_animation) return std::unexpected(std::string("WebP: animated pictures are not supported"));
  const auto w = static_cast<std::uint64_t>(std::max(features.width, 0));
  const auto h = static_cast<std::uint64_t>(std::max(features.height, 0));
  if (auto problem = size_problem(PictureFormat::Webp, w, h, limits)) return std::unexpected(*problem);
  return PictureHeader{PictureFormat::Webp, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), false};
}

Result decode_webp(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, Limits limits) {
  const auto frame = webp_frame(bytes, limits);
  if (!frame) return std::unexpected(frame.error());
  const std::uint32_t width = frame->width;
  const std::uint32_t height = frame->height;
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

// IEEE half of a finite value already limited to 0 … 65504, rounded to the
// nearest (ties to even).
std::uint16_t to_half(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  const std::uint32_t exponent = (bits >> 23) & 0xff;
  std::uint32_t mantissa = bits & 0x7fffff;
  if (exponent < 102) return 0;  // below half the smallest step
  if (exponent < 113) {
    // Subnormal half: the implicit bit joins the mantissa, shifted down.
    mantissa |= 0x800000;
    const std::uint32_t shift = 126 - exponent;
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1U << shift) - 1);
    const std::uint32_t midpoint = 1U << (shift - 1);
    if (rest > midpoint || (rest == midpoint && (half & 1))) ++half;
    return static_cast<std::uint16_t>(half);
  }
  std::uint32_t half = ((exponent - 112) << 10) | (mantissa >> 13);
  const std::uint32_t rest = mantissa & 0x1fff;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;
  return static_cast<std::uint16_t>(half);
}

// An RGBE texel channel: mantissa x 2^(exponent - 136), 0 for exponent 0.
float rgbe_channel(std::uint8_t mantissa, std::uint8_t exponent) {
  if (exponent == 0) return 0.0F;
  const float value = std::ldexp(static_cast<float>(mantissa), static_cast<int>(exponent) - 136);
  return std::clamp(value, 0.0F, 65504.0F);
}

// The header lines, the resolution line and where the pixels start.
struct RadianceLayout {
  unsigned long width = 0;
  unsigned long height = 0;
  char y_sign = '-';
  std::size_t pixels_at = 0;
};

std::expected<RadianceLayout, std::string> radiance_layout(std::span<const std::uint8_t> bytes, Limits limits) {
  const auto fail = [](std::string why) { return std::unexpected("Radiance HDR: " + std::move(why)); };
  std::size_t at = 0;
  const auto line = [&]() -> std::optional<std::string> {
    const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), '\n');
    if (end == bytes.end()) return std::nullopt;
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
    at = static_cast<std::size_t>(end - bytes.begin()) + 1;
    return text;
  };
  // Header lines up to an empty one; only RGBE pixels are read.
  for (;;) {
    const auto text = line();
    if (!text) return fail("the file ends early");
    if (text->empty()) break;
    if (text->starts_with("FORMAT=") && *text != "FORMAT=32-bit_rle_rgbe")
      return fail("pixels in " + text->substr(7) + " are not supported");
  }
  const auto resolution = line();
  if (!resolution) return fail("the file ends early");
  RadianceLayout out;
  char x_sign = 0;
  char tail = 0;
  if (std::sscanf(resolution->c_str(), "%cY %lu %cX %lu%c", &out.y_sign, &out.height, &x_sign, &out.width, &tail) !=
          4 ||
      (out.y_sign != '-' && out.y_sign != '+') || x_sign != '+')
    return fail("the picture's orientation \"" + *resolution + "\" is not supported");
  if (auto problem = size_problem(PictureFormat::Radiance, out.width, out.height, limits))
    return std::unexpected(*problem);
  out.pixels_at = at;
  return out;
}

Result decode_radiance(deck_model::AssetId asset, std::span<const std::uint8_t> bytes, Limits limits) {
  const auto fail = [](std::string why) { return std::unexpected("Radiance HDR: " + std::move(why)); };
  const auto layout = radiance_layout(bytes, limits);
  if (!layout) return std::unexpected(layout.error());
  const std::size_t width = layout->width;
  const std::size_t height = layout->height;
  const char y_sign = layout->y_sign;
  std::size_t at = layout->pixels_at;

  std::vector<std::uint8_t> rgbe(width * height * 4);
  std::vector<std::uint8_t> row(width * 4);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t left = bytes.size() - at;
    const bool runs = width >= 8 && width < 32768 && left >= 4 && bytes[at] == 2 && bytes[at + 1] == 2 &&
                      (bytes[at + 2] & 0x80) == 0;
    if (runs) {
      if ((std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]) != width) return fail("a scanline has the wrong length");
      at += 4;
      // Four planes, each of runs (count above 128: one value repeated)
      // and literals.
      for (std::size_t channel = 0; channel < 4; ++channel) {
        std::size_t x = 0;
        while (x < width) {
          if (at >= bytes.size()) return fail("the file ends early");
          std::size_t count = bytes[at++];
          const bool repeat = count > 128;
          if (repeat) count -= 128;
          if (count == 0 || x + count > width) return fail("a scanline's runs overrun it");
          if (at + (repeat ? 1 : count) > bytes.size()) return fail("the file ends early");
          for (std::size_t i = 0; i < count; ++i) row[(x + i) * 4 + channel] = bytes[repeat ? at : at + i];
          at += repeat ? 1 : count;
          x += count;
        }
      }
    } else {
      if (left < row.size()) return fail("the file ends early");
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), row.size(), row.begin());
      at += row.size();
    }
    // "+Y" stores the bottom row first.
    const std::size_t out_row = y_sign == '-' ? y : height - 1 - y;
    std::copy(row.begin(), row.end(), rgbe.begin() + static_cast<std::ptrdiff_t>(out_row * row.size()));
  }

  std::vector<std::uint8_t> pixels(width * height * 8);
  const std::uint16_t one = to_half(1.0F);
  for (std::size_t i = 0; i < width * height; ++i) {
    const std::uint8_t* texel = &rgbe[i * 4];
    const std::array<std::uint16_t, 4> half{to_half(rgbe_channel(texel[0], texel[3])),
                                            to_half(rgbe_channel(texel[1], texel[3])),
                                            to_half(rgbe_channel(texel[2], texel[3])), one};
    for (std::size_t c = 0; c < 4; ++c) {
      pixels[i * 8 + c * 2] = static_cast<std::uint8_t>(half[c] & 0xff);
      pixels[i * 8 + c * 2 + 1] = static_cast<std::uint8_t>(half[c] >> 8);
    }
  }
  ImageData out = ImageData::srgb(asset, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                  std::move(pixels));
  out.hdr = true;
  return out;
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
    case PictureFormat::Radiance:
      return "Radiance HDR";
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
  const auto text = [](std::string_view t) {
    return std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
  };
  if (starts(0, text("#?RADIANCE\n")) || starts(0, text("#?RGBE\n"))) return PictureFormat::Radiance;
  return std::nullopt;
}

namespace {

std::uint32_t big_endian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

HeaderResult png_header(std::span<const std::uint8_t> bytes, Limits limits) {
  png_image image;
  if (auto refused = png_begin(image, bytes)) return std::unexpected(*refused);
  const PictureHeader header{PictureFormat::Png, image.width, image.height, false};
  png_image_free(&image);
  if (auto problem = size_problem(PictureFormat::Png, header.width, header.height, limits))
    return std::unexpected(*problem);
  // The chunk lengths are walked to the end chunk, so a file cut short is
  // refused now rather than when a slide first shows it.
  for (std::size_t at = 8;;) {
    if (bytes.size() < at + 12) return std::unexpected(std::string("PNG: the file ends early"));
    const std::uint64_t length = big_endian32(bytes, at);
    if (bytes.size() - at - 12 < length) return std::unexpected(std::string("PNG: the file ends early"));
    if (std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), "IEND"))
      return header;
    at += 12 + static_cast<std::size_t>(length);
  }
}

HeaderResult jpeg_header(std::span<const std::uint8_t> bytes, Limits limits) {
  const JpegHandle handle = jpeg_handle();
  if (!handle) return std::unexpected(std::string("JPEG: ") + tjGetErrorStr2(nullptr));
  return jpeg_frame(handle.get(), bytes, limits);
}

HeaderResult webp_header(std::span<const std::uint8_t> bytes, Limits limits) {
  auto header = webp_frame(bytes, limits);
  if (!header) return header;
  const std::uint64_t riff = std::uint64_t{bytes[4]} | std::uint64_t{bytes[5]} << 8 | std::uint64_t{bytes[6]} << 16 |
                             std::uint64_t{bytes[7]} << 24;
  if (riff + 8 > bytes.size()) return std::unexpected(std::string("WebP: the file ends early"));
  return header;
}

// The format the bytes start like, or why there is none.
std::expected<PictureFormat, std::string> known_format(std::span<const std::uint8_t> bytes) {
  if (const auto format = sniff_picture(bytes)) return *format;
  if (bytes.empty()) return std::unexpected(std::string("the picture file is empty"));
  return std::unexpected(std::string("not a PNG, JPEG, WebP or Radiance HDR picture"));
}

}  // namespace

std::uint64_t PictureHeader::decoded_bytes() const {
  return std::uint64_t{width} * height * (hdr ? 8 : 4);
}

std::expected<PictureHeader, std::string> picture_header(std::span<const std::uint8_t> bytes, std::uint32_t max_side,
                                                         std::uint64_t max_pixels) {
  const Limits limits{max_side, max_pixels};
  const auto format = known_format(bytes);
  if (!format) return std::unexpected(format.error());
  switch (*format) {
    case PictureFormat::Png:
      return png_header(bytes, limits);
    case PictureFormat::Jpeg:
      return jpeg_header(bytes, limits);
    case PictureFormat::Webp:
      return webp_header(bytes, limits);
    case PictureFormat::Radiance: {
      const auto layout = radiance_layout(bytes, limits);
      if (!layout) return std::unexpected(layout.error());
      if (layout->pixels_at >= bytes.size()) return std::unexpected(std::string("Radiance HDR: the file ends early"));
      return PictureHeader{PictureFormat::Radiance, static_cast<std::uint32_t>(layout->width),
                           static_cast<std::uint32_t>(layout->height), true};
    }
  }
  return std::unexpected(std::string("not a PNG, JPEG, WebP or Radiance HDR picture"));
}

std::expected<ImageData, std::string> decode_picture(deck_model::AssetId asset, std::span<const std::uint8_t> bytes,
                                                     std::uint32_t max_side, std::uint64_t max_pixels) {
  const Limits limits{max_side, max_pixels};
  const auto format = known_format(bytes);
  if (!format) return std::unexpected(format.error());
  switch (*format) {
    case PictureFormat::Png:
      return decode_png(asset, bytes, limits);
    case PictureFormat::Jpeg:
      return decode_jpeg(asset, bytes, limits);
    case PictureFormat::Webp:
      return decode_webp(asset, bytes, limits);
    case PictureFormat::Radiance:
      return decode_radiance(asset, bytes, limits);
  }
  return std::unexpected(std::string("not a PNG, JPEG, WebP or Radiance HDR picture"));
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
