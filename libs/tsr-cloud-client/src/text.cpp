/*
 * Text helpers for the client: trimming and space tests that know Unicode blanks, SHA-256 as hex,
 * and random hex strings. trim and has_space step through UTF-8 one code point at a time with
 * decode_at.
 */
#include "text.hpp"

#include <openssl/sha.h>

#include "common/uuid.hpp"

namespace tsr_cloud_client::text {

namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point at text[at] and its length; a byte that starts no valid
// sequence counts as itself, one byte long.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t len = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 1;
  // A sequence cut off by the end of the text is taken as a single byte, so nothing past the end
  // is read.
  if (at + len > text.size()) len = 1;
  if (len == 1) return {b, 1};
  // Keeps the payload bits of the lead byte: for C2 A0 the mask is 0x1F, giving 2, then 2 << 6 |
  // 0x20 is 0xA0, a no-break space.
  char32_t c = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {c, len};
}

}  // namespace

bool has_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto [c, len] = decode_at(text, at);
    if (is_space(c)) return true;
    at += len;
  }
  return false;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, len] = decode_at(text, begin);
    if (!is_space(c)) break;
    begin += len;
  }
  std::size_t end = begin;
  // Scans forwards, moving end past each non-blank: " a b " gives begin 1, end 4.
  for (std::size_t at = begin; at < text.size();) {
    auto [c, len] = decode_at(text, at);
    at += len;
    if (!is_space(c)) end = at;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char d : digest) {
    out.push_back(digits[d >> 4]);
    out.push_back(digits[d & 15]);
  }
  return out;
}

// Dropping four hyphens from 36 characters leaves 32.
std::string uuid_hex() {
  std::string out = common::Uuid::new_v4().to_string();
  std::erase(out, '-');
  return out;
}

}  // namespace tsr_cloud_client::text
