// The record of a row accessory: the small diamond beside a control that
// whoever fills a form's values may attach to a field's shown value (the
// inspector's keyframe diamond), and how the accessories of several edited
// objects merge into one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tsr_design::form::accessory {

enum class AccessoryGlyph : std::uint8_t { Empty, Outlined, Filled, Partial, Unavailable };

struct Accessory {
  std::string text{};
  std::optional<std::string> differ_text{};
  AccessoryGlyph glyph = AccessoryGlyph::Empty;

  static Accessory new_(AccessoryGlyph glyph, std::string text) { return Accessory{std::move(text), {}, glyph}; }
  Accessory when_differ(std::string text) && {
    differ_text = std::move(text);
    return std::move(*this);
  }
  // One accessory per edited object; unavailable ones are left out unless
  // nothing else is there.
  static std::optional<Accessory> shared(std::span<const std::optional<Accessory>> items);

  friend bool operator==(const Accessory&, const Accessory&) = default;
};

}  // namespace tsr_design::form::accessory
