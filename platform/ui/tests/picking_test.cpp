// Picking without a display: hit tests in stack order through transforms
// and clips, and pointer events from PointerInput messages.
#include <gtest/gtest.h>

#include "absolute_node.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "ui/plugin.hpp"
#include "ui/ui.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

using namespace ui;
using ecs::Entity;

using ui_test::absolute;

struct Picking : ::testing::Test {
  Picking() {
    window::WindowPlugin wp;
    wp.primary_window->resolution = window::WindowResolution::logical(800, 600);
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    app.add_plugins(PickingPlugin{});
    app.add_plugins(InputFocusPlugin{});
    app.add_plugins(InputDispatchPlugin{});
    app.world().spawn(window::Camera{}, IsDefaultUiCamera{});
    for (Entity e : app.world().query<Entity, ecs::With<window::PrimaryWindow>>()) win = e;
  }
  std::vector<Entity> hits(float x, float y) { return hit_test(app.world(), {win, {x, y}}); }
  ecs::App app;
  Entity win{};
};

TEST_F(Picking, HitTestsFollowStackTransformsAndClips) {
  auto& w = app.world();
  const Entity back = w.spawn(absolute(0, 0, 400, 400));
  const Entity front = w.spawn(absolute(100, 100, 100, 100), GlobalZIndex{5});
  // A 100 × 20 bar turned a quarter: it covers x 140..160, y 290..390.
  const Entity turned = w.spawn(absolute(100, 330, 100, 20));
  w.insert(turned, UiTransform{{}, {1, 1}, 3.14159265f / 2});
  // A child reaching outside its clipping parent is not hit outside it.
  Node clipper = absolute(250, 250, 100, 100);
  clipper.overflow = Overflow::clip();
  const Entity clip_parent = w.spawn(clipper);
  const Entity clipped = w.spawn(absolute(50, 50, 200, 200), ecs::ChildOf{clip_parent});
  const Entity ghost = w.spawn(absolute(0, 0, 50, 50), Pickable::ignore(), GlobalZIndex{9});
  const Entity see_through = w.spawn(absolute(0, 60, 50, 50), Pickable{false, true}, GlobalZIndex{9});
  app.update();

  struct Case {
    const char* name;
    float x, y;
    std::vector<Entity> want;
  };
  const std::vector<Case> cases = {
      {"the higher global z-index wins", 150, 150, {front}},
      {"only the back node", 50, 250, {back}},
      {"inside the turned bar", 150, 380, {turned}},
      {"beside the turned bar (inside its untransformed box)", 190, 340, {back}},
      {"clipped child inside the clip", 330, 330, {clipped}},
      {"clipped child outside the clip is missed", 390, 390, {back}},
      {"a node that neither blocks nor hovers", 20, 20, {back}},
      {"a hoverable node that does not block", 20, 80, {see_through, back}},
      {"outside every node: the window", 700, 500, {win}},
  };
  for (const Case& c : cases) EXPECT_EQ(hits(c.x, c.y), c.want) << c.name;
  (void)ghost;
}

TEST_F(Picking, PressReleaseClickAndFocus) {
  auto& w = app.world();
  const Entity parent = w.spawn(absolute(0, 0, 300, 300));
  const Entity child = w.spawn(absolute(10, 10, 50, 50), ecs::ChildOf{parent}, Interaction{});
  app.update();
  std::vector<std::string> log;
  w.add_observer([&](ecs::Trigger<Pointer<Click>>& t) {
    log.push_back("click " + std::to_string(t->event.count) + (t.target() == parent ? " parent" : " child"));
  });
  w.add_observer([&](ecs::Trigger<Pointer<Over>>& t) { log.push_back(t.target() == child ? "over child" : "over"); });
  const PointerId pen = PointerId::custom({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Location at{win, {30, 30}};
  w.write_message(PointerInput{pen, at, PointerAction::press(PointerButton::Primary)});
  app.update();
  EXPECT_EQ(w.get<Interaction>(child)->state, Interaction::State::Pressed);
  EXPECT_EQ(w.get_resource<InputFocus>()->entity, std::optional<Entity>(child));
  w.write_message(PointerInput{pen, at, PointerAction::release(PointerButton::Primary)});
  w.write_message(PointerInput{pen, at, PointerAction::press(PointerButton::Primary)});
  w.write_message(PointerInput{pen, at, PointerAction::release(PointerButton::Primary)});
  app.update();
  EXPECT_EQ(log, (std::vector<std::string>{"over child", "over", "click 1 child", "click 1 parent", "click 2 child",
                                           "click 2 parent"}));
  EXPECT_EQ(w.get<Interaction>(child)->state, Interaction::State::Hovered);

  // A stopped focus request keeps the focus where it was.
  const Entity other = w.spawn(absolute(200, 200, 50, 50), ecs::ChildOf{parent});
  app.update();
  w.observe(parent, [](ecs::Trigger<AcquireFocus>& t) { t.propagate(false); });
  w.write_message(PointerInput{pen, {win, {210, 210}}, PointerAction::press(PointerButton::Primary)});
  app.update();
  EXPECT_EQ(w.get_resource<InputFocus>()->entity, std::optional<Entity>(child));
  (void)other;

  // A press on the bare window: the press message names the window, and
  // nothing keeps the focus.
  std::vector<Entity> pressed;
  app.add_systems(ecs::Update, "test::presses", [&](ecs::MessageReader<Pointer<Press>> r) {
    for (const auto* p : r.read()) pressed.push_back(p->hit);
  });
  app.update();
  pressed.clear();
  w.write_message(PointerInput{pen, at, PointerAction::release(PointerButton::Primary)});
  w.write_message(PointerInput{pen, {win, {600, 500}}, PointerAction::press(PointerButton::Primary)});
  app.update();
  EXPECT_EQ(pressed, std::vector<Entity>{win});
  EXPECT_FALSE(w.get_resource<InputFocus>()->entity);
}

TEST_F(Picking, MouseInputOfOneFrameKeepsItsOrder) {
  auto& w = app.world();
  const Entity a = w.spawn(absolute(0, 0, 50, 50));
  const Entity b = w.spawn(absolute(50, 0, 50, 50));
  app.update();
  std::vector<std::string> log;
  w.add_observer([&](ecs::Trigger<Pointer<DragStart>>& t) { log.push_back(t.target() == a ? "start a" : "start"); });
  w.add_observer([&](ecs::Trigger<Pointer<DragDrop>>& t) { log.push_back(t.target() == b ? "drop on b" : "drop"); });
  w.add_observer([&](ecs::Trigger<Pointer<Click>>&) { log.push_back("click"); });
  using namespace window;
  write_window_event(w, CursorMoved{win, 40, 20, std::nullopt});
  write_window_event(w, MouseButtonInput{MouseButton::Left, ButtonState::Pressed, win});
  write_window_event(w, CursorMoved{win, 60, 20, std::nullopt});
  write_window_event(w, MouseButtonInput{MouseButton::Left, ButtonState::Released, win});
  app.update();
  EXPECT_EQ(log, (std::vector<std::string>{"start a", "drop on b"})) << "press, move and release in one frame";
  EXPECT_TRUE(w.get_resource<HoverMap>()->is_hovered(b));
  write_window_event(w, CursorLeft{win});
  app.update();
  EXPECT_FALSE(w.get_resource<HoverMap>()->is_hovered(b)) << "leaving the window ends hover";
}

TEST_F(Picking, WheelGoesToTheFocusOrElseThePrimaryWindow) {
  auto& w = app.world();
  const Entity panel = w.spawn(absolute(0, 0, 100, 100));
  const Entity field = w.spawn(absolute(0, 0, 50, 50), ecs::ChildOf{panel});
  std::vector<Entity> got;
  w.add_observer([&](ecs::Trigger<FocusedInput<window::MouseWheel>>& t) { got.push_back(t.target()); });
  w.get_resource<InputFocus>()->set(field);
  w.write_message(window::MouseWheel{window::MouseScrollUnit::Line, 0, -1, win});
  app.update();
  EXPECT_EQ(got, (std::vector<Entity>{field, panel}));
  got.clear();
  w.get_resource<InputFocus>()->clear();
  w.write_message(window::MouseWheel{window::MouseScrollUnit::Pixel, 0, 12, win});
  app.update();
  EXPECT_EQ(got, (std::vector<Entity>{win}));
}

TEST(PointerIds, CustomIdsKeepTheirSixteenBytes) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
  const PointerId id = PointerId::custom(bytes);
  EXPECT_EQ(id.bytes(), bytes);
  EXPECT_NE(id, PointerId::mouse());
  EXPECT_EQ(id.hi, 0xF0F1F2F3F4F5F6F7ull);
}

}  // namespace
