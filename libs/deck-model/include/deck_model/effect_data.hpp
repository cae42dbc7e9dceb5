// Effect data: the structured value an effect parameter carries where a
// number, colour or text will not do — tone curves, gradient stops, the brush
// strokes of a liquify distortion, a pre-rendered glyph atlas. Unlike the rest
// of the render model it is read back: the document stores it as JSON text
// (an envelope of "type" and "value"), the converter and the liquify brush
// read it, and the same compact form feeds the content hash. Reading refuses
// a whole text at its first problem and never repairs; values are immutable
// once built and shared by reference count between copies.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"

namespace deck_model {
class JsonWriter;
}

namespace deck_model::effect_data {

// Input and output level of a tone curve, both on a channel's 0 to 1 scale.
using CurvePoint = std::array<float, 2>;

// One colour stop; the effects clamp and sort stops, so a list is stored as
// it was given.
struct EffectGradientStop {
  float position = 0.0F;  // 0 the start, 1 the end
  Color color;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const EffectGradientStop&, const EffectGradientStop&) = default;
};

struct EffectCurves {
  std::vector<CurvePoint> master;  // all three colour channels
  std::vector<CurvePoint> red;
  std::vector<CurvePoint> green;
  std::vector<CurvePoint> blue;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const EffectCurves&, const EffectCurves&) = default;
};

// Character cells with 8-bit coverage bitmaps: cell i holds bytes
// i*width*height up to (i+1)*width*height, rows from the top, each `width`
// bytes from the left. Reading keeps an atlas as it is; only `valid` judges it.
struct GlyphAtlas {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::string characters;  // one cell per Unicode scalar value
  std::vector<std::uint8_t> coverage;

  // Cells 1 to 128 pixels each way, 1 to 256 characters (scalar values, not
  // bytes), and exactly one coverage byte per pixel of every cell.
  bool valid() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const GlyphAtlas&, const GlyphAtlas&) = default;
};

// How a stroke displaces the image; a mode's number is its position.
enum class LiquifyMode { Push, Twirl, Pinch, Bloat, Reconstruct };
std::string_view json_name(LiquifyMode v);

// One segment of a brush drag (a dab when start and end coincide), in the
// layer's normalised coordinates. Numbers are stored unclamped.
struct LiquifyStroke {
  LiquifyMode mode = LiquifyMode::Push;
  std::array<float, 2> start{};
  std::array<float, 2> end{};  // the displacement is centred here
  float radius = 0.0F;         // fraction of the layer's smaller side
  float strength = 0.0F;       // signed

  void write_json(JsonWriter& w) const;
  friend bool operator==(const LiquifyStroke&, const LiquifyStroke&) = default;
};

struct LiquifyStrokes {
  // The layer's width and height when the strokes were first drawn; null
  // when absent.
  std::optional<std::array<float, 2>> reference_size;
  std::vector<LiquifyStroke> strokes;  // in the order the brush made them

  void write_json(JsonWriter& w) const;
  friend bool operator==(const LiquifyStrokes&, const LiquifyStrokes&) = default;
};

// Exactly one of four payloads, tagged "curves", "gradient", "liquify" and
// "glyphAtlas"; there is no empty value.
struct EffectData {
  std::variant<EffectCurves, std::vector<EffectGradientStop>, LiquifyStrokes, GlyphAtlas> value;

  static constexpr std::array<std::string_view, 4> tags = {"curves", "gradient", "liquify",
                                                           "glyphAtlas"};
  std::string_view tag() const { return tags[value.index()]; }

  // {"type": tag, "value": payload}; non-finite numbers are written as null.
  void write_json(JsonWriter& w) const;
  // The compact text the document stores.
  std::string to_json_text() const;
  // A whole value or the first problem with where it stood in the text.
  static std::expected<EffectData, std::string> from_json_text(std::string_view text);

  friend bool operator==(const EffectData&, const EffectData&) = default;
};

}  // namespace deck_model::effect_data
