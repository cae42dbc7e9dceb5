// Tables and charts in rows: the grid drawn inside a table or chart embed's
// inline box, the records that remember it, the row heights that follow the
// laid-out cell texts (`measure_tables`) and the in-place refresh of a row
// whose only change is inside its tables (`reuse_table_row`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/table.hpp"
#include "tsr_editor_ui/composition.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_editor_ui/table_cell.hpp"
#include "ui/node.hpp"

namespace tsr_editor_ui::render {

struct CellView {
  tsr_blocks::Block content;  // as last drawn
  ecs::Entity frame{};
  ecs::Entity text{};
  table::TableCell cell;
  std::uint32_t row_span = 1;
  float x = 0, x_end = 0;

  // The cell frame's node for these row offsets.
  ui::Node frame_node(const std::vector<float>& offsets) const;
};

struct TableGrid {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::TableGrid";
  std::vector<float> offsets;  // row tops in the body, then the last row's bottom
  std::vector<CellView> cells;
  ecs::Entity body{};
  float title_height = 0;
  float row_height = 0;
};

struct CellFrame {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::CellFrame";
};

inline constexpr const char* kChartTitle = "Chart data";

// 0 followed by the running sums of the heights.
std::vector<float> table_offsets(const std::vector<float>& heights);

// The block shown in a cell, with a composition of that same cell in place.
tsr_blocks::Block cell_content(const tsr_blocks::table::Rows& rows, const tsr_blocks::table::TableFormatting* formatting,
                               const table::TableCell& cell, const composition::Composition* composition);

// One styled span per piece of a styled cell block; nothing without styles.
void spawn_cell_spans(ecs::World& w, ecs::Entity text, const tsr_blocks::Block& block, bool header,
                      const style::EditorStyle& style);

// Makes `box` the grid of a table (with formatting) or chart (with a title).
void spawn_table(ecs::World& w, ecs::Entity box, std::uint64_t block_id, std::uint64_t embed_id,
                 const tsr_blocks::table::Rows& rows, const tsr_blocks::table::TableFormatting* formatting,
                 const style::EditorStyle& style, float width, float height, std::optional<std::string> title,
                 const composition::Composition* composition);

// Grows grid rows to their laid-out cell texts. Run it after the UI layout;
// inside an exclusive system only grids whose cell layouts changed since its
// last run are measured. True when any grid changed.
bool measure_tables(ecs::World& w);

// Updates a row in place when it differs from the new block and look only
// inside its tables' cell texts; false when the host must rebuild it.
bool reuse_table_row(ecs::World& w, ecs::Entity row, const tsr_blocks::Block& block, const RowLook& look,
                     const style::EditorStyle& style);

}  // namespace tsr_editor_ui::render
