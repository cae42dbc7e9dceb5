// Input under Xvfb, driven with xdotool: picking, clicks and drags, keys
// and typed text, focus routing, the reactive event loop, exit status and
// the close button.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <map>
#include <set>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"
#include "absolute_node.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "ui/plugin.hpp"
#include "ui/ui.hpp"
#include "window_app.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "test_support/paths.hpp"

bool send_wm_delete(const std::string& display, unsigned long window);
bool map_spare_key(const std::string& display, const std::string& keysym_name);

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ecs::Entity;

using ui_test::absolute;

struct Seen {
  std::string what;
  Entity at;  // the entity the event has bubbled to
  std::uint32_t count = 0;
  float dx = 0;
};

class UiInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::start_sdl_display(xvfb, 1280, 800)) return;
    if (test_support::run_with_display(xvfb.display(), "command -v xdotool").empty()) {
      if (test_support::under_ci()) FAIL() << "xdotool is not installed";
      GTEST_SKIP() << "xdotool is not installed";
    }
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "ui input";
    desc.resolution = window::WindowResolution::logical(800, 600);
    desc.ime_enabled = true;
    window::WindowPlugin wp;
    wp.primary_window = desc;
    wp.close_when_requested = false;
    wp.exit_condition = window::WindowPlugin::ExitCondition::DontExit;
    app->add_plugins(wp);
    app->add_plugins(window::SdlWindowPlugin{});
    app->add_plugins(UiPlugin{});
    app->add_plugins(PickingPlugin{});
    app->add_plugins(InputFocusPlugin{});
    app->add_plugins(InputDispatchPlugin{});
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    auto& w = app->world();
    w.spawn(window::Camera{}, IsDefaultUiCamera{});
    for (Entity e : w.query<Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
    parent = w.spawn(absolute(100, 100, 300, 200));
    child = w.spawn(absolute(50, 50, 100, 100), ecs::ChildOf{parent});
    lower = w.spawn(absolute(500, 100, 100, 100));
    upper = w.spawn(absolute(550, 150, 100, 100));
    drag_a = w.spawn(absolute(100, 400, 50, 50));
    drag_b = w.spawn(absolute(150, 400, 50, 50));
    record<Press>("press");
    record<Release>("release");
    record<Click>("click");
    record<Over>("over");
    record<DragStart>("drag start");
    record<Drag>("drag");
    record<DragEnd>("drag end");
    record<DragEnter>("drag enter");
    record<DragOver>("drag over");
    record<DragDrop>("drop");
    frames(3);
    const auto id = window::native_id(w, primary);
    ASSERT_TRUE(id);
    wid = std::to_string(*id);
    xdo("windowfocus --sync " + wid);
    frames(3);
  }
  void TearDown() override { ui_test::close_app(app); }
  template <class E>
  void record(const char* what) {
    app->world().add_observer([this, what](ecs::Trigger<Pointer<E>>& t) {
      Seen s{what, t.target()};
      if constexpr (std::is_same_v<E, Click>) s.count = t->event.count;
      if constexpr (std::is_same_v<E, Drag>) s.dx = t->event.delta.x;
      seen.push_back(s);
    });
  }
  std::string xdo(const std::string& args) { return test_support::run_with_display(xvfb.display(), "xdotool " + args + " && echo ok"); }
  void move(int x, int y) { xdo("mousemove --window " + wid + " " + std::to_string(x) + " " + std::to_string(y)); }
  // Frames with a pause between, so the X server's events arrive.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(15ms);
      app->update();
    }
  }
  std::vector<Seen> of(const std::string& what, Entity at) const {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.what == what && s.at == at) out.push_back(s);
    return out;
  }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  Entity primary{}, parent{}, child{}, lower{}, upper{}, drag_a{}, drag_b{};
  std::string wid;
  std::vector<Seen> seen;
};

TEST_F(UiInput, ClicksBubbleCountAndStop) {
  move(200, 200);  // on the child (150..250)
  frames(3);
  seen.clear();
  xdo("click 1");
  frames(4);
  ASSERT_EQ(of("press", child).size(), 1u);
  EXPECT_EQ(of("release", child).size(), 1u);
  ASSERT_EQ(of("click", child).size(), 1u);
  EXPECT_EQ(of("click", child)[0].count, 1u);
  EXPECT_EQ(of("click", parent).size(), 1u) << "the click bubbles to the parent";
  EXPECT_EQ(of("press", parent).size(), 1u);

  std::this_thread::sleep_for(700ms);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    xdo("click 1");
    frames(2);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(600ms);
  xdo("click 1");
  frames(3);
  std::vector<std::uint32_t> counts;
  for (const Seen& s : of("click", child)) counts.push_back(s.count);
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 3, 1}));

  // A child observer that stops the click keeps it from the parent.
  app->world().observe(child, [](ecs::Trigger<Pointer<Click>>& t) { t.propagate(false); });
  std::this_thread::sleep_for(600ms);
  seen.clear();
  xdo("click 1");
  frames(3);
  EXPECT_EQ(of("click", child).size(), 1u);
  EXPECT_TRUE(of("click", parent).empty());
  EXPECT_EQ(app->world().get_resource<InputFocus>()->entity, std::optional<Entity>(child)) << "a press focuses";
}

TEST_F(UiInput, UpperOfOverlappingNodesAndPassThroughHover) {
  app->world().insert(lower, Interaction{});
  app->world().insert(upper, Interaction{});
  move(575, 175);  // where both overlap
  frames(3);
  xdo("mousedown 1");
  frames(3);
  EXPECT_EQ(app->world().get<Interaction>(upper)->state, Interaction::State::Pressed);
  EXPECT_EQ(app->world().get<Interaction>(lower)->state, Interaction::State::None);
  EXPECT_EQ(of("press", upper).size(), 1u);
  EXPECT_TRUE(of("press", lower).empty());
  xdo("mouseup 1");
  frames(2);

  app->world().insert(upper, Pickable::ignore());
  move(580, 180);
  frames(3);
  EXPECT_EQ(app->world().get<Interaction>(lower)->state, Interaction::State::Hovered) << "the node below takes hover";
  EXPECT_EQ(app->world().get<Interaction>(upper)->state, Interaction::State::None);
}

TEST_F(UiInput, DragsAndDrops) {
  move(140, 425);  // drag_a: 100..150
  frames(3);
  seen.clear();
  xdo("mousedown 1");
  frames(2);
  for (int x = 145; x <= 160; x += 5) {
    move(x, 425);
    frames(1);
  }
  frames(2);
  xdo("mouseup 1");
  frames(3);
  EXPECT_EQ(of("drag start", drag_a).size(), 1u);
  float sum = 0;
  for (const Seen& s : of("drag", drag_a)) sum += s.dx;
  EXPECT_FLOAT_EQ(sum, 20.0f);
  EXPECT_EQ(of("drag end", drag_a).size(), 1u);
  EXPECT_EQ(of("drag enter", drag_b).size(), 1u);
  EXPECT_FALSE(of("drag over", drag_b).empty());
  EXPECT_EQ(of("drop", drag_b).size(), 1u);
  EXPECT_TRUE(of("click", drag_a).empty()) << "released elsewhere";

  // A cleared record: no click and no drag.
  move(120, 425);
  frames(3);
  seen.clear();
  xdo("mousedown 1");
  frames(2);
  app->world().get_resource<PressedNodes>()->clear(PointerId::mouse(), PointerButton::Primary);
  move(125, 425);
  frames(2);
  xdo("mouseup 1");
  frames(3);
  EXPECT_EQ(of("press", drag_a).size(), 1u);
  EXPECT_TRUE(of("click", drag_a).empty());
  EXPECT_TRUE(of("drag start", drag_a).empty());
}

TEST_F(UiInput, CustomPointerClicksWithoutTheMouse) {
  move(20, 20);
  frames(3);
  const std::string before = test_support::run_with_display(xvfb.display(), "xdotool getmouselocation");
  const auto mouse_hover = app->world().get_resource<HoverMap>()->hovered[PointerId::mouse()];
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data() + 8, "tsrtest!", 8);
  const PointerId pen = PointerId::custom(bytes);
  EXPECT_EQ(pen.bytes(), bytes);
  app->world().spawn(pen, PointerLocation{});
  seen.clear();
  const Location at{primary, {200, 200}};
  app->world().write_message(PointerInput{pen, at, PointerAction::move({})});
  app->update();
  app->world().write_message(PointerInput{pen, at, PointerAction::press(PointerButton::Primary)});
  app->update();
  app->world().write_message(PointerInput{pen, at, PointerAction::release(PointerButton::Primary)});
  app->update();
  ASSERT_EQ(of("click", child).size(), 1u);
  EXPECT_EQ(test_support::run_with_display(xvfb.display(), "xdotool getmouselocation"), before);
  EXPECT_EQ(app->world().get_resource<HoverMap>()->hovered[PointerId::mouse()], mouse_hover);
}

struct Keys {
  static constexpr const char* ecs_type_name = "test::Keys";
  std::vector<window::KeyboardInput> keys;
  std::vector<std::string> commits;
};

void collect_keys(ecs::World& w) {
  struct State {
    ecs::MessageCursor<window::KeyboardInput> k;
    ecs::MessageCursor<window::Ime> i;
  };
  static State s;
  auto& keys = w.init_resource<Keys>();
  s.k.read(*w.messages<window::KeyboardInput>(), [&](const window::KeyboardInput& k) { keys.keys.push_back(k); });
  s.i.read(*w.messages<window::Ime>(), [&](const window::Ime& i) {
    if (const auto* c = std::get_if<window::Ime::Commit>(&i.event)) keys.commits.push_back(c->value);
  });
}

TEST_F(UiInput, TypedTextChordsAndRepeat) {
  app->add_systems(ecs::Update, "test::collect_keys", collect_keys);
  frames(1);
  ASSERT_TRUE(map_spare_key(xvfb.display(), "eacute"));
  frames(3);
  app->world().init_resource<Keys>() = {};
  xdo("type --delay 50 aé");
  frames(6);
  std::vector<std::string> texts;
  const auto& k = app->world().init_resource<Keys>();
  for (const auto& key : k.keys)
    if (key.text) texts.push_back(*key.text);
  for (const auto& c : k.commits) texts.push_back(c);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "é"}));
  app->world().init_resource<Keys>() = {};
  xdo("key ctrl+shift+Left");
  frames(4);
  bool checked = false;
  std::unordered_set<window::KeyCode, window::KeyCodeHash> down;
  for (const auto& key : app->world().init_resource<Keys>().keys) {
    if (key.key_code == window::KeyCode::ArrowLeft && key.state == window::ButtonState::Pressed) {
      EXPECT_TRUE(down.contains(window::KeyCode::ControlLeft));
      EXPECT_TRUE(down.contains(window::KeyCode::ShiftLeft));
      EXPECT_TRUE(key.logical_key.is_named("ArrowLeft"));
      checked = true;
    }
    key.state == window::ButtonState::Pressed ? (void)down.insert(key.key_code) : (void)down.erase(key.key_code);
  }
  EXPECT_TRUE(checked) << "no ArrowLeft press arrived";

  app->world().init_resource<Keys>() = {};
  xdo("keydown b");
  for (int i = 0; i < 60; ++i) frames(1);  // about a second held
  xdo("keyup b");
  frames(3);
  int repeats = 0;
  for (const auto& key : app->world().init_resource<Keys>().keys) repeats += key.repeat ? 1 : 0;
  EXPECT_GT(repeats, 0) << "a held key repeats";
}

TEST_F(UiInput, FocusedKeysBubbleThenGoToTheWindow) {
  std::vector<std::pair<Entity, std::string>> got;
  app->world().add_observer([&](ecs::Trigger<FocusedInput<window::KeyboardInput>>& t) {
    if (t->input.state == window::ButtonState::Pressed) got.emplace_back(t.target(), t->input.logical_key.value);
  });
  app->world().get_resource<InputFocus>()->set(child);
  xdo("key x");
  frames(3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, child);
  EXPECT_EQ(got[1].first, parent) << "bubbles to the root";
  EXPECT_EQ(got[0].second, "x");
  got.clear();
  app->world().despawn(child);
  xdo("key y");
  frames(3);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, primary);
  EXPECT_FALSE(app->world().get_resource<InputFocus>()->entity) << "a despawned focus is cleared";
}

TEST_F(UiInput, CloseButtonAsksAndTheWindowStaysUntilClosing) {
  std::vector<Entity> asked;
  app->add_systems(ecs::Update, "test::close_requests", [&](ecs::MessageReader<window::WindowCloseRequested> r) {
    for (const auto* m : r.read()) asked.push_back(m->window);
  });
  ASSERT_TRUE(send_wm_delete(xvfb.display(), std::stoul(wid)));
  frames(5);
  ASSERT_EQ(asked, std::vector<Entity>{primary});
  EXPECT_TRUE(app->world().is_alive(primary)) << "the window stays";
  EXPECT_NE(test_support::run_with_display(xvfb.display(), "xdotool search --name '^ui input$'"), "");
  app->world().insert(primary, window::WindowClosing{});
  frames(3);
  EXPECT_FALSE(app->world().is_alive(primary));
  EXPECT_EQ(test_support::run_with_display(xvfb.display(), "xdotool search --name '^ui input$'"), "");
}

TEST_F(UiInput, ReactiveLoopWaitsAndWakesFromAnotherThread) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kWait = 1s;
  app->insert_resource(
      ecs::EventLoopSettings{ecs::UpdateMode::reactive(kWait), ecs::UpdateMode::reactive(kWait)});
  std::vector<Clock::time_point> times;
  std::atomic<bool> woken{false};
  Clock::time_point woke_at{};
  std::thread waker;
  bool running = false;
  const ecs::EventLoopProxy proxy = *app->world().get_resource<ecs::EventLoopProxy>();
  app->add_systems(ecs::Last, "test::count", [&](ecs::MessageWriter<ecs::AppExit> exit) {
    if (!running) return;
    times.push_back(Clock::now());
    if (woken.load()) exit.write(ecs::AppExit{3});
    // Two waits have run out; the wake comes just after the third frame, so
    // only the wake, not the next deadline, can run the fourth at once.
    if (times.size() == 3 && !waker.joinable())
      waker = std::thread([&] {
        woke_at = Clock::now();
        woken = true;
        proxy.wake();
      });
  });
  // Let the window settle so no window events arrive during the wait.
  frames(5);
  running = true;
  const std::uint8_t code = app->run();
  if (waker.joinable()) waker.join();
  EXPECT_EQ(code, 3);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_GE(times[3], woke_at);
  // A frame that waited out its deadline would come a whole wait later.
  EXPECT_LT(times[3] - times[2], kWait / 2)
      << "the wake, not the wait's deadline, ran the last frame";
}

TEST_F(UiInput, AppExitCodeIsTheProcessStatus) {
  const std::string cmd = std::string(TSR_EXIT_PROBE) + " >/dev/null 2>&1; echo $?";
  EXPECT_EQ(test_support::run_with_display(xvfb.display(), cmd), "3\n");
  // SIGTERM still ends a running window (124: ended by timeout's TERM;
  // 137 would mean it had to be killed).
  const std::string term = "timeout -k 5 2 " + std::string(TSR_EXIT_PROBE) + " --forever >/dev/null 2>&1; echo $?";
  EXPECT_EQ(test_support::run_with_display(xvfb.display(), term), "124\n");
}

// The input method's events as SDL delivers them (no input method runs
// under Xvfb, so they are put on SDL's queue as it would).
TEST_F(UiInput, ImeEventsTextPairingAndDrops) {
  SDL_Window* sdl = SDL_GetKeyboardFocus();
  ASSERT_TRUE(sdl) << "the window has the keyboard focus";
  const Uint32 id = SDL_GetWindowID(sdl);
  std::vector<window::Ime> ime;
  std::vector<window::KeyboardInput> keys;
  std::vector<window::FileDragAndDrop> files;
  app->add_systems(ecs::Update, "test::ime", [&](ecs::MessageReader<window::Ime> i, ecs::MessageReader<window::KeyboardInput> k,
                                                 ecs::MessageReader<window::FileDragAndDrop> f) {
    for (const auto* m : i.read()) ime.push_back(*m);
    for (const auto* m : k.read()) keys.push_back(*m);
    for (const auto* m : f.read()) files.push_back(*m);
  });
  frames(1);
  ime.clear();
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event edit{};
  edit.type = SDL_TEXTEDITING;
  edit.edit.windowID = id;
  std::snprintf(edit.edit.text, sizeof edit.edit.text, "%s", "日本");
  edit.edit.start = 1;
  edit.edit.length = 1;
  push(edit);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = id;
  key.key.keysym.scancode = SDL_SCANCODE_RETURN;
  key.key.keysym.sym = SDLK_RETURN;
  push(key);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "日本");
  push(text);  // during a composition: a commit, not the key's text
  SDL_Event end = edit;
  end.edit.text[0] = 0;
  end.edit.start = 0;
  end.edit.length = 0;
  push(end);
  SDL_Event q = key;
  q.key.keysym.scancode = SDL_SCANCODE_Q;
  q.key.keysym.sym = SDLK_q;
  push(q);
  SDL_Event qt = text;
  std::snprintf(qt.text.text, sizeof qt.text.text, "%s", "q");
  push(qt);  // after its key: that key's text
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.windowID = id;
  drop.drop.file = SDL_strdup("/tmp/deck.md");
  push(drop);
  frames(2);

  ASSERT_EQ(ime.size(), 3u);
  const auto* pre = std::get_if<window::Ime::Preedit>(&ime[0].event);
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->value, "日本");
  EXPECT_EQ(pre->cursor, (std::optional<std::pair<std::size_t, std::size_t>>{{3, 6}})) << "byte offsets";
  const auto* commit = std::get_if<window::Ime::Commit>(&ime[1].event);
  ASSERT_TRUE(commit);
  EXPECT_EQ(commit->value, "日本");
  const auto* ended = std::get_if<window::Ime::Preedit>(&ime[2].event);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(ended->value.empty());
  EXPECT_EQ(ime[0].window, primary);

  std::vector<std::string> pressed;
  for (const auto& k : keys)
    if (k.state == window::ButtonState::Pressed) pressed.push_back(k.logical_key.value + "|" + k.text.value_or("-"));
  EXPECT_EQ(pressed, (std::vector<std::string>{"Enter|-", "q|q"}));

  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].kind, window::FileDragAndDrop::Kind::HoveredFile);
  EXPECT_EQ(files[1].kind, window::FileDragAndDrop::Kind::DroppedFile);
  EXPECT_EQ(files[1].path, "/tmp/deck.md");
  EXPECT_TRUE(files[1].position) << "the drop carries the cursor position";

  // Without an input method the window hears of no composition.
  app->world().get_mut<window::Window>(primary)->get().ime_enabled = false;
  frames(1);
  ime.clear();
  push(edit);
  frames(2);
  ASSERT_EQ(ime.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<window::Ime::Disabled>(ime[0].event));
}

TEST_F(UiInput, CursorIconsBecomeTheShownCursor) {
  move(300, 300);
  frames(3);
  std::map<std::string, SDL_Cursor*> shown;
  for (const char* name : {"default", "pointer", "text", "grab", "grabbing", "ew-resize", "not-allowed"}) {
    app->world().insert(primary, window::CursorIcon{name});
    frames(2);
    shown[name] = SDL_GetCursor();
    EXPECT_TRUE(shown[name]) << name;
  }
  std::set<SDL_Cursor*> distinct;
  for (const auto& [_, c] : shown) distinct.insert(c);
  EXPECT_EQ(distinct.size(), shown.size()) << "each shape is a cursor of its own";
  app->world().insert(primary, window::CursorIcon{"none"});
  frames(2);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  app->world().insert(primary, window::CursorIcon{"default"});
  frames(2);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(SDL_GetCursor(), shown["default"]);
}

}  // namespace
