#pragma once
// Rules of the editor's input: wheel lines as pixels, the target of a
// context click and whether a table has merged cells.

#include <functional>
#include <optional>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/table.hpp"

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

// The clicked entity or its nearest ancestor that is an editor view.
std::optional<ecs::Entity> context_target(const ecs::World& world, ecs::Entity clicked,
                                          const std::function<bool(ecs::Entity)>& is_view);

// A table counts as merged when some valid merge covers its cells.
bool is_merged(const tsr_blocks::table::Rows& rows,
               const std::optional<tsr_blocks::table::TableFormatting>& formatting);

// Where Left or Right goes once the caret cannot move further inside its
// laid-out block: forward (Right, or Left in a right-to-left block) to
// offset 0 of the next visible block, backward to the end of the previous
// one; none without such a block or while the caret is pinned to its block.
std::optional<tsr_blocks::Position> across_blocks(const tsr_blocks::Editor& editor,
                                                  std::size_t block, bool right, bool rtl,
                                                  bool pinned);

}  // namespace tessarine::editor::input
