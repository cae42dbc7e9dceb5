// Tooltips: any UI node can carry a `Tooltip`. While the pointer rests on
// it, a bubble with the label (and a keyboard shortcut in a second colour)
// shows 6 px below the node, or above it near the window's bottom,
// centred on it and kept 8 px inside the window. The innermost hovered
// node wins; the bubble waits 500 ms, or shows at once when immediate or
// within 0.5 s of the last one disappearing; a click hides it until the
// pointer leaves the node.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/hover.hpp"

namespace tsr_design::tooltip {

struct Tooltip {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::Tooltip";
  std::string label;
  std::string shortcut;
  float font_size = 11;
  bool immediate = false;

  // The whole text as the label; a bar in it is not interpreted.
  static Tooltip new_(std::string_view text);
  // "Undo|⌘Z": split at the first bar, both parts trimmed.
  static Tooltip parse(std::string_view text);
  Tooltip with_font_size(float size) &&;
  // Shows without the hover delay.
  Tooltip as_immediate() &&;
  friend bool operator==(const Tooltip&, const Tooltip&) = default;
};

// Instants are `ecs::Time::elapsed()` values.
struct TooltipState {
  static constexpr const char* ecs_type_name = "tsr_design::tooltip::TooltipState";
  std::optional<std::pair<ecs::Entity, ecs::Entity>> shown;  // (element, tooltip row)
  std::optional<std::pair<ecs::Entity, ecs::Duration>> hover;  // (wanted element, delay counts from)
  std::optional<ecs::Duration> hidden_at;
};

inline constexpr auto kTooltipDelay = std::chrono::milliseconds(500);
inline constexpr auto kTooltipWarm = std::chrono::milliseconds(500);

// The system (exclusive): picks the wanted element, applies the delay,
// spawns, places and removes the tooltip row.
// A sheet or overlay that opens (it takes an input hold of the popover
// state) hides the bubble as a click does.
void tooltips(ecs::World& world, ecs::Local<std::optional<float>> last_rem,
              ecs::Local<std::vector<std::string_view>> last_holds);

// A 20 × 20 node centring the "info" icon (14 px) with an immediate tooltip
// of `text`; the icon's tint comes from `tint` for the info node.
ecs::Entity spawn_info(ecs::World& world, ecs::Entity parent, std::string_view text,
                       const std::function<IconTint(ecs::Entity)>& tint);
// Token 22 at rest, no hover or selected colour.
IconTint on_accent_tint(ecs::Entity source);

// Clears every cursor hold, forgets the hovered element and removes the
// shown tooltip.
void bring_to_rest(ecs::World& world);

}  // namespace tsr_design::tooltip
