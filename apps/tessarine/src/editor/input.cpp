#include "tessarine/editor/input.hpp"

namespace tessarine::editor::input {

std::optional<ecs::Entity> context_target(const ecs::World& world, ecs::Entity clicked,
                                          const std::function<bool(ecs::Entity)>& is_view) {
  std::optional<ecs::Entity> at = clicked;
  // A parent chain is finite in a sound world; the bound guards a cycle.
  for (int depth = 0; at && depth < 4096; ++depth) {
    if (!world.is_alive(*at)) return std::nullopt;
    if (is_view(*at)) return at;
    at = world.parent(*at);
  }
  return std::nullopt;
}

bool is_merged(const tsr_blocks::table::Rows& rows,
               const std::optional<tsr_blocks::table::TableFormatting>& formatting) {
  return formatting && !formatting->coverage(rows).empty();
}

std::optional<tsr_blocks::Position> across_blocks(const tsr_blocks::Editor& editor,
                                                  std::size_t block, bool right, bool rtl,
                                                  bool pinned) {
  if (pinned) return std::nullopt;
  const bool forward = right != rtl;
  const auto next = editor.visible_neighbor(block, forward);
  if (!next || *next >= editor.blocks().size()) return std::nullopt;
  return tsr_blocks::Position{*next, forward ? 0 : editor.blocks()[*next].text.size()};
}

}  // namespace tessarine::editor::input
