// Text styles of the rich-text layout and the properties that set them over
// byte ranges. Features and variations take the CSS syntax
// (font-feature-settings, font-variation-settings); a brush is an index the
// caller interprets (colours, decorations), carried through untouched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "richtext/font.hpp"

namespace richtext {

using Tag = std::array<char, 4>;

struct Feature {
  Tag tag{};
  std::uint32_t value = 1;
  friend bool operator==(const Feature&, const Feature&) = default;
};

struct Variation {
  Tag tag{};
  float value = 0.0F;
  friend bool operator==(const Variation&, const Variation&) = default;
};

// CSS font-feature-settings: "normal" or a list of `"tag" [integer | on | off]`.
// A malformed value is ignored as a whole, as CSS does.
std::optional<std::vector<Feature>> parse_features(std::string_view css);
// CSS font-variation-settings: "normal" or a list of `"tag" number`.
std::optional<std::vector<Variation>> parse_variations(std::string_view css);
// Whether the text is a well-formed BCP 47 language tag.
bool is_language_tag(std::string_view tag);

struct Style {
  std::vector<FamilyEntry> families{Generic::SansSerif};
  float size = 16.0F;
  float weight = 400.0F;
  bool italic = false;
  float letter_spacing = 0.0F;
  float word_spacing = 0.0F;
  std::vector<Feature> features;
  std::vector<Variation> variations;
  std::string locale;        // BCP 47; empty: none
  float line_height = 1.2F;  // a multiple of the size
  std::uint32_t brush = 0;

  friend bool operator==(const Style&, const Style&) = default;
};

namespace prop {
struct Families {
  std::vector<FamilyEntry> value;
};
struct Size {
  float value;
};
struct Weight {
  float value;
};
struct Italic {
  bool value;
};
struct LetterSpacing {
  float value;
};
struct WordSpacing {
  float value;
};
struct Features {
  std::vector<Feature> value;
};
struct Variations {
  std::vector<Variation> value;
};
struct Locale {
  std::string value;
};
struct LineHeight {
  float value;
};
struct Brush {
  std::uint32_t value;
};
}  // namespace prop

using StyleProperty = std::variant<prop::Families, prop::Size, prop::Weight, prop::Italic,
                                   prop::LetterSpacing, prop::WordSpacing, prop::Features,
                                   prop::Variations, prop::Locale, prop::LineHeight, prop::Brush>;

void apply(Style& style, const StyleProperty& property);

}  // namespace richtext
