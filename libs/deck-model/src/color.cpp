/*
 * Converts colours between packed RGB, sRGB-encoded floats and linear light, and between Color and
 * its JSON text. The two transfer functions are inverses working on one channel, and the linear
 * getters run r, g and b through the first. Writing and reading share one shape, an array of red,
 * green, blue and alpha in that order.
 */
#include "deck_model/color.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "deck_model/json.hpp"

namespace deck_model {

// Bits above the lowest 24 are masked away: 0xFF8000 gives 1.0, 128 / 255 = 0.502 and 0.0.
Color Color::hex(std::uint32_t rgb) {
  const auto channel = [rgb](int shift) {
    return static_cast<float>((rgb >> shift) & 0xFF) / 255.0F;
  };
  return {channel(16), channel(8), channel(0), 1.0F};
}

float Color::srgb_to_linear(float c) {
  // Negative input takes this straight branch, so pow never sees a negative base.
  if (c <= 0.04045F) return c / 12.92F;
  return std::pow((c + 0.055F) / 1.055F, 2.4F);
}

float Color::linear_to_srgb(float c) {
  if (c <= 0.0031308F) return c * 12.92F;
  return 1.055F * std::pow(c, 0.41666666F) - 0.055F;
}

std::array<float, 4> Color::to_linear_premul() const {
  return {srgb_to_linear(r) * a, srgb_to_linear(g) * a, srgb_to_linear(b) * a, a};
}

std::array<float, 3> Color::to_linear_rgb() const {
  return {srgb_to_linear(r), srgb_to_linear(g), srgb_to_linear(b)};
}

void Color::write_json(JsonWriter& w) const {
  w.begin_array();
  w.number(r);
  w.number(g);
  w.number(b);
  w.number(a);
  w.end_array();
}

std::string_view display(ColorReadError error) {
  switch (error) {
    case ColorReadError::InvalidJson:
      return "invalid JSON";
    case ColorReadError::InvalidType:
      return "invalid type: expected an array of 4 numbers";
    case ColorReadError::InvalidLength:
      return "invalid length: expected an array of 4 numbers";
  }
  return "invalid colour";
}

namespace {

std::expected<Color, ColorReadError> read_color(std::string_view text) {
  const auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(ColorReadError::InvalidJson);
  if (!value.is_array()) return std::unexpected(ColorReadError::InvalidType);
  // Length is checked before the elements, so ["x"] gives InvalidLength, not InvalidType.
  if (value.size() != 4) return std::unexpected(ColorReadError::InvalidLength);
  std::array<float, 4> c{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!value[i].is_number()) return std::unexpected(ColorReadError::InvalidType);
    c[i] = value[i].get<float>();
  }
  return Color{c[0], c[1], c[2], c[3]};
}

}  // namespace

std::expected<Color, ColorReadError> color_from_json(std::string_view text) {
  try {
    return read_color(text);
  } catch (...) {
    // Parsing is asked not to throw; only running out of memory is left.
    return std::unexpected(ColorReadError::InvalidJson);
  }
}

}  // namespace deck_model
