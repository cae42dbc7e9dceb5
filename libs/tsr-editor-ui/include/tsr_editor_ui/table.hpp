// Editing table cells in place: one cell at a time is active, with a caret
// and an optional selection inside it; keys move between cells, typing and
// pasting change the cell's text, and the context menu merges and unmerges
// cells. Every change is one replacement of the table embed in the block
// document, so undo, collaboration and saving see ordinary block edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_app_commands/payloads.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_editor_ui/composition.hpp"
#include "tsr_editor_ui/table_cell.hpp"
#include "ui/math.hpp"

namespace ui {
struct TextLayoutInfo;
struct ComputedNode;
struct UiGlobalTransform;
}  // namespace ui

namespace tsr_editor_ui::table {

// The last grapheme boundary at or before the offset (the length at or past it).
std::size_t boundary_before_or_at(std::string_view text, std::size_t offset);
// The first grapheme boundary at or after the offset (the length when none).
std::size_t boundary_after_or_at(std::string_view text, std::size_t offset);

struct CellSelection {
  TableCell cell;
  std::size_t caret = 0;
  std::optional<std::size_t> anchor;

  // (smaller, larger) of anchor (or caret) and caret.
  std::pair<std::size_t, std::size_t> range() const;
  CellSelection normalized(std::string_view text) const;
  friend bool operator==(const CellSelection&, const CellSelection&) = default;
};

// What the host's table overlay drew last, so unchanged frames are skipped.
struct TableOverlay {
  std::uint64_t revision = 0;
  std::optional<CellSelection> selection;
  friend bool operator==(const TableOverlay&, const TableOverlay&) = default;
};

struct TableEditor {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::table::TableEditor";
  std::optional<TableOverlay> overlay;
  std::optional<CellSelection> selection;

  bool active() const { return selection.has_value(); }
  std::optional<TableCell> cell() const;
  void finish() { selection.reset(); }

  bool start(const tsr_blocks::Editor& doc, std::size_t block, std::uint64_t embed_id, std::size_t row,
             std::size_t col, std::optional<std::size_t> caret);
  bool start_cell(const std::vector<tsr_blocks::Block>& blocks, TableCell cell, std::optional<std::size_t> caret);
  // Brings the selection in line with the document; false (and inactive)
  // when editing had to end.
  bool validate(const tsr_blocks::Editor& doc);
  // A key-binding command; whether it was handled.
  bool key(tsr_blocks::Editor& doc, std::string_view command, bool extend);
  bool insert(tsr_blocks::Editor& doc, std::string_view text);
  bool replace(tsr_blocks::Editor& doc, const CellSelection& seen, std::size_t start, std::size_t end,
               std::string_view text);
  std::optional<std::string> kill_line(tsr_blocks::Editor& doc);
  bool select_all(const tsr_blocks::Editor& doc);
  std::optional<tsr_blocks::Block> selected_block(const tsr_blocks::Editor& doc);
  bool paste_rich(tsr_blocks::Editor& doc, const std::vector<tsr_blocks::Block>& blocks);
  // A table cell's normalized selection and a one-block document of its
  // content with that selection; none for chart data or when inactive.
  std::optional<std::pair<CellSelection, tsr_blocks::Editor>> rich_draft(const tsr_blocks::Editor& doc);
  std::optional<tsr_blocks::Editor> rich_editor(const tsr_blocks::Editor& doc);
  bool edit_rich(tsr_blocks::Editor& doc, const CellSelection& seen,
                 const std::function<void(tsr_blocks::Editor&)>& edit);
  bool toggle_style(tsr_blocks::Editor& doc, tsr_blocks::Style style);
  std::optional<composition::Composition> composition(const tsr_blocks::Editor& doc, std::string_view preedit,
                                                      std::optional<std::pair<std::size_t, std::size_t>> cursor);

 private:
  bool navigate(tsr_blocks::Editor& doc, std::string_view command, bool shift);
  bool move_caret(const tsr_blocks::Editor& doc, std::size_t to, bool extend);
};

// The caret offset under a window point in a laid-out cell text node.
std::uint32_t hit_offset(const ui::TextLayoutInfo& info, const ui::ComputedNode& node,
                         const ui::UiGlobalTransform& transform, ui::Vec2 point);

// --- Merges

using tsr_app_commands::payloads::MergeEdit;

// The table's block index and its new kind after the edit, or why not.
std::expected<std::pair<std::size_t, tsr_blocks::EmbedKind>, std::string> proposed_merge(
    const tsr_blocks::Editor& doc, const TableCell& cell, MergeEdit edit);
std::expected<void, std::string> edit_merge(tsr_blocks::Editor& doc, const TableCell& cell, MergeEdit edit);
// "Merge Right", "Merge Down", "Unmerge Cells": those that would succeed.
std::vector<tsr_design::popover::MenuItem> merge_menu(const tsr_blocks::Editor& doc,
                                                      tsr_document_session::SessionId session, const TableCell& cell);

}  // namespace tsr_editor_ui::table
