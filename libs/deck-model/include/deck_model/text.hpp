// Text blocks, the content of text layers: runs of text each with a complete
// style, the block's alignment, line height and flow (columns, orphans and
// widows, initial letter, hyphenation, writing mode), and the per-letter
// motion a text layer may carry. Blocks are built, never parsed. Lengths are
// slide units. A block has no tag of its own: its keys go inside the object
// of its layer kind (`write_fields`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"

namespace deck_model {

class JsonWriter;

struct Typography {
  std::string features;    // CSS font-feature-settings syntax; empty: none
  std::string variations;  // CSS font-variation-settings syntax; empty: none
  float word_spacing = 0.0F;
  bool balance = false;
  std::string language;  // "en-US"; left out when empty

  bool is_default() const;
  void write_json(JsonWriter& w) const;
  friend bool operator==(const Typography&, const Typography&) = default;
};

struct TextStyle {
  std::string family = "sans-serif";
  float size = 48.0F;
  float weight = 400.0F;
  bool italic = false;
  Color color = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  bool underline = false;                           // left out when false
  std::optional<std::string> link;                  // left out when absent
  float letter_spacing = 0.0F;                      // left out when zero
  std::optional<Color> background;                  // left out when absent
  bool strikethrough = false;                       // left out when false
  std::optional<BackgroundShape> background_shape;  // left out when absent
  Typography typography;                            // left out when default

  static TextStyle default_() { return {}; }
  void write_json(JsonWriter& w) const;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextRun {
  std::string text;
  TextStyle style;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

enum class TextAlign { Start, Center, End, Justify };
std::string_view json_name(TextAlign v);

enum class Hyphens { None, Manual, Auto };
std::string_view json_name(Hyphens v);
inline bool is_default(Hyphens v) { return v == Hyphens::Manual; }

// The values of the CSS property writing-mode.
enum class WritingMode { HorizontalTb, VerticalRl, VerticalLr, SidewaysRl, SidewaysLr };
std::string_view json_name(WritingMode v);
inline bool is_default(WritingMode v) { return v == WritingMode::HorizontalTb; }
// Every mode but horizontal-tb; sideways modes count as vertical.
inline bool is_vertical(WritingMode v) { return v != WritingMode::HorizontalTb; }
// The length along which a line runs, at which text wraps.
inline float inline_extent(WritingMode v, float width, float height) {
  return is_vertical(v) ? height : width;
}
// Exact, byte-for-byte match of the JSON text.
std::optional<WritingMode> writing_mode_from_css(std::string_view text);

struct TextFlow {
  std::uint8_t columns = 1;
  std::optional<float> gap;  // absent: the text engine's choice (written as null)
  std::uint8_t orphans = 2;
  std::uint8_t widows = 2;
  std::uint8_t initial_letter = 0;                       // lines spanned; two or more enlarge
  Hyphens hyphens = Hyphens::Manual;                     // left out when manual
  WritingMode writing_mode = WritingMode::HorizontalTb;  // left out when default

  static TextFlow default_() { return {}; }
  // All seven fields at their defaults; a present gap of any value is not.
  bool is_default() const;
  // Split into separately placed fragments: columns or initial letter above 1.
  bool is_fragmented() const { return columns > 1 || initial_letter > 1; }

  void write_json(JsonWriter& w) const;
  friend bool operator==(const TextFlow&, const TextFlow&) = default;
};

struct TextBlock {
  std::vector<TextRun> runs;
  TextAlign align = TextAlign::Start;
  float line_height = 1.2F;  // multiple of each run's font size
  TextFlow flow;             // left out when default

  // One run, start alignment, line height 1.2, the default flow.
  static TextBlock plain(std::string text, TextStyle style);
  // All runs' texts joined with nothing between them.
  std::string text() const;

  void write_fields(JsonWriter& w) const;
  void write_json(JsonWriter& w) const;
  friend bool operator==(const TextBlock&, const TextBlock&) = default;
};

enum class LetterMotionKind { RotateX, RotateY, RotateZ, JumpSine, JumpSmooth, JumpArc };
std::string_view json_name(LetterMotionKind v);
inline bool is_rotation(LetterMotionKind v) {
  return v == LetterMotionKind::RotateX || v == LetterMotionKind::RotateY ||
         v == LetterMotionKind::RotateZ;
}

struct LetterMotion {
  LetterMotionKind kind = LetterMotionKind::JumpSine;
  float amount = 0.0F;  // full turns per cycle, or the jump height
  float time = 0.0F;    // seconds
  float period = 1.0F;  // seconds per cycle
  std::uint32_t repeat = 1;
  std::array<float, 2> delays{};  // before the first letter; extra per letter

  // The phase (0 to 1) of letter `index` at `time`, none while it rests.
  std::optional<float> phase(std::size_t index) const;
  // Rotation kinds: the angle in radians about the kind's axis (0 at rest).
  float angle(std::size_t index) const;
  // Jump kinds: how far the letter rises along the view's vertical (0 at rest).
  float lift(std::size_t index) const;
  // Room kept above the letters for the motion.
  float reserved_lift() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const LetterMotion&, const LetterMotion&) = default;
};

}  // namespace deck_model
