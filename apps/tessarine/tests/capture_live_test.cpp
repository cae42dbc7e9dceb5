// The capture driver over the live X session of an Xvfb display: without
// consent it publishes the denied lists and starts no listing thread; once
// "Allow Screen Recording…" is picked (the host's prompt answers yes, as the
// program's does) the thread lists the windows the test opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tessarine/capture.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace capture = tessarine::capture;
namespace dc = deck_sources::capture;
using tsr_app_commands::command::Command;

class CaptureLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xvfb.start(1280, 720)) {
      if (test_support::under_ci()) FAIL() << "no Xvfb";
      GTEST_SKIP() << "no Xvfb";
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    x = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(x, nullptr);
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(capture::CapturePickerPlugin{});
    app.add_message<Command>();
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(tsr_document_session::document::EditorDocument{
        tsr_blocks::Editor::create({tsr_blocks::Block(1, tsr_blocks::BlockKind::Paragraph, "Text")})});
    app.world().insert(doc, tessarine::state::Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
  }
  void TearDown() override {
    dc::set_permission_prompt({});
    if (x) XCloseDisplay(x);
  }
  // A window owned (as _NET_WM_PID says) by the test's parent process, so
  // the listing does not take it for the program's own.
  void open_window(const char* title) {
    const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 20, 20, 320, 200, 0, 0, 0);
    XStoreName(x, w, title);
    XClassHint hint{const_cast<char*>("tsrtest"), const_cast<char*>("TsrTest")};
    XSetClassHint(x, w, &hint);
    const unsigned long pid = static_cast<unsigned long>(::getppid());
    XChangeProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(x, w);
    XSync(x, False);
  }
  void frame() {
    capture::drive(app.world(), ecs::Local<ecs::MessageCursor<Command>>(commands),
                   ecs::Local<ecs::MessageCursor<capture::CaptureAction>>(actions));
  }
  capture::Driver& driver() { return app.world().resource_mut<capture::Driver>()->get(); }

  test_support::Xvfb xvfb;
  Display* x = nullptr;
  ecs::App app;
  ecs::Entity doc{};
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<capture::CaptureAction> actions;
};

TEST_F(CaptureLive, AllowingScreenRecordingListsTheOpenWindowsSorted) {
  open_window("zeta notes");
  open_window("Alpha plan");
  app.world().write_message(capture::CaptureAction::Refresh);
  frame();
  EXPECT_FALSE(driver().listing) << "no thread without consent";
  EXPECT_EQ(capture::lists(), (capture::Lists{{}, {}, true, true}));

  dc::set_permission_prompt([](dc::ConsentKind) { return dc::Permission::Granted; });
  app.world().write_message(capture::CaptureAction::RequestPermission);
  frame();
  ASSERT_TRUE(driver().listing) << "the grant starts a listing";
  for (int i = 0; i < 500 && driver().listing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame();
  }
  ASSERT_FALSE(driver().listing) << "the thread answered";
  const capture::Lists lists = capture::lists();
  EXPECT_TRUE(lists.listed);
  EXPECT_FALSE(lists.denied);
  std::vector<std::string> titles;
  for (const auto& w : lists.windows) titles.push_back(w.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha plan", "zeta notes"})) << "by app, then title, ignoring case";
  ASSERT_FALSE(lists.displays.empty());
  EXPECT_EQ(lists.displays[0].width, 1280u);
  // The picker now offers them under their application.
  const auto groups = capture::window_groups(lists, "");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].choices.size(), 2u);
}

}  // namespace
