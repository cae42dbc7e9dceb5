// The colour picker's content, shared by popover opening and input.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_design/popover.hpp"

namespace tsr_design::popover {

// On each swatch of the picker: the hex text it picks.
struct SwatchCell {
  static constexpr std::string_view ecs_type_name = "tsr_design::popover::SwatchCell";
  std::string hex{};
};

// A header button: an optional swatch and a label; a click runs `on_click`.
ecs::Entity color_button(ecs::World& world, ecs::Entity parent, std::string_view text,
                         std::optional<ui::Color> swatch, std::function<void(ecs::World&)> on_click);
// Fills the panel of the colour popover that is already recorded as open.
void fill_color(ecs::World& world, ecs::Entity panel, const OpenColor& m);
// Return in the hex field: sends the typed colour; false when it does not
// parse (the popover closes either way).
bool accept_hex(ecs::World& world, const Open& open);

}  // namespace tsr_design::popover
