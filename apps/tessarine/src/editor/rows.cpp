// The block rows of editor views: each editor area gets a view, and every
// frame a view mounts rows only for the blocks near its visible part, each
// placed by the block height tree; after the layout, measured row heights
// replace estimates and the caret and selection are drawn over the rows.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tessarine/editor/alignment.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/stage.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::editor::render {

namespace {

namespace doc = tsr_document_session::document;
namespace r = tsr_editor_ui::render;

// How far beyond the visible part, in the units of the block heights, rows are still mounted. It
// is passed to the height tree's `visible`, so a short scroll finds its rows already there.
constexpr float kOverscan = 180;
constexpr tsr_design::tokens::Tok kSpellingUnderline{34};
constexpr tsr_design::tokens::Tok kGrammarUnderline{42};
constexpr tsr_design::tokens::Tok kLabelText{22};
// A collaborator's name label is keyed apart from the running overlay keys.
constexpr std::uint64_t kPeerKeys = std::uint64_t{1} << 27;
// Counted in characters by `first_chars`, not in bytes, so a name with accented letters may take
// more than 24 bytes.
constexpr std::size_t kLabelChars = 24;
// The limit holds for one block of one collaborator's selection, not for the selection as a whole:
// each block in the range starts counting from zero again.
constexpr std::size_t kPeerBoxes = 64;

// The first `count` characters of a name, never cut inside a UTF-8 sequence.
std::string first_chars(std::string_view name, std::size_t count) {
  // `end` counts bytes and `chars` counts code points. With "Zoë" and a count of 3, the last step
  // takes the two bytes of "ë" together and `end` becomes 4; with a count of 2 the result is "Zo".
  // A name shorter than the count comes back whole.
  std::size_t end = 0, chars = 0;
  while (end < name.size() && chars < count) {
    ++end;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return std::string(name.substr(0, end));
}

// The collaborators an editor view shows: those of its document's session,
// for a live view of the whole document only.
std::vector<tsr_sync::presence::Peer> view_peers(ecs::World& world, ecs::Entity v, const View& view) {
  // A draft or a single-block view numbers its blocks differently from the session's document or
  // shows just part of it, so the collaborators' positions are left out there.
  if (view.on_stage || view.one_block || world.has<stage_text::Draft>(v)) return {};
  const auto* of = world.get<ViewDocument>(v);
  if (!of || !world.is_alive(of->document)) return {};
  auto studio = world.get_mut<state::Studio>(of->document);
  if (!studio || !studio->read().sync) return {};
  // `peers` reads the mirror, which is not const; nothing of the studio changes.
  return studio->bypass_change_detection().sync->peers();
}

// Places a collaborator's name label over the view; true when it changed.
bool place_label(ecs::World& world, QuadMap& quads, ecs::Entity owner, std::uint64_t key, const Rect& at,
                 const std::string& text, ui::Color background, ui::Color foreground) {
  // The map finds the label of an earlier frame again by owner and key. An entry whose entity has
  // died counts as absent, and the new entity takes its place in the map.
  ecs::Entity e{};
  if (const auto found = quads.find({owner, key}); found != quads.end() && world.is_alive(found->second))
    e = found->second;
  bool changed = false;
  if (e.is_null()) {
    // Picking is ignored so that a press on the label reaches the text below. The z-index of 11
    // puts labels above the other overlay quads, which `geometry` gives 10.
    e = world.spawn(DecorationQuad{}, ui::Pickable::ignore(), ui::ZIndex{11}, ui::BorderRadius::px(2));
    world.set_parent(e, owner);
    quads[{owner, key}] = e;
    changed = true;
  }
  // The label's bottom edge sits on the caret's top edge: a caret starting at y 100 has its label
  // from 85 to 100. The width stays unset, so the text and its padding decide it.
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(at.x0);
  node.top = ui::Val::px(at.y0 - 15);
  node.height = ui::Val::px(15);
  node.padding.left = ui::Val::px(4);
  node.padding.right = ui::Val::px(4);
  // Each component is compared before it is written. The result feeds the redraw request in
  // `geometry`, so reporting a change for an unchanged label would ask for another frame every
  // frame.
  if (const auto* was = world.get<ui::Node>(e); !was || !(*was == node)) {
    world.insert(e, node);
    changed = true;
  }
  if (const auto* bg = world.get<ui::BackgroundColor>(e); !bg || !(bg->color == background)) {
    world.insert(e, ui::BackgroundColor{background});
    changed = true;
  }
  // The colour is compared as well as the text, because a fading label keeps its text while its
  // alpha changes from frame to frame.
  const auto* shown = world.get<ui::Text>(e);
  const auto* colour = world.get<ui::TextColor>(e);
  if (!shown || shown->text != text || !colour || !(colour->color == foreground)) {
    tsr_design::tokens::text(text, tsr_design::tokens::ty::small(), foreground).insert_into(world, e);
    changed = true;
  }
  return changed;
}

// Gives nothing for a dead entity or one the layout has not reached yet, so callers must handle a
// view or row that was spawned this frame.
std::optional<ui::Rect> laid_out(const ecs::World& world, ecs::Entity e) {
  if (!world.is_alive(e)) return std::nullopt;
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  return stage::logical_rect(*node, *transform);
}

// The caret and anchor a view shows.
std::pair<tsr_blocks::Position, std::optional<tsr_blocks::Position>> caret_of(
    const ecs::World& world, ecs::Entity view, const tsr_blocks::Editor& editor) {
  // Two views may show the same editor, but its live cursor belongs to the active one. Other views
  // resolve their own bookmark, and a view without one falls back to the start of the document
  // with no selection.
  const auto* active = world.get_resource<host::ActiveEditor>();
  if (active && active->view == view) {
    // Clamping keeps both positions inside the current blocks and texts, which the drawing code
    // relies on when it uses them as byte offsets.
    const auto c = editor.cursor();
    std::optional<tsr_blocks::Position> a;
    if (auto anchor = editor.anchor()) a = editor.clamp_position(anchor->block, anchor->offset);
    return {editor.clamp_position(c.block, c.offset), a};
  }
  if (const auto* selection = world.get<host::EditorSelection>(view);
      selection && selection->bookmark)
    return selection->bookmark->resolve(editor);
  return {tsr_blocks::Position{0, 0}, std::nullopt};
}

// The map is cleared along with the entities, so the mount step of `sync_rows` finds no row for
// any block and builds each visible one anew.
void despawn_rows(ecs::World& world, View& view) {
  for (const auto& [id, e] : view.rows)
    if (world.is_alive(e)) world.despawn(e);
  view.rows.clear();
}

}  // namespace

void setup(ecs::World& world) {
  // Areas that already have a view are gathered first, which makes this function repeatable: a
  // second run spawns nothing for them.
  std::set<ecs::Entity> placed;
  for (const auto& [e, of] : world.query<ecs::Entity, const ViewportOf>()) {
    (void)e;
    placed.insert(of.area);
  }
  std::vector<std::pair<ecs::Entity, ecs::Entity>> wanted;  // (area, document)
  for (const auto& [area, marker] : world.query<ecs::Entity, const layout::EditorArea>()) {
    (void)marker;
    if (placed.contains(area)) continue;
    // An area's own document wins over the active one. An area with no living document is passed
    // over without being recorded, so a later run tries it again.
    std::optional<ecs::Entity> document;
    if (const auto* own = world.get<ViewDocument>(area)) document = own->document;
    if (!document) document = doc::active_document_entity(world);
    if (!document || !world.is_alive(*document)) continue;
    wanted.emplace_back(area, *document);
  }
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  const ui::Color surface_color = style ? style->tone_3 : ui::Color::white();
  for (const auto& [area, document] : wanted) {
    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    // Rows are mounted past both edges of the view and may be wider than it, so the surface has to
    // cut off what sticks out.
    node.overflow = ui::Overflow::clip();
    const ecs::Entity surface = world.spawn(node, ui::BackgroundColor{surface_color});
    world.set_parent(surface, area);
    world.insert(surface, ViewportOf{area});
    world.insert(surface, ViewDocument{document});
    world.insert(surface, View::create(surface));
    // A press into the text leaves no field focused: the editor takes the
    // keys through its own host instead.
    world.observe(surface, [](ecs::Trigger<ui::AcquireFocus>& t, ecs::World& w) {
      // Stopping the event here keeps it from travelling on to the surface's ancestors, where
      // another handler could set the focus that was just cleared.
      w.init_resource<ui::InputFocus>().clear();
      t.propagate(false);
    });
  }
}

void surface(ecs::World& world) {
  auto style = world.resource_mut<tsr_editor_ui::style::EditorStyle>();
  // Runs its work when the style resource has changed. New surfaces need nothing from here, as
  // `setup` gives them the current tone when it spawns them.
  if (!style || !style->is_changed()) return;
  const ui::BackgroundColor background{style->read().tone_3};
  std::vector<ecs::Entity> roots;
  // The roots are collected before anything is written, so no component is inserted while the
  // query is still being walked.
  for (const auto& [e, view] : world.query<ecs::Entity, const View>()) roots.push_back(view.root);
  for (ecs::Entity root : roots) {
    if (!world.is_alive(root)) continue;
    if (const auto* now = world.get<ui::BackgroundColor>(root); now && *now == background) continue;
    world.insert(root, background);
  }
}

// Brings each view up to date in a fixed order: placement, heights, scroll position, then rows.
// Each step uses the one before it, since row positions need the final scroll and the scroll needs
// the final heights. `geometry` later corrects the heights from the layout, and the next run here
// picks them up.
void sync_rows(ecs::World& world, ecs::Local<StyleSeen> seen) {
  std::size_t primaries = 0;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    (void)e;
    ++primaries;
  }
  // With no primary window, or more than one, nothing is touched, and the remembered style stays
  // as it was, so a style change in the meantime is still noticed afterwards.
  if (primaries != 1) return;
  const auto* style_resource = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style_resource) return;
  const tsr_editor_ui::style::EditorStyle base = *style_resource;
  // The first run has no remembered style and counts as a change, which makes the views it handles
  // rebuild their heights.
  const bool style_changed = !seen->style || !(*seen->style == base);
  seen->style = base;

  const auto aligning = alignment::AlignmentInput::read(world);

  // The loop spawns and despawns rows, so it walks a copied list of views instead of a running
  // query.
  std::vector<ecs::Entity> entities;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) entities.push_back(e);
  for (ecs::Entity v : entities) {
    // 1. The document, or an on-stage draft's own copy.
    const tsr_blocks::Editor* shown = editor_of(std::as_const(world), v);
    if (!shown) continue;
    const tsr_blocks::Editor& editor = *shown;
    const auto& blocks = editor.blocks();
    auto view_mut = world.get_mut<View>(v);
    if (!view_mut) continue;
    // Written through the bypass so that only real changes mark the view.
    View& view = view_mut->bypass_change_detection();

    // 3. Style.
    tsr_editor_ui::style::EditorStyle style = base;
    if (view.on_stage) style = base.for_stage();

    // 4. Caret and selection.
    const auto [caret, anchor] = caret_of(world, v, editor);

    // 5. Hint.
    if (auto status = world.get_mut<tsr_editor_ui::EditorStatus>(v);
        status && status->read().text != view.hint)
      status->get().text = view.hint;

    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!host) continue;
    ui::Rect rect{{host->min_x, host->min_y}, {host->max_x, host->max_y}};

    // 6. Lined up with the navigator: its scroll carries the editor along.
    alignment::ViewAlignment lined;
    // `lined` is a working copy, written back at the end of the loop. `was` keeps the previous
    // frame's area before it is overwritten, so the steps below can tell entering, staying in and
    // leaving the alignment apart.
    const auto* of = world.get<ViewDocument>(v);
    if (const auto* kept = world.get<alignment::ViewAlignment>(v)) lined = *kept;
    const std::optional<alignment::AlignedArea> was = lined.area;
    lined.area = aligning.area(
        alignment::ViewFacts{view.root, of ? of->document : ecs::Entity{}, world.has<ViewportOf>(v), false,
                             view.on_stage, view.one_block.has_value(), was.has_value(), rect});
    // The navigator's scroll is applied to this view, and a pending reveal is dropped so that
    // following the caret does not pull the view straight back. A caret that enters another block
    // in the same frame sets it again below.
    if (lined.area && lined.area->delta != 0) {
      view.scroll += lined.area->delta;
      view.reveal_pending = false;
    }

    // 7. Placement, in the area's coordinates.
    if (lined.area) rect = lined.area->rect();
    // The host's rectangle is in window coordinates while a node's left and top count from its
    // parent. With the area starting at x 240 and the rectangle at 300, left becomes 60. A view
    // without an area uses an origin of zero.
    const auto* viewport = world.get<ViewportOf>(v);
    const auto area = viewport ? laid_out(world, viewport->area) : std::nullopt;
    const ui::Vec2 area_origin = area ? area->min : ui::Vec2{};
    if (auto node = world.get_mut<ui::Node>(view.root)) {
      ui::Node next = node->read();
      next.left = ui::Val::px(rect.min.x - area_origin.x);
      next.top = ui::Val::px(rect.min.y - area_origin.y);
      next.width = ui::Val::px(std::max(rect.width(), 1.0f));
      next.height = ui::Val::px(std::max(rect.height(), 1.0f));
      // With right and bottom on auto, the left, top and size above decide the placement alone.
      next.right = ui::Val::auto_();
      next.bottom = ui::Val::auto_();
      node->set_if_neq(next);
    }

    // 8. Sizes.
    const float width = std::max(rect.width(), 180.0f);
    const float previous_viewport = view.viewport_height;
    // On stage or lined up, the true height counts because the view has to match something outside
    // itself. Elsewhere 100 is the least height used for scrolling and mounting. The old value is
    // kept to notice a view that shrank.
    view.viewport_height = view.on_stage || lined.area ? std::max(rect.height(), 1.0f)
                                                       : std::max(rect.height(), 100.0f);
    // `view.width` is stored in the rebuild below, so changes of half a pixel or less add up
    // against it instead of being lost. A new style counts as a new width, because estimates and
    // rows depend on both.
    const bool width_changed = std::abs(width - view.width) > 0.5f || style_changed;

    // 9, 10. Hidden blocks and the per-block tables, once per revision.
    const std::size_t first = editor.first_editable_block();
    // The revision alone does not suffice: switching to a single block changes what is hidden
    // without an edit. The size test also catches a fresh view whose tables are still empty.
    if (view.structure_revision != editor.revision() || view.hidden_for != view.one_block ||
        view.hidden.size() != blocks.size()) {
      view.separators = separator_indices(blocks, first);
      view.list_levels = tsr_blocks::list_levels(blocks);
      view.markers = tsr_blocks::structure::block_markers(blocks);
      view.hidden = hidden_blocks(blocks, view.one_block, first);
      view.hidden_for = view.one_block;
      view.structure_revision = editor.revision();
    }

    // 11, 13. Heights.
    const auto estimate = [&](const tsr_blocks::Block& b, std::uint8_t level, bool f, bool l) {
      return r::estimate(b, level, f, l, style, width);
    };
    const bool rebuild = view.heights_revision != editor.revision() || width_changed ||
                         view.heights.len() != blocks.size();
    // 12. What keeps the content under the top edge still.
    const auto anchoring = alignment::plan(lined.area.has_value(), was.has_value(), rebuild,
                                           lined.area && was && lined.area->pitch != was->pitch,
                                           std::exchange(lined.anchor, std::nullopt), view.heights,
                                           view.block_ids, view.scroll);
    // The anchoring plan above had to read the old heights and ids, because this block may replace
    // both.
    if (rebuild) {
      // Typing inside a block keeps the ids the same, so the height tree stays as it is and the
      // measurement in `geometry` adjusts the edited row. Added, removed or reordered blocks need
      // a new tree.
      bool same_ids = view.block_ids.size() == blocks.size();
      for (std::size_t i = 0; same_ids && i < blocks.size(); ++i)
        same_ids = view.block_ids[i] == blocks[i].id;
      if (!same_ids || width_changed) {
        // The old ids and heights go in together so that heights can be carried over to blocks
        // that still exist. The new ids are gathered in a separate vector and replace the old ones
        // after the call.
        HeightInputs in;
        in.stored_ids = view.block_ids;
        in.stored = &view.heights;
        in.first_editable = first;
        in.padding_top = style.padding_top;
        in.padding_bottom = style.padding_bottom;
        in.full_estimate = width_changed;
        in.list_levels = view.list_levels;
        in.estimate = estimate;
        std::vector<std::uint64_t> ids;
        view.heights = carry_heights(blocks, in, ids);
        view.block_ids = std::move(ids);
      }
      // A hidden block takes height 0, so the blocks after it close up: with heights 40, 0 and 60
      // the third block starts at 40, gaps aside. A zero on a visible block means it was hidden or
      // has no height yet, and it gets an estimate.
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (view.hidden[i]) {
          if (view.heights.height(i) != 0) view.heights.set(i, 0);
        } else if (view.heights.height(i) == 0) {
          const std::uint8_t level = i < view.list_levels.size() ? view.list_levels[i] : 0;
          view.heights.set(i, tsr_editor_ui::heights::valid_height(
                                  estimate(blocks[i], level, i == first, i + 1 == blocks.size())));
        }
      }
      // The mount step compares a row's index, block and look but not its width or style, so rows
      // built for the old ones would be kept there. They are removed here instead.
      if (width_changed) despawn_rows(world, view);
      view.width = width;
      view.heights_revision = editor.revision();
    }

    // 14, 15. The gaps that put each slide level with its thumbnail.
    if (anchoring.recompute)
      lined.sections = alignment::line_up(
          view.heights, view.separators,
          lined.area ? std::optional(lined.area->pitch) : std::nullopt, style.padding_top);
    // This has to follow the height and gap changes, since it turns the remembered block back into
    // a scroll offset using their final values.
    if (anchoring.anchor)
      view.scroll =
          alignment::apply_anchor(view.scroll, *anchoring.anchor, view.heights, view.block_ids);

    // 16. Following the caret.
    const float h = view.viewport_height;
    float y = view.scroll;
    // A view that shrinks from 600 to 400 asks for the caret to be shown again; one that grows
    // does not. Moving the caret within its block does not set the flag here.
    if (previous_viewport - h > 0.5f || width_changed || caret.block != view.caret_block) {
      view.caret_block = caret.block;
      view.reveal_pending = true;
    }
    // The flag stays set over several frames, because the heights may still be estimates;
    // `geometry` clears it once the caret's line is really inside the view. A hidden block has no
    // row and so no caret rectangle to clear it, which is why it ends here at once, as it does for
    // a table.
    if (view.reveal_pending && !view.on_stage && caret.block < blocks.size()) {
      const bool table = blocks[caret.block].kind.tag == tsr_blocks::BlockKind::Table;
      y = reveal(view.heights.top(caret.block), view.heights.top(caret.block + 1), y, h, table);
      if (view.hidden[caret.block] || table) view.reveal_pending = false;
    }

    // 17. Clamp.
    y = std::min(std::max(y, 0.0f), std::max(view.heights.total() - h, 0.0f));
    view.scroll = y;

    // 18, 19. The visible window, and rows that left it.
    const auto [start, end] = view.heights.visible(y, h, kOverscan);
    // Rows are kept by block id, not by index, so a row survives when blocks are inserted above
    // it.
    std::set<std::uint64_t> wanted;
    for (std::size_t i = start; i < end && i < blocks.size(); ++i)
      if (!view.hidden[i]) wanted.insert(blocks[i].id);
    // `erase` returns the next iterator, so the walk moves on by hand in the branch that keeps the
    // row.
    for (auto it = view.rows.begin(); it != view.rows.end();) {
      if (wanted.contains(it->first)) {
        ++it;
        continue;
      }
      if (world.is_alive(it->second)) world.despawn(it->second);
      it = view.rows.erase(it);
    }

    // 20. Mount.
    const auto* decor = world.get<tsr_editor_ui::EditorDecor>(v);
    // These inputs are the same for every row of the view; `row_look` adds what depends on the
    // index.
    LookInputs looks;
    looks.caret = caret;
    looks.anchor = anchor;
    looks.decor = decor;
    looks.separators = view.separators;
    looks.list_levels = view.list_levels;
    looks.markers = view.markers;
    looks.first_editable = first;
    looks.focused = host->accepts_input;
    looks.version = view.version;
    looks.ime_text = view.ime_text;
    looks.ime_selection = view.ime_selection;
    for (std::size_t i = start; i < end && i < blocks.size(); ++i) {
      if (view.hidden[i]) continue;
      const tsr_blocks::Block& block = blocks[i];
      r::RowLook look = row_look(editor, i, looks);
      // Relative to the view's top edge, so a row above it is negative: a block at 950 with a
      // scroll of 1000 lies at -50.
      const float row_y = view.heights.top(i) - y;
      if (const auto found = view.rows.find(block.id); found != view.rows.end()) {
        const ecs::Entity e = found->second;
        const auto* row = world.get<r::Row>(e);
        // The position is updated before the content is compared, so scrolling merely moves a row.
        // The index is part of the comparison because `geometry` uses it to store the measured
        // height. Any difference replaces the whole row.
        if (row && world.has<ui::Node>(e)) {
          if (auto node = world.get_mut<ui::Node>(e);
              node && !(node->read().top == ui::Val::px(row_y)))
            node->get().top = ui::Val::px(row_y);
          if (row->index == i && row->block == block && row->look == look) continue;
        }
        if (world.is_alive(e)) world.despawn(e);
        view.rows.erase(found);
      }
      const ecs::Entity e =
          r::spawn_row(world, view.root, block, i, std::move(look), style, width, row_y);
      view.rows[block.id] = e;
    }
    view_mut->set_changed();
    // The write is skipped when nothing differs, so an unchanged alignment does not mark the
    // component. A view that has none yet gets its first one here.
    if (auto kept = world.get_mut<alignment::ViewAlignment>(v)) {
      kept->set_if_neq(std::move(lined));
    } else {
      world.insert(v, std::move(lined));
    }
  }
}

namespace {

// Logical window rectangles of bytes [a, b) of a mounted row's text.
std::vector<Rect> rects_of(const ecs::World& world, ecs::Entity row_entity, std::size_t a,
                           std::size_t b) {
  // Returns nothing when the laid out text is not the row's current text, since byte offsets into
  // one need not fit the other. An empty range, with `a` equal to `b`, is how callers ask for a
  // caret's place.
  const auto* row = world.get<r::Row>(row_entity);
  if (!row) return {};
  const auto* node = world.get<ui::ComputedNode>(row->text);
  const auto* transform = world.get<ui::UiGlobalTransform>(row->text);
  const auto* layout = world.get<ui::TextLayoutInfo>(row->text);
  if (!node || !transform || !layout || !layout->layout || layout->text != row->block.text)
    return {};
  // The node's size and translation are in physical pixels, and the factor turns the origin into
  // logical ones: at a scale of 2, a physical 300 becomes 150.
  const ui::Vec2 origin =
      r::text_origin(node->size, transform->translation()) * node->inverse_scale_factor;
  return range_rects(*layout, origin, a, b);
}

}  // namespace

// Needs the layout of the rows that `sync_rows` mounted. It measures those rows, then draws every
// overlay from the same layout. `moved` gathers whatever changed in any view and leads to a single
// redraw request at the end.
void geometry(ecs::World& world) {
  bool moved = false;
  std::vector<ecs::Entity> entities;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<View>>()) entities.push_back(e);
  const auto* style = world.get_resource<tsr_editor_ui::style::EditorStyle>();
  if (!style) return;
  for (ecs::Entity v : entities) {
    const tsr_blocks::Editor* shown = editor_of(std::as_const(world), v);
    const auto* host = world.get<tsr_editor_ui::EditorHost>(v);
    if (!shown || !host) continue;
    const tsr_blocks::Editor& editor = *shown;
    auto view_mut = world.get_mut<View>(v);
    if (!view_mut) continue;
    View& view = view_mut->bypass_change_detection();
    // Overlays are placed relative to the root, so a view whose root has no layout yet waits for a
    // later frame.
    const auto root_rect = laid_out(world, view.root);
    if (!root_rect) continue;

    // Measured heights replace estimates; the rows below move next frame.
    // In an aligned view the block at the top edge is anchored first, so
    // text growing above the edge does not push the visible text down.
    auto lined = world.get_mut<alignment::ViewAlignment>(v);
    for (const auto& [id, e] : view.rows) {
      const auto* row = world.get<r::Row>(e);
      const auto rect = laid_out(world, e);
      // A row's index is trusted for storing its height only while it lies in the tree, the row
      // still belongs to this id, and the tree was built for the current revision. Otherwise the
      // height could land on another block.
      if (!row || !rect || row->index >= view.heights.len()) continue;
      if (row->block.id != id || view.heights_revision != editor.revision()) continue;
      // A row mounted in this frame has no size before the layout reaches it.
      if (rect->height() <= 0) continue;
      const float measured = tsr_editor_ui::heights::valid_height(rect->height());
      // The half pixel of tolerance keeps rounding in the layout from changing the heights, and so
      // asking for a new frame, again and again: 40.3 against 40 is left alone, 41 is stored.
      if (std::abs(view.heights.height(row->index) - measured) > 0.5f) {
        // Taken before the first height changes and not again after that, because an anchor
        // computed from partly updated heights would point elsewhere. The next `sync_rows` takes
        // it out and uses it.
        if (lined && lined->read().area && !lined->read().anchor)
          lined->get().anchor = alignment::anchor_at(view.heights, view.block_ids, view.scroll);
        view.heights.set(row->index, measured);
        moved = true;
      }
    }

    // The caret and the selection over the rows.
    const auto [caret, anchor] = caret_of(world, v, editor);
    // Everything but the name labels is collected here as window rectangles and becomes quads at
    // the end of the loop. The order of collection decides the quad keys.
    std::vector<std::pair<Rect, ui::Color>> drawn;
    const bool focused = host->accepts_input;
    const ui::Color band = focused ? style->selection : style->selection_inactive;
    const auto& blocks = editor.blocks();
    if (anchor && *anchor != caret) {
      // Sorting the two ends makes a backward selection draw like a forward one. From block 2
      // offset 5 to block 4 offset 3, block 2 is marked from 5 to its end, block 3 whole and block
      // 4 up to 3. Blocks without a mounted row are skipped.
      const auto lo = std::min(*anchor, caret), hi = std::max(*anchor, caret);
      for (std::size_t b = lo.block; b <= hi.block && b < blocks.size(); ++b) {
        const auto found = view.rows.find(blocks[b].id);
        if (found == view.rows.end()) continue;
        const std::size_t from = b == lo.block ? lo.offset : 0;
        const std::size_t to = b == hi.block ? hi.offset : blocks[b].text.size();
        if (from == to) continue;
        for (const Rect& rr : rects_of(world, found->second, from, to))
          drawn.emplace_back(rr, band);
      }
    }
    // Cleared first, so it stays empty when the view has no focus or the caret's row is not
    // mounted or not laid out.
    view.caret_rect.reset();
    if (focused && caret.block < blocks.size()) {
      if (const auto found = view.rows.find(blocks[caret.block].id); found != view.rows.end()) {
        const auto rects = rects_of(world, found->second, caret.offset, caret.offset);
        if (!rects.empty()) {
          Rect c = rects.front();
          c.x1 = c.x0 + 2;
          view.caret_rect = ui::Rect{{c.x0, c.y0}, {c.x1, c.y1}};
          drawn.emplace_back(c, style->block_caret);
          // The input method's window follows the caret.
          const window::ImeArea area{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
          std::vector<ecs::Entity> windows;
          for (ecs::Entity w : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>())
            windows.push_back(w);
          // The position is compared before it is written, so a resting caret does not mark the
          // window as changed.
          for (ecs::Entity w : windows) {
            if (auto win = world.get_mut<window::Window>(w);
                win && !(win->read().ime_position == area))
              win->get().ime_position = area;
          }
          // Once the caret's line is inside the view, following it stops.
          if (view.reveal_pending && c.y0 >= root_rect->min.y && c.y1 <= root_rect->max.y)
            view.reveal_pending = false;
        }
      }
    }
    const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
    const tsr_design::tokens::Theme colours = theme ? *theme : tsr_design::tokens::Theme::light();

    // Collaborators: their selections, carets and the name labels that show
    // for 2 s after a caret moved.
    const auto peers = view_peers(world, v, view);
    // One entry for each collaborator, in the same order and even without a caret, so that
    // `labels[p]` below can be matched with `peers[p]`.
    std::vector<Peer> carets;
    carets.reserve(peers.size());
    for (const auto& p : peers) {
      Peer c{p.name, std::nullopt};
      if (p.caret) c.caret = std::pair{p.caret->block, p.caret->offset};
      carets.push_back(std::move(c));
    }
    std::vector<RemoteLabel> labels;
    {
      const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
      const ecs::Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
      const auto* motion = world.get_resource<tsr_design::motion::Motion>();
      const bool reduced = motion && motion->reduced();
      // Gives `remote_labels` something to write to when the world has no deadlines resource; what
      // lands in it is dropped.
      tsr_ui_schedule::Deadlines unused;
      auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>();
      // Compares the current carets with those stored from the previous frame, so the stored ones
      // may not be replaced until after this call.
      labels = remote_labels(view.remote_peers, view.remote_labels, carets, now, reduced,
                             deadlines ? deadlines->get() : unused);
    }
    std::set<std::uint64_t> label_keys;
    for (std::size_t p = 0; p < peers.size(); ++p) {
      const auto& peer = peers[p];
      if (!peer.caret) continue;
      const ui::Color colour = colours.color(tsr_design::tokens::Tok::participant(peer.colour));
      const tsr_blocks::Position at = editor.clamp_position(peer.caret->block, peer.caret->offset);
      if (peer.anchor) {
        const tsr_blocks::Position other = editor.clamp_position(peer.anchor->block, peer.anchor->offset);
        if (other != at) {
          const auto lo = std::min(other, at), hi = std::max(other, at);
          ui::Color band = colour;
          // The band lies over the text, so it is made mostly transparent to keep the words
          // readable.
          band.a = 0.22f;
          for (std::size_t b = lo.block; b <= hi.block && b < blocks.size(); ++b) {
            const auto found = view.rows.find(blocks[b].id);
            if (found == view.rows.end()) continue;
            const std::size_t from = b == lo.block ? lo.offset : 0;
            const std::size_t to = b == hi.block ? hi.offset : blocks[b].text.size();
            if (from == to) continue;
            const auto boxes = rects_of(world, found->second, from, to);
            for (std::size_t k = 0; k < boxes.size() && k < kPeerBoxes; ++k) drawn.emplace_back(boxes[k], band);
          }
        }
      }
      if (at.block >= blocks.size()) continue;
      const auto found = view.rows.find(blocks[at.block].id);
      if (found == view.rows.end()) continue;
      const auto rects = rects_of(world, found->second, at.offset, at.offset);
      if (rects.empty()) continue;
      Rect c = rects.front();
      c.x1 = c.x0 + 2;
      drawn.emplace_back(c, colour);
      // A label at alpha 0 is not placed and its key is not recorded, so the pruning at the end of
      // the loop removes its quad.
      const std::uint8_t alpha = p < labels.size() ? labels[p].alpha : 0;
      if (alpha == 0) continue;
      // Scales 0 to 255 down to 0 to 1 and multiplies the colours' own alpha, so background and
      // text fade together: 128 gives about half.
      const float a = alpha / 255.0f;
      ui::Color background = colour;
      background.a *= a;
      ui::Color text = colours.color(kLabelText);
      text.a *= a;
      // The key depends on the collaborator's place in the list: the first gets `kPeerKeys` + 65,
      // the second `kPeerKeys` + 131. This keeps labels apart from each other and from the keys
      // that count up from 1.
      const std::uint64_t key = kPeerKeys + 66 * p + 65;
      const Rect local{c.x0 - root_rect->min.x, c.y0 - root_rect->min.y, c.x1 - root_rect->min.x,
                       c.y1 - root_rect->min.y};
      if (place_label(world, view.quads, view.root, key, local, first_chars(peer.name, kLabelChars), background,
                      text))
        moved = true;
      label_keys.insert(key);
    }
    // Stored for the next frame's comparison, after the labels have been read above.
    view.remote_peers = std::move(carets);
    view.remote_labels = std::move(labels);

    // Proofreading findings: a 2 px line under each shown range.
    for (const auto& [id, e] : view.rows) {
      const auto* row = world.get<r::Row>(e);
      if (!row) continue;
      // Findings are looked up by the row's own copy of the block, the same text `rects_of` checks
      // against the layout, so the ranges and the laid out text belong together.
      for (const auto& d : view.proofreading.diagnostics(row->block)) {
        const ui::Color color = colours.color(
            d.kind == proofreading::Kind::Grammar ? kGrammarUnderline : kSpellingUnderline);
        for (Rect rr : rects_of(world, e, d.range.start, d.range.end)) {
          // Keeps the bottom 2 px of each rectangle: a line from 100 to 118 is underlined from 116
          // to 118. A range that wraps gets one underline per rectangle.
          rr.y0 = rr.y1 - 2;
          drawn.emplace_back(rr, color);
        }
      }
    }
    // Commented text of open threads: a 2 px line in the author's colour,
    // on live views of the whole document like the collaborators' marks.
    const auto* of = world.get<ViewDocument>(v);
    if (!view.on_stage && !view.one_block && !world.has<stage_text::Draft>(v) && of && world.is_alive(of->document)) {
      if (auto studio = world.get_mut<state::Studio>(of->document)) {
        // A row knows its block's number; only a row whose number is out of
        // date looks its block up, in a table of every block made then: a
        // table made every frame cost a long document most of its frame.
        std::optional<std::map<std::uint64_t, std::size_t>> index;
        for (const auto& [id, e] : view.rows) {
          std::optional<std::size_t> at;
          // The stored number is checked against the block's id before it is used, as blocks may
          // have moved since the row was built.
          if (const auto* row = world.get<r::Row>(e); row && row->index < blocks.size() && blocks[row->index].id == id) {
            at = row->index;
          } else {
            if (!index) {
              index.emplace();
              for (std::size_t b = 0; b < blocks.size(); ++b) index->emplace(blocks[b].id, b);
            }
            if (const auto found = index->find(id); found != index->end()) at = found->second;
          }
          // The row's block is no longer in the document, so there is nothing to look up for it.
          if (!at) continue;
          // `text_ranges` resolves cursors through the mirror; nothing a
          // reader sees changes.
          for (const auto& range : sync::comments::text_ranges(studio->bypass_change_detection(), editor, *at)) {
            for (Rect rr : rects_of(world, e, range.start, range.end)) {
              rr.y0 = rr.y1 - 2;
              drawn.emplace_back(rr, range.colour);
            }
          }
        }
      }
    }
    // Keys follow the drawing order and start again each frame, so a quad may serve as a selection
    // band in one frame and an underline in the next.
    std::uint64_t key = 1;
    std::set<std::uint64_t> used;
    for (const auto& [rect, color] : drawn) {
      const Rect local{rect.x0 - root_rect->min.x, rect.y0 - root_rect->min.y,
                       rect.x1 - root_rect->min.x, rect.y1 - root_rect->min.y};
      // The old node is copied before `quad` runs, because `quad` may rewrite it in place and the
      // comparison below would then see no difference.
      const auto before = view.quads.find({view.root, key});
      const bool existed = before != view.quads.end() && world.is_alive(before->second);
      const ui::Node* was = existed ? world.get<ui::Node>(before->second) : nullptr;
      const ui::Node old = was ? *was : ui::Node{};
      const ecs::Entity q = quad(world, view.quads, view.root, key, local, color, 0);
      if (world.parent(q) != view.root) world.set_parent(q, view.root);
      // Above the rows and one below the name labels, which use 11.
      if (!world.has<ui::ZIndex>(q)) world.insert(q, ui::ZIndex{10});
      if (!existed || !(old == *world.get<ui::Node>(q))) moved = true;
      used.insert(key);
      ++key;
    }
    // Labels were placed outside this loop, so their keys have to be added or the pruning would
    // remove the labels just placed.
    used.insert(label_keys.begin(), label_keys.end());
    if (render::prune_quads(world, view.quads, view.root, 0, used)) moved = true;
  }
  // Changed heights show up when `sync_rows` runs again, so without this request the rows could
  // stay at their old places until something else caused a frame.
  if (moved) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::editor::render
