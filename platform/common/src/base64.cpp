/*
 * Converts bytes to padded base64 text and back, the decoder being strict about what it accepts.
 * Encoding packs three bytes into a 24-bit number and cuts it into four 6-bit indexes into the
 * alphabet; decoding reverses this through a lookup table built at compile time. The decoder first
 * settles the length and the padding, then checks each symbol, and only then assembles bytes, so
 * the assembly loop can use table values without testing them. Failures come back as a kind with
 * an offset and a byte, which are left at 0 for length and padding faults.
 */
#include "common/base64.hpp"

#include <array>

namespace common {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Inverts the alphabet: the entry for a symbol's byte is its 6-bit value, so 'A' gives 0 and '/'
// gives 63. All other bytes keep kInvalid, which cannot collide with a value because those stop at
// 63.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  t.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return t;
}
constexpr auto kTable = make_table();

}  // namespace

// The byte is printed as a decimal number, not as a character, so an unprintable symbol still
// gives a readable message.
std::string Base64Error::display() const {
  switch (kind) {
    case Kind::InvalidByte:
      return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::InvalidLength:
      return "Invalid input length.";
    case Kind::InvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
             ".";
    case Kind::InvalidPadding:
      return "Invalid padding";
  }
  return "Invalid padding";
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte fills 8 of the 12 bits in two symbols and the low four stay zero: "f" is 0x66, which
  // gives 25 and 32, so "Zg==".
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, Base64Error> base64_decode(std::string_view text) {
  using Kind = Base64Error::Kind;
  std::vector<std::uint8_t> out;
  if (text.empty()) return out;
  // From here on a non-empty text has at least four symbols, which the index arithmetic below
  // relies on.
  if (text.size() % 4 != 0) return std::unexpected(Base64Error{Kind::InvalidLength, 0, 0});

  std::size_t padding = 0;
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // Catches a pad symbol before the last data symbol, as in "Z=a=".
  if (padding == 1 && text.size() >= 3 && text[text.size() - 3] == '=') {
    return std::unexpected(Base64Error{Kind::InvalidPadding, 0, 0});
  }
  const std::size_t data_end = text.size() - padding;
  for (std::size_t i = 0; i < data_end; ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (kTable[c] == kInvalid) {
      // A "=" inside the last group is a padding fault; earlier it is just a bad byte.
      if (c == '=' && i >= text.size() - 4)
        return std::unexpected(Base64Error{Kind::InvalidPadding, 0, 0});
      return std::unexpected(Base64Error{Kind::InvalidByte, i, c});
    }
  }

  out.reserve(text.size() / 4 * 3);
  std::size_t i = 0;
  // A padded last group is kept out of the main loop, since it yields fewer than three bytes.
  const std::size_t full_end = padding == 0 ? text.size() : text.size() - 4;
  for (; i < full_end; i += 4) {
    const std::uint32_t n = (std::uint32_t{kTable[static_cast<std::uint8_t>(text[i])]} << 18) |
                            (std::uint32_t{kTable[static_cast<std::uint8_t>(text[i + 1])]} << 12) |
                            (std::uint32_t{kTable[static_cast<std::uint8_t>(text[i + 2])]} << 6) |
                            kTable[static_cast<std::uint8_t>(text[i + 3])];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  }
  if (padding > 0) {
    const std::uint32_t a = kTable[static_cast<std::uint8_t>(text[i])];
    const std::uint32_t b = kTable[static_cast<std::uint8_t>(text[i + 1])];
    if (padding == 2) {
      // Two symbols carry 12 bits for one byte, so the low four of the second must be zero. "Zg=="
      // has b = 32 and passes; "Zh==" has b = 33 and is refused, so two different texts cannot
      // decode to the same byte.
      if ((b & 0x0F) != 0) {
        return std::unexpected(
            Base64Error{Kind::InvalidLastSymbol, i + 1, static_cast<std::uint8_t>(text[i + 1])});
      }
      out.push_back(static_cast<std::uint8_t>((a << 2) | (b >> 4)));
    } else {
      const std::uint32_t c = kTable[static_cast<std::uint8_t>(text[i + 2])];
      // Three symbols carry 18 bits for two bytes, which leaves the low two bits of the third to
      // be zero.
      if ((c & 0x03) != 0) {
        return std::unexpected(
            Base64Error{Kind::InvalidLastSymbol, i + 2, static_cast<std::uint8_t>(text[i + 2])});
      }
      const std::uint32_t n = (a << 18) | (b << 12) | (c << 6);
      out.push_back(static_cast<std::uint8_t>(n >> 16));
      out.push_back(static_cast<std::uint8_t>(n >> 8));
    }
  }
  return out;
}

}  // namespace common
