// Capture of windows this test creates on an Xvfb display, read back from
// the mailbox on the CPU (no GPU needed).
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "deck_sources/capture.hpp"
#include "test_support/xvfb.hpp"

namespace deck_sources::capture {
namespace {

using namespace std::chrono_literals;

class X11Capture : public ::testing::Test {
 protected:
  bool start(int width, int height) {
    if (!xvfb_.start(width, height)) {
      if (test_support::under_ci()) ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    conn_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn_)) {
      ADD_FAILURE() << "cannot connect to " << xvfb_.display();
      return false;
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    set_permission_prompt([](ConsentKind) { return Permission::Granted; });
    return request_permission(ConsentKind::Screen) == Permission::Granted;
  }
  void TearDown() override {
    if (conn_) xcb_disconnect(conn_);
  }

  xcb_atom_t atom(const char* name) {
    auto* r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r->atom;
    std::free(r);
    return a;
  }

  struct Spec {
    std::string title;
    std::uint32_t width = 300, height = 200;
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint32_t pid = static_cast<std::uint32_t>(::getppid());
    bool override_redirect = false;
    std::int16_t x = 10, y = 10;
  };
  xcb_window_t create(const Spec& s) {
    const xcb_window_t w = xcb_generate_id(conn_);
    const std::uint32_t values[] = {(std::uint32_t{s.r} << 16) | (std::uint32_t{s.g} << 8) | s.b,
                                    s.override_redirect ? 1U : 0U};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, s.x, s.y, s.width, s.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        s.title.size(), s.title.data());
    static constexpr char kClass[] = "tsrtest\0TsrTest";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &s.pid);
    xcb_map_window(conn_, w);
    xcb_clear_area(conn_, 0, w, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // round trip
    return w;
  }

  // Waits for the capture's next frame in its mailbox.
  static std::optional<software::Picture> next_frame(const Capture& capture) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard lock(capture.frames()->pending_mutex);
        if (capture.frames()->pending) return capture.frames()->pending->picture;
      }
      if (capture.error()) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  test_support::Xvfb xvfb_;
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

std::string own_parent_name() {
  std::ifstream in("/proc/" + std::to_string(::getppid()) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TEST_F(X11Capture, ListsPickableWindowsSortedByAppTitleAndId) {
  if (!start(1280, 720)) return;
  create({.title = "beta"});
  create({.title = "Alpha"});
  create({.title = "beta"});
  create({.title = "own window", .pid = static_cast<std::uint32_t>(::getpid())});
  create({.title = "tiny", .width = 40, .height = 40});
  create({.title = "popup", .override_redirect = true});
  create({.title = "off screen", .x = 2000});
  auto windows = list_windows();
  ASSERT_TRUE(windows) << windows.error().display();
  std::vector<std::string> titles;
  for (const auto& w : *windows) {
    titles.push_back(w.title);
    EXPECT_EQ(w.bundle, "TsrTest") << w.title;
    EXPECT_EQ(w.app, own_parent_name()) << w.title;
    EXPECT_EQ(w.pid, static_cast<std::uint32_t>(::getppid())) << w.title;
    EXPECT_EQ(w.layer, 0) << w.title;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "beta", "beta"}));
  ASSERT_EQ(windows->size(), 3U);
  EXPECT_LT((*windows)[1].id, (*windows)[2].id);
  auto displays = list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1U);
  EXPECT_EQ(displays->front(), (DisplayInfo{0, 1280, 720, true}));
}

TEST_F(X11Capture, WindowCapturesItsColourAtAnEvenSizeUntilItCloses) {
  if (!start(1280, 720)) return;
  const xcb_window_t id =
      create({.title = "Colour", .width = 100, .height = 101, .r = 200, .g = 30, .b = 60});
  create({.title = "bigger elsewhere", .width = 400, .height = 300, .x = 300});
  // Covers the right half of the captured window: capture shows the window itself.
  create({.title = "cover", .width = 200, .height = 200, .g = 255, .x = 60});
  const std::string stored = WindowTarget{"TsrTest", "Colour", id}.encode();
  auto capture = WindowCapture::open(stored);
  ASSERT_TRUE(capture) << capture.error().display();
  EXPECT_EQ((*capture)->label(), "window \"Colour\" 100x100 @ 30 fps (X11, CPU upload)");
  const auto frame = next_frame(**capture);
  ASSERT_TRUE(frame) << ((*capture)->error() ? (*capture)->error()->display() : "no frame");
  ASSERT_EQ(frame->width, 100U);
  ASSERT_EQ(frame->height, 100U);
  for (const auto& [x, y] : {std::pair{20, 50}, {1, 1}, {98, 98}, {70, 30}}) {
    const std::uint8_t* p = frame->pixels.data() + (static_cast<std::size_t>(y) * 100 + x) * 4;
    EXPECT_NEAR(p[0], 200, 2) << x << "," << y;
    EXPECT_NEAR(p[1], 30, 2) << x << "," << y;
    EXPECT_NEAR(p[2], 60, 2) << x << "," << y;
    EXPECT_EQ(p[3], 255);
  }
  xcb_destroy_window(conn_, id);
  xcb_flush(conn_);
  for (int i = 0; i < 300 && !(*capture)->error(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE((*capture)->error());
  EXPECT_EQ((*capture)->error()->display(), "failed: the captured window was closed");
}

TEST_F(X11Capture, OpeningFailuresNameWhatWasMissing) {
  if (!start(1280, 720)) return;
  create({.title = "Meeting Notes"});
  struct Case {
    const char* description;
    const char* want;
  };
  const Case cases[] = {
      {"   ", "not found: no window chosen"},
      {"zzz", "not found: window matching \"zzz\""},
      {"@Other#5 Slides", "not found: window \"Slides\" of Other (is the app open?)"},
  };
  for (const auto& c : cases) {
    auto opened = WindowCapture::open(c.description);
    ASSERT_FALSE(opened) << c.description;
    EXPECT_EQ(opened.error().display(), c.want) << c.description;
  }
  auto notes = WindowCapture::open("notes");
  EXPECT_TRUE(notes) << notes.error().display();
}

TEST_F(X11Capture, DisplayFitsFullHdAtThirtyFramesASecondAtMost) {
  if (!start(2560, 1440)) return;
  auto capture = DisplayCapture::open(0);
  ASSERT_TRUE(capture) << capture.error().display();
  EXPECT_EQ((*capture)->label(), "display 1 1920x1080 @ 30 fps (X11, CPU upload)");
  ASSERT_TRUE(next_frame(**capture));
  const auto start_count = (*capture)->stats().produced;
  const auto started = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto produced = (*capture)->stats().produced - start_count;
  EXPECT_LE(static_cast<double>(produced), 30.0 * seconds + 2.0);
  EXPECT_GE(produced, 1U);
  auto other = DisplayCapture::open(5);  // one screen: the first, named as asked
  ASSERT_TRUE(other) << other.error().display();
  EXPECT_EQ((*other)->label().substr(0, 10), "display 6 ");
}

}  // namespace
}  // namespace deck_sources::capture
