/*
 * Holds the editor view's small decisions: counting clicks, remembering which side of a line wrap
 * the caret sits on, placing the hosted area, and working out how each block's row looks and
 * scrolls. The click and caret parts keep state between calls, while the placement and render
 * functions compute their answers from their arguments. Caret memory is tied to an editor
 * revision, so an edit makes it stale without anyone clearing it.
 */
#include "tessarine/editor/view.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_blocks/embed.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/embeds.hpp"

namespace tessarine::editor {

// Each press is compared with the one just before it, not with the first of the run. With a 500 ms
// interval, presses at 0, 400 and 800 ms in one spot return 1, 2 and 3, although the last is 800
// ms after the first. The count stays at 255 rather than wrapping to 0.
std::uint8_t Clicks::press(Instant now, std::chrono::nanoseconds interval, ui::Vec2 at) {
  std::uint8_t n = 1;
  if (previous) {
    // A clock reading earlier than the previous press counts as no time passed, so it can still
    // continue the run.
    const auto since = now > *previous ? now - *previous : std::chrono::nanoseconds::zero();
    const float dx = at.x - position.x, dy = at.y - position.y;
    if (since <= interval && std::sqrt(dx * dx + dy * dy) <= kClickSlop)
      n = count == 255 ? 255 : static_cast<std::uint8_t>(count + 1);
  }
  previous = now;
  position = at;
  count = n;
  return n;
}

View View::create(ecs::Entity root) {
  View view;
  view.root = root;
  return view;
}

// The remembered side holds for exactly one position at one revision. Any mismatch answers false,
// the same as a caret that is not upstream.
bool View::affinity(std::size_t block, std::size_t offset, std::uint64_t revision) const {
  return caret_memory && caret_memory->block == block && caret_memory->offset == offset &&
         caret_memory->revision == revision && caret_memory->upstream;
}

void View::move_visual(tsr_blocks::Editor& editor, std::size_t block, std::size_t offset,
                       bool upstream, bool extend) {
  if (!extend) {
    anchor_memory.reset();
  } else if (!editor.anchor()) {
    // A selection is about to start here, so the present caret becomes its anchor. Its side must
    // be read before caret_memory is overwritten below.
    const auto caret = editor.cursor();
    anchor_memory = VisualMemory{caret.block, caret.offset, editor.revision(),
                                 affinity(caret.block, caret.offset, editor.revision())};
  }
  editor.move_cursor(block, offset, extend);
  // The position is read back from the editor, because affinity later compares against what the
  // editor reports, not against what was asked for.
  const auto caret = editor.cursor();
  caret_memory = VisualMemory{caret.block, caret.offset, editor.revision(), upstream};
}

namespace host {

// A width above 10 uses the area as it is, and a width from 2 to 10 gives no rectangle. Below 2,
// or while presenting, the rectangle goes off screen at no less than 10 by 10: an empty area at
// the origin becomes a 10 by 10 box centred on (0, 100000).
Placement placement(ui::Rect area, ui::Rect current, bool presenting) {
  const float w = area.width(), h = area.height();
  if (w >= 2 && !presenting) {
    if (w > 10) return {area, false};
    return {std::nullopt, false};
  }
  // Off screen, far below, with a size the layout can still work with.
  const ui::Vec2 centre = area.center() + ui::Vec2{0, 100000};
  const ui::Vec2 half{std::max(w, 10.0f) / 2, std::max(h, 10.0f) / 2};
  (void)current;
  return {ui::Rect{centre - half, centre + half}, true};
}

}  // namespace host

namespace render {

// The first video or model supplies the caption. Media of other kinds is passed over and the
// search goes on.
std::optional<std::string> media_caption(const tsr_blocks::Block& block) {
  for (const auto& embed : block.embeds) {
    const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value);
    if (!media) continue;
    if (media->kind == tsr_blocks::MediaKind::Video)
      return tsr_editor_ui::render::video_name(media->target);
    if (media->kind == tsr_blocks::MediaKind::Model)
      return std::string(tsr_blocks::label(media->kind)) + " \u00b7 " +
             tsr_editor_ui::render::video_name(media->target);
  }
  return std::nullopt;
}

tsr_editor_ui::render::RowLook row_look(const tsr_blocks::Editor& editor, std::size_t i,
                                        const LookInputs& in) {
  namespace r = tsr_editor_ui::render;
  const auto& blocks = editor.blocks();
  const tsr_blocks::Block& block = blocks[i];
  r::RowLook look;

  // The uncommitted input-method text replaces the selection it will type over.
  if (in.focused && !in.ime_text.empty() && in.caret) {
    tsr_blocks::Position lo = *in.caret, hi = *in.caret;
    if (in.anchor) {
      lo = std::min(*in.anchor, *in.caret);
      hi = std::max(*in.anchor, *in.caret);
    }
    // For a selection from block 2, offset 5 to block 4, offset 3, row 2 shows the typed text in
    // place of everything from 5 on, row 3 is blanked whole, and row 4 loses its first 3 offsets.
    if (i >= lo.block && i <= hi.block) {
      const std::size_t end = hi.block == i ? hi.offset : block.text.size();
      if (i == lo.block) {
        look.composition = tsr_editor_ui::composition::Composition(lo.offset, end, in.ime_text,
                                                                   in.ime_selection, std::nullopt);
      } else {
        look.composition =
            tsr_editor_ui::composition::Composition(0, end, "", std::nullopt, std::nullopt);
      }
    }
  }

  if (auto caption = media_caption(block)) {
    r::VideoLook video;
    video.label = std::move(*caption);
    for (const auto& embed : block.embeds) {
      if (std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value)) {
        video.embed = embed.id;
        break;
      }
    }
    look.video = std::move(video);
  }

  if (tsr_editor_ui::is_separator(block)) {
    r::SlideLabel label;
    const tsr_editor_ui::EditorDecor empty;
    const tsr_editor_ui::EditorDecor& decor = in.version || !in.decor ? empty : *in.decor;
    if (decor.slide)
      label.current =
          (decor.slide->start <= i && i < decor.slide->end) || i + 1 == decor.slide->start;
    if (auto found = decor.breaks.find(i); found != decor.breaks.end()) {
      label.label = found->second.label;
      label.number = found->second.number;
      label.skipped = found->second.skipped;
    } else {
      // Needs separators in ascending order. The first one opens slide 2, hence the added 2: with
      // separators at 4 and 9, block 9 has index 1 and is labelled 3.
      const auto below = std::lower_bound(in.separators.begin(), in.separators.end(), i);
      label.number = static_cast<std::uint64_t>(below - in.separators.begin()) + 2;
    }
    look.slide = std::move(label);
  }

  if (i < in.markers.size()) look.marker = in.markers[i];
  look.first = i == in.first_editable;
  look.last = i + 1 == blocks.size();
  look.active = in.caret && in.caret->block == i && !in.version &&
                (tsr_editor_ui::is_separator(block) || block.text.empty());
  if (in.decor && !in.version) {
    for (const auto& range : in.decor->marks)
      if (range.start <= i && i < range.end) look.highlight = true;
  }
  look.table_space = in.caret && in.caret->block == i && !in.version && in.focused &&
                     std::any_of(block.embeds.begin(), block.embeds.end(), [](const auto& e) {
                       return e.kind.template is<tsr_blocks::EmbedKind::Table>();
                     });
  look.level = i < in.list_levels.size() ? in.list_levels[i] : 0;
  return look;
}

// Returns the new scroll offset, or y unchanged when no move is needed. With y 100 and h 200, a
// row from 350 to 380 gives 180, which puts its bottom on the lower edge. A row taller than the
// view is left alone while part of it shows, and otherwise is aligned by its top. A table never
// counts as tall, so an oversized one ends up aligned by its bottom.
float reveal(float top, float bottom, float y, float h, bool table) {
  const bool tall = bottom - top > h && !table;
  if (top < y && !(tall && bottom > y)) y = top;
  if (top >= y + h && tall) {
    y = top;
  } else if (bottom > y + h && !tall) {
    y = std::max(bottom - h, 0.0f);
  }
  return y;
}

}  // namespace render

}  // namespace tessarine::editor
