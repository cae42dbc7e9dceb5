#pragma once
// The editor's wheel amounts: wheel lines become pixels at a rate that
// depends on what scrolls.

namespace tessarine::editor::input {

inline constexpr float kEditorLinePixels = 38.0f;
inline constexpr float kSlashMenuLinePixels = 40.0f;

enum class WheelUnit { Line, Pixel };
enum class WheelArea { Editor, SlashMenu };

// The pixels one wheel event adds to the frame's scroll sum.
constexpr float wheel_pixels(float amount, WheelUnit unit, WheelArea area) {
  if (unit == WheelUnit::Pixel) return amount;
  return amount * (area == WheelArea::Editor ? kEditorLinePixels : kSlashMenuLinePixels);
}

}  // namespace tessarine::editor::input
