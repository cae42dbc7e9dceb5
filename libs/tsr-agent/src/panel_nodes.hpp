// Node helpers the panel's builders share (composer, transcript view,
// settings pages and the ACP agent section).
#pragma once

#include <string_view>

#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"

namespace tsr_agent::detail {

// The named icon (the blank icon for an unknown name) at `size` px.
inline ecs::Entity panel_icon(ecs::World& world, ecs::Entity parent, std::string_view name, std::uint8_t token,
                              float size) {
  const auto found = tsr_design::icons::Icon::from_name(name);
  return tsr_design::icons::spawn_icon(world, parent, found.value_or(tsr_design::icons::Icon{}),
                                       tsr_design::tokens::Tok(token), size);
}

// A row of buttons that wraps onto more lines, its items centred.
inline ecs::Entity wrapping_row(ecs::World& world, ecs::Entity parent, float column_gap, float row_gap) {
  ui::Node row;
  row.flex_wrap = ui::FlexWrap::Wrap;
  row.column_gap = ui::Val::px(column_gap);
  row.row_gap = ui::Val::px(row_gap);
  row.flex_shrink = 0;
  row.align_items = ui::Align::Center;
  return tsr_design::nodes::node(world, parent, row);
}

}  // namespace tsr_agent::detail
