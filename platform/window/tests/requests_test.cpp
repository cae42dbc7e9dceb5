// Window requests on a real window under Xvfb: maximise and restore, and
// the interactive move. Xvfb runs no window manager, so what is checked is
// what a window manager would be asked (the client messages on the root
// window, heard from a connection of the test's own) and SDL's own flags.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "root_messages.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/requests.hpp"
#include "window/sdl.hpp"
#include "window/system_events.hpp"
#include "window/window.hpp"
// Last: X11's macros (None, Status, ...) must not reach our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using window::WindowRequest;

constexpr const char* kTitle = "requests";

// The test's SDL window, found by its title.
SDL_Window* sdl_window() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == kTitle) return w;
  return nullptr;
}

class WindowRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::start_sdl_display(xvfb, 1280, 800)) return;
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = kTitle;
    desc.resolution.set_physical(400, 300);
    desc.position = window::WindowPosition::at(100, 80);
    app->add_plugins(window::WindowPlugin(desc));
    app->add_plugins(window::SdlWindowPlugin{});
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
    for (int i = 0; i < 3; ++i) app->update();
    listener.emplace(xvfb.display());
    ASSERT_TRUE(listener->open()) << "no second connection to " << xvfb.display();
  }
  void TearDown() override {
    listener.reset();
    if (!app) return;
    std::optional<gpu::Instance> instance;
    if (const auto* device = app->world().get_resource<window::RenderDevice>()) {
      instance = device->instance;
      (void)device->device.poll(gpu::Maintain::Wait);
    }
    app.reset();
    if (instance)
      for (const auto& m : instance->take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }
  void ask(WindowRequest::Kind kind) {
    app->world().write_message(WindowRequest{kind, primary});
    app->update();
  }
  std::vector<window::MouseButtonInput> presses() {
    std::vector<window::MouseButtonInput> out;
    cursor.read(*app->world().messages<window::MouseButtonInput>(),
                [&](const window::MouseButtonInput& m) { out.push_back(m); });
    return out;
  }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  std::optional<root_messages::Listener> listener;
  ecs::Entity primary{};
  ecs::MessageCursor<window::MouseButtonInput> cursor;
};

TEST_F(WindowRequests, MaximiseThenRestoreAskTheWindowManagerAndSetTheFlags) {
  if (!app || HasFatalFailure() || IsSkipped()) return;
  SDL_Window* w = sdl_window();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED);
  const auto id = window::native_id(app->world(), primary);
  ASSERT_TRUE(id);
  const std::set<std::string> both{"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
  const struct {
    const char* name;
    WindowRequest::Kind kind;
    long action;  // _NET_WM_STATE_ADD is 1, _NET_WM_STATE_REMOVE 0
    bool maximised;
  } steps[] = {
      {"maximise", WindowRequest::Kind::Maximize, 1, true},
      {"restore", WindowRequest::Kind::Restore, 0, false},
  };
  for (const auto& s : steps) {
    ask(s.kind);
    EXPECT_EQ((SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0, s.maximised) << s.name;
    const auto heard = listener->wait_for("_NET_WM_STATE", 1, 2000);
    ASSERT_EQ(heard.size(), 1u) << s.name;
    EXPECT_EQ(heard[0].window, *id) << s.name;
    EXPECT_EQ(heard[0].data[0], s.action) << s.name;
    EXPECT_EQ((std::set{listener->atom_name(heard[0].data[1]), listener->atom_name(heard[0].data[2])}), both)
        << s.name;
  }
  // A request for a window that is not open reaches no window.
  app->world().write_message(WindowRequest{WindowRequest::Kind::Maximize, ecs::Entity{4242, 0}});
  app->update();
  EXPECT_TRUE(listener->wait_for("_NET_WM_STATE", 1, 200).empty());
  EXPECT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED);
}

TEST_F(WindowRequests, AMoveAsksTheWindowManagerAtThePointerAndLetsTheButtonGo) {
  if (!app || HasFatalFailure() || IsSkipped()) return;
  if (test_support::run_with_display(xvfb.display(), "command -v xdotool").empty()) {
    if (test_support::under_ci()) FAIL() << "xdotool is missing";
    GTEST_SKIP() << "xdotool is missing";
  }
  const auto id = window::native_id(app->world(), primary);
  ASSERT_TRUE(id);
  const auto pump_until = [&](auto done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      app->update();
      SDL_Delay(10);
    }
  };
  // In first, then the press: SDL drops a press that comes within 10 ms of
  // the window taking the focus, which the pointer's entry gives it here.
  test_support::run_with_display(xvfb.display(), "xdotool mousemove 150 120");
  for (int i = 0; i < 10; ++i) {
    app->update();
    SDL_Delay(10);
  }
  (void)presses();
  test_support::run_with_display(xvfb.display(), "xdotool mousedown 1");
  std::vector<window::MouseButtonInput> seen;
  pump_until([&] {
    for (const auto& m : presses()) seen.push_back(m);
    return !seen.empty();
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].state, window::ButtonState::Pressed);
  EXPECT_EQ(seen[0].window, primary);

  ask(WindowRequest::Kind::DragMove);
  const auto heard = listener->wait_for("_NET_WM_MOVERESIZE", 1, 2000);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].window, *id);
  const std::array<long, 5> want{150, 120, 8, 1, 1};  // root position, move, button 1, an application
  EXPECT_EQ(heard[0].data, want);

  // The button is still down, but the window manager has it now: the
  // window hears of a release at once, and the next press is not lost.
  seen.clear();
  pump_until([&] {
    for (const auto& m : presses()) seen.push_back(m);
    return !seen.empty();
  });
  ASSERT_EQ(seen.size(), 1u) << "a release while the button is still held";
  EXPECT_EQ(seen[0].state, window::ButtonState::Released);
  EXPECT_FALSE(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK);
  test_support::run_with_display(xvfb.display(), "xdotool mouseup 1 mousedown 1");
  seen.clear();
  pump_until([&] {
    for (const auto& m : presses()) seen.push_back(m);
    return !seen.empty();
  });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].state, window::ButtonState::Pressed) << "the next press";
  test_support::run_with_display(xvfb.display(), "xdotool mouseup 1");
}

// A flash asks for attention through the window's urgency hint while the
// window has no focus.
TEST_F(WindowRequests, AFlashMarksTheUnfocusedWindowUrgent) {
  if (!app || HasFatalFailure() || IsSkipped()) return;
  SDL_Window* w = sdl_window();
  ASSERT_NE(w, nullptr);
  const auto id = window::native_id(app->world(), primary);
  ASSERT_TRUE(id);
  Display* display = XOpenDisplay(xvfb.display().c_str());
  ASSERT_NE(display, nullptr);
  // The focus goes to the root window, as when another program takes it.
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  for (int i = 0; i < 100 && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS); ++i) {
    app->update();
    SDL_Delay(10);
  }
  ASSERT_FALSE(SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) << "the window kept the focus";
  const auto urgent = [&] {
    XWMHints* hints = XGetWMHints(display, static_cast<::Window>(*id));
    const bool set = hints && (hints->flags & XUrgencyHint) != 0;
    if (hints) XFree(hints);
    return set;
  };
  EXPECT_FALSE(urgent());
  ask(WindowRequest::Kind::Flash);
  EXPECT_TRUE(urgent());
  XCloseDisplay(display);
}

// With `quit_on_signals`, SIGTERM is a quit request the application hears,
// not the end of the process.
TEST(WindowQuit, SigtermBecomesAQuitRequest) {
  test_support::Xvfb xvfb;
  if (!test_support::start_sdl_display(xvfb, 640, 480)) {
    if (test_support::under_ci()) FAIL() << "no X display";
    GTEST_SKIP() << "no X display";
  }
  std::optional<ecs::App> app;
  app.emplace();
  app->add_plugins(ecs::RenderPlugin{});
  app->add_plugins(window::WindowPlugin(window::Window{}));
  window::SdlWindowPlugin sdl;
  sdl.quit_on_signals = true;
  app->add_plugins(sdl);
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  ASSERT_NE(now.sa_handler, SIG_DFL) << "SDL took no SIGTERM handler";
  ecs::MessageCursor<window::QuitRequested> cursor;
  std::size_t quits = 0;
  ASSERT_EQ(raise(SIGTERM), 0);
  for (int i = 0; i < 20 && quits == 0; ++i) {
    app->update();
    cursor.read(*app->world().messages<window::QuitRequested>(), [&](const window::QuitRequested&) { ++quits; });
  }
  EXPECT_EQ(quits, 1u);
  if (const auto* device = app->world().get_resource<window::RenderDevice>()) (void)device->device.poll(gpu::Maintain::Wait);
  app.reset();
}

}  // namespace
