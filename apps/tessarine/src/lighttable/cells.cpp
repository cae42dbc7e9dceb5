// The light table's cells: one per slide, built when the table opens,
// updated in place when the deck changes, resized with the grid and drawn
// again at the new resolution once a resize has settled; their rings, the
// size buttons' disabled state and the scrolling that keeps the current
// slide in view.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/stills.hpp"
#include "nodes.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "deck_runtime/slides.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tessarine::lighttable {

namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
namespace slides = deck_runtime::slides;
using tokens::Tok;

// Keeps the grid's cells in step with the deck, the window width and the chosen thumbnail size.
// sync does the building and updating, with Built remembering between runs which cells exist and
// for which grid, deck revision and session they were last filled. rings runs after it and reads
// the LightCell that sync puts on each cell to place the ring, the bold number and the scroll
// position. The two also share the LightTable resource: sync raises its reveal flag when the
// columns or cell width change, and rings lowers it once the current slide has been brought into
// view.
void on_cell_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world);

namespace {

// The same id marks every cell as Reorderable and is compared with a drag's source list in sync,
// so both must come from here.
std::uint64_t slides_list() {
  return tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Slides).id();
}

using layout::nodes::child;

using nodes::text_node;

// rings inserts this font again when the current slide changes. Its weight test there expects 700
// or 400.
ui::TextFont number_font(bool current) {
  ui::TextFont font = tokens::ty::small();
  if (current) font.weight = 700;
  return tokens::tabular(std::move(font));
}

// Reads first and takes the mutable borrow only on a difference, so an unchanged label is not
// written on every pass. An entity without Text is left alone.
void set_text(ecs::World& world, ecs::Entity e, const std::string& text) {
  if (const auto* t = world.get<ui::Text>(e); t && t->text != text) world.get_mut<ui::Text>(e)->get().text = text;
}

// Thumbnail sizes for a cell width and a window scale.
struct Measures {
  // w and h are the thumbnail's layout size; r is the scale handed to slide_image, relative to a
  // slide 1920 wide.
  float w = 0, h = 0, r = 0;
};
// The 2 taken off the cell is the frame's 1px border on both sides. A cell of 194 gives w = 192
// and h = 108, and at a window scale of 2 r is 2 * 192 / 1920 = 0.2. The height is rounded to a
// whole pixel, so w = 198 gives 111 and not 111.375.
Measures measures(float cell, float scale) {
  Measures m;
  m.w = cell - 2;
  m.h = std::round(m.w * 1080.0F / 1920.0F);
  m.r = scale * m.w / 1920.0F;
  return m;
}

// Builds the nodes and hands back the ones sync edits later. Number and title start empty and
// LightCell is still missing; sync fills these in the same run, right after spawning.
Parts spawn_cell(ecs::World& world, ecs::Entity grid, std::size_t index, const deck_model::Slide& slide,
                 ui::Color backdrop, float cell, float scale) {
  const Measures m = measures(cell, scale);
  Parts p;
  ui::Node cell_node;
  cell_node.width = ui::Val::px(cell);
  cell_node.flex_direction = ui::FlexDirection::Column;
  cell_node.row_gap = ui::Val::px(8);
  p.cell = child(world, grid, cell_node);
  // The index is the cell's place in the grid, not a slide's identity. When slides trade places
  // the cells stay put and get new contents, so it remains right for as long as the cell lives.
  world.insert(p.cell, tsr_design::reorder::Reorderable{slides_list(), index});
  world.insert(p.cell, ui::Hovered{});
  // The observer sits on the cell, and the nodes below it are set to ignore the pointer, so that a
  // click anywhere on the picture or caption targets the entity that carries LightCell.
  world.observe(p.cell, &on_cell_click);

  ui::Node frame_node;
  frame_node.border = ui::UiRect::all(ui::Val::px(1));
  frame_node.overflow = ui::Overflow::clip();
  frame_node.align_self = ui::Align::FlexStart;
  const ecs::Entity frame = child(world, p.cell, frame_node);
  world.insert(frame, ui::BorderRadius::px(4));
  // The outline is there from the start with a 2px offset; rings later changes just its width and
  // its colour token.
  world.insert(frame, ui::Outline{ui::Val::px(1), ui::Val::px(2), ui::Color::none()});
  world.insert(frame, tokens::BorderTok{Tok(51)});
  world.insert(frame, tokens::ShadowTok{0});
  world.insert(frame, tokens::OutlineTok{Tok(63)});
  // Points back to the cell, as index and hover state live there while the ring is drawn on the
  // frame.
  world.insert(frame, LightFrame{p.cell});
  world.insert(frame, ui::Pickable::ignore());

  // The thumbnail gets the salted copy of the slide. sync must salt in the same way when it
  // compares, or every thumbnail would look changed.
  p.thumb = engine::thumbnail(world, frame, salted(slide, index), m.w, scale);
  // The height is set by hand to match measures, and shrinking is turned off so the column layout
  // can't squeeze the picture.
  if (auto node = world.get_mut<ui::Node>(p.thumb)) {
    (*node)->height = ui::Val::px(m.h);
    (*node)->flex_shrink = 0;
  }
  world.insert(p.thumb, ui::BackgroundColor{backdrop});
  world.insert(p.thumb, ui::Pickable::ignore());
  world.insert(p.thumb, LightThumb{});

  // With all four insets at zero the veil covers the whole frame, and its flex-end alignment puts
  // the badge in the bottom right corner.
  ui::Node veil;
  veil.position_type = ui::PositionType::Absolute;
  veil.left = veil.right = veil.top = veil.bottom = ui::Val::zero();
  veil.padding = ui::UiRect::all(ui::Val::px(6));
  veil.align_items = ui::Align::FlexEnd;
  veil.justify_content = ui::Align::FlexEnd;
  p.skip = child(world, frame, veil);
  world.insert(p.skip, tokens::Bg{Tok(58)});
  // Hidden until sync has asked the filter whether this slide is skipped.
  world.insert(p.skip, ui::Visibility::Hidden);
  world.insert(p.skip, ui::Pickable::ignore());
  ui::Node badge_node;
  badge_node.height = tokens::text_px(16);
  badge_node.padding = ui::UiRect::horizontal(ui::Val::px(5));
  badge_node.border = ui::UiRect::all(ui::Val::px(1));
  badge_node.align_items = ui::Align::Center;
  const ecs::Entity badge = child(world, p.skip, badge_node);
  world.insert(badge, ui::BorderRadius::px(4));
  world.insert(badge, tokens::Bg{Tok(2)});
  world.insert(badge, tokens::BorderTok{Tok(11)});
  world.insert(badge, ui::Pickable::ignore());
  (void)text_node(world, badge, tokens::ty::tag(), Tok(15), "Skipped");

  ui::Node caption;
  caption.height = tokens::text_px(16);
  caption.column_gap = ui::Val::px(6);
  caption.overflow = ui::Overflow::clip();
  caption.align_items = ui::Align::Center;
  const ecs::Entity row = child(world, p.cell, caption);
  world.insert(row, ui::Pickable::ignore());
  p.number = text_node(world, row, number_font(false), Tok(16));
  // The number keeps its full width, so a long title is what gives way in a narrow cell.
  if (auto node = world.get_mut<ui::Node>(p.number)) (*node)->flex_shrink = 0;
  world.insert(p.number, LightNumber{p.cell});
  ui::Node title_box;
  // A zero minimum lets the box become narrower than its text, which is then clipped.
  title_box.min_width = ui::Val::zero();
  title_box.overflow = ui::Overflow::clip();
  const ecs::Entity box = child(world, row, title_box);
  world.insert(box, ui::Pickable::ignore());
  p.title = text_node(world, box, tokens::ty::small(), Tok(15));
  return p;
}

void clear_grid(ecs::World& world, ecs::Entity grid) {
  // Copied first, because despawning a child changes the list that would be walked.
  const std::vector<ecs::Entity> old(world.children(grid).begin(), world.children(grid).end());
  for (const ecs::Entity e : old) world.despawn(e);
}

// Uses the clock of the DeadlineClock resource when one is set, so the wait before a redraw in
// sync follows that clock, and the steady clock otherwise.
ecs::Instant now_of(ecs::World& world) {
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  return clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
}

void redraw(ecs::World& world) { world.write_message(ecs::RequestRedraw{}); }

// Collects the entities into a vector so that callers can insert components while they loop, with
// no query open.
template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}

}  // namespace

// Gives the copy an id made from its position alone, so it differs from cell to cell and doesn't
// depend on the slide's own id. The tag fills 11 of the 16 bytes, which leaves 5 zero bytes for
// the index to be added without reaching the tag.
deck_model::Slide salted(const deck_model::Slide& slide, std::size_t index) {
  // "tsr-lighttb" in the top bytes, zeros below.
  constexpr char kTag[] = "tsr-lighttb";
  deck_model::u128 base = 0;
  // sizeof counts the closing null, so the test i + 1 < 12 takes letters for i from 0 to 10 and
  // zeros from 11 on.
  for (std::size_t i = 0; i < 16; ++i)
    base = (base << 8) | (i + 1 < sizeof kTag ? static_cast<unsigned char>(kTag[i]) : 0U);
  deck_model::Slide copy = slide;
  copy.id = deck_model::SlideId::from_u128(base + index);
  return copy;
}

// Works in four steps: clear up after closing, work out the geometry, bring the cells in line with
// the deck, then resize them and redraw their pictures. Steps that lack a layout ask for a redraw
// and try again on a later run.
void sync(ecs::World& world, ecs::Local<Built> local) {
  Built& built = *local;
  const auto grids = marked<LightGrid>(world);
  if (grids.size() != 1) return;
  const ecs::Entity grid = grids.front();
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr) return;
  if (!chrome->light_table) {
    bool closing = false;
    // While a sheet still has progress left it is sliding away, and the cells are kept and updated
    // until it is gone.
    for (const auto& sheet : world.query<const LightTableSheet>()) closing = closing || sheet.progress > 0;
    if (!closing) {
      if (built.grid) {
        if (world.is_alive(*built.grid)) clear_grid(world, *built.grid);
        // An empty Built makes the next opening spawn every cell anew.
        built = Built{};
        if (auto table = world.resource_mut<LightTable>()) (*table)->cells = 0;
      }
      return;
    }
  }
  const auto scrolls = marked<LightScroll>(world);
  const auto* computed = scrolls.size() == 1 ? world.get<ui::ComputedNode>(scrolls.front()) : nullptr;
  // Without a computed layout there is no width to divide into columns; the redraw brings another
  // run.
  if (computed == nullptr) return redraw(world);
  const auto geometry = grid_geometry(computed->logical_size().x, chrome->light_table_size);
  if (!geometry) return redraw(world);
  // The values are compared through read, so the resource is changed just when the grid really is.
  // A new column count moves the current slide's cell, hence the reveal.
  if (auto table = world.resource_mut<LightTable>();
      table && (table->read().columns != geometry->columns || table->read().cell_width != geometry->cell)) {
    (*table)->columns = geometry->columns;
    (*table)->cell_width = geometry->cell;
    (*table)->reveal = true;
  }
  const float cell = geometry->cell;
  const float scale = navigator::window_scale(world);
  const Measures m = measures(cell, scale);

  const auto entity = doc::active_document_entity(world);
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  const auto* reorder = world.get_resource<tsr_design::reorder::Reorder>();
  // During a drag of slides the cells are left as they are, since a rebuild would despawn the one
  // being dragged. Built isn't updated either, so the first run after the drop catches up.
  const bool dragging = reorder != nullptr && reorder->drag && reorder->drag->source.list == slides_list();
  if (engine != nullptr && studio != nullptr && !dragging) {
    const auto& session = **studio;
    const std::size_t n = session.deck.slides.size();
    const bool unchanged = built.grid == grid && built.generation == engine->deck_revision && built.session == session.id;
    // The loops below use one index for both the session's slides and the engine's. If the counts
    // differ the work is put off, and as Built keeps its old revision, a later run tries again.
    if (!unchanged && engine->deck_slides.size() == n) {
      const std::vector<deck_model::Slide> overview = engine->deck_slides;
      bool fresh = false;
      // Cells are respawned just when there are none yet or the number of slides has changed. A
      // reorder or an edit goes through the update loop instead.
      if (!built.grid || built.parts.size() != n) {
        clear_grid(world, grid);
        built.parts.clear();
        for (std::size_t j = 0; j < n; ++j) {
          const auto backdrop = engine::flat_backdrop_colour(session.props, overview[j]);
          built.parts.push_back(spawn_cell(world, grid, j, overview[j], backdrop, cell, scale));
        }
        // The new thumbnails are drawn for this width already, so a waiting redraw is dropped.
        built.thumb_width = cell;
        built.pending_since.reset();
        if (auto table = world.resource_mut<LightTable>()) (*table)->cells = n;
        fresh = true;
      }
      // Fetched again because spawning the cells has changed the world since the first lookup.
      studio = world.get<state::Studio>(*entity);
      for (std::size_t j = 0; j < std::min(n, built.parts.size()); ++j) {
        const auto& slide = (**studio).deck.slides[j];
        const Parts& p = built.parts[j];
        const std::string title = slide.title();
        // Holds the slide's target as well as its position, so that a click can look up where the
        // slide is now.
        const LightCell wanted{navigator::SlideTarget(*studio, slide), j};
        if (const auto* have = world.get<LightCell>(p.cell);
            !have || !(have->target == wanted.target) || have->index != j)
          world.insert(p.cell, wanted);
        // The two escaped bytes are the UTF-8 form of a middle dot. For j = 2 the tip reads "Slide
        // 3 · " and then the title.
        const std::string tip = "Slide " + std::to_string(j + 1) + " \xC2\xB7 " + title;
        world.insert(p.cell, tsr_design::tooltip::Tooltip::new_(tip));
        set_text(world, p.number, std::to_string(j + 1));
        set_text(world, p.title, title);
        const ui::Visibility shown =
            navigator::filter::is_skipped(**studio, j) ? ui::Visibility::Inherited : ui::Visibility::Hidden;
        if (const auto* v = world.get<ui::Visibility>(p.skip); !v || *v != shown) world.insert(p.skip, shown);
        // Freshly spawned thumbnails were made from this same overview and need no comparison.
        if (!fresh && j < overview.size()) {
          deck_model::Slide next = salted(overview[j], j);
          if (const auto* surface = world.get<slides::SlideSurface>(p.thumb); surface && !(surface->slide == next))
            world.get_mut<slides::SlideSurface>(p.thumb)->get().slide = std::move(next);
        }
      }
      const std::string count = std::to_string(n) + " slide" + (n == 1 ? "" : "s") + " \xC2\xB7 drag to rearrange";
      for (const ecs::Entity e : marked<LightSub>(world)) set_text(world, e, count);
      // Noted last, after all cells are filled. Until the grid, revision or session changes, later
      // runs skip the whole block.
      built.grid = grid;
      built.generation = engine->deck_revision;
      built.session = session.id;
    }
  }

  // Runs on every pass, even during a drag, so the layout follows a new size at once while the old
  // picture is stretched to fit.
  for (const Parts& p : built.parts) {
    if (const auto* node = world.get<ui::Node>(p.cell); node && !(node->width == ui::Val::px(cell)))
      world.get_mut<ui::Node>(p.cell)->get().width = ui::Val::px(cell);
    // One check on the width covers the height too, as measures derives one from the other.
    if (const auto* node = world.get<ui::Node>(p.thumb); node && !(node->width == ui::Val::px(m.w))) {
      auto edit = world.get_mut<ui::Node>(p.thumb);
      (*edit)->width = ui::Val::px(m.w);
      (*edit)->height = ui::Val::px(m.h);
    }
  }

  // thumb_width is the cell width the pictures were last drawn for. Half a pixel of difference is
  // not worth drawing them again.
  if (std::abs(built.thumb_width - cell) <= 0.5F) return;
  const ecs::Instant now = now_of(world);
  // A first change, or another width while waiting, starts the wait afresh, so a continuous resize
  // does not draw every slide at each step.
  if (!built.pending_since || built.pending_width != cell) {
    built.pending_width = cell;
    built.pending_since = now;
    return redraw(world);
  }
  if (now - *built.pending_since < kRerenderDelay) {
    // Asks to be woken when the wait ends, counted from the last change of width and not from now.
    if (auto deadlines = world.resource_mut<tsr_ui_schedule::Deadlines>())
      (*deadlines)->request(*built.pending_since + kRerenderDelay);
    return redraw(world);
  }
  for (const Parts& p : built.parts) {
    const auto* surface = world.get<slides::SlideSurface>(p.thumb);
    if (surface == nullptr) continue;
    // Draws from the slide already on the surface, so just the resolution changes. Image and scale
    // are then set together, as one belongs to the other.
    auto image = slides::slide_image(surface->slide, m.r);
    render3d::Handle<render3d::Image> handle{};
    if (auto images = world.resource_mut<render3d::Assets<render3d::Image>>()) handle = (*images)->add(std::move(image));
    auto edit = world.get_mut<slides::SlideSurface>(p.thumb);
    (*edit)->scale = m.r;
    (*edit)->image = handle;
  }
  built.thumb_width = cell;
  built.pending_since.reset();
  redraw(world);
}

// Expects sync to have run first. It compares before each insert, so a table at rest has no
// component written, and it does nothing once the table is marked closed, even while the sheet
// still slides.
void rings(ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome == nullptr || !chrome->light_table) return;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  if (studio == nullptr) return;
  const std::size_t current = (*studio)->current;

  for (const ecs::Entity e : marked<LightFrame>(world)) {
    const auto* cell = world.get<LightCell>(world.get<LightFrame>(e)->cell);
    if (cell == nullptr) continue;
    const auto* hovered = world.get<ui::Hovered>(world.get<LightFrame>(e)->cell);
    const bool is_current = cell->index == current;
    // The current slide wins over hover, so its ring keeps its colour under the pointer.
    const Tok tok = is_current ? Tok(19) : hovered && hovered->value ? Tok(13) : Tok(63);
    const float width = is_current ? 2.0F : 1.0F;
    if (const auto* outline = world.get<ui::Outline>(e); outline && !(outline->width == ui::Val::px(width))) {
      ui::Outline o = *outline;
      o.width = ui::Val::px(width);
      world.insert(e, o);
    }
    if (const auto* token = world.get<tokens::OutlineTok>(e); !token || !(token->tok == tok))
      world.insert(e, tokens::OutlineTok{tok});
  }
  for (const ecs::Entity e : marked<LightNumber>(world)) {
    const auto* cell = world.get<LightCell>(world.get<LightNumber>(e)->cell);
    if (cell == nullptr) continue;
    const bool is_current = cell->index == current;
    const Tok tok = is_current ? Tok(23) : Tok(16);
    // 400 has to match the weight that number_font(false) yields, or the font would be inserted
    // again on every run.
    if (const auto* font = world.get<ui::TextFont>(e); font && font->weight != (is_current ? 700.0F : 400.0F))
      world.insert(e, number_font(is_current));
    if (const auto* fg = world.get<tokens::Fg>(e); !fg || !(fg->tok == tok)) world.insert(e, tokens::Fg{tok});
  }
  for (const ecs::Entity e : marked<SizeButton>(world)) {
    // A button is off when a step in its direction would be stopped by the limit.
    const bool off = world.get<SizeButton>(e)->step < 0 ? chrome->light_table_size <= kMinSize
                                                         : chrome->light_table_size >= kMaxSize;
    if (const auto* d = world.get<tokens::Disabled>(e); !d || d->value != off) world.insert(e, tokens::Disabled{off});
  }

  auto table = world.resource_mut<LightTable>();
  if (!table || !table->read().reveal) return;
  const std::size_t cells = table->read().cells;
  std::optional<ecs::Entity> found;
  // A cell with no height has not been laid out yet and has no position to scroll to.
  for (const auto& [e, cell, node] : world.query<ecs::Entity, const LightCell, const ui::ComputedNode>())
    if (cell.index == current && node.size.y > 0) found = e;
  const auto scrolls = marked<LightScroll>(world);
  if (!found || scrolls.size() != 1) {
    // Tries again while the cell can still turn up. With 5 cells and current = 5 none will match,
    // and asking for redraws would go on without end; the flag stays up for a later run.
    if (cells == 0 || current < cells) redraw(world);
    return;
  }
  const ecs::Entity scroll = scrolls.front();
  const auto* box = world.get<ui::ComputedNode>(scroll);
  const auto* at = world.get<ui::UiGlobalTransform>(scroll);
  const auto* cell_box = world.get<ui::ComputedNode>(*found);
  const auto* cell_at = world.get<ui::UiGlobalTransform>(*found);
  if (!box || !at || !cell_box || !cell_at) {
    redraw(world);
    return;
  }
  // Sizes and translations are multiplied by the inverse scale factor to get the logical units of
  // the scroll offset. The translation is a node's centre, so half the height is taken off to get
  // its top.
  const float inv = box->inverse_scale_factor;
  const float view = box->size.y * inv;
  const float top = at->translation().y * inv - view / 2;
  const float half = cell_box->size.y * cell_box->inverse_scale_factor / 2;
  const float cell_top = cell_at->translation().y * cell_box->inverse_scale_factor - half - top;
  const float cell_bottom = cell_top + 2 * half;
  const auto* position = world.get<ui::ScrollPosition>(scroll);
  const float y = position ? position->offset.y : 0;
  // The furthest offset possible, or 0 when the content fits.
  const float most = std::max((box->content_size.y - box->size.y) * inv, 0.0F);
  float next = y;
  // Scrolls as little as needed to leave 24px around the cell. With view = 600, y = 100 and a cell
  // from 500 to 650, the offset grows by 650 + 24 - 600 = 74 to 174. For a cell at -50 with y =
  // 300 it becomes 226.
  if (cell_top - 24 < 0) {
    next = std::max(y + cell_top - 24, 0.0F);
  } else if (cell_bottom + 24 > view) {
    // The smaller value wins so that a cell taller than the view shows its top: from 50 to 350 in
    // a view of 200 it moves by 26, not 174.
    next = y + std::min(cell_bottom + 24 - view, cell_top - 24);
  }
  next = std::clamp(next, 0.0F, most);
  if (next != y) {
    ui::ScrollPosition p = position ? *position : ui::ScrollPosition{};
    p.offset.y = next;
    world.insert(scroll, p);
    redraw(world);
  }
  // Borrowed again after the inserts above. Lowering the flag leaves later scrolling by hand alone
  // until something asks for a reveal.
  table = world.resource_mut<LightTable>();
  (*table)->reveal = false;
}

}  // namespace tessarine::lighttable
