#pragma once
// Files dragged from the desktop onto a document window: documents are
// opened, pictures, videos and other files become media blocks between
// blocks of the editor, at the end of the current slide on the stage or as
// new slides on the navigator. While files hover, the editor scrolls near
// its edges and an insertion line shows where they will land.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_design/form/controls.hpp"
#include "ui/math.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"

namespace tsr_blocks {
class Editor;
class Block;
}  // namespace tsr_blocks

namespace tessarine::editor::drop {

// While files are dragged over the primary window: the navigator's
// insertion line (logical window px), when it shows one.
struct FileHover {
  static constexpr const char* ecs_type_name = "tessarine::editor::drop::FileHover";
  std::optional<ui::Rect> line;
  bool hovering = false;
  friend bool operator==(const FileHover&, const FileHover&) = default;
};

// The one node that draws the navigator's insertion line.
struct FileDropLine {
  static constexpr const char* ecs_type_name = "tessarine::editor::drop::FileDropLine";
};

// On a view: files hover over it and would land at `target` (a block
// boundary); its rows show the insertion line there.
struct ViewDrop {
  static constexpr const char* ecs_type_name = "tessarine::editor::drop::ViewDrop";
  bool hovering = false;
  std::optional<std::size_t> target;
  friend bool operator==(const ViewDrop&, const ViewDrop&) = default;
};

// Scrolling near the editor's edges while files hover.
inline constexpr float kEdgeZone = 32;     // logical px
inline constexpr float kEdgeSpeed = 350;   // logical px per second
inline constexpr float kThumbGap = 8;      // between navigator thumbnails
inline constexpr float kLineInset = 12;    // of the navigator line, each side
inline constexpr float kNoThumbsTop = 52;  // line below the column's top without thumbnails
inline constexpr std::int32_t kLineZIndex = 25;
inline constexpr std::uint8_t kLineToken = 19;

// What a dropped file becomes, by its extension (any case).
enum class FileKind : std::uint8_t { Document, Picture, Video, Other };
FileKind file_kind(std::string_view name);

// The block a stored file becomes: a paragraph of one U+FFFC with one
// embed (a picture by its stored name, a video by its media name, any
// other file as an attachment with its name and media name).
tsr_blocks::Block media_block(FileKind kind, std::string_view name, std::string_view stored);

// A node's rectangle in logical window px.
ui::Rect rect(const ui::ComputedNode& node, const ui::UiGlobalTransform& transform);

// The form combo box under a point (logical window px) that takes files:
// of the boxes whose visible part holds the point, the one drawn on top;
// none when no box does.
struct FormTarget {
  ecs::Entity entity{};
  tsr_design::form::ComboBoxTarget target;
};
std::optional<FormTarget> form_target(ecs::World& world, ui::Vec2 point);

// What one frame of a drag brings to a view.
struct Drag {
  std::vector<platform::Picked> dropped;
  bool ended = false;
  ui::Vec2 point{};
  float dt = 0;  // the frame's duration, seconds
};
// Hover feedback and the drop for one target view of a document.
void drop_files(ecs::World& world, ecs::Entity view, ecs::Entity document, const Drag& drag);

struct FilesState {
  ecs::MessageCursor<window::FileDragAndDrop> cursor;
  std::optional<ui::Vec2> last_position;  // where the last drag message was
};
// Every frame, last of the editor's input: the window's drag-and-drop
// messages to their target.
void files(ecs::World& world, ecs::Local<FilesState> state);
// Every frame, last of the editor's drawing: the navigator's insertion
// line node follows `FileHover`.
void indicator(ecs::World& world);

}  // namespace tessarine::editor::drop
