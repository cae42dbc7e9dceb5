// Step-editing marks beside a code block: each view's `EditorDecor::code`
// follows the code steps' line decorations, and after the layout the code
// gutter's bars, dimming, removal ticks and mark dots stand at the code
// row's laid-out lines.
#include <set>

#include "tessarine/editor/code_marks.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/editor/render.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/text.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/node.hpp"

namespace tessarine::editor::code_marks {

namespace {

namespace doc = tsr_document_session::document;

// The gutter's quads share the view's decoration map under the owner of
// no entity, in the gutter's own key range.
constexpr ecs::Entity kOwner = ecs::Entity::null();

// Gathers the entities into a vector first, so that callers can write components, spawn and
// reparent inside their loops without a query still running over the same world.
std::vector<ecs::Entity> views(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) out.push_back(e);
  return out;
}

}  // namespace

// The decoration is rebuilt from scratch for each view. A missing studio, editor document or
// Playback resource, or a menu state that yields nothing, leaves `code` empty, and an empty value
// is written too, so marks from earlier steps go away.
void sync_decor(ecs::World& world) {
  const auto* playback = world.get_resource<preview::Playback>();
  for (ecs::Entity v : views(world)) {
    const auto* of = world.get<ViewDocument>(v);
    if (!of || !world.is_alive(of->document)) continue;
    const auto* studio = world.get<state::Studio>(of->document);
    const auto* document = world.get<doc::EditorDocument>(of->document);
    std::optional<tsr_editor_ui::CodeDecor> code;
    if (studio && document && playback) {
      if (const auto shown = code_steps::menu_state(**studio, *playback))
        code = code_steps::line_decor(**studio, document->editor, shown->reached);
    }
    auto decor = world.get_mut<tsr_editor_ui::EditorDecor>(v);
    // Compares before writing, so a view whose decoration has not changed is left unwritten.
    if (!decor || decor->read().code == code) continue;
    decor->get().code = std::move(code);
  }
}

// Needs the EditorStyle resource and does nothing without it. `quads` starts empty for each view,
// and a failed condition below leaves it so; place_gutter still runs with the empty list instead
// of being skipped.
void draw(ecs::World& world) {
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style) return;
  bool moved = false;
  for (ecs::Entity v : views(world)) {
    const auto* of = world.get<ViewDocument>(v);
    const auto* document = of && world.is_alive(of->document) ? world.get<doc::EditorDocument>(of->document) : nullptr;
    const auto* decor = world.get<tsr_editor_ui::EditorDecor>(v);
    auto view_mut = world.get_mut<View>(v);
    if (!view_mut) continue;
    // The quad map is changed on each run, so it is reached without marking the View as changed.
    View& view = view_mut->bypass_change_detection();
    std::vector<render::GutterQuad> quads;
    const auto root = render::laid_out_rect(world, view.root);
    // The block index comes from a decoration stored earlier, so it is checked against the current
    // block count before it is used.
    if (document && decor && decor->code && root && decor->code->block < document->editor.blocks().size()) {
      const auto& code = *decor->code;
      const auto& block = document->editor.blocks()[code.block];
      const auto found = view.rows.find(block.id);
      const auto* row = found != view.rows.end() ? world.get<tsr_editor_ui::render::Row>(found->second) : nullptr;
      const auto* info = row ? world.get<ui::TextLayoutInfo>(row->text) : nullptr;
      const auto text = row ? render::laid_out_rect(world, row->text) : std::nullopt;
      // The line ranges refer to the row's current text. A layout made for other text would give
      // rectangles for the wrong places, so no quads are built until the two texts agree.
      if (info && info->layout && text && info->text == row->block.text) {
        render::GutterDecor gutter;
        gutter.stages = code.lines;
        gutter.removed = code.removed;
        gutter.marks = code.marked;
        gutter.focus = code.focus;
        // Moves rectangles from window space to the space of the view's root, because the quads
        // become its children below. With the root's left edge at 300, a line starting at 340 ends
        // up at 40.
        const auto rects = [&](std::size_t a, std::size_t b) {
          std::vector<render::Rect> out;
          for (const render::Rect& r : render::range_rects(*info, text->min, a, b))
            out.push_back({r.x0 - root->min.x, r.y0 - root->min.y, r.x1 - root->min.x, r.y1 - root->min.y});
          return out;
        };
        quads = render::code_gutter(gutter, text->min.x - root->min.x, rects, style->code_background, style->accent);
      }
    }
    // Takes the gutter's keys before placement, from kGutterKeys up to but not including twice
    // that value. The upper bound keeps other quads under the same null owner out of the
    // comparison.
    std::set<std::uint64_t> before;
    for (auto it = view.quads.lower_bound({kOwner, render::kGutterKeys});
         it != view.quads.end() && it->first.first == kOwner && it->first.second < 2 * render::kGutterKeys; ++it)
      before.insert(it->first.second);
    render::place_gutter(world, view.quads, kOwner, quads);
    std::set<std::uint64_t> after;
    for (const auto& q : quads) {
      after.insert(q.key);
      const auto placed = view.quads.find({kOwner, q.key});
      if (placed == view.quads.end()) continue;
      // Reparents only when the parent differs, and adds the z index only where it is missing, so
      // quads kept from the last run are not touched again.
      if (world.parent(placed->second) != view.root) world.set_parent(placed->second, view.root);
      if (!world.has<ui::ZIndex>(placed->second)) world.insert(placed->second, ui::ZIndex{8});
    }
    // Compares key sets, so quads that appear or vanish ask for a redraw, while one that keeps its
    // key does not.
    moved = moved || before != after;
  }
  if (moved) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::code_marks
