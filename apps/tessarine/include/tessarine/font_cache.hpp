// Converted web fonts kept between runs. Decoding the shipped WOFF2 fallback
// fonts to TrueType took a tenth of the program's start, so the decoded font
// is stored in the user's cache folder under the CRC-32 and length of the
// source file, with the CRC-32 of its own bytes, and read back on later
// starts. An entry that is short, foreign or altered is ignored and written
// again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <vector>

#include "deck_text/fonts.hpp"

namespace tessarine::font_cache {

// $XDG_CACHE_HOME/tessarine/fonts (an absolute XDG_CACHE_HOME), else
// $HOME/.cache/tessarine/fonts; none without either.
std::optional<std::filesystem::path> folder();

// The entry's file name for a source font: the CRC-32 and the length in
// hex, "0a1b2c3d-00cc3e14.sfnt".
std::filesystem::path entry_name(const std::vector<std::uint8_t>& source);

// The font prepared for drawing (`deck_text::webfont::prepare_font`): a
// WOFF or WOFF2 source is taken from its intact entry in `cache`, or
// converted and then stored there (a cache that cannot be written only costs
// the next start the conversion). Other fonts and a missing cache folder go
// straight to the conversion.
std::expected<deck_text::FontData, deck_text::FontRegistrationError> prepared(
    std::vector<std::uint8_t> source, const std::optional<std::filesystem::path>& cache);

}  // namespace tessarine::font_cache
