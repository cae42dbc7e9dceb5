// Picture files decoded into the pixels the compositor uploads: PNG, JPEG
// and WebP become 8-bit sRGB RGBA with straight alpha; Radiance HDR becomes
// linear half-float RGBA (`ImageData::hdr`) with alpha 1, each channel
// limited to 0 … 65504. The codecs stay behind this header.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck_comp/compositor.hpp"
#include "deck_model/ids.hpp"

namespace deck_comp {

enum class PictureFormat : std::uint8_t { Png, Jpeg, Webp, Radiance };

// "PNG", "JPEG", "WebP", "Radiance HDR".
std::string_view picture_format_name(PictureFormat format);

// The format the bytes' signature names, none for anything else.
std::optional<PictureFormat> sniff_picture(std::span<const std::uint8_t> bytes);

// What a picture file's header says, read without decoding any pixel.
struct PictureHeader {
  PictureFormat format = PictureFormat::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hdr = false;  // decodes to half floats, eight bytes a pixel

  // The size of the decoded pixels.
  std::uint64_t decoded_bytes() const;
  friend bool operator==(const PictureHeader&, const PictureHeader&) = default;
};

// The format and size from the file's header (PNG IHDR, JPEG SOF, WebP
// VP8, VP8L or VP8X, the Radiance resolution line), refused as
// `decode_picture` refuses them, with the same errors. A PNG whose chunks
// stop before its end chunk and a WebP shorter than its RIFF size are
// refused as ending early; faults inside the compressed pixels show only
// when the picture is decoded.
std::expected<PictureHeader, std::string> picture_header(
    std::span<const std::uint8_t> bytes, std::uint32_t max_side,
    std::uint64_t max_pixels = std::numeric_limits<std::uint64_t>::max());

// Decodes a still picture; an animated WebP is refused, and so is a side
// above `max_side` or more than `max_pixels` pixels, from the header before
// any pixel is allocated. The error names the format and what is wrong with
// the file.
std::expected<ImageData, std::string> decode_picture(
    deck_model::AssetId asset, std::span<const std::uint8_t> bytes, std::uint32_t max_side,
    std::uint64_t max_pixels = std::numeric_limits<std::uint64_t>::max());

}  // namespace deck_comp
