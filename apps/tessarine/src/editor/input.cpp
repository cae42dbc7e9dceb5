/*
 * Moves the caret over laid-out text and maps points, lines and entities to places in the
 * document. At a soft wrap one offset names two visual places, so a position travels with an
 * affinity: Upstream for the end of the upper line, Downstream for the start of the lower.
 * visual_step works out a single step on one layout, navigate_layout repeats it until the editor
 * accepts the stop or a neighbouring block takes over, and CaretAffinity::move_visual applies the
 * result and records the affinity for the next key.
 */
#include "tessarine/editor/input.hpp"

#include <algorithm>

#include "richtext/layout.hpp"
#include "ui/node.hpp"

namespace tessarine::editor::input {

// Climbs from the clicked entity itself towards the root and returns the first one is_view
// accepts; a dead entity on the way ends the search with nothing.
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
  // In right-to-left text Right moves to earlier text: right = true with rtl = true gives forward
  // = false, so the previous visible block is entered, at its end.
  const bool forward = right != rtl;
  const auto next = editor.visible_neighbor(block, forward);
  if (!next || *next >= editor.blocks().size()) return std::nullopt;
  return tsr_blocks::Position{*next, forward ? 0 : editor.blocks()[*next].text.size()};
}

Affinity CaretAffinity::at(tsr_blocks::Position now) const {
  // An affinity holds for the exact position it was recorded at; once the caret stands elsewhere
  // the answer is Downstream.
  return caret && *caret == now ? affinity : Affinity::Downstream;
}

void CaretAffinity::move_visual(tsr_blocks::Editor& editor, tsr_blocks::Position to,
                                Affinity placed, bool extend) {
  // Must run before move_cursor: when a selection starts, the present caret becomes its anchor,
  // and its affinity can't be looked up once the caret has moved.
  if (!extend)
    anchor.reset();
  else if (!editor.selection())
    anchor = at(editor.cursor());
  editor.move_cursor(to.block, to.offset, extend);
  // Read back from the editor, not taken from `to`, so that at() later compares with the position
  // the cursor really has.
  caret = editor.cursor();
  affinity = placed;
}

namespace {

bool right_to_left(const ui::TextLayoutInfo& layout) {
  return layout.layout && (layout.layout->base_level & 1) != 0;
}

// Line k ends where the next one starts without a hard break: its end
// offset names two visual places.
bool soft_end(const ui::TextLayoutInfo& layout, std::size_t k) {
  const auto& lines = layout.lines;
  if (k + 1 >= lines.size()) return false;
  const auto& line = lines[k];
  return line.end == lines[k + 1].start && line.end > line.start &&
         line.end <= layout.text.size() && layout.text[line.end - 1] != '\n';
}

std::optional<std::size_t> soft_boundary(const ui::TextLayoutInfo& layout, std::size_t offset) {
  for (std::size_t k = 0; k + 1 < layout.lines.size(); ++k)
    if (layout.lines[k].end == offset && soft_end(layout, k)) return k;
  return std::nullopt;
}

std::size_t visual_line(const ui::TextLayoutInfo& layout, LayoutPosition at) {
  const auto& lines = layout.lines;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (at.offset == lines[k].end && at.affinity == Affinity::Upstream && soft_end(layout, k))
      return k;
    const bool last = k + 1 == lines.size();
    // Lines are half-open, so a shared offset belongs to the lower line unless the check above
    // kept it on the upper; the last line also owns its own end.
    if ((at.offset < lines[k].end || last) && (at.offset >= lines[k].start || k == 0)) return k;
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

}  // namespace

LayoutPosition visual_step(const ui::TextLayoutInfo& layout, LayoutPosition from,
                           std::string_view command) {
  const std::size_t size = layout.text.size();
  LayoutPosition at{std::min(from.offset, size), from.affinity};
  const auto& lines = layout.lines;
  if (command == "Home" || (command != "Left" && command != "Right")) {
    if (lines.empty()) return at;
    const std::size_t k = visual_line(layout, at);
    if (command == "Home") return {lines[k].start, Affinity::Downstream};
    const std::size_t end = lines[k].end;
    if (soft_end(layout, k)) return {end, Affinity::Upstream};
    // A newline belongs to the line it ends: with "ab\n" on 0..3, End stops at 2, in front of the
    // break.
    if (end > lines[k].start && end <= size && layout.text[end - 1] == '\n')
      return {end - 1, Affinity::Downstream};
    return {end, Affinity::Downstream};
  }
  const bool forward = (command == "Right") != right_to_left(layout);
  const auto offset = static_cast<std::uint32_t>(at.offset);
  if (forward) {
    // Crossing a soft wrap takes a step of its own: the offset stays and the affinity flips, so
    // the caret is seen at both places.
    if (at.affinity == Affinity::Upstream && soft_boundary(layout, at.offset))
      return {at.offset, Affinity::Downstream};
    const std::uint32_t next = layout.next_stop(offset);
    return next == offset ? at : LayoutPosition{next, Affinity::Downstream};
  }
  if (at.affinity == Affinity::Downstream && soft_boundary(layout, at.offset))
    return {at.offset, Affinity::Upstream};
  if (offset == 0) return at;
  return {layout.previous_stop(offset), Affinity::Downstream};
}

bool navigate_layout(tsr_blocks::Editor& editor, CaretAffinity& memory,
                     const ui::TextLayoutInfo& layout, std::string_view command, bool extend,
                     bool pinned) {
  const tsr_blocks::Position caret = editor.cursor();
  if (caret.block >= editor.blocks().size()) return false;
  const std::size_t length = editor.blocks()[caret.block].text.size();
  const bool home_end = command == "Home" || (command != "Left" && command != "Right");
  LayoutPosition at{caret.offset, memory.at(caret)};
  // Each step moves on, so the text's length bounds the walk.
  for (std::size_t steps = 0; steps <= layout.text.size() + 1; ++steps) {
    const LayoutPosition next = visual_step(layout, at, command);
    if (next == at) break;
    const tsr_blocks::Position wanted{caret.block, std::min(next.offset, length)};
    // A stop that clamp_position would shift is skipped, and the walk goes on from that stop, not
    // from the clamped one, which could throw it back. Home and End take the clamped place at
    // once.
    const tsr_blocks::Position clamped = editor.clamp_position(wanted.block, wanted.offset);
    if (clamped == wanted || home_end) {
      memory.move_visual(editor, clamped, next.affinity, extend);
      return true;
    }
    at = next;
  }
  if (home_end) return false;
  const auto to =
      across_blocks(editor, caret.block, command == "Right", right_to_left(layout), pinned);
  if (!to) return false;
  memory.move_visual(editor, *to, Affinity::Downstream, extend);
  return true;
}

std::optional<std::size_t> line_at(const ui::TextLayoutInfo& layout, float y) {
  for (std::size_t k = 0; k < layout.lines.size(); ++k)
    if (layout.lines[k].bottom > y) return k;
  return std::nullopt;
}

float caret_centre(const tsr_editor_ui::render::BlockBox& box, const ui::TextLayoutInfo* layout,
                   std::size_t offset, Affinity affinity, float block_height) {
  if (!layout || !layout->layout) return block_height / 2;
  const float s = std::max(layout->scale_factor, 0.1f);
  const ui::Rect r =
      layout->caret(static_cast<std::uint32_t>(offset), affinity == Affinity::Upstream);
  // Layout pixels are divided by the scale to match text_y: text_y 4 and a caret from 20 to 60 at
  // scale 2 give 4 + 40 / 2 = 24.
  return box.text_y + (r.min.y + r.max.y) / 2 / s;
}

float centred_scroll(float block_top, float centre, float viewport_height) {
  return std::max(block_top + centre - viewport_height / 2, 0.0f);
}

bool under(const ecs::World& world, ecs::Entity e, ecs::Entity ancestor) {
  std::optional<ecs::Entity> at = world.parent(e);
  for (int depth = 0; at && depth < 4096; ++depth) {
    if (*at == ancestor) return true;
    at = world.parent(*at);
  }
  return false;
}

namespace {

bool takes_caret(const tsr_blocks::Block& block) {
  using Tag = tsr_blocks::BlockKind::Tag;
  const Tag tag = block.kind.tag;
  if (tag == Tag::Code || tag == Tag::Image || tag == Tag::Table || block.is_separator())
    return false;
  for (const auto& embed : block.embeds) {
    const auto& kind = embed.kind;
    if (kind.is<tsr_blocks::EmbedKind::Image>() || kind.is<tsr_blocks::EmbedKind::Table>() ||
        kind.is<tsr_blocks::EmbedKind::Media>())
      return false;
  }
  return true;
}

}  // namespace

std::optional<tsr_blocks::Position> hit_rows(ecs::World& world, ecs::Entity rows_container,
                                             ui::Vec2 point) {
  namespace render = tsr_editor_ui::render;
  for (auto [e, row] : world.query<ecs::Entity, const render::Row>()) {
    if (!under(world, e, rows_container)) continue;
    const auto* node = world.get<ui::ComputedNode>(row.text);
    const auto* transform = world.get<ui::UiGlobalTransform>(row.text);
    if (!node || !transform) continue;
    const ui::Vec2 origin = render::text_origin(node->size, transform->translation());
    // x isn't tested, so a point beside the text still reaches the row and layout->hit picks the
    // offset.
    if (point.y < origin.y || point.y > origin.y + node->size.y) continue;
    if (!takes_caret(row.block)) continue;
    const auto* layout = world.get<ui::TextLayoutInfo>(row.text);
    if (!layout || !layout->layout) continue;
    const std::uint32_t offset = layout->hit(point - origin);
    return tsr_blocks::Position{row.index, row.document_offset(offset)};
  }
  return std::nullopt;
}

std::vector<vim::AppliedEdit> edit_record(std::string_view projected,
                                          std::span<const vim::Replacement> replacements) {
  std::vector<vim::AppliedEdit> out;
  out.reserve(replacements.size());
  for (const vim::Replacement& r : replacements) {
    // start is clamped first, which keeps the bounds of std::clamp in order and substr within the
    // text: range 3..9 of a 5-byte text yields bytes 3 and 4, while the record keeps 3..9.
    const std::size_t start = std::min(r.range.start, projected.size());
    const std::size_t end = std::clamp(r.range.end, start, projected.size());
    out.push_back({r.range, r.text, std::string(projected.substr(start, end - start))});
  }
  return out;
}

}  // namespace tessarine::editor::input
