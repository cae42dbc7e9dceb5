#include "tessarine/editor/table_controls.hpp"

#include <algorithm>

namespace tessarine::editor::table_controls {

namespace {

bool inserts(GridEdit edit) { return static_cast<int>(edit) % 2 == 0; }
bool rows(GridEdit edit) { return static_cast<int>(edit) < 2; }

}  // namespace

std::string label(GridEdit edit) {
  return std::string(inserts(edit) ? "+ " : "\u2212 ") + (rows(edit) ? "Row" : "Column") +
         " \u25BE";
}

std::string tooltip(GridEdit edit) {
  return std::string("Choose where to ") + (inserts(edit) ? "insert" : "remove") + " a " +
         (rows(edit) ? "row" : "column");
}

bool enabled(GridEdit edit, const TableContext& table) {
  if (inserts(edit)) return true;
  return (rows(edit) ? table.rows : table.columns) > 1;
}

std::vector<tsr_design::form::spec::Choice> choices(GridEdit edit, const TableContext& table) {
  std::vector<tsr_design::form::spec::Choice> out;
  if (!enabled(edit, table)) return out;
  const std::size_t n = rows(edit) ? table.rows : table.columns;
  const std::string noun = rows(edit) ? "row" : "column";
  const std::string capital = rows(edit) ? "Row" : "Column";
  const std::size_t count = inserts(edit) ? n + 1 : n;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    if (!inserts(edit))
      text = capital + " " + std::to_string(i + 1);
    else if (i < n)
      text = "Before " + noun + " " + std::to_string(i + 1);
    else
      text = "After " + noun + " " + std::to_string(n);
    namespace command = tsr_app_commands::command;
    const auto grid = command::Command::GridAt(
        command::payload::GridAt{table.session, table.block, table.embed, table.revision, edit, i});
    out.push_back(
        tsr_design::form::spec::Choice::new_(std::to_string(i), std::move(text)).with_action(grid));
  }
  return out;
}

std::size_t column_count(const std::vector<std::size_t>& row_lengths) {
  std::size_t n = 0;
  for (const std::size_t length : row_lengths) n = std::max(n, length);
  return n;
}

}  // namespace tessarine::editor::table_controls
