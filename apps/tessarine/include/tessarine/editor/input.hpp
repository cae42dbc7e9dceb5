#pragma once
// Rules of the editor's input: caret steps inside laid-out text, the line
// search and centring of vertical moves, the pointer's hit test over rows,
// wheel lines as pixels, the target of a context click, whether a table
// has merged cells and the record of a vim edit.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/table.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/math.hpp"
#include "ui/text.hpp"
#include "vim/engine.hpp"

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

// Which of two visual places one byte offset means where a line wraps:
// the end of the earlier line (upstream) or the start of the next.
enum class Affinity : std::uint8_t { Downstream, Upstream };

// What a view remembers of the caret it last placed.
struct CaretAffinity {
  std::optional<tsr_blocks::Position> caret;
  Affinity affinity = Affinity::Downstream;
  std::optional<Affinity> anchor;

  // The remembered affinity while the caret is still there, else downstream.
  Affinity at(tsr_blocks::Position caret) const;
  // Moves the editor's caret (extending the selection) and remembers where
  // and how; a selection that starts keeps the anchor's affinity.
  void move_visual(tsr_blocks::Editor& editor, tsr_blocks::Position to, Affinity affinity,
                   bool extend);
};

struct LayoutPosition {
  std::size_t offset = 0;
  Affinity affinity = Affinity::Downstream;
  friend bool operator==(const LayoutPosition&, const LayoutPosition&) = default;
};

// One visual step in laid-out text: "Left", "Right", "Home" (the visual
// line's start), anything else "End" (its end). The same position when the
// step cannot move.
LayoutPosition visual_step(const ui::TextLayoutInfo& layout, LayoutPosition from,
                           std::string_view command);

// Left, Right, Home and End on the caret's block, laid out as `layout`:
// steps over layout positions the document would move, lands Home and End
// where they stop, and at the block's edge crosses Left and Right into the
// neighbouring visible block (unless `pinned`). Whether the caret moved.
bool navigate_layout(tsr_blocks::Editor& editor, CaretAffinity& memory,
                     const ui::TextLayoutInfo& layout, std::string_view command, bool extend,
                     bool pinned);

// The line of a vertical move's target y (layout coordinates): the first
// line whose bottom is below it; none past the last line.
std::optional<std::size_t> line_at(const ui::TextLayoutInfo& layout, float y);

// The middle of the caret's line from the top of its row: the caret
// rectangle's middle on the laid-out text, else half the block's height.
float caret_centre(const tsr_editor_ui::render::BlockBox& box, const ui::TextLayoutInfo* layout,
                   std::size_t offset, Affinity affinity, float block_height);
// The scroll offset that centres it in the viewport, never below 0.
float centred_scroll(float block_top, float caret_centre, float viewport_height);

// Whether `ancestor` is among the UI parents of `e`.
bool under(const ecs::World& world, ecs::Entity e, ecs::Entity ancestor);

// The pointer over the primary window, only while it lies inside it and
// only when there is exactly one primary window (`window_found`).
struct Cursor {
  ui::Vec2 at;  // logical px
  float scale = 1;
  ui::Vec2 physical() const { return at * scale; }
};
std::optional<Cursor> cursor_of(ecs::World& world, bool& window_found);

// The document position under a point (window coordinates of the UI
// layout) among the rows mounted under `rows_container`: rows of code,
// picture and table blocks, separators and blocks holding a block-level
// embed do not take the caret.
std::optional<tsr_blocks::Position> hit_rows(ecs::World& world, ecs::Entity rows_container,
                                             ui::Vec2 point);

// The vim engine's replacements of the projected text as applied edits,
// each with the text it removed.
std::vector<vim::AppliedEdit> edit_record(std::string_view projected,
                                          std::span<const vim::Replacement> replacements);

}  // namespace tessarine::editor::input
