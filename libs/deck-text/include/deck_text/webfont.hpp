// Web-font preparation: WOFF 1.0 files are decoded here, WOFF 2.0 files are
// checked here and decoded by libwoff2, and anything else passes through.
// No input makes it allocate or decompress more than 256 MiB for one font.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "deck_text/fonts.hpp"

namespace deck_text::webfont {

inline constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 28;

std::expected<FontData, FontRegistrationError> prepare_font(std::vector<std::uint8_t> bytes);

}  // namespace deck_text::webfont
