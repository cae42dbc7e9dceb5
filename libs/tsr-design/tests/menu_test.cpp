// Menu entries, measures and the nested menu tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design_app.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace {

using namespace tsr_design::popover;
using tsr_design::icons::Icon;

// Every entry gets the same default-built action, so these tests tell rows apart by label,
// shortcut, children or position, not by what choosing them does.
MenuItem item(std::string label, std::string shortcut = "") { return MenuItem::new_(tsr_design::action::Action{}, std::move(label), std::move(shortcut)); }

TEST(Menu, Entries) {
  // A dash as the label does not by itself make a separator: with a leading icon the entry must
  // stay an ordinary row, choosable and 26 high. The disabled copy below differs only in being
  // unchoosable.
  const MenuItem dash_icon = item("-").leading_(MenuLeading::icon(*Icon::from_name("check")));
  struct Case {
    const char* name;
    MenuItem item;
    bool separator, choosable;
    float height;
  };
  // Clearing the disabled flag on a separator must not make it choosable, hence the second row.
  // Disabling an ordinary entry changes only choosable(); it keeps its 26 px, so the layout does
  // not move.
  const Case cases[] = {
      {"separator", MenuItem::separator(), true, false, 9},
      {"disabled separator", MenuItem::separator().disabled_(false), true, false, 9},
      {"dash with an icon", dash_icon, false, true, 26},
      {"disabled dash with an icon", MenuItem(dash_icon).disabled_(true), false, false, 26},
      {"plain", item("Cut", "Ctrl+X"), false, true, 26},
      {"disabled", item("Cut").disabled_(true), false, false, 26},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.item.is_separator(), c.separator) << c.name;
    EXPECT_EQ(c.item.choosable(), c.choosable) << c.name;
    EXPECT_EQ(c.item.height(), c.height) << c.name;
  }
  // A submenu entry only leads to its children, so it carries neither an action nor a shortcut of
  // its own.
  const MenuItem sub = MenuItem::submenu("Arrange", {item("Front")});
  EXPECT_FALSE(sub.action);
  EXPECT_TRUE(sub.shortcut.empty());
  EXPECT_EQ(sub.children.size(), 1u);
}

TEST(Menu, Measures) {
  const std::string forty(40, 'x'), fifty(50, 'x');
  struct Case {
    const char* name;
    std::vector<MenuItem> items;
    float scale, window, want;
  };
  // The plain rows fit 7.4 px per character plus 38: 40 characters give 296 + 38 = 334, and 50
  // would give 408 but stop at 380. A narrow window caps the width at 16 px less than itself, 300
  // - 16 = 284. Scale multiplies only the text part: 296 × 1.5 + 38 = 482. Initials add 6 to the
  // 260 of a plain 30-character label.
  const Case cases[] = {
      {"40 characters", {item(forty)}, 1, 1400, 334},
      {"50 characters stop at 380", {item(fifty)}, 1, 1400, 380},
      {"a 300 px window", {item(forty)}, 1, 300, 284},
      {"short labels: 220", {item("Cut", "Ctrl+X")}, 1, 1400, 220},
      {"shortcut and submenu", {MenuItem::submenu(std::string(20, 'y'), {item("a")}), item(std::string(10, 'z'), "Ctrl+Shift+Z")}, 1, 1400, 229},
      {"initials lead 32", {item(std::string(30, 'w')).leading_(MenuLeading::initials("AB", {0, 0, 255, 255}))}, 1, 1400, 266},
      {"characters, not bytes", {item("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")}, 1, 1400, 260},
      {"scale 1.5", {item(forty)}, 1.5f, 1400, 482},
  };
  for (const Case& c : cases) EXPECT_EQ(menu::width(c.items, c.scale, c.window), c.want) << c.name;
  const std::vector<MenuItem> seps(3, MenuItem::separator());
  // A panel costs 14 px plus its entries, 26 for a row and 9 for a separator, so three separators
  // come to 41.
  EXPECT_EQ(menu::height(seps), 14 + 9 * 3) << "separators only";
  EXPECT_EQ(menu::height({item("a"), MenuItem::separator(), item("b")}), 14 + 26 + 9 + 26);
  // Each pair is a row, as level and index, and whether it is hovered. {0, 1} loses to level 1,
  // {1, 0} is not hovered, and {1, 3} comes after {1, 2}.
  EXPECT_EQ(menu::hovered({{{0, 1}, true}, {{1, 0}, false}, {{1, 2}, true}, {{1, 3}, true}}), (menu::MenuRow{1, 3}))
      << "the deepest hovered level, the last found among equals";
  EXPECT_FALSE(menu::hovered({{{0, 1}, false}}));
}

class MenuTree : public ::testing::Test {
 protected:
  ecs::World& world() { return app.world(); }
  // An unparented, empty node to serve as the level 0 panel. The tree does not create that panel;
  // it is handed one and adds the rows as its children.
  ecs::Entity panel() {
    ui::Node n;
    return world().spawn(n);
  }
  design_test::DesignApp app;
};

TEST_F(MenuTree, OpensSubmenusBesideTheirRows) {
  std::vector<MenuItem> arrange = {item("Front"), MenuItem::separator(), item("Back")};
  // Index 2 is the submenu entry, because the separator keeps its place in the numbering. Rows are
  // addressed by this item index, not by their rank among the choosable ones.
  std::vector<MenuItem> root = {item("Cut", "Ctrl+X"), MenuItem::separator(), MenuItem::submenu("Arrange", arrange)};
  const ecs::Entity p = panel();
  // Against the right edge of a 1000 × 600 window.
  menu::Tree tree(world(), p, root, {760, 100, 980, 100 + menu::height(root)}, 1001, {1000, 600}, 1);
  ASSERT_EQ(tree.depth(), 1u);
  EXPECT_EQ(tree.levels[0].rows.size(), 3u);
  EXPECT_FALSE(tree.levels[0].rows[1]) << "a separator has no row";
  EXPECT_EQ(world().children(p).size(), 3u);
  EXPECT_EQ(world().get<menu::MenuRow>(*tree.levels[0].rows[2])->index, 2u);

  // The arguments are the level, the item index in that level and whether the keyboard asked. The
  // last one decides if a child is highlighted on opening.
  tree.open(world(), 0, 0, true);
  EXPECT_EQ(tree.depth(), 1u) << "an item without children opens nothing";
  tree.open(world(), 0, 2, true);
  ASSERT_EQ(tree.depth(), 2u);
  const menu::Rect r = tree.levels[1].rect;
  EXPECT_EQ(r.width(), 220);
  // The parent ends at 980 in a 1000 px window, so 220 px more cannot fit on its right. The
  // submenu then spans 543 to 763.
  EXPECT_EQ(r.max_x, 760 + 3) << "opens left of its parent, overlapping it by 3 px";
  EXPECT_EQ(r.min_y, 100 + 26 + 9) << "level with its row";
  EXPECT_EQ(tree.levels[1].highlight, 0u) << "from the keyboard the first choosable child is highlighted";
  EXPECT_EQ(tree.levels[0].open_child, 2u);
  // The highlight is held twice, as an index in the level and as a component on the row entity,
  // and both must agree.
  const auto* z = world().get<tsr_design::tokens::Selected>(*tree.levels[1].rows[0]);
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(z->value);
  EXPECT_EQ(world().get<ui::GlobalZIndex>(tree.levels[1].panel)->value, 1002);
  // Kept in a local because closing the level removes its record, and the entity is needed
  // afterwards to check that it was despawned.
  const ecs::Entity sub = tree.levels[1].panel;
  tree.open(world(), 0, 2, false);
  EXPECT_EQ(tree.levels[1].panel, sub) << "already the deepest open level: nothing changes";
  tree.close_level(world());
  EXPECT_EQ(tree.depth(), 1u);
  EXPECT_FALSE(world().is_alive(sub));
  EXPECT_FALSE(tree.levels[0].open_child);
  tree.truncate(world(), 0);
  EXPECT_EQ(tree.depth(), 1u) << "level 0 stays";

  // Near the left edge a wide submenu keeps 8 px in.
  menu::Tree left(world(), panel(), root, {10, 500, 230, 500 + menu::height(root)}, 1001, {400, 600}, 1);
  left.open(world(), 0, 2, false);
  ASSERT_EQ(left.depth(), 2u);
  EXPECT_EQ(left.levels[1].rect.min_x, 8) << "never closer than 8 px to the left edge";
  EXPECT_EQ(left.levels[1].rect.max_y, 600 - 8) << "moved up to stay 8 px over the bottom";
  EXPECT_FALSE(left.levels[1].highlight) << "opened by pointer: no highlight";

  const std::vector<MenuItem> seps(2, MenuItem::separator());
  menu::Tree only(world(), panel(), {MenuItem::submenu("S", seps)}, {10, 10, 230, 50}, 1001, {1000, 600}, 1);
  only.open(world(), 0, 0, true);
  ASSERT_EQ(only.depth(), 2u);
  EXPECT_FALSE(only.levels[1].highlight) << "only separators: nothing to highlight";
}

}  // namespace
