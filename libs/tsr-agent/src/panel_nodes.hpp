// Node helpers the panel's builders share (composer and transcript view).
#pragma once

#include <string_view>

#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"

namespace tsr_agent::detail {

// The named icon (the blank icon for an unknown name) at `size` px.
inline ecs::Entity panel_icon(ecs::World& world, ecs::Entity parent, std::string_view name, std::uint8_t token,
                              float size) {
  const auto found = tsr_design::icons::Icon::from_name(name);
  return tsr_design::icons::spawn_icon(world, parent, found.value_or(tsr_design::icons::Icon{}),
                                       tsr_design::tokens::Tok(token), size);
}

}  // namespace tsr_agent::detail
