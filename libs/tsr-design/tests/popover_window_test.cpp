// Popovers in a real window under Xvfb: a button opening a menu with a
// separator and a submenu, and a button opening a 15-choice picker. The
// pointer and keys are real (xdotool); screenshots are checked by region
// statistics.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "design_window.hpp"
#include "window_app.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_design;
using namespace tsr_design::popover;

// Runs popovers in a real window, so input takes the whole way from xdotool through the window and
// picking to the popover state. The fixture builds a page with two buttons whose click handlers
// write OpenMenu and OpenPicker; the tests then compare state, laid-out boxes and pixels. Input
// comes from another process, so frames must run after it before anything is checked, and settle()
// comes before positions and pictures are taken. The page counts the clicks that reach it, which
// shows whether a popover's backdrop holds them back.
struct Chosen {
  static constexpr const char* ecs_type_name = "popover_window_test::Chosen";
  std::string what;
  friend bool operator==(const Chosen&, const Chosen&) = default;
};

class PopoverWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    if (!open("popovers", 560, 420, [](ecs::App& a) {
          // The picker's search field needs both plugins: one for the keyboard focus, one for the
          // text editing.
          a.add_plugins(ui::InputFocusPlugin{});
          a.add_plugins(ui::EditableTextPlugin{});
        }))
      return;
    app->world().add_message<Chosen>();
    build();
    // Lets the window and the page come up before the window is looked for.
    frames(3);
    if (!find_window()) return;
    (void)xdo("windowfocus --sync " + wid);
    // The focus change has to be processed before a test sends keys.
    frames(3);
  }

  ecs::Entity button(float x, float y, std::function<void(ecs::World&, ecs::Entity)> on_click) {
    ecs::World& w = app->world();
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::px(x);
    n.top = ui::Val::px(y);
    n.width = ui::Val::px(120);
    n.height = ui::Val::px(28);
    // Selected has to be there from the start, since the test reads it from this entity both while
    // the menu is open and after.
    const ecs::Entity b = w.spawn(n, tokens::Bg{19}, tokens::Selected{false});
    w.set_parent(b, page);
    w.observe(b, [on_click](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
      // The button is a child of the page, so without this its own click would bubble up and be
      // counted as a page click.
      t.propagate(false);
      // The button passes itself on and becomes the popover's anchor.
      on_click(world, t.target());
    });
    return b;
  }

  void build() {
    ecs::World& w = app->world();
    // The camera that the UI is drawn through by default.
    w.spawn(window::Camera{}, ui::IsDefaultUiCamera{});
    ui::Node page_node;
    page_node.width = ui::Val::percent(100);
    page_node.height = ui::Val::percent(100);
    // Fills the window, so any place not covered by a button or popover shows the page's colour.
    // The closing checks rely on that.
    page = w.spawn(page_node, tokens::Bg{2});
    // Clicks that reach the page: none may while a popover is open.
    w.observe(page, [this](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++page_clicks; });
    using action::Action;
    menu_button = button(40, 40, [](ecs::World& world, ecs::Entity self) {
      std::vector<MenuItem> items = {
          MenuItem::new_(Action::message(Chosen{"Cut"}), "Cut", "Ctrl+X"), MenuItem::separator(),
          MenuItem::submenu("Arrange", {MenuItem::new_(Action::message(Chosen{"Front"}), "Bring to Front", ""),
                                        MenuItem::new_(Action::message(Chosen{"Back"}), "Send to Back", "")})};
      world.write_message(OpenMenu{std::move(items), self, true});
    });
    picker_button = button(300, 40, [](ecs::World& world, ecs::Entity self) {
      std::vector<ChoiceGroup> groups(1);
      for (const char* name : {"Red", "Green", "Blue", "Orange", "Purple", "Grey", "Cream", "Teal", "Navy", "Rose",
                               "Black", "White", "Amber", "Lime", "Brown"})
        groups[0].choices.push_back(form::spec::Choice::new_(name, name));
      world.write_message(OpenPicker{std::move(groups), self, "colour", false});
    });
  }

  // Long enough for the pop-in to settle.
  void settle() {
    // Real time has to pass first; the frames after it then draw the final state.
    std::this_thread::sleep_for(150ms);
    frames(4);
  }
  void move_to(ui::Vec2 p) {
    // An empty answer from xdo counts as failure. The coordinates are relative to the window and
    // cut to whole pixels.
    ASSERT_NE(xdo("mousemove --window " + wid + " " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y))), "");
    frames(4);
  }
  PopoverState& state() { return app->world().init_resource<PopoverState>(); }
  test_support::Picture shot(const std::string& name) {
    // The picture is also saved to the test's temporary directory for looking at. A failed save is
    // ignored and does not fail the test.
    window::Image image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "popover_window_" + name + ".png");
    return {image.width, image.height, image.rgba};
  }
  static test_support::RegionStats region(const test_support::Picture& p, float x0, float y0, float x1, float y1) {
    return test_support::region(p, int(x0), int(y0), int(x1), int(y1));
  }
  std::vector<Chosen> chosen() {
    std::vector<Chosen> out;
    // The cursor stays in the fixture, so each call returns only what was sent since the last one.
    if (auto* q = app->world().messages<Chosen>()) chosen_cursor.read(*q, [&](const Chosen& c) { out.push_back(c); });
    return out;
  }

  ecs::Entity page{}, menu_button{}, picker_button{};
  int page_clicks = 0;
  ecs::MessageCursor<Chosen> chosen_cursor;
};

TEST_F(PopoverWindow, MenuOpensNestsChoosesAndCloses) {
  const ui::Rect b = box(menu_button);
  click_at(b.center());
  ASSERT_TRUE(state().open) << "the click did not open the menu";
  settle();
  // Copied now, because the open popover is gone from the state once the menu closes, and the test
  // asks then whether this entity is still alive.
  const ecs::Entity panel = state().open->panel;
  const ui::Rect p = box(panel);
  EXPECT_NEAR(p.min.y - b.max.y, 4, 0.5f) << "4 px below the button";
  EXPECT_NEAR(p.min.x, b.min.x, 0.5f) << "left edges line up";
  EXPECT_NEAR(p.width(), 220, 0.5f);
  // A fixed 14, then Cut at 26, the separator at 9 and Arrange at 26: 75 px in all.
  EXPECT_NEAR(p.height(), 14 + 26 + 9 + 26, 0.5f);
  EXPECT_TRUE(app->world().get<tokens::Selected>(menu_button)->value) << "the button looks pressed";
  const auto pic = shot("menu");
  // White inside, right of "Cut" and left of its shortcut.
  const auto inside = region(pic, p.min.x + 60, p.min.y + 9, p.min.x + 140, p.min.y + 29);
  EXPECT_TRUE(inside.all_near({255, 255, 255, 255}, 1)) << "white panel: " << inside.describe();
  // The border: a light grey line around the white.
  const auto top = region(pic, p.min.x + 20, p.min.y, p.max.x - 20, p.min.y + 1);
  // Bounds instead of an exact colour: a maximum under 0xF2 rules out white, and a minimum over
  // 0xC8 rules out a dark line.
  EXPECT_LT(top.max[0], 0xF2) << "a border along the top: " << top.describe();
  EXPECT_GT(top.min[0], 0xC8) << top.describe();
  // The label's ink and the separator (token 11) between the rows.
  const auto label = region(pic, p.min.x + 28, p.min.y + 9, p.min.x + 52, p.min.y + 29);
  // Looks at the darkest pixel, because smoothed glyph edges are much lighter than the strokes.
  EXPECT_LT(label.min[0], 0x60) << "\"Cut\" in dark ink: " << label.describe();
  // One pixel row: 1 + 6 px down to the first row, 26 for Cut, then 4 into the separator's 9,
  // which is its middle.
  const auto sep = region(pic, p.min.x + 20, p.min.y + 1 + 6 + 26 + 4, p.max.x - 20, p.min.y + 1 + 6 + 26 + 5);
  EXPECT_TRUE(sep.all_near({0xE3, 0xE3, 0xE7, 255}, 2)) << "the separator: " << sep.describe();

  // Hovering "Arrange" opens its submenu 3 px over the panel's right edge.
  const auto& tree = std::get<Kind::Menu>(state().open->kind.v).tree;
  // Rows are optional per item, and item 2 is Arrange, after Cut and the separator.
  const ecs::Entity arrange = *tree.levels[0].rows[2];
  move_to(box(arrange).center());
  ASSERT_EQ(std::get<Kind::Menu>(state().open->kind.v).tree.depth(), 2u) << "hover opened no submenu";
  settle();
  const ecs::Entity sub = std::get<Kind::Menu>(state().open->kind.v).tree.levels[1].panel;
  const ui::Rect s = box(sub);
  EXPECT_NEAR(s.min.x, p.max.x - 3, 0.5f) << "overlapping the panel by 3 px";
  // The submenu's first row starts 7 px below its panel's top, so the panel has to sit 7 px higher
  // than the parent row.
  EXPECT_NEAR(s.min.y, box(arrange).min.y - 7, 0.5f) << "its first row level with the parent row";
  const auto nested = shot("submenu");
  // A strip between the label and the right end of the row, so that it holds nothing but the
  // highlight's fill.
  const auto row = region(nested, p.min.x + 90, box(arrange).min.y + 2, p.max.x - 40, box(arrange).max.y - 2);
  // The token is translucent, so the screen shows it mixed with the white below: c × a + (1 - a).
  // A channel of 0 at an alpha of 0.2 would come out as 204.
  const ui::Color t27 = tokens::tok(27, false);
  // Token 27 over the white panel.
  const auto over_white = [&](float c) { return int(std::lround((c * t27.a + (1 - t27.a)) * 255)); };
  const std::array<int, 4> selected{over_white(t27.r), over_white(t27.g), over_white(t27.b), 255};
  EXPECT_TRUE(row.all_near(selected, 2)) << "the open row highlighted (token 27): " << row.describe();
  const auto sub_inside = region(nested, s.min.x + 140, s.min.y + 10, s.max.x - 10, s.min.y + 26);
  EXPECT_TRUE(sub_inside.all_near({255, 255, 255, 255}, 1)) << "white submenu: " << sub_inside.describe();

  // A click on the backdrop closes everything and reaches nothing beneath.
  click_at({300, 360});
  EXPECT_FALSE(state().open);
  EXPECT_FALSE(app->world().is_alive(panel));
  // Closing from the backdrop removes every level, not just the submenu.
  EXPECT_FALSE(app->world().is_alive(sub));
  EXPECT_EQ(page_clicks, 0) << "the page saw the backdrop click";
  EXPECT_FALSE(app->world().get<tokens::Selected>(menu_button)->value);
  // Draws the window without the menu before the picture is taken.
  frames(2);
  const auto closed = shot("closed");
  // The area the panel covered, 10 px in from its edges.
  const auto gone = region(closed, p.min.x + 10, p.min.y + 10, p.max.x - 10, p.max.y - 10);
  EXPECT_TRUE(gone.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << "the page again: " << gone.describe();

  // Reopened, Down and Return choose "Cut" and close the menu.
  click_at(b.center());
  ASSERT_TRUE(state().open);
  (void)chosen();
  ASSERT_NE(xdo("key --window " + wid + " Down"), "");
  frames(3);
  ASSERT_TRUE(state().open);
  // The reopened menu starts without a highlight, so Down lands on Cut and not on a row remembered
  // from before.
  EXPECT_EQ(std::get<Kind::Menu>(state().open->kind.v).tree.levels[0].highlight, 0u) << "Down took the first row";
  ASSERT_NE(xdo("key --window " + wid + " Return"), "");
  frames(1);
  // Read right after the first frame; the two further frames come before the check that the menu
  // has closed.
  const auto got = chosen();
  frames(2);
  ASSERT_EQ(got.size(), 1u) << "Return sent no action";
  EXPECT_EQ(got[0].what, "Cut");
  EXPECT_FALSE(state().open);
  EXPECT_EQ(page_clicks, 0);
}

TEST_F(PopoverWindow, TypingNarrowsAPicker) {
  click_at(box(picker_button).center());
  ASSERT_TRUE(state().open) << "the click did not open the picker";
  settle();
  // A copy of the picker's data. Its members are entity handles, so looking them up in the world
  // still gives the current text.
  const auto k = std::get<Kind::Picker>(state().open->kind.v);
  ASSERT_TRUE(k.search_field);
  EXPECT_EQ(app->world().get<ui::Text>(k.count_label)->text, "15 of 15");
  // Types with 40 ms between the keys; the frames that follow have to take in both letters.
  ASSERT_NE(xdo("type --window " + wid + " --delay 40 re"), "");
  frames(6);
  EXPECT_EQ(app->world().get<ui::EditableText>(*k.search_field)->text, "re");
  EXPECT_EQ(app->world().get<ui::Text>(k.count_label)->text, "4 of 15");
  std::size_t rows = 0;
  // Counts only the rows that can be chosen; other children of the list do not add to it.
  for (ecs::Entity c : app->world().children(k.rows)) rows += app->world().has<PopRow>(c) ? 1 : 0;
  EXPECT_EQ(rows, 4u);
  settle();
  const auto pic = shot("picker");
  const ui::Rect list = box(k.rows);
  // Exactly four rows of 26 px, 104 in all: the group has no title, and it takes no height of its
  // own here.
  EXPECT_NEAR(list.height(), 4 * 26, 0.5f) << "the rows narrowed";
  // The panel shrank with them: the page shows under it.
  const ui::Rect panel = box(state().open->panel);
  const auto below = region(pic, panel.min.x + 10, panel.max.y + 60, panel.max.x - 10, panel.max.y + 110);
  EXPECT_TRUE(below.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << below.describe();
  const auto first = region(pic, list.min.x + 26, list.min.y + 6, list.min.x + 50, list.min.y + 20);
  // The darkest pixel again, now in the first row, which after filtering is still Red.
  EXPECT_LT(first.min[0], 0x60) << "\"Red\" in dark ink: " << first.describe();
  // Escape closes it and the focus stays off the page.
  ASSERT_NE(xdo("key --window " + wid + " Escape"), "");
  // One Escape is enough, even with text in the search field.
  frames(3);
  EXPECT_FALSE(state().open);
}

}  // namespace
