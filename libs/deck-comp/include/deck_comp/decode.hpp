// Picture files decoded into the pixels the compositor uploads: PNG, JPEG
// and WebP become 8-bit sRGB RGBA with straight alpha; Radiance HDR becomes
// linear half-float RGBA (`ImageData::hdr`) with alpha 1, each channel
// limited to 0 … 65504. The codecs stay behind this header.
#pragma once

#include <cstdint>
#include <expected>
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

// Decodes a still picture; an animated WebP is refused, and so is a side
// above `max_side`, before any pixel is decoded. The error names the
// format and what is wrong with the file.
std::expected<ImageData, std::string> decode_picture(deck_model::AssetId asset, std::span<const std::uint8_t> bytes,
                                                     std::uint32_t max_side);

}  // namespace deck_comp
