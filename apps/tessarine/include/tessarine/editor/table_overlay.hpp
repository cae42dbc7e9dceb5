#pragma once
// What the editor draws over the table cell being edited: the caret and
// the selection in the cell's text, and the edited cell's frame outlined.

#include <map>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/paint.hpp"

namespace tessarine::editor::table {

// On each caret or selection rectangle of a cell overlay.
struct CellOverlay {
  static constexpr const char* ecs_type_name = "tessarine::editor::table::CellOverlay";
};

// What a view's overlay was last drawn for: the cell and its selection, the
// cell's laid-out text (an input-method composition included) and where
// the text and its frame lie. Nothing is redrawn while it holds.
struct OverlayStamp {
  tsr_editor_ui::table::CellSelection selection;
  std::string text;
  ecs::Entity frame{};
  float left = 0, top = 0, width = 0, height = 0;  // the text, in its frame
  float frame_left = 0, frame_top = 0;             // the frame, in the window
  friend bool operator==(const OverlayStamp&, const OverlayStamp&) = default;
};
using OverlayStamps = std::map<ecs::Entity, OverlayStamp>;  // by view

// The caret of a cell's line: at least 15 px of line, at most 1.33 times
// the font size tall, centred in the line, 2 px wide.
struct CaretBox {
  float left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const CaretBox&, const CaretBox&) = default;
};
CaretBox caret_box(float x, float line_top, float line_height, float font_size);

// Spawns one overlay rectangle under `parent`, absolutely placed.
ecs::Entity quad(ecs::World& world, ecs::Entity parent, ui::Color color, float left, float top, float width,
                 float height, float radius);
// Despawns every overlay rectangle under `root`.
void clear_overlays(ecs::World& world, ecs::Entity root);

// Every frame: the edited cell's caret, selection and frame outline in each
// focused view, redrawn only when the stamp changes; the caret kept in the
// view and the input method placed at it. Without an edited cell (or
// focus) the overlay goes.
void draw_overlay(ecs::World& world, ecs::Local<OverlayStamps> stamps);

}  // namespace tessarine::editor::table
