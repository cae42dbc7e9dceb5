// Inline styles: the value types that style byte ranges of a block's text.
// Styles are totally ordered (by variant, then by payload) so that a span
// list has one normal form; the ordering is part of the contract.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_blocks {

struct InlineColor {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;

  // "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", the hash sign optional,
  // surrounding white space ignored.
  static std::optional<InlineColor> from_hex(std::string_view text);
  // "#" and two lower-case digits per component; alpha only when not 255.
  std::string hex() const;
  // Each byte divided by 255.
  std::array<float, 4> components() const;

  friend auto operator<=>(const InlineColor&, const InlineColor&) = default;
};

// The styles that carry a value the inspector edits.
enum class InlineProperty : std::uint8_t { Foreground, Background, FontSize };

struct Style {
  enum Tag : std::uint8_t {
    Underline,
    Bold,
    Italic,
    Code,
    Link,
    Strikethrough,
    Foreground,
    Background,
    FontSize,
  };

  Tag tag = Underline;
  std::string url;         // Link
  InlineColor color;       // Foreground, Background
  std::uint16_t size = 0;  // FontSize

  Style() = default;
  Style(Tag t) : tag(t) {}  // NOLINT: a plain style reads best as its tag
  static Style link(std::string url);
  static Style foreground(InlineColor color);
  static Style background(InlineColor color);
  static Style font_size(std::uint16_t size);

  std::optional<InlineProperty> inline_property() const;

  // Only the payload of the style's own variant takes part.
  friend std::strong_ordering operator<=>(const Style& a, const Style& b);
  friend bool operator==(const Style& a, const Style& b) { return (a <=> b) == 0; }
};

// A half-open byte range start..end.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend auto operator<=>(const ByteRange&, const ByteRange&) = default;
};

struct Span {
  ByteRange range;
  Style style;
  friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace tsr_blocks
