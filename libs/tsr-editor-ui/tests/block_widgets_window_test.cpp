// The block widgets in a real window under Xvfb: the slash menu typed in an
// empty row and a table grid in its row, mounted at 1000 x 800 by the test
// harness and checked by region statistics of screenshots.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "editor_window.hpp"
#include "row_harness.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "tsr_editor_ui/style.hpp"
#include "tsr_editor_ui/table.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_editor_ui::render::Row;
using tsr_editor_ui::render::TableGrid;

// Window, row mount and popup placement share this size, and the tests use box coordinates
// directly as screenshot pixels.
constexpr float kWidth = 1000, kHeight = 800;

using editor_test::rgba;

// Holds one document and its mounted view. SetUp opens the window, builds the editor, mounts its
// rows and refreshes the menu; `type` then edits, mounts again and draws the popup. Entities taken
// from `mounted` or the popup before a call to `type` must be fetched again, because the view is
// replaced.
class BlockWidgetsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // On a skip or failure the remaining fields keep their defaults, and googletest does not run
    // the test body.
    if (!editor_test::open_editor_window(xvfb, app, "block widgets", kWidth, kHeight)) return;
    frames(1);  // fonts load at start-up

    // An embed sits at an offset in a block's text, so the block holds the placeholder text and
    // the table is attached at offset 0.
    Block table(0, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    table.embeds.push_back(
        {0, 0, tsr_blocks::EmbedKind::Table{{{"Block", "Status"}, {"Table", "Editable"}, {"Chart", "Drawn"}}, {}}});
    Block wrapped(0, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    wrapped.embeds.push_back({0, 0,
                              tsr_blocks::EmbedKind::Table{{{"Term", "Meaning"},
                                                            {"Grid", "A long explanation that needs more than one line "
                                                                     "in its cell, so that the row grows to hold every "
                                                                     "line of it and the table grows with it"}},
                                                           {}}});
    // The blocks are numbered 1 to 4 in this order: heading, three-row table, empty paragraph,
    // wrapping table. The cursor and the row lookups rely on the empty one being 3.
    editor = tsr_blocks::Editor::create({
        Block(0, BlockKind::heading(1), "Widgets"),
        std::move(table),
        Block(0, BlockKind::Paragraph, ""),
        std::move(wrapped),
    });
    editor.move_cursor(3, 0, false);
    style = *app->world().get_resource<tsr_editor_ui::style::EditorStyle>();
    mount();
    menu.refresh(editor, true);
  }
  void mount() {
    // A default Entity means that nothing has been mounted yet, as on the call from SetUp. Later
    // calls remove the old view first, so that two copies do not share the window.
    if (mounted.view != ecs::Entity{}) app->world().despawn(mounted.view);
    const auto looks = row_harness::looks(editor, {}, std::nullopt);
    mounted = row_harness::mount(app->world(), editor, looks, style, kWidth, kHeight);
    // Settling needs a computed layout, so a frame runs before each attempt. The loop ends as soon
    // as settle returns false, and after four rounds at the latest.
    for (int i = 0; i < 4; ++i) {
      frames(1);
      if (!row_harness::settle(app->world(), mounted)) break;
    }
    frames(2);
  }
  // googletest calls this even after SetUp gave up early, when `app` may still be empty, so the
  // optional itself is passed.
  void TearDown() override { ui_test::close_app(app); }

  // The app's clock is set to advance by zero, so the sleep lets real time pass between updates
  // without moving the app's time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(10ms);
      app->update();
    }
  }
  // The global transform gives a node's centre, hence the rectangle is built from centre and size.
  // The entity must have both components, since neither lookup is checked.
  ui::Rect box(ecs::Entity e) {
    const auto& cn = *app->world().get<ui::ComputedNode>(e);
    return ui::Rect::from_center_size(app->world().get<ui::UiGlobalTransform>(e)->translation(), cn.size);
  }
  // Types as the host would: the text, the menu's refresh, the rows again,
  // and the popup at the caret of the empty row's text.
  void type(std::string_view text) {
    // Inserts one byte at a time, so the text should be ASCII. The menu is refreshed after every
    // character, and a later call continues the same text: "/" and then "ta" leaves "/ta" in the
    // row.
    for (char c : text) {
      editor.insert_text(std::string(1, c));
      menu.refresh(editor, true);
    }
    mount();
    const ui::Rect t = box(app->world().get<Row>(mounted.rows.at(3))->text);
    // The rows have to be mounted before this, because the caret is taken from the new text node.
    // It is a one pixel wide strip at the text's left edge, not at the end of what was typed.
    menu.draw(app->world(), style, ui::Rect{{t.min.x, t.min.y}, {t.min.x + 1, t.max.y}}, {kWidth, kHeight}, false,
              mounted.view);
    frames(3);
  }
  // Walks the tree depth first with a stack. Children are pushed in reverse so that the first
  // child is popped first, which gives the strings in tree order. The tests index into the result
  // and depend on that order.
  std::vector<std::string> texts(ecs::Entity root) {
    std::vector<std::string> out;
    std::vector<ecs::Entity> stack{root};
    while (!stack.empty()) {
      const ecs::Entity e = stack.back();
      stack.pop_back();
      if (const auto* t = app->world().get<ui::Text>(e)) out.push_back(t->text);
      const auto ch = app->world().children(e);
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return out;
  }
  // The PNG in the temporary directory is only for looking at; a failed save is ignored and does
  // not fail the test. Every call overwrites `image`.
  test_support::Picture shot(const char* name) {
    image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + name);
    return test_support::Picture{image.width, image.height, image.rgba};
  }

  // Members are destroyed in reverse order, so the display declared here outlives the app that
  // draws on it.
  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  tsr_blocks::Editor editor;
  tsr_editor_ui::style::EditorStyle style;
  row_harness::Mounted mounted;
  tsr_editor_ui::slash::SlashMenu menu;
  window::Image image;
};

TEST_F(BlockWidgetsWindow, SlashMenuOpensBelowTheCaret) {
  type("/");
  ASSERT_TRUE(menu.is_active());
  ASSERT_TRUE(menu.popup);
  const ui::Rect caret = box(app->world().get<Row>(mounted.rows.at(3))->text);
  const ui::Rect p = box(menu.popup->node);
  const auto pic = shot("slash_menu.png");
  EXPECT_NEAR(p.size().x, 300, 0.5);
  EXPECT_NEAR(p.min.y, caret.max.y + 4, 1.0) << "below the caret";
  EXPECT_NEAR(p.min.x, caret.min.x, 1.0);
  // A white surface: the second row between its subtitle and its shortcut.
  const int second = int(p.min.y) + 6 + 26 + 40;
  // The sample starts 200 px into the 300 px wide popup and covers 76 to 106 px below its top (6 +
  // 26 + 40 + 4 and + 34). A change to the padding, heading or row height moves the second row and
  // calls for new numbers.
  const auto paper = test_support::region(pic, int(p.min.x) + 200, second + 4, int(p.min.x) + 260, second + 34);
  EXPECT_TRUE(paper.all_near({255, 255, 255, 255}, 12)) << "white popup: " << paper.describe();
  const auto all = texts(menu.popup->node);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "Basic blocks");
  for (const char* hint : {"\xE2\x86\x91\xE2\x86\x93 choose", "enter insert", "esc close"})
    EXPECT_NE(std::find(all.begin(), all.end(), hint), all.end()) << hint;
  // The heading's ink shows in its line.
  const auto heading = test_support::region(pic, int(p.min.x) + 12, int(p.min.y) + 10, int(p.min.x) + 90,
                                            int(p.min.y) + 28);
  // Index 1 is the green channel. One dark pixel is enough to pull the minimum down, while a blank
  // white line would stay near 255.
  EXPECT_LT(heading.min[1], 200) << "heading ink: " << heading.describe();

  type("ta");
  ASSERT_TRUE(menu.is_active());
  const auto filtered = texts(menu.popup->node);
  // Must be an ASSERT, because the checks below index up to element 2.
  ASSERT_GE(filtered.size(), 3u);
  EXPECT_EQ(filtered[0], "Filter: \xE2\x80\x9Cta\xE2\x80\x9D");
  EXPECT_EQ(filtered[2], "Table") << "the first row, after its icon";
  const auto pic2 = shot("slash_menu_ta.png");
  const ui::Rect q = box(menu.popup->node);
  // The selected first row is highlighted in the accent tint, not white.
  const auto first_row = test_support::region(pic2, int(q.max.x) - 40, int(q.min.y) + 6 + 26 + 8,
                                              int(q.max.x) - 12, int(q.min.y) + 6 + 26 + 30);
  // On white, blue and red have equal means, so a difference above 40 needs a blue tint. The limit
  // on the green maximum then rules out any white pixel in the sample, such as a highlight ending
  // short of the right side.
  EXPECT_GT(first_row.mean[2] - first_row.mean[0], 40) << "selected row: " << first_row.describe();
  EXPECT_LT(first_row.max[1], 240) << "selected row: " << first_row.describe();
}

TEST_F(BlockWidgetsWindow, TableGridInItsRow) {
  const auto pic = shot("table_row.png");
  ecs::Entity grid_box{}, wrapped_box{};
  // Offsets hold one entry more than there are rows. Four entries therefore mean the three-row
  // table, and the two-row one has three, so the order of the query does not matter.
  for (auto [e, g] : app->world().query<ecs::Entity, const TableGrid>())
    (g.offsets.size() == 4 ? grid_box : wrapped_box) = e;
  ASSERT_NE(grid_box, ecs::Entity{});
  ASSERT_NE(wrapped_box, ecs::Entity{});
  const TableGrid& grid = *app->world().get<TableGrid>(grid_box);
  const ui::Rect g = box(grid_box);
  // A one-line row takes 20 px of text and 11 px around it, so three make 93, and 1 px more for
  // the border gives 94.
  EXPECT_NEAR(g.size().y, 94, 0.5) << "three 31 px rows and the border";
  EXPECT_EQ(grid.offsets, (std::vector<float>{0, 31, 62, 93})) << "one-line cells keep the row height";
  // The header row on token 50 away from its text; the body rows on token 3.
  const ui::Rect header = box(grid.cells[1].frame);
  const auto head_px = test_support::region(pic, int(header.max.x) - 40, int(header.min.y) + 3,
                                            int(header.max.x) - 4, int(header.max.y) - 4);
  EXPECT_TRUE(head_px.all_near({0xF5, 0xF5, 0xF7, 255}, 2)) << "token 50 header: " << head_px.describe();
  // Cells are stored row by row with two columns: index 1 is "Status" in the header, and index 3
  // is "Editable" in the first body row. Sampling the right end of the cell keeps the text out of
  // the colour check.
  const ui::Rect body = box(grid.cells[3].frame);
  const auto body_px = test_support::region(pic, int(body.max.x) - 40, int(body.min.y) + 3, int(body.max.x) - 4,
                                            int(body.max.y) - 4);
  EXPECT_TRUE(body_px.all_near({255, 255, 255, 255}, 2)) << "token 3 body: " << body_px.describe();
  // The header text is drawn: dark ink in the first cell.
  const ui::Rect first = box(grid.cells[0].text);
  const auto ink = test_support::region(pic, int(first.min.x), int(first.min.y), int(first.min.x) + 40,
                                        int(first.max.y));
  EXPECT_LT(ink.min[1], 120) << "header ink: " << ink.describe();
  // Pointer hits in the cell's text give caret offsets of "Block".
  const ecs::Entity cell_text = grid.cells[0].text;
  // Keeps y at the middle of the text and varies only x, so the two checks below test the
  // horizontal mapping: near the left edge gives 0, near the right edge gives 5, the length of
  // "Block".
  auto hit = [&](float x) {
    return tsr_editor_ui::table::hit_offset(*app->world().get<ui::TextLayoutInfo>(cell_text),
                                            *app->world().get<ui::ComputedNode>(cell_text),
                                            *app->world().get<ui::UiGlobalTransform>(cell_text),
                                            {x, (first.min.y + first.max.y) / 2});
  };
  EXPECT_EQ(hit(first.min.x + 1), 0u);
  EXPECT_EQ(hit(first.max.x - 2), 5u);

  // A cell that wraps makes its row as high as its lines and 11 px, and the
  // table follows on screen.
  const TableGrid& w2 = *app->world().get<TableGrid>(wrapped_box);
  const auto* info = app->world().get<ui::TextLayoutInfo>(w2.cells.back().text);
  ASSERT_NE(info, nullptr);
  // The count comes from the laid-out height at 20 px a line, not from a fixed number, so the test
  // does not depend on where the font breaks the text. At three lines, for example, the row must
  // be 3 * 20 + 11 = 71 px high.
  const float lines = std::round(info->size.y / 20);
  EXPECT_GE(lines, 2) << "the long cell wraps";
  EXPECT_FLOAT_EQ(w2.offsets[2] - w2.offsets[1], lines * 20 + 11);
  EXPECT_NEAR(box(wrapped_box).size().y, w2.offsets.back() + 1, 0.5);
  EXPECT_NEAR(box(w2.cells.back().frame).size().y, lines * 20 + 11 - 1, 0.5) << "the last row's cell";
  const ui::Rect wb = box(wrapped_box);
  // A strip one pixel high along the table's lowest edge. Leaving out 20 px at either end keeps
  // the side borders and corners out of the sample.
  const auto bottom = test_support::region(pic, int(wb.min.x) + 20, int(wb.max.y) - 1, int(wb.max.x) - 20,
                                           int(wb.max.y));
  EXPECT_TRUE(bottom.all_near(rgba(style.tone_12), 6)) << "the grown frame's bottom border: " << bottom.describe();
}

}  // namespace
