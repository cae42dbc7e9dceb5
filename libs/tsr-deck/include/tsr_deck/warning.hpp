// A problem the deck converter met while converting a slide. Conversion never
// stops for one: the warning stands next to a complete result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_deck {

struct Warning {
  std::optional<std::uint64_t> element;  // none for a warning about the whole slide
  std::string message;                   // a lower-case phrase
  std::size_t slide = 0;                 // zero-based position in the authored deck
  std::uint64_t slide_id = 0;            // what the issues list keeps warnings by

  // "slide {n}: {message}" with the one-based slide number.
  std::string display() const;
  bool contains(std::string_view text) const { return message.find(text) != std::string::npos; }
  friend bool operator==(const Warning&, const Warning&) = default;
};

}  // namespace tsr_deck
