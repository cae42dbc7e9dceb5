// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding). Decoding is strict:
// the length must be a multiple of four, padding appears only at the end, and
// the bits a final symbol carries beyond the data must be zero, so every byte
// string has exactly one accepted text. No line breaks, no URL-safe alphabet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct Base64Error {
  enum class Kind : std::uint8_t {
    InvalidByte,        // a byte outside the alphabet, or "=" before the end
    InvalidLength,      // not a multiple of four
    InvalidLastSymbol,  // the final symbol carries bits that are not zero
    InvalidPadding,     // wrong amount of padding
  };
  Kind kind = Kind::InvalidByte;
  std::size_t offset = 0;  // of the offending byte, where there is one
  std::uint8_t byte = 0;
  std::string display() const;
  friend bool operator==(const Base64Error&, const Base64Error&) = default;
};

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text);

}  // namespace common
