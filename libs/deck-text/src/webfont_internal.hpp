// The steps of web-font preparation, visible to the tests.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace deck_text::webfont {

// Inflates a zlib stream, producing at most `limit` bytes.
std::expected<std::vector<std::uint8_t>, std::string> inflate_bounded(
    std::span<const std::uint8_t> input, std::uint64_t limit);
// Decompresses a Brotli stream into a counter, stopping after `limit` bytes;
// returns how many came out.
std::expected<std::uint64_t, std::string> brotli_count(std::span<const std::uint8_t> input,
                                                       std::uint64_t limit);

std::expected<void, std::string> check_woff2(std::span<const std::uint8_t> input);
std::expected<std::vector<std::uint8_t>, std::string> decode_woff1(
    std::span<const std::uint8_t> input, std::uint32_t total_sfnt_size);

}  // namespace deck_text::webfont
