// The address of one cell of a table or chart embed: the block that holds
// it (by id), the embed (by id), the row and the column, all from 0. Rows
// put it on every cell's text node; the cell editor reads and writes the
// cell through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tsr_app_commands/payloads.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/table.hpp"

namespace tsr_editor_ui::table {

// How a cell edit adjusts the table's formatting besides its texts.
struct FormattingAdjust {
  enum class Kind : std::uint8_t { None, SetSpans, InsertRow } kind = Kind::None;
  std::uint64_t row = 0, col = 0;     // SetSpans: the cell; InsertRow: the new row's index
  std::vector<tsr_blocks::Span> spans;  // SetSpans
};

struct TableCell {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::table::TableCell";
  std::uint64_t block_id = 0;
  std::uint64_t embed_id = 0;
  std::size_t row = 0;
  std::size_t col = 0;

  static TableCell from_target(const tsr_app_commands::payloads::TableCellTarget& t) {
    return {t.block_id, t.embed_id, t.row, t.col};
  }
  tsr_app_commands::payloads::TableCellTarget target() const { return {block_id, embed_id, row, col}; }

  // The block index and the embed of the cell's table; none when either is gone.
  std::optional<std::pair<std::size_t, const tsr_blocks::Embed*>> embed(
      const std::vector<tsr_blocks::Block>& blocks) const;
  // The block index and the rows of the cell's table or chart.
  std::optional<std::pair<std::size_t, const tsr_blocks::table::Rows*>> table(
      const std::vector<tsr_blocks::Block>& blocks) const;
  std::optional<std::string> text(const std::vector<tsr_blocks::Block>& blocks) const;
  // The cell as a paragraph: with its inline styles for a table, plain for a chart.
  std::optional<tsr_blocks::Block> content(const std::vector<tsr_blocks::Block>& blocks) const;
  // The anchor of the merge that covers this cell, or the cell itself.
  TableCell anchor(const tsr_blocks::EmbedKind& kind) const;
  // Writes the block's text (and, for a table, its spans) into the cell.
  void set_content(tsr_blocks::Editor& editor, const tsr_blocks::Block& block) const;
  // Writes new rows with the formatting adjusted as asked, as one edit when
  // anything changed.
  void set_rows(tsr_blocks::Editor& editor, tsr_blocks::table::Rows rows, const FormattingAdjust& adjust) const;

  friend bool operator==(const TableCell&, const TableCell&) = default;
};

}  // namespace tsr_editor_ui::table
