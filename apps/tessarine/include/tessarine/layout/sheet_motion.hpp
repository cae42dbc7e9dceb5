// Sheets that slide down over the work area (the export sheet, the light
// table): each holds a `progress` from 0 (closed, above the area) to 1.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"

namespace tessarine::layout::sheets {

// A sheet's root over a work area: a hidden column that fills the area,
// above the stage. The caller adds its colours, transform and marker.
inline ecs::Entity root_over(ecs::World& world, ecs::Entity area) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::zero();
  n.top = ui::Val::zero();
  n.width = ui::Val::percent(100);
  n.height = ui::Val::percent(100);
  n.display = ui::Display::None;
  n.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity root = nodes::child(world, area, std::move(n));
  world.insert(root, ui::GlobalZIndex{30});
  return root;
}

// Steps each sheet's `progress` towards `open` over `seconds` (at once
// with reduced motion; not in the frame it was `turned`, so the first
// step starts from where it stood), shows it while any part is down, moves
// it there, and asks for a redraw while one is still on its way.
template <class Sheet>
void slide(ecs::World& world, const std::vector<ecs::Entity>& sheets, bool open, bool turned,
           float seconds) {
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const auto* time = world.get_resource<ecs::Time>();
  const float dt = std::min(time ? static_cast<float>(time->delta_secs()) : 0.0F, 1.0F / 30.0F);
  const tsr_design::motion::Motion fallback;
  const auto& m = motion ? *motion : fallback;
  const float step = m.step(dt, seconds);
  const float goal = open ? 1.0F : 0.0F;
  bool redraw = false;
  for (const ecs::Entity e : sheets) {
    float progress = world.get<Sheet>(e)->progress;
    if (progress != goal) {
      redraw = true;
      if (!turned || m.reduced()) {
        progress = open ? std::min(progress + step, 1.0F) : std::max(progress - step, 0.0F);
        world.get_mut<Sheet>(e)->get().progress = progress;
      }
    }
    const bool visible = open || progress > 0;
    nodes::edit_node(world, e, [&](ui::Node& n) {
      n.display = visible ? ui::Display::Flex : ui::Display::None;
    });
    const ui::Val2 at{
        ui::Val::zero(),
        ui::Val::percent((1.0F - tsr_design::tooltip::ease_flow(progress)) * -100.0F)};
    if (const auto* transform = world.get<ui::UiTransform>(e);
        !transform || transform->translation != at) {
      ui::UiTransform next = transform ? *transform : ui::UiTransform{};
      next.translation = at;
      world.insert(e, next);
    }
  }
  if (redraw) world.write_message(ecs::RequestRedraw{});
}

// Some sheet of that kind is still on its way to `open`.
template <class Sheet>
bool moving(ecs::World& world, bool open) {
  const float goal = open ? 1.0F : 0.0F;
  for (const auto& sheet : world.query<const Sheet>())
    if (sheet.progress != goal) return true;
  return false;
}

}  // namespace tessarine::layout::sheets
