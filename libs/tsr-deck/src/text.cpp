#include "text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <utility>

namespace tsr_deck::text {

namespace {

// A temporary string is refused; variables, views and literals are not.
template <class S>
concept Trimmable = requires(S&& s) { trim(std::forward<S>(s)); };
template <class S>
concept Splittable = requires(S&& s) { split_whitespace(std::forward<S>(s)); };
static_assert(!Trimmable<std::string> && !Splittable<std::string>);
static_assert(Trimmable<std::string&> && Trimmable<const std::string&> && Trimmable<std::string_view> &&
              Trimmable<const char (&)[3]>);
static_assert(Splittable<std::string&> && Splittable<std::string_view>);

}  // namespace

Decoded decode(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  if (c < 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(i) - at};
}

bool decode_before(std::string_view text, std::size_t at, Decoded& out) {
  if (at == 0) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_PREV(bytes, 0, i, c);
  out = c < 0 ? Decoded{U'\uFFFD', 1} : Decoded{static_cast<char32_t>(c), at - static_cast<std::size_t>(i)};
  return true;
}

bool is_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

bool is_alphanumeric(char32_t c) {
  if (is_alphabetic(c)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }

std::string_view trim_start(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const auto d = decode(text, p);
    if (!is_whitespace(d.cp)) break;
    p += d.len;
  }
  return text.substr(p);
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  std::size_t end = text.size();
  Decoded d{};
  while (decode_before(text, end, d) && is_whitespace(d.cp)) end -= d.len;
  return text.substr(0, end);
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t p = 0, begin = std::string_view::npos;
  while (p < text.size()) {
    const auto d = decode(text, p);
    if (is_whitespace(d.cp)) {
      if (begin != std::string_view::npos) out.push_back(text.substr(begin, p - begin));
      begin = std::string_view::npos;
    } else if (begin == std::string_view::npos) {
      begin = p;
    }
    p += d.len;
  }
  if (begin != std::string_view::npos) out.push_back(text.substr(begin));
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string unicode_upper(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  std::uint8_t bytes[4];
  std::int32_t n = 0;
  UBool error = false;
  U8_APPEND(bytes, n, 4, static_cast<UChar32>(c), error);
  if (error) return;
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

}  // namespace tsr_deck::text
