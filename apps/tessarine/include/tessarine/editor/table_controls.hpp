#pragma once
// The table controls bar's buttons: their labels, tooltips, whether they
// are enabled and the grid edits they offer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"

namespace tessarine::editor::table_controls {

using tsr_app_commands::command::GridEdit;

// What the bar was built for.
struct TableContext {
  tsr_document_session::SessionId session;
  std::uint64_t block = 0;
  std::uint64_t embed = 0;
  std::uint64_t revision = 0;
  std::size_t rows = 0;
  std::size_t columns = 0;  // the longest row's length
};

// The bar sits this far above the table's view node.
inline constexpr float kAbove = 34.0f;
inline constexpr float kHeight = 30.0f;
inline constexpr std::uint16_t kEnabledToken = 14;
inline constexpr std::uint16_t kDisabledToken = 17;

// The four edits in the bar's order.
inline constexpr GridEdit kButtons[] = {GridEdit::AddRow, GridEdit::RemoveRow, GridEdit::AddColumn,
                                        GridEdit::RemoveColumn};

std::string label(GridEdit edit);    // "+ Row ▾", "− Column ▾" …
std::string tooltip(GridEdit edit);  // "Choose where to insert a row" …
// A remove button is disabled with at most one row (or column) left.
bool enabled(GridEdit edit, const TableContext& table);
// The button's picker entries, each sending `GridAt` for its index; none
// for a disabled button.
std::vector<tsr_design::form::spec::Choice> choices(GridEdit edit, const TableContext& table);
// The column count of a table: the length of its longest row.
std::size_t column_count(const std::vector<std::size_t>& row_lengths);

// The bar's container; the overlay finds and replaces the previous bar by it.
struct TableHud {
  static constexpr const char* ecs_type_name = "tessarine::editor::table_controls::TableHud";
};

// On an enabled button: the entries its picker lists.
struct GridButton {
  static constexpr const char* ecs_type_name = "tessarine::editor::table_controls::GridButton";
  GridEdit edit{};
  std::vector<tsr_design::form::spec::Choice> choices;
};

// The field id the buttons' pickers are opened for.
inline constexpr const char* kPickerField = "editor.table-grid";

// One button of the bar under `bar`. A disabled button neither receives nor
// blocks the pointer; an enabled one opens its picker on a click, which
// goes no further.
ecs::Entity button(ecs::World& world, ecs::Entity bar, GridEdit edit, const TableContext& table);

// The bar, 34 px above a table whose view node has these left and top
// offsets in `parent`, with its four buttons. Returns the bar.
ecs::Entity spawn_bar(ecs::World& world, ecs::Entity parent, float table_left, float table_top,
                      const TableContext& table);
// What the bar was last built for: the session, the table's control node,
// the document revision and the control's place.
struct BarCache {
  std::uint64_t session = 0;
  std::uint64_t block = 0;
  std::uint64_t embed = 0;
  std::uint64_t revision = 0;
  float left = 0, top = 0;
  friend bool operator==(const BarCache&, const BarCache&) = default;
};
// The bar above the table under the caret of the focused active view,
// rebuilt only when its table or revision changed and moved when only its
// place did: a picker opened from one of its buttons stays anchored while
// the rows re-render.
void overlay(ecs::World& world, ecs::Local<std::optional<BarCache>> cache);

}  // namespace tessarine::editor::table_controls
