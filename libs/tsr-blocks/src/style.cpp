#include "tsr_blocks/style.hpp"

#include <optional>

#include "text.hpp"

namespace tsr_blocks {

namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

void put_hex(std::string& out, std::uint8_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 15]);
}

}  // namespace

std::optional<InlineColor> InlineColor::from_hex(std::string_view text) {
  text = text::trim(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::uint8_t digits[8];
  if (text.size() > 8) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto d = hex_digit(text[i]);
    if (!d) return std::nullopt;
    digits[i] = static_cast<std::uint8_t>(*d);
  }
  auto one = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] * 17); };
  auto two = [&](std::size_t i) {
    return static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1]);
  };
  switch (text.size()) {
    case 3:
      return InlineColor{one(0), one(1), one(2), 255};
    case 4:
      return InlineColor{one(0), one(1), one(2), one(3)};
    case 6:
      return InlineColor{two(0), two(2), two(4), 255};
    case 8:
      return InlineColor{two(0), two(2), two(4), two(6)};
    default:
      return std::nullopt;
  }
}

std::string InlineColor::hex() const {
  std::string out = "#";
  put_hex(out, red);
  put_hex(out, green);
  put_hex(out, blue);
  if (alpha != 255) put_hex(out, alpha);
  return out;
}

std::array<float, 4> InlineColor::components() const {
  return {red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
}

Style Style::link(std::string url) {
  Style s(Link);
  s.url = std::move(url);
  return s;
}

Style Style::foreground(InlineColor color) {
  Style s(Foreground);
  s.color = color;
  return s;
}

Style Style::background(InlineColor color) {
  Style s(Background);
  s.color = color;
  return s;
}

Style Style::font_size(std::uint16_t size) {
  Style s(FontSize);
  s.size = size;
  return s;
}

std::optional<InlineProperty> Style::inline_property() const {
  switch (tag) {
    case Foreground:
      return InlineProperty::Foreground;
    case Background:
      return InlineProperty::Background;
    case FontSize:
      return InlineProperty::FontSize;
    default:
      return std::nullopt;
  }
}

std::strong_ordering operator<=>(const Style& a, const Style& b) {
  if (a.tag != b.tag) return a.tag <=> b.tag;
  switch (a.tag) {
    case Style::Link: {
      // char_traits<char> compares as unsigned bytes.
      int c = a.url.compare(b.url);
      return c < 0 ? std::strong_ordering::less
                   : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    case Style::Foreground:
    case Style::Background:
      return a.color <=> b.color;
    case Style::FontSize:
      return a.size <=> b.size;
    default:
      return std::strong_ordering::equal;
  }
}

}  // namespace tsr_blocks
