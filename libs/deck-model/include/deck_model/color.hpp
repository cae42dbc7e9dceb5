// The colour of the whole render model: four 32-bit floats, sRGB-encoded with
// straight alpha, nominally 0 to 1 and never clamped here. Written as an array
// of four numbers. The compositor, text engine and 3D scene use it converted
// to premultiplied linear light.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace deck_model {

class JsonWriter;

struct Color {
  float r = 0.0F, g = 0.0F, b = 0.0F, a = 0.0F;

  static constexpr Color rgba(float r, float g, float b, float a) { return {r, g, b, a}; }
  // Opaque 0xRRGGBB; bits 24 to 31 are ignored.
  static Color hex(std::uint32_t rgb);

  // One component through the sRGB transfer curve (IEC 61966-2-1), unclamped.
  static float srgb_to_linear(float c);
  static float linear_to_srgb(float c);

  // Linear red, green, blue each times alpha, then alpha.
  std::array<float, 4> to_linear_premul() const;
  // Linear red, green, blue; alpha dropped, nothing premultiplied. This is the
  // linear-RGB view that the 3D scene recipes adapt.
  std::array<float, 3> to_linear_rgb() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Color&, const Color&) = default;
};

// Why a colour could not be read from JSON.
enum class ColorReadError {
  InvalidJson,    // the text is not JSON
  InvalidType,    // not an array of numbers
  InvalidLength,  // an array of other than four elements
};
std::string_view display(ColorReadError error);

// Reads a colour from JSON text: exactly an array of four numbers.
std::expected<Color, ColorReadError> color_from_json(std::string_view text);

}  // namespace deck_model
