/*
 * Spawns table and chart rows into an ECS world and checks the nodes that come out. A test builds
 * a block, spawns its row, finds the TableGrid component on the box entity and follows the grid's
 * cell views to the frame and text entities. No real layout runs here, so tests that need measured
 * text insert the sizes themselves before calling measure_tables. Later tests update an existing
 * row in place and check which changes it accepts.
 */
#include "tsr_editor_ui/render/table.hpp"

#include <gtest/gtest.h>

#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_editor_ui::render;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;
using tsr_blocks::table::Rows;
using tsr_editor_ui::style::EditorStyle;
using tsr_editor_ui::table::TableCell;

// Collects the entities under root, root included, that carry component M. The walk is depth first
// with an explicit stack; children are pushed in reverse so that they pop in their own order and
// the result reads from first to last.
template <class M>
std::vector<ecs::Entity> marked(ecs::World& w, ecs::Entity root) {
  std::vector<ecs::Entity> out;
  std::vector<ecs::Entity> stack{root};
  while (!stack.empty()) {
    const ecs::Entity e = stack.back();
    stack.pop_back();
    if (w.get<M>(e)) out.push_back(e);
    const auto children = w.children(e);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// The block's text is just the placeholder, with the table embedded at offset 0. Block id 7 and
// embed id 4 matter: the cell addresses expected further down repeat them.
Block table_block(Rows rows, tsr_blocks::table::TableFormatting f = {}) {
  Block b(7, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back({4, 0, EmbedKind::Table{std::move(rows), std::move(f)}});
  return b;
}

struct Spawned {
  ecs::Entity row{}, box{};
};
// Spawns the block as a row and looks up its one grid. The count is an EXPECT because ASSERT
// cannot be used in a function that returns a value; with no grid found, box stays a default
// entity.
Spawned spawn(ecs::World& w, const Block& b, RowLook look = {}) {
  const EditorStyle s;
  Spawned out;
  out.row = spawn_row(w, {}, b, 1, std::move(look), s, 1000, 0);
  const auto grids = marked<TableGrid>(w, out.row);
  EXPECT_EQ(grids.size(), 1u);
  if (!grids.empty()) out.box = grids[0];
  return out;
}

float px(const ui::Val& v) { return v.value; }

// Pretends the layout ran: every cell text gets a laid-out height.
void lay_out(ecs::World& w, const TableGrid& g, float height, std::optional<std::pair<std::size_t, float>> one = {}) {
  // The optional pair names one cell by its index in g.cells and gives it a height of its own; the
  // others get the common height.
  for (std::size_t i = 0; i < g.cells.size(); ++i) {
    ui::TextLayoutInfo info;
    info.size = {100, one && one->first == i ? one->second : height};
    w.insert(g.cells[i].text, info);
  }
}

TEST(TableGrid, ThreeRowsStartAtTheRowHeight) {
  ecs::World w;
  const EditorStyle s;
  const auto t = spawn(w, table_block({{"A", "B"}, {"c", "d"}, {"e", ""}}));
  const TableGrid& g = *w.get<TableGrid>(t.box);
  // Offsets hold one entry more than there are rows, the last being the end of the table. The box
  // is one pixel taller than that, 93 + 1 = 94, and the body two less than the box, 92.
  EXPECT_EQ(g.offsets, (std::vector<float>{0, 31, 62, 93}));
  EXPECT_EQ(g.row_height, 31);
  EXPECT_EQ(g.title_height, 0);
  EXPECT_EQ(w.get<ui::Node>(t.box)->height, ui::Val::px(94));
  EXPECT_EQ(w.get<ui::Node>(g.body)->height, ui::Val::px(92));
  ASSERT_EQ(g.cells.size(), 6u);
  for (const CellView& v : g.cells) {
    const ui::Node& n = *w.get<ui::Node>(v.frame);
    const std::string name = "cell " + std::to_string(v.cell.row) + "," + std::to_string(v.cell.col);
    // The last row has no bottom border and is a pixel shorter: 93 - 62 - 1 = 30.
    EXPECT_EQ(px(n.height), v.cell.row == 2 ? 30 : 31) << name;
    EXPECT_EQ(px(n.top), 31 * static_cast<float>(v.cell.row)) << name;
    EXPECT_EQ(px(n.border.right), v.cell.col == 1 ? 0 : 1) << name;
    EXPECT_EQ(px(n.border.bottom), v.cell.row == 2 ? 0 : 1) << name;
    EXPECT_EQ(*w.get<TableCell>(v.text), (TableCell{7, 4, v.cell.row, v.cell.col})) << name;
    EXPECT_NE(w.get<TableCell>(v.frame), nullptr) << name;
    EXPECT_EQ(w.get<ui::TextFont>(v.text)->weight, v.cell.row == 0 ? 700 : 400) << name;
    const auto* bg = w.get<ui::BackgroundColor>(v.frame);
    if (v.cell.row == 0) {
      ASSERT_NE(bg, nullptr) << name;
      EXPECT_EQ(bg->color, s.tone_50) << name;
    } else {
      EXPECT_EQ(bg, nullptr) << name;
    }
  }
  // The three bytes are the UTF-8 form of U+200B, a zero-width space, which gives the line a
  // height without showing anything.
  EXPECT_EQ(w.get<ui::Text>(g.cells[5].text)->text, "\xE2\x80\x8B") << "an empty cell keeps one line";
}

TEST(TableGrid, ChartsHaveATitleAndNoCellsToEdit) {
  ecs::World w;
  Block b(7, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back({5, 0, EmbedKind::Chart{{{"Q1", "3"}, {"Q2", "5"}}}});
  const auto t = spawn(w, b);
  const TableGrid& g = *w.get<TableGrid>(t.box);
  EXPECT_EQ(g.title_height, 24);
  bool titled = false;
  for (auto [e, text] : w.query<ecs::Entity, const ui::Text>())
    if (text.text == "Chart data") titled = true;
  EXPECT_TRUE(titled);
  // A chart's frames lack the TableCell component that table frames carry, while its texts still
  // have it.
  for (const CellView& v : g.cells) {
    EXPECT_EQ(w.get<TableCell>(v.frame), nullptr);
    EXPECT_NE(w.get<TableCell>(v.text), nullptr);
  }
}

TEST(TableGrid, ColumnsFollowEachRowUnlessMerged) {
  struct Case {
    const char* name;
    bool merge;
    std::vector<std::pair<float, float>> row0;
  };
  // 718 is two less than the 720 wide column that a default style gives at width 1000. A half is
  // therefore 359 and a quarter 179.5.
  const float half = 718.0f / 2, quarter = 718.0f / 4;
  const Case cases[] = {
      {"no merges: halves over quarters", false, {{0, half}, {half, 2 * half}}},
      {"one merge: every row over four columns",
       true,
       {{0, quarter}, {quarter, 2 * quarter}, {2 * quarter, 3 * quarter}, {3 * quarter, 4 * quarter}}},
  };
  for (const auto& c : cases) {
    ecs::World w;
    tsr_blocks::table::TableFormatting f;
    const Rows rows{{"a", "b"}, {"1", "2", "3", "4"}, {"5", "6", "7", "8"}};
    if (c.merge) {
      // A merge lists row, column, row span and column span, so this one starts at row 1, column 2
      // and covers the cell below it. Merges are checked against the rows, hence the rows
      // argument.
      ASSERT_TRUE(f.set_merges(rows, {{1, 2, 2, 1}}).has_value());
    }
    const auto t = spawn(w, table_block(rows, f));
    const TableGrid& g = *w.get<TableGrid>(t.box);
    std::vector<std::pair<float, float>> row0, row1;
    for (const CellView& v : g.cells) {
      if (v.cell.row == 0) row0.emplace_back(v.x, v.x_end);
      if (v.cell.row == 1) row1.emplace_back(v.x, v.x_end);
    }
    EXPECT_EQ(row0, c.row0) << c.name;
    ASSERT_EQ(row1.size(), 4u) << c.name;
    EXPECT_EQ(row1[1], std::pair(quarter, 2 * quarter)) << c.name;
    if (c.merge) {
      // With a merge, row 0 is drawn over four columns although it has two texts. Index 2 is its
      // third drawn cell, which has no text behind it and so no address on its frame.
      EXPECT_EQ(w.get<TableCell>(g.cells[2].frame), nullptr) << "a drawn cell beyond its row's cells";
      for (const CellView& v : g.cells)
        if (v.cell.row == 1 && v.cell.col == 2) {
          EXPECT_EQ(v.row_span, 2u);
        }
      EXPECT_EQ(g.cells.size(), 4u + 4u + 3u) << "the hidden cell is not drawn";
    }
  }
}

TEST(TableGrid, RowsGrowToTheirLaidOutCells) {
  struct Case {
    const char* name;
    std::vector<tsr_blocks::table::CellMerge> merges;
    std::size_t cell;  // index into the drawn cells
    float text_height;
    std::vector<float> offsets;
  };
  // The numbers fit 11 px around the text: 20 gives the minimum of 31, and 60 gives 71, which
  // moves the next offset from 31 to 102. A merged cell of 89 needs 100, shared by its two rows as
  // 50 each, and the third row stays at 31.
  const Case cases[] = {
      {"three 20 px lines", {}, 2, 60, {0, 31, 71 + 31, 71 + 62}},
      {"a two-row merged cell of 89 px", {{0, 0, 2, 1}}, 0, 89, {0, 50, 100, 131}},
      {"fits: nothing changes", {}, 0, 20, {0, 31, 62, 93}},
  };
  for (const auto& c : cases) {
    ecs::World w;
    const Rows rows{{"a", "b"}, {"c", "d"}, {"e", "f"}};
    tsr_blocks::table::TableFormatting f;
    ASSERT_TRUE(f.set_merges(rows, c.merges).has_value()) << c.name;
    const auto t = spawn(w, table_block(rows, f));
    // The sizes have to be in the world before measure_tables runs, since it works from the
    // laid-out texts.
    lay_out(w, *w.get<TableGrid>(t.box), 20, std::pair{c.cell, c.text_height});
    const bool changed = measure_tables(w);
    const TableGrid& g = *w.get<TableGrid>(t.box);
    EXPECT_EQ(g.offsets, c.offsets) << c.name;
    // The return value tells whether any height moved; 93 is the end of three rows at the starting
    // height.
    EXPECT_EQ(changed, c.offsets.back() != 93) << c.name;
    const float total = c.offsets.back() + 1;
    EXPECT_EQ(w.get<ui::Node>(t.box)->height, ui::Val::px(total)) << c.name;
    EXPECT_EQ(w.get<ui::Node>(g.body)->height, ui::Val::px(total - 2)) << c.name;
    // The last drawn cell lies in row 2 in each case, so its top and height show that the new
    // offsets reached the nodes.
    const CellView& last = g.cells.back();
    EXPECT_EQ(w.get<ui::Node>(last.frame)->top, ui::Val::px(c.offsets[2])) << c.name;
    EXPECT_EQ(w.get<ui::Node>(last.frame)->height, ui::Val::px(c.offsets[3] - c.offsets[2] - 1)) << c.name;
  }
}

TEST(TableGrid, TypingInACellKeepsItsNodes) {
  ecs::World w;
  const EditorStyle s;
  const Block before = table_block({{"Block", "Status"}, {"Table", "Editable"}});
  const auto t = spawn(w, before);
  // A copy, not a reference: the reuse below updates the grid in place, and the old entities are
  // needed for comparison.
  const std::vector<CellView> cells = w.get<TableGrid>(t.box)->cells;
  Block after = table_block({{"Block", "Status"}, {"Tables", "Editable"}});
  ASSERT_TRUE(reuse_table_row(w, t.row, after, {}, s));
  const TableGrid& g = *w.get<TableGrid>(t.box);
  ASSERT_EQ(g.cells.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(g.cells[i].frame, cells[i].frame) << i;
    EXPECT_EQ(g.cells[i].text, cells[i].text) << i;
  }
  EXPECT_EQ(w.get<ui::Text>(g.cells[2].text)->text, "Tables");
  EXPECT_EQ(g.cells[2].content.text, "Tables");
  EXPECT_EQ(w.get<Row>(t.row)->block, after);

  // A composition in a cell shows there and still keeps the row.
  RowLook look;
  // The composition sits at offset 6, the end of "Tables", and its address of block 7, embed 4,
  // row 1, column 0 matches g.cells[2].
  look.composition = tsr_editor_ui::composition::Composition(6, 6, "!", std::nullopt,
                                                             tsr_editor_ui::composition::CellAddress{7, 4, 1, 0});
  ASSERT_TRUE(reuse_table_row(w, t.row, after, look, s));
  std::string shown;
  // While composing, the cell's text is read from child spans, so the pieces are joined to get
  // what is shown.
  for (const ecs::Entity span : w.children(g.cells[2].text)) shown += w.get<ui::TextSpan>(span)->text;
  EXPECT_EQ(shown, "Tables!") << "the preedit is an underlined span";

  struct Case {
    const char* name;
    Block block;
  };
  Block other_text = after;
  other_text.text += "x";
  const Case rebuilt[] = {
      {"a new row", table_block({{"Block", "Status"}, {"Tables", "Editable"}, {"", ""}})},
      {"a new cell", table_block({{"Block", "Status"}, {"Tables", "Editable", "x"}})},
      {"the block text", other_text},
  };
  // A false result means the row cannot be kept and has to be spawned again. That covers a changed
  // shape, here a row or cell more, and a change to the block's text outside the table.
  for (const auto& c : rebuilt) EXPECT_FALSE(reuse_table_row(w, t.row, c.block, look, s)) << c.name;
}

TEST(TableGrid, StyledCellsAreSpans) {
  ecs::World w;
  const EditorStyle s;
  tsr_blocks::table::TableFormatting f;
  f.set_spans(1, 0, {{{0, 3}, tsr_blocks::Style::Bold}});
  const auto t = spawn(w, table_block({{"h"}, {"bold text"}}, f));
  const TableGrid& g = *w.get<TableGrid>(t.box);
  const CellView& v = g.cells[1];
  // A styled cell leaves its own Text empty and puts the content in child spans: bold "bol" and
  // plain "d text".
  EXPECT_EQ(w.get<ui::Text>(v.text)->text, "");
  std::string joined;
  for (const ecs::Entity span : w.children(v.text)) joined += w.get<ui::TextSpan>(span)->text;
  EXPECT_EQ(joined, "bold text");
  EXPECT_EQ(w.children(v.text).size(), 2u) << "cut at 0, 3 and the end";
  // Offsets are running sums from 0: 31, then 31 + 40 = 71.
  EXPECT_EQ(table_offsets({31, 40}), (std::vector<float>{0, 31, 71}));
}

}  // namespace
