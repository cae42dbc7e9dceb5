// A stand-in for the editor host in tests: mounts one row per block of a
// document under a view node, placed by the height tree from estimates,
// then moved to the heights the layout measured. The host's own row
// synchronisation (visible ranges, kept rows, overlays) is not this.
#pragma once

#include <map>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/heights.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/node.hpp"

namespace row_harness {

struct Mounted {
  ecs::Entity view{};
  std::map<std::size_t, ecs::Entity> rows;  // by block index
  tsr_editor_ui::heights::Heights heights;
};

// The look the host would give each block: markers, slide labels of the
// separators after the first, first/last/active flags, list levels, and the
// given composition in its block.
inline std::vector<tsr_editor_ui::render::RowLook> looks(
    const tsr_blocks::Editor& editor, const std::map<std::size_t, tsr_editor_ui::SlideBreak>& breaks,
    std::optional<std::pair<std::size_t, tsr_editor_ui::composition::Composition>> composition) {
  const auto& blocks = editor.blocks();
  const auto markers = tsr_blocks::structure::block_markers(blocks);
  const auto levels = tsr_blocks::list_levels(blocks);
  std::vector<tsr_editor_ui::render::RowLook> out(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto& look = out[i];
    look.marker = markers[i];
    look.level = levels[i];
    look.first = i == editor.first_editable_block();
    look.last = i + 1 == blocks.size();
    look.active = editor.cursor().block == i;
    if (auto it = breaks.find(i); it != breaks.end())
      look.slide = tsr_editor_ui::render::SlideLabel{it->second.label, it->second.number, it->second.skipped, false};
    if (composition && composition->first == i) look.composition = composition->second;
  }
  return out;
}

// Spawns the view (a white editor surface of the given size at the origin)
// and a row for every editable block.
inline Mounted mount(ecs::World& w, const tsr_blocks::Editor& editor,
                     const std::vector<tsr_editor_ui::render::RowLook>& looks,
                     const tsr_editor_ui::style::EditorStyle& style, float width, float height) {
  Mounted m;
  ui::Node view;
  view.position_type = ui::PositionType::Absolute;
  view.left = ui::Val::px(0);
  view.top = ui::Val::px(0);
  view.width = ui::Val::px(width);
  view.height = ui::Val::px(height);
  view.overflow = ui::Overflow::clip();
  m.view = w.spawn(view, ui::BackgroundColor{style.tone_3});
  const auto& blocks = editor.blocks();
  std::vector<float> estimates(blocks.size(), 0);
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i)
    estimates[i] = tsr_editor_ui::render::estimate(blocks[i], looks[i].level, looks[i].first, looks[i].last, style,
                                                   width);
  m.heights = tsr_editor_ui::heights::Heights(estimates);
  for (std::size_t i = editor.first_editable_block(); i < blocks.size(); ++i)
    m.rows[i] = tsr_editor_ui::render::spawn_row(w, m.view, blocks[i], i, looks[i], style, width, m.heights.top(i));
  return m;
}

// Writes the laid-out row heights into the tree and moves the rows to
// their new tops; true when any row moved.
inline bool settle(ecs::World& w, Mounted& m) {
  for (const auto& [i, row] : m.rows)
    if (const auto* cn = w.get<ui::ComputedNode>(row)) m.heights.set(i, cn->logical_size().y);
  bool moved = false;
  for (const auto& [i, row] : m.rows) {
    auto node = w.get_mut<ui::Node>(row);
    if (!node) continue;
    const ui::Val top = ui::Val::px(m.heights.top(i));
    if (node->read().top != top) {
      (*node)->top = top;
      moved = true;
    }
  }
  return moved;
}

}  // namespace row_harness
