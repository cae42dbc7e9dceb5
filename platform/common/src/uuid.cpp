/*
 * Creates, reads and writes UUIDs as 16 bytes in the order of their text. Generation fills the
 * bytes at random and then stamps the version and variant; parsing strips any wrapper and leaves
 * the digits to one shared helper.
 */
#include "common/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace common {
namespace {

// getrandom may deliver fewer bytes than asked, so the loop continues after those already filled.
// The fallback file read starts again at the beginning. False means the buffer is not completely
// filled.
bool fill_random(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == size) return true;
  if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
    done = std::fread(out, 1, size, f);
    std::fclose(f);
  }
  return done == size;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must pass exactly 36 characters when hyphenated, else 32, because positions are read
// without a bounds check.
std::optional<Uuid> parse_hex(std::string_view text, bool hyphenated) {
  Uuid id;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens stand before bytes 4, 6, 8 and 10, which are text positions 8, 13, 18 and 23.
    if (hyphenated && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[pos] != '-') return std::nullopt;
      ++pos;
    }
    const int hi = hex_value(text[pos]);
    const int lo = hex_value(text[pos + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    id.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    pos += 2;
  }
  return id;
}

}  // namespace

Uuid Uuid::new_v4() {
  Uuid id;
  if (!fill_random(id.bytes.data(), id.bytes.size())) {
    // Without kernel randomness ids must still differ; a seeded engine is the last resort.
    std::random_device device;
    std::mt19937_64 engine(device());
    for (auto& b : id.bytes) b = static_cast<std::uint8_t>(engine());
  }
  // The high half of byte 6 becomes 4, so 0xAB turns into 0x4B. The top two bits of byte 8 become
  // 10, so 0xFF turns into 0xBF.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  // The prefix is matched in lower case only, and braces are not looked for after it; what follows
  // may be hyphenated or simple.
  if (text.starts_with(kUrn))
    text.remove_prefix(kUrn.size());
  else if (text.size() == 38 && text.front() == '{' && text.back() == '}')
    text = text.substr(1, 36);
  if (text.size() == 36) return parse_hex(text, true);
  if (text.size() == 32) return parse_hex(text, false);
  return std::nullopt;
}

// Checks the characters directly instead of parsing, since parsing would also accept upper-case
// digits.
bool Uuid::is_canonical(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string Uuid::to_string() const {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

bool Uuid::is_nil() const {
  for (auto b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

}  // namespace common
