// Drag reordering (drop slots, edge scrolling, the tracking system) and
// context presses (what counts, what opens, what is held back).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

using namespace tsr_design;
using namespace tsr_design::reorder;

// Items 0, 1, 2: 100 px wide at x 0, 30 px tall, 10 px apart (centres 15, 55, 95).
std::vector<GridItem> column() {
  // Track places its nodes from these same rects, so the line positions expected of list_drop hold
  // for the running system too.
  return {{0, {{0, 0}, {100, 30}}}, {1, {{0, 40}, {100, 70}}}, {2, {{0, 80}, {100, 110}}}};
}

TEST(ListDrop, SlotsAndLines) {
  const auto items = column();
  struct Case {
    const char* name;
    float x, y;
    std::optional<Drop> want;
  };
  // A drop holds the slot, then the line's left, top, width and height. The slot counts the
  // centres above the pointer: y 60 is past 15 and 55, giving 2. The 2 px line is centred in the
  // gap, so between 30 and 40 its top is 35 - 1 = 34. At the ends it sits 5 px outside the list: 0
  // - 5 - 1 = -6 and 110 + 5 - 1 = 114.
  const std::vector<Case> cases = {
      {"above item 0", 50, -10, Drop{0, 0, -6, 100, 2}},
      {"between 0 and 1", 50, 20, Drop{1, 0, 34, 100, 2}},
      {"between 1 and 2", 50, 60, Drop{2, 0, 74, 100, 2}},
      {"below 2's centre: the count", 50, 100, Drop{3, 0, 114, 100, 2}},
      {"39 px right of the list", 139, 50, Drop{1, 0, 34, 100, 2}},
      {"41 px right of the list", 141, 50, std::nullopt},
      {"61 px below the list", 50, 171, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(list_drop(items, c.x, c.y), c.want) << c.name;
  // Slots are counted with the dragged item still in the list. Taking item 1 out moves the later
  // ones up by one, so slot 3 becomes index 2. On the way up nothing before the slot moves, and
  // slot 0 stays index 0.
  Reordered down{std::nullopt, 7, 1, 3};
  EXPECT_EQ(down.index(), 2u);
  Reordered up{std::nullopt, 7, 2, 0};
  EXPECT_EQ(up.index(), 0u);
}

TEST(GridDropLines, GapsAndRowEnds) {
  // Row one: two items 40 px wide with a 10 px gap; row two: one item.
  const std::vector<GridItem> items{{0, {{0, 0}, {40, 40}}}, {1, {{50, 0}, {90, 40}}}, {2, {{0, 60}, {40, 100}}}};
  // In a grid the line is upright and takes the row's height. With a 10 px gap its left edge is 0
  // - 5 - 1 = -6 before the first item and 90 + 5 - 1 = 94 after the last one. The single item of
  // row two ends at 40, which gives 40 + 5 - 1 = 44.
  EXPECT_EQ(grid_drop(items, 10, 20), (Drop{0, -6, 0, 2, 40})) << "before item 0, half the gap left";
  EXPECT_EQ(grid_drop(items, 80, 20), (Drop{2, 94, 0, 2, 40})) << "a row's end targets its last index + 1";
  EXPECT_EQ(grid_drop(items, 30, 80), (Drop{3, 44, 60, 2, 40})) << "a one-item row uses a 5 px gap";
}

TEST(EdgeScroll, ZonesAndSpeeds) {
  struct Case {
    const char* name;
    float p, low, high, speed;
  };
  // Speed grows linearly with the depth into the zone, up to 900 px/s, and is negative towards the
  // start. At 91 the lower zone, 64 to 100, has been entered by 27 of 36 px, so 900 * 0.75 = 675.
  // A list of 40 px has zones of half its height, and depth 10 of 20 gives 450.
  for (const Case& c : {Case{"40 px tall: 20 px zone, its middle", 10, 0, 40, -450},
                        Case{"100 px tall: 36 px zone", 18, 0, 100, -450},
                        Case{"10 px above the top: capped", -10, 0, 100, -900},
                        Case{"the middle: still", 50, 0, 100, 0},
                        Case{"near the bottom", 91, 0, 100, 675}})
    EXPECT_FLOAT_EQ(edge_scroll(c.p, c.low, c.high), c.speed) << c.name;
}

// Holds a world in the middle of a drag: a primary window, the left button down, and a scrolling
// viewport around a list of three Reorderable nodes in group 7. A test calls drag() to name the
// moving item, pointer_at() to place the cursor, then runs a frame and looks at the line, the
// scroll offset or the messages.
class Track : public ::testing::Test, public design_test::ControlApp {
 protected:
  Track() {
    world().insert_resource(window::KeyCodeInput{});
    window::MouseButtons buttons;
    buttons.press(window::MouseButton::Left);
    world().insert_resource(buttons);
    window::Window win;
    win.resolution = window::WindowResolution::logical(400, 400);
    primary = world().spawn(win, window::PrimaryWindow{});
    ui::Node scroll;
    scroll.overflow.y = ui::OverflowAxis::Scroll;
    // Content of 300 px in a 100 px viewport leaves 200 px to scroll, enough for the offsets used
    // below. The transform is the node's centre, so {60, 50} makes the viewport cover y 0 to 100,
    // the range the edge zones are measured from.
    ui::ComputedNode scn;
    scn.size = {120, 100};
    scn.content_size = {120, 300};
    viewport = world().spawn(scroll, scn, ui::UiGlobalTransform{ui::Affine2::from_translation({60, 50})},
                             ui::ScrollPosition{});
    list = world().spawn(ui::Node{}, ecs::ChildOf{viewport});
    for (const GridItem& g : column()) {
      ui::ComputedNode cn;
      cn.size = g.rect.size();
      items.push_back(world().spawn(ui::Node{}, cn, ui::UiGlobalTransform{ui::Affine2::from_translation(g.rect.center())},
                                    Reorderable{7, g.index}, ecs::ChildOf{list}));
    }
  }
  void pointer_at(float x, float y) {
    (*world().get_mut<window::Window>(primary))->cursor_position = std::pair{x, y};
  }
  // Writes the drag state directly, with no press or pointer travel beforehand. The index i names
  // both the node and its place in the list, which must agree with the Reorderable the constructor
  // gave that node.
  void drag(std::size_t i) {
    world().init_resource<Reorder>().drag = ReorderDrag{std::nullopt, std::nullopt, items[i], list, Reorderable{7, i}};
  }
  std::vector<ecs::Entity> line() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<ReorderLine>>()) out.push_back(e);
    return out;
  }
  // The drop happens in the frame that sees the button up, so a frame runs here and its messages
  // can be drained straight afterwards.
  void release() {
    world().init_resource<window::MouseButtons>().release(window::MouseButton::Left);
    frame();
  }
  ecs::Entity primary{}, viewport{}, list{};
  std::vector<ecs::Entity> items;
};

TEST_F(Track, NoOpSlotsShowNothingAndTheDropSendsOnce) {
  drag(1);
  // Item 1 already lies between slots 1 and 2. Just past the centre of item 0 (y 16) and just
  // short of that of item 2 (y 94) the pointer still picks one of those two, and a drop there
  // would change nothing. Such a slot leaves the target unset.
  for (float y : {16.0f, 40.0f, 94.0f}) {
    pointer_at(50, y);
    frame();
    EXPECT_TRUE(line().empty()) << "between the centres of 0 and 2 at y " << y;
    EXPECT_FALSE(world().init_resource<Reorder>().drag->target);
  }
  pointer_at(50, 100);
  frame();
  ASSERT_EQ(line().size(), 1u);
  const ui::Node& n = *world().get<ui::Node>(line()[0]);
  EXPECT_EQ(n.top, ui::Val::px(114)) << "5 px below item 2, centred on a 2 px line";
  EXPECT_EQ(n.height, ui::Val::px(2));
  EXPECT_EQ(world().get<tokens::Bg>(line()[0])->tok, tokens::Tok(19));
  // The drag holds the cursor under its own name. The hold has to be gone once the drop is over,
  // which is checked at the end, or the override would outlive the drag.
  EXPECT_EQ(world().init_resource<tooltip::CursorOverride>().holds.back().first, "reorder");
  release();
  // The message carries the slot, 3, and not the final index, which the receiver gets from
  // index().
  EXPECT_EQ(drain<Reordered>(), (std::vector<Reordered>{Reordered{std::nullopt, 7, 1, 3}}));
  frame();
  EXPECT_TRUE(line().empty()) << "the line goes the frame after the drop";
  EXPECT_TRUE(world().init_resource<tooltip::CursorOverride>().holds.empty());
}

TEST_F(Track, ItemTwoAboveItemZeroAndEscape) {
  drag(2);
  // y 2 is above the centre of item 0 at 15, so the slot is 0 and the line's top is 0 - 5 - 1 =
  // -6.
  pointer_at(50, 2);
  frame();
  ASSERT_EQ(line().size(), 1u);
  EXPECT_EQ(world().get<ui::Node>(line()[0])->top, ui::Val::px(-6)) << "5 px above item 0";
  world().init_resource<window::KeyCodeInput>().press(window::KeyCode::Escape);
  frame();
  world().init_resource<window::KeyCodeInput>().clear();
  // The button still goes up after Escape. That release must find no drag left, otherwise it would
  // send the move that was just cancelled.
  release();
  EXPECT_TRUE(drain<Reordered>().empty()) << "Escape sends nothing";
  EXPECT_TRUE(line().empty());
}

TEST_F(Track, EdgeScrollIsCappedPerFrame) {
  drag(0);
  (*world().get_mut<ui::ScrollPosition>(viewport))->offset.y = 100;
  // Ten px above the viewport is beyond the full zone, so the speed is the capped 900 px/s. The
  // 100 ms step counts as 1/30 s, which scrolls 30 px: 100 - 30 = 70. Without that cap one slow
  // frame would jump 90 px.
  pointer_at(50, -10);
  step(std::chrono::milliseconds(100));
  EXPECT_FLOAT_EQ(world().get<ui::ScrollPosition>(viewport)->offset.y, 70) << "900 px/s for at most 1/30 s";
  pointer_at(50, 60);
  step(std::chrono::milliseconds(10));
  EXPECT_FLOAT_EQ(world().get<ui::ScrollPosition>(viewport)->offset.y, 70) << "outside the zones nothing moves";
}

class Context : public ::testing::Test, public design_test::ControlApp {
 protected:
  Context() {
    world().insert_resource(window::KeyCodeInput{});
    world().init_resource<ui::PressedNodes>();
    app.add_message<ui::Pointer<ui::Press>>();
  }
  // A press is both a message and a record of the pressed nodes under its pointer and button. Both
  // are written because a context press reads the first and empties the second, which is how the
  // release is kept from clicking.
  void press(ecs::Entity hit, ui::PointerButton b, ui::PointerId id = ui::PointerId::mouse()) {
    world().write_message(ui::Pointer<ui::Press>{id, ui::Location{ecs::Entity::null(), {30, 40}}, hit, ui::Press{b}});
    ui::PressedNodes::Record record;
    record.nodes = {hit};
    world().init_resource<ui::PressedNodes>().records[{id, b}] = record;
  }
  // Draining also discards the messages, so a call whose result is ignored clears what earlier
  // presses left behind.
  std::size_t menus() { return drain<popover::OpenMenuAt>().size(); }
};

TEST_F(Context, PressesClicksAndMenus) {
  // The menu comes from the nearest ancestor that has a ContextMenu, the pressed node included.
  // Row has none and gets the one of outer, while the childless empty has its own without items
  // and so opens nothing.
  const ecs::Entity outer = world().spawn(ui::Node{}, tsr_design::context::ContextMenu{{popover::MenuItem::new_(action::Action{}, "Cut", "")}});
  const ecs::Entity row = world().spawn(ui::Node{}, ecs::ChildOf{outer});
  const ecs::Entity empty = world().spawn(ui::Node{}, tsr_design::context::ContextMenu{}, ecs::ChildOf{outer});
  const ecs::Entity bare = world().spawn(ui::Node{});
  struct Case {
    const char* name;
    ecs::Entity hit;
    ui::PointerButton button;
    bool control;
    std::size_t clicks, menus;
  };
  for (const Case& c : {Case{"right click inside a menu", row, ui::PointerButton::Secondary, false, 1, 1},
                        Case{"Control with a primary click", row, ui::PointerButton::Primary, true, 1, 1},
                        Case{"a plain primary click", row, ui::PointerButton::Primary, false, 0, 0},
                        Case{"middle button", row, ui::PointerButton::Middle, false, 0, 0},
                        Case{"no ContextMenu: still a click", bare, ui::PointerButton::Secondary, false, 1, 0},
                        Case{"an empty nearest menu hides its ancestors'", empty, ui::PointerButton::Secondary, false,
                             1, 0}}) {
    if (c.control) world().init_resource<window::KeyCodeInput>().press(window::KeyCode::ControlRight);
    press(c.hit, c.button);
    frame();
    // A fresh key state keeps Control from turning the next case's plain primary press into a
    // context press.
    world().init_resource<window::KeyCodeInput>() = window::KeyCodeInput{};
    EXPECT_EQ(drain<tsr_design::context::ContextClick>().size(), c.clicks) << c.name;
    EXPECT_EQ(menus(), c.menus) << c.name;
    const auto* record = world().init_resource<ui::PressedNodes>().get(ui::PointerId::mouse(), c.button);
    ASSERT_TRUE(record) << c.name;
    // The nodes are gone exactly when a ContextClick was sent. A plain primary or middle press
    // must leave them in place, or the ordinary click would be lost.
    EXPECT_EQ(record->nodes.empty(), c.clicks == 1) << c.name << ": a context press clicks nothing on release";
    // An open popover, and the frame in which one closes, hold context presses back. Running
    // frames after the close lets the next case start free of both.
    popover::close_all(world());
    frame();
    frame();
  }
}

TEST_F(Context, OnePerPointerAndNoneOverPopovers) {
  const ecs::Entity row = world().spawn(ui::Node{}, tsr_design::context::ContextMenu{{popover::MenuItem::new_(action::Action{}, "Cut", "")}});
  // Three presses in one frame from two pointers: the second mouse press is dropped, the touch
  // press counts by itself, and two clicks remain.
  press(row, ui::PointerButton::Secondary);
  press(row, ui::PointerButton::Secondary);
  press(row, ui::PointerButton::Secondary, ui::PointerId::touch(2));
  frame();
  EXPECT_EQ(drain<tsr_design::context::ContextClick>().size(), 2u) << "one per pointer in a frame";
  EXPECT_TRUE(world().init_resource<popover::PopoverState>().has_popover());
  (void)menus();
  press(row, ui::PointerButton::Secondary);
  frame();
  EXPECT_TRUE(drain<tsr_design::context::ContextClick>().empty()) << "a popover is open";
  // The press follows the close with no frame between them, so it belongs to the same gesture as
  // the dismissal and opens nothing.
  popover::close(world());
  press(row, ui::PointerButton::Secondary);
  frame();
  EXPECT_TRUE(drain<tsr_design::context::ContextClick>().empty()) << "the frame a popover closed";
  press(row, ui::PointerButton::Secondary);
  frame();
  EXPECT_EQ(drain<tsr_design::context::ContextClick>().size(), 1u) << "a later frame opens again";
}

}  // namespace
