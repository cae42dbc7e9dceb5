/*
 * Builds a table's entity tree from its rows, grows the rows to fit laid-out text, and patches
 * cells in place when only their content changes. spawn_table fills a given box with an optional
 * title bar and a body, spawns an absolutely placed frame and a text entity per visible cell, and
 * stores the result as a TableGrid on the box. measure_tables later reads the text layout sizes
 * through that grid and moves the frames. reuse_table_row finds the grid again to rewrite single
 * cells. First build and refresh share cell_content, so both show a cell alike.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tsr_design/fonts.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/runs.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::render {

namespace {

using tsr_blocks::table::Rows;
using tsr_blocks::table::TableFormatting;

constexpr std::string_view kGridZeroWidthSpace = "\xE2\x80\x8B";

ui::TextFont cell_font(const style::EditorStyle& style, bool header) {
  ui::TextFont f = tsr_design::tokens::pixel_font(style.table.size);
  if (header) f.weight = 700;
  return f;
}

// The text a cell node holds: one line's worth for an empty cell, the plain
// text, or nothing when styled spans carry it.
std::string cell_text(const tsr_blocks::Block& content) {
  if (content.text.empty()) return std::string(kGridZeroWidthSpace);
  if (content.spans.empty()) return content.text;
  return {};
}

// Serves a fresh text entity as well as one being refreshed, since each insert replaces the
// component already there. Span children are not touched: a refresh has to despawn the old ones
// itself and call spawn_cell_spans afterwards.
void set_cell_text(ecs::World& w, ecs::Entity text, const tsr_blocks::Block& content, bool header,
                   const style::EditorStyle& style) {
  ui::TextFont f = cell_font(style, header);
  // Taken from f now, because f is moved into the entity below.
  const ui::LetterSpacing spacing = tsr_design::tokens::ui_letter_spacing(f);
  w.insert(text, ui::Text{cell_text(content)});
  w.insert(text, std::move(f));
  w.insert(text, ui::LineHeight::px(style.table.line_height));
  w.insert(text, spacing);
  w.insert(text, ui::TextColor{style.text});
  w.insert(text, ui::TextLayout{ui::Justify::Left, ui::LineBreak::WordOrCharacter});
}

// Block ids and embeds are left out on purpose of the comparison: equal kind, text, spans and
// indent are enough for reuse_table_row to leave a cell's entities alone.
bool same_content(const tsr_blocks::Block& a, const tsr_blocks::Block& b) {
  return a.kind == b.kind && a.text == b.text && a.spans == b.spans && a.indent == b.indent;
}

// Gives null both without a composition and for one that has no cell address in extra.
const composition::CellAddress* cell_composition(const RowLook& look) {
  return look.composition && look.composition->extra ? &*look.composition->extra : nullptr;
}

bool composition_targets(const RowLook& look, std::uint64_t embed_id) {
  const auto* a = cell_composition(look);
  return a && a->embed_id == embed_id;
}

}  // namespace

// Row offsets hold one more entry than there are rows, and both row indexes are clamped to them.
// With offsets 0, 31, 62, 93, a cell at row 1 spanning 2 rows gets top 31 and height 93 - 31 - 1 =
// 61. The last row loses 1 px because it has no bottom border and the body is 1 px shorter than
// the offsets' end. The border is left for the caller to set.
ui::Node CellView::frame_node(const std::vector<float>& offsets) const {
  const std::size_t rows = offsets.empty() ? 0 : offsets.size() - 1;
  const std::size_t r = std::min(cell.row, rows);
  const std::size_t end = std::min<std::size_t>(cell.row + row_span, rows);
  const bool last = cell.row + row_span >= rows;
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(x);
  n.top = ui::Val::px(offsets.empty() ? 0 : offsets[r]);
  n.width = ui::Val::px(x_end - x);
  n.height = ui::Val::px(offsets.empty() ? 0 : offsets[end] - offsets[r] - (last ? 1.0f : 0.0f));
  n.padding = ui::UiRect::axes(ui::Val::px(10), ui::Val::px(5));
  n.overflow = ui::Overflow::clip();
  return n;
}

// Running sums with a leading 0: heights 31, 31, 40 give 0, 31, 62, 102. Row r thus lies between
// entries r and r + 1, and an empty input still yields one entry, so back() is valid on the
// result.
std::vector<float> table_offsets(const std::vector<float>& heights) {
  std::vector<float> out{0};
  out.reserve(heights.size() + 1);
  for (float h : heights) out.push_back(out.back() + h);
  return out;
}

// A position outside the rows gives an empty text instead of failing. spawn_table depends on this
// when merges pad short rows to the widest one. Preedit text goes into the returned block, never
// into rows.
tsr_blocks::Block cell_content(const Rows& rows, const TableFormatting* formatting, const table::TableCell& cell,
                               const composition::Composition* composition) {
  std::string text;
  if (cell.row < rows.size() && cell.col < rows[cell.row].size()) text = rows[cell.row][cell.col];
  tsr_blocks::Block block = formatting ? formatting->block(cell.row, cell.col, std::move(text))
                                       : tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, std::move(text));
  if (composition && composition->extra) {
    const auto& a = *composition->extra;
    // Block, embed, row and column must all match, so that text being composed shows up in its own
    // cell and not at the same position of another table.
    if (a.block_id == cell.block_id && a.embed_id == cell.embed_id && a.row == cell.row && a.col == cell.col)
      block = block.with_preedit(composition->start, composition->end, composition->text);
  }
  return block;
}

void spawn_cell_spans(ecs::World& w, ecs::Entity text, const tsr_blocks::Block& block, bool header,
                      const style::EditorStyle& style) {
  if (block.spans.empty()) return;
  // Every span edge becomes a cut, and each piece between neighbouring cuts has one set of styles.
  // A text of length 10 with a span from 3 to 6 is cut at 0, 3, 6 and 10, giving three pieces. The
  // set drops duplicate edges, so no piece is empty, and the clamping keeps a span that runs past
  // the text inside it.
  std::set<std::size_t> cuts{0, block.text.size()};
  for (const auto& s : block.spans) {
    cuts.insert(std::min(s.range.start, block.text.size()));
    cuts.insert(std::min(s.range.end, block.text.size()));
  }
  const ui::TextFont f = cell_font(style, header);
  const ui::LineHeight lh = ui::LineHeight::px(style.table.line_height);
  // The set holds at least 0, so std::next is valid on the first step. For an empty text 0 is the
  // sole cut and nothing is spawned.
  for (auto it = cuts.begin(); std::next(it) != cuts.end(); ++it)
    spawn_styled_text_span(w, text, block, *it, *std::next(it), f, lh, style.text, style.table.size,
                           style.table.line_height, style);
}

// The box gets the caller's height as it is; measure_tables replaces it with its own total once
// the measured row offsets differ from the starting ones.
void spawn_table(ecs::World& w, ecs::Entity box, std::uint64_t block_id, std::uint64_t embed_id, const Rows& rows,
                 const TableFormatting* formatting, const style::EditorStyle& style, float width, float height,
                 std::optional<std::string> title, const composition::Composition* composition) {
  // 1. The frame.
  ui::Node frame;
  frame.width = ui::Val::px(width);
  frame.height = ui::Val::px(height);
  frame.flex_shrink = 0;
  frame.flex_direction = ui::FlexDirection::Column;
  frame.overflow = ui::Overflow::clip();
  frame.border = ui::UiRect::all(ui::Val::px(1));
  w.insert(box, frame);
  w.insert(box, ui::BorderRadius::px(6));
  w.insert(box, ui::BorderColor::all(style.tone_12));
  w.insert(box, ui::BackgroundColor{style.tone_3});

  // 2. A chart's title bar.
  float title_height = 0;
  // The height stays 0 without a title, so the later height sums need no special case.
  if (title) {
    title_height = 24 * style.text_scale;
    ui::Node bar;
    bar.width = ui::Val::percent(100);
    bar.height = ui::Val::px(title_height);
    bar.flex_shrink = 0;
    bar.padding = ui::UiRect::horizontal(ui::Val::px(9));
    bar.column_gap = ui::Val::px(7);
    bar.align_items = ui::Align::Center;
    bar.border = ui::UiRect::bottom_(ui::Val::px(1));
    const ecs::Entity b = w.spawn(bar, ui::BorderColor::all(style.border), ui::BackgroundColor{style.chip_background},
                                  ui::Pickable::ignore(), ecs::ChildOf{box});
    ui::Node icon;
    icon.width = ui::Val::px(12);
    icon.height = ui::Val::px(11);
    icon.flex_shrink = 0;
    const ecs::Entity ic = w.spawn(icon, ui::Pickable::ignore(), ecs::ChildOf{b});
    // Bar heights inside an 11 px icon. The tops become 6, 0 and 3, so all three stand on the same
    // base line, and the last bar ends at 9 + 3 = 12, the icon's width.
    const float bars[3] = {5, 11, 8};
    for (int i = 0; i < 3; ++i) {
      ui::Node p;
      p.position_type = ui::PositionType::Absolute;
      p.left = ui::Val::px(static_cast<float>(i) * 4.5f);
      p.top = ui::Val::px(11 - bars[i]);
      p.width = ui::Val::px(3);
      p.height = ui::Val::px(bars[i]);
      w.spawn(p, ui::BorderRadius::px(0.75f), ui::BackgroundColor{style.muted}, ui::Pickable::ignore(),
              ecs::ChildOf{ic});
    }
    ui::TextFont f = tsr_design::tokens::pixel_font(11.5f * style.text_scale);
    const ui::LetterSpacing spacing = tsr_design::tokens::ui_letter_spacing(f);
    w.spawn(ui::Node{}, ui::Text{*title}, std::move(f), ui::LineHeight::px(15 * style.text_scale), spacing,
            ui::TextColor{style.muted}, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap},
            ui::Pickable::ignore(), ecs::ChildOf{b});
  }

  // 3. Row offsets.
  const float row_height = style.table.line_height + 11;
  // A table without rows still counts as one row, which keeps the body height below from turning
  // negative.
  const std::vector<float> offsets =
      table_offsets(std::vector<float>(std::max<std::size_t>(rows.size(), 1), row_height));

  // 4.-5. Merges and columns.
  std::map<tsr_blocks::table::Cell, tsr_blocks::table::CellMerge> coverage;
  if (formatting) coverage = formatting->coverage(rows);
  std::size_t widest = 0;
  for (const auto& r : rows) widest = std::max(widest, r.size());
  // With merges, every row is laid out on the widest row's column count, so a merged cell lines up
  // across rows. Without them, each row divides the full width by its own number of cells.
  const bool merged = !coverage.empty();

  // 6. The body.
  ui::Node bn;
  bn.width = ui::Val::percent(100);
  // One less than the offsets' end, matching the shortened last row in frame_node.
  bn.height = ui::Val::px(offsets.back() - 1);
  bn.flex_shrink = 0;
  const ecs::Entity body = w.spawn(bn, ui::Pickable::ignore(), ecs::ChildOf{box});

  // 7. The cells.
  TableGrid grid;
  grid.offsets = offsets;
  grid.body = body;
  grid.title_height = title_height;
  grid.row_height = row_height;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t columns = merged ? widest : rows[r].size();
    // An empty row draws no frames but keeps its height in the offsets.
    if (rows[r].empty()) continue;
    // The 2 is the box's left and right border. A width of 302 and 3 columns give 100 px each.
    const float col_w = (width - 2) / static_cast<float>(std::max<std::size_t>(columns, 1));
    for (std::size_t c = 0; c < columns; ++c) {
      std::uint64_t row_span = 1, col_span = 1;
      if (auto it = coverage.find({r, c}); it != coverage.end()) {
        // Only the merge's first cell is spawned. For a 2 by 2 merge at (0, 0), the positions (0,
        // 1), (1, 0) and (1, 1) are skipped and the first frame covers two column widths and two
        // rows.
        if (it->second.row != r || it->second.col != c) continue;
        row_span = it->second.rows;
        col_span = it->second.cols;
      }
      CellView v;
      v.cell = table::TableCell{block_id, embed_id, r, c};
      v.content = cell_content(rows, formatting, v.cell, composition);
      v.row_span = static_cast<std::uint32_t>(row_span);
      v.x = col_w * static_cast<float>(c);
      v.x_end = col_w * static_cast<float>(c + col_span);
      ui::Node fn = v.frame_node(offsets);
      const bool last_col = c + col_span >= columns;
      const bool last_row = r + row_span >= rows.size();
      // Right and bottom lines are dropped at the table's edge, where the box draws its own
      // border. The span is counted in, so a merged cell reaching the edge drops its line too.
      fn.border = {ui::Val::zero(), ui::Val::px(last_col ? 0 : 1), ui::Val::zero(), ui::Val::px(last_row ? 0 : 1)};
      v.frame = w.spawn(fn, CellFrame{}, ui::BorderColor::all(style.border),
                        ui::Outline{ui::Val::px(2), ui::Val::px(-2), ui::Color::none()}, ecs::ChildOf{body});
      if (r == 0) w.insert(v.frame, ui::BackgroundColor{style.tone_50});
      // The frame carries the cell address only for a cell that is present in the row, not for one
      // padded in because of merges; the text entity below gets it either way.
      if (formatting && c < rows[r].size()) w.insert(v.frame, v.cell);
      ui::Node tn;
      tn.width = ui::Val::percent(100);
      v.text = w.spawn(tn, v.cell, ecs::ChildOf{v.frame});
      set_cell_text(w, v.text, v.content, r == 0, style);
      spawn_cell_spans(w, v.text, v.content, r == 0, style);
      grid.cells.push_back(std::move(v));
    }
  }
  // 8.
  w.insert(box, std::move(grid));
}

// Works from the sizes of a finished text layout, so it has an effect only after one has run for
// the cells. Returns true when at least one table's offsets changed.
bool measure_tables(ecs::World& w) {
  std::vector<ecs::Entity> grids;
  // Entities are gathered first so that the query is over before nodes are modified.
  for (auto [e, g] : w.query<ecs::Entity, const TableGrid>()) grids.push_back(e);
  bool any = false;
  const ecs::Tick since = w.last_change_tick();
  for (const ecs::Entity e : grids) {
    const TableGrid& grid = *w.get<TableGrid>(e);
    if (grid.cells.empty() || !w.get<ui::Node>(e)) continue;
    bool changed = false;
    for (const CellView& v : grid.cells)
      if (const auto* t = w.component_ticks<ui::TextLayoutInfo>(v.text); t && t->changed > since) changed = true;
    if (!changed) continue;
    const std::size_t n = grid.offsets.empty() ? 0 : grid.offsets.size() - 1;
    // Heights restart from the minimum, not from the current offsets, so rows can shrink again
    // when text gets shorter.
    std::vector<float> heights(n, grid.row_height);
    auto grow = [&](const CellView& v) {
      const auto* info = w.get<ui::TextLayoutInfo>(v.text);
      if (!info || v.cell.row >= n) return;
      const std::size_t end = std::min<std::size_t>(v.cell.row + v.row_span, n);
      float have = 0;
      for (std::size_t r = v.cell.row; r < end; ++r) have += heights[r];
      // Layout size is divided by the scale factor to get the units the nodes use, with 0.1 as a
      // floor against division by zero. A 45 px text at scale 1 needs 56; in a 31 px row that is
      // 25 more.
      const float needed = std::ceil(info->size.y / std::max(info->scale_factor, 0.1f)) + 11 - have;
      if (needed <= 0) return;
      // The shortfall is shared equally among the spanned rows. The row is below n and the span at
      // least 1 here, so the divisor is never zero.
      const float each = needed / static_cast<float>(end - v.cell.row);
      for (std::size_t r = v.cell.row; r < end; ++r) heights[r] += each;
    };
    // Single-row cells go first. A spanning cell then sees the final heights those cells need and
    // adds only what is still lacking; the other order could make rows taller than necessary.
    for (const CellView& v : grid.cells)
      if (v.row_span == 1) grow(v);
    for (const CellView& v : grid.cells)
      if (v.row_span > 1) grow(v);
    std::vector<float> offsets = table_offsets(heights);
    // Stopping here leaves the nodes unwritten, so a settled table asks for no further redraw.
    if (offsets == grid.offsets) continue;
    // The 1 is what remains of the two border pixels after the body's missing pixel. The body
    // height two lines down works out to offsets.back() - 1 again, as in spawn_table.
    const float total = offsets.back() + 1 + grid.title_height;
    if (auto node = w.get_mut<ui::Node>(e)) (*node)->height = ui::Val::px(total);
    if (auto node = w.get_mut<ui::Node>(grid.body)) (*node)->height = ui::Val::px(total - 2 - grid.title_height);
    for (const CellView& v : grid.cells) {
      auto node = w.get_mut<ui::Node>(v.frame);
      if (!node) continue;
      // Only top and height are copied: assigning the whole node would wipe the borders set in
      // spawn_table.
      const ui::Node fresh = v.frame_node(offsets);
      (*node)->top = fresh.top;
      (*node)->height = fresh.height;
    }
    w.get_mut<TableGrid>(e).value()->offsets = std::move(offsets);
    any = true;
  }
  // A world without an event loop (tests) has no redraw messages.
  if (any && w.messages<ecs::RequestRedraw>()) w.write_message(ecs::RequestRedraw{});
  return any;
}

// Tries to update a drawn row without rebuilding it. Every check that can return false comes
// before the first write, so a refused row is still untouched. On success the new block and look
// are stored, which makes them the basis of the next comparison.
bool reuse_table_row(ecs::World& w, ecs::Entity row_entity, const tsr_blocks::Block& block, const RowLook& look,
                     const style::EditorStyle& style) {
  auto row = w.get_mut<Row>(row_entity);
  if (!row) return false;
  const Row& old = row->read();
  const tsr_blocks::Block& before = old.block;
  // 1. Same text, styles, kind and indent; looks equal but for cell compositions.
  if (before.text != block.text || before.spans != block.spans || before.kind != block.kind ||
      before.indent != block.indent)
    return false;
  // Works on a copy and drops a composition only if it belongs to a cell. Other composition
  // changes still make the looks differ and refuse the reuse.
  auto without_cell = [](RowLook l) {
    if (l.composition && l.composition->extra) l.composition.reset();
    return l;
  };
  if (without_cell(old.look) != without_cell(look)) return false;
  // 2. Embeds pairwise.
  if (before.embeds.size() != block.embeds.size()) return false;
  const auto children = w.children(old.text);
  std::vector<std::pair<ecs::Entity, const tsr_blocks::Embed*>> refresh;
  for (std::size_t i = 0; i < block.embeds.size(); ++i) {
    const auto& a = before.embeds[i];
    const auto& b = block.embeds[i];
    // An unchanged embed still needs a refresh when the old or new composition is in it: the old
    // preedit text must vanish and the new one appear, though neither is part of the rows.
    const bool targeted = composition_targets(old.look, b.id) || composition_targets(look, b.id);
    if (a == b && !targeted) continue;
    const auto* ra = a.kind.rows();
    const auto* rb = b.kind.rows();
    if (!ra || !rb || a.id != b.id || a.offset != b.offset || a.kind.value.index() != b.kind.value.index())
      return false;
    if (ra->size() != rb->size()) return false;
    // Column widths and frame count follow from the row lengths and merges, and the refresh below
    // moves no frames, so both must be the same.
    for (std::size_t r = 0; r < ra->size(); ++r)
      if ((*ra)[r].size() != (*rb)[r].size()) return false;
    const auto* fa = a.kind.table_formatting();
    const auto* fb = b.kind.table_formatting();
    if ((fa ? fa->valid_merges(*ra) : std::vector<tsr_blocks::table::CellMerge>{}) !=
        (fb ? fb->valid_merges(*rb) : std::vector<tsr_blocks::table::CellMerge>{}))
      return false;
    ecs::Entity found{};
    // A grid is recognised by its first cell's embed id. One without cells cannot be found and
    // leads to false.
    for (const ecs::Entity c : children) {
      const auto* g = w.get<TableGrid>(c);
      if (g && !g->cells.empty() && g->cells.front().cell.embed_id == b.id) {
        found = c;
        break;
      }
    }
    if (found == ecs::Entity{}) return false;
    refresh.emplace_back(found, &b);
  }
  // 3. Refresh the changed cells.
  const composition::Composition* comp = look.composition ? &*look.composition : nullptr;
  for (const auto& [e, embed] : refresh) {
    auto grid = w.get_mut<TableGrid>(e);
    for (CellView& v : (*grid)->cells) {
      tsr_blocks::Block content = cell_content(*embed->kind.rows(), embed->kind.table_formatting(), v.cell, comp);
      if (same_content(content, v.content)) continue;
      // Copied first, since despawning changes the child list being walked.
      std::vector<ecs::Entity> spans(w.children(v.text).begin(), w.children(v.text).end());
      for (const ecs::Entity s : spans) w.despawn(s);
      set_cell_text(w, v.text, content, v.cell.row == 0, style);
      spawn_cell_spans(w, v.text, content, v.cell.row == 0, style);
      v.content = std::move(content);
    }
  }
  // 4.
  (*row)->block = block;
  (*row)->look = look;
  return true;
}

}  // namespace tsr_editor_ui::render
