// Capture of windows this test creates on an Xvfb display, read back from
// the mailbox on the CPU (no GPU needed).
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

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

// Each test has a server of its own and must call start first, since start sets conn_ and screen_
// for the other helpers. TearDown disconnects while xvfb_ is still running, because members are
// destroyed after it.
class X11Capture : public ::testing::Test {
 protected:
  // When this returns false the test just returns. Under CI a server that does not start counts as
  // a failure; elsewhere the test ends quietly, as Xvfb may not be installed.
  bool start(int width, int height) {
    if (!xvfb_.start(width, height)) {
      if (test_support::under_ci()) ADD_FAILURE() << "Xvfb did not start";
      return false;
    }
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    // With a null name xcb reads DISPLAY, which was set just before. The captures opened later in
    // this process find the server through the same variable.
    conn_ = xcb_connect(nullptr, nullptr);
    // xcb_connect reports a failure through the connection object instead of a null pointer, and
    // even a failed connection has to be disconnected, which TearDown does.
    if (xcb_connection_has_error(conn_)) {
      ADD_FAILURE() << "cannot connect to " << xvfb_.display();
      return false;
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    // Answers the consent question in code, so that no test waits for a person.
    set_permission_prompt([](ConsentKind) { return Permission::Granted; });
    return request_permission(ConsentKind::Screen) == Permission::Granted;
  }
  void TearDown() override {
    // Still null when start gave up before connecting.
    if (conn_) xcb_disconnect(conn_);
  }

  // The 0 asks the server to create the atom when it does not exist yet. The reply is allocated by
  // xcb and freed here.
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
    // The parent process stands in as the owner, because windows of the calling process are left
    // out of the list. It is also a live process whose name can be looked up.
    std::uint32_t pid = static_cast<std::uint32_t>(::getppid());
    bool override_redirect = false;
    std::int16_t x = 10, y = 10;
  };
  xcb_window_t create(const Spec& s) {
    const xcb_window_t w = xcb_generate_id(conn_);
    // The colour is packed as 0xRRGGBB, so 200, 30, 60 becomes 0xC81E3C. The values must stand in
    // the order of their mask bits, with the background pixel before override-redirect.
    const std::uint32_t values[] = {(std::uint32_t{s.r} << 16) | (std::uint32_t{s.g} << 8) | s.b,
                                    s.override_redirect ? 1U : 0U};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, s.x, s.y, s.width, s.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        s.title.size(), s.title.data());
    // WM_CLASS holds two strings, each ended by a null byte: the instance name and then the class
    // name. sizeof counts both terminators, which makes 16 bytes.
    static constexpr char kClass[] = "tsrtest\0TsrTest";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &s.pid);
    xcb_map_window(conn_, w);
    xcb_clear_area(conn_, 0, w, 0, 0, 0, 0);
    // The server handles the requests of one connection in order, so this reply means that the
    // window is created and mapped before the capture code looks for it over another connection.
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));  // round trip
    return w;
  }

  // Adds a RandR monitor without outputs. Sent as a raw request: libxcb's
  // SetMonitor wrapper sends a request of the wrong length.
  void set_monitor(const char* name, bool primary, std::int16_t x, std::int16_t y,
                   std::uint16_t width, std::uint16_t height) {
    // Announces RandR 1.5 to the server, the version that introduced monitors.
    free(xcb_randr_query_version_reply(conn_, xcb_randr_query_version(conn_, 1, 5), nullptr));
    // Laid out byte for byte as it goes over the wire, hence the packing and the size check below.
    struct __attribute__((packed)) Request {
      std::uint8_t major, minor;
      std::uint16_t length;
      std::uint32_t window, name;
      std::uint8_t primary, automatic;
      std::uint16_t outputs;
      std::int16_t x, y;
      std::uint16_t width, height;
      std::uint32_t width_mm, height_mm;
    } request{};
    static_assert(sizeof(Request) == 32);
    request.major = xcb_get_extension_data(conn_, &xcb_randr_id)->major_opcode;
    request.minor = XCB_RANDR_SET_MONITOR;
    // The X protocol counts request lengths in units of four bytes, so 32 bytes are 8.
    request.length = sizeof(Request) / 4;
    request.window = screen_->root;
    request.name = atom(name);
    request.primary = primary ? 1 : 0;
    request.x = x;
    request.y = y;
    request.width = width;
    request.height = height;
    request.width_mm = 300;
    request.height_mm = 300;
    iovec part{&request, sizeof request};
    // One part, and no reply expected. As the request is sent raw, xcb does not fill in the
    // opcodes and the length, which is why they are set by hand above.
    xcb_protocol_request_t header{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    const unsigned sequence =
        xcb_send_request(conn_, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, &part, &header);
    // Waits for the server to deal with the request, so the monitor is in place, or its error is
    // known, when this returns.
    xcb_generic_error_t* error = xcb_request_check(conn_, xcb_void_cookie_t{sequence});
    EXPECT_EQ(error, nullptr) << name;
    std::free(error);
  }

  // Waits for the capture's next frame in its mailbox.
  static std::optional<software::Picture> next_frame(const Capture& capture) {
    // Waits three seconds at most and stops early if the capture reports an error. The picture is
    // copied and stays in the mailbox, so a second call may return the same one. The inner scope
    // releases the mutex before the sleep, so that the capture can publish meanwhile.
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

// The name Linux keeps for the process that the test windows claim as their owner, which the list
// should show as their app.
std::string own_parent_name() {
  std::ifstream in("/proc/" + std::to_string(::getppid()) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Four of the seven windows must be left out: the one owned by this process, the 40x40 one, the
// override-redirect popup, and the one at x = 2000 on a screen 1280 wide. The other three share
// one app, so their titles decide the order.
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
  // The two windows titled "beta" tie on app and title, so the lower id comes first.
  EXPECT_LT((*windows)[1].id, (*windows)[2].id);
  auto displays = list_displays();
  ASSERT_TRUE(displays);
  ASSERT_EQ(displays->size(), 1U);
  EXPECT_EQ(displays->front(), (DisplayInfo{0, 1280, 720, true}));
}

// The height of 101 must come out as 100, since sizes are cut to even numbers. After that, closing
// the window has to end the capture with an error.
TEST_F(X11Capture, WindowCapturesItsColourAtAnEvenSizeUntilItCloses) {
  if (!start(1280, 720)) return;
  const xcb_window_t id =
      create({.title = "Colour", .width = 100, .height = 101, .r = 200, .g = 30, .b = 60});
  create({.title = "bigger elsewhere", .width = 400, .height = 300, .x = 300});
  // Covers the right half of the captured window: capture shows the window itself.
  create({.title = "cover", .width = 200, .height = 200, .g = 255, .x = 60});
  // The stored form includes the window id as well as its class and title.
  const std::string stored = WindowTarget{"TsrTest", "Colour", id}.encode();
  auto capture = WindowCapture::open(stored);
  ASSERT_TRUE(capture) << capture.error().display();
  EXPECT_EQ((*capture)->label(), "window \"Colour\" 100x100 @ 30 fps (X11, CPU upload)");
  const auto frame = next_frame(**capture);
  ASSERT_TRUE(frame) << ((*capture)->error() ? (*capture)->error()->display() : "no frame");
  ASSERT_EQ(frame->width, 100U);
  ASSERT_EQ(frame->height, 100U);
  // Two points near opposite corners, one in the open left half, and (70, 30), which lies under
  // the cover and would be green if the screen were copied instead of the window.
  for (const auto& [x, y] : {std::pair{20, 50}, {1, 1}, {98, 98}, {70, 30}}) {
    const std::uint8_t* p = frame->pixels.data() + (static_cast<std::size_t>(y) * 100 + x) * 4;
    EXPECT_NEAR(p[0], 200, 2) << x << "," << y;
    EXPECT_NEAR(p[1], 30, 2) << x << "," << y;
    EXPECT_NEAR(p[2], 60, 2) << x << "," << y;
    EXPECT_EQ(p[3], 255);
  }
  xcb_destroy_window(conn_, id);
  // xcb buffers requests, so without the flush the destroy request might not reach the server
  // during the wait below.
  xcb_flush(conn_);
  for (int i = 0; i < 300 && !(*capture)->error(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE((*capture)->error());
  EXPECT_EQ((*capture)->error()->display(), "failed: the captured window was closed");
}

// Three kinds of failure have their own wording: nothing chosen, free text that matches no window,
// and a stored target whose app has no such window.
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
  // Free text matches part of a title without regard to case: "notes" finds "Meeting Notes".
  auto notes = WindowCapture::open("notes");
  EXPECT_TRUE(notes) << notes.error().display();
}

// 2560x1440 is scaled by 0.75 to 1920x1080, which keeps its shape.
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
  // The time is measured because the sleep may overrun, and the limit grows with it. The 2 allows
  // for frames at either end of the interval, so exactly one second permits 32.
  EXPECT_LE(static_cast<double>(produced), 30.0 * seconds + 2.0);
  EXPECT_GE(produced, 1U);
  auto other = DisplayCapture::open(5);  // one screen: the first, named as asked
  ASSERT_TRUE(other) << other.error().display();
  EXPECT_EQ((*other)->label().substr(0, 10), "display 6 ");
}

// "right" is added second and lies to the right, yet it must be listed first because it is
// primary.
TEST_F(X11Capture, DisplaysAreTheMonitorsWithThePrimaryFirst) {
  if (!start(1280, 720)) return;
  create({.title = "left",
          .width = 640,
          .height = 720,
          .r = 220,
          .override_redirect = true,
          .x = 0,
          .y = 0});
  create({.title = "right",
          .width = 640,
          .height = 720,
          .b = 220,
          .override_redirect = true,
          .x = 640,
          .y = 0});
  set_monitor("left", false, 0, 0, 640, 720);
  set_monitor("right", true, 640, 0, 640, 720);
  auto displays = list_displays();
  ASSERT_TRUE(displays) << displays.error().display();
  // The server's own monitor of the whole screen stays beside the two.
  EXPECT_EQ(*displays, (std::vector<DisplayInfo>{
                           {0, 640, 720, true}, {1, 640, 720, false}, {2, 1280, 720, false}}));
  struct Case {
    std::uint32_t index;
    std::uint8_t r, b;
  };
  // Index 0 is the primary right half, where the window is blue, and index 1 is the left half,
  // where it is red. Mixed-up offsets would show the other colour.
  for (const Case c : {Case{0, 0, 220}, Case{1, 220, 0}}) {
    auto capture = DisplayCapture::open(c.index);
    ASSERT_TRUE(capture) << capture.error().display();
    EXPECT_EQ((*capture)->label(),
              "display " + std::to_string(c.index + 1) + " 640x720 @ 30 fps (X11, CPU upload)");
    const auto frame = next_frame(**capture);
    ASSERT_TRUE(frame) << c.index;
    ASSERT_EQ(frame->width, 640U);
    for (const auto& [x, y] : {std::pair{5, 5}, {634, 714}, {320, 20}}) {
      const std::uint8_t* p = frame->pixels.data() + (static_cast<std::size_t>(y) * 640 + x) * 4;
      EXPECT_NEAR(p[0], c.r, 2) << "display " << c.index << " at " << x << "," << y;
      EXPECT_NEAR(p[2], c.b, 2) << "display " << c.index << " at " << x << "," << y;
    }
  }
}

// Reads the cursor image from the server and compares it with the captured pixels, once for the
// whole display and once for a single window.
TEST_F(X11Capture, TheCursorIsDrawnIntoDisplaysAndWindows) {
  if (!start(1280, 720)) return;
  const xcb_window_t id =
      create({.title = "Pointer", .width = 400, .height = 300, .g = 180, .x = 100, .y = 100});
  // Puts the pointer at (250, 200) on the screen, inside the window, which covers 100 to 500
  // across and 100 to 400 down.
  xcb_warp_pointer(conn_, XCB_NONE, screen_->root, 0, 0, 0, 0, 250, 200);
  // XFixes expects a client to state its version before it makes other requests.
  free(xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 4, 0), nullptr));
  auto* cursor =
      xcb_xfixes_get_cursor_image_reply(conn_, xcb_xfixes_get_cursor_image(conn_), nullptr);
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->x, 250);
  const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor);
  // Where the cursor is opaque, frames show its colour; elsewhere the window's.
  const auto check = [&](const software::Picture& frame, int origin_x, int origin_y,
                         const char* what) {
    int opaque = 0;
    for (int cy = 0; cy < cursor->height; ++cy)
      for (int cx = 0; cx < cursor->width; ++cx) {
        const std::uint32_t argb = image[cy * cursor->width + cx];
        // Pixels that are partly transparent mix with what lies behind them, so just the fully
        // opaque ones can be compared directly.
        if (argb >> 24 != 255) continue;
        ++opaque;
        // The cursor's position is that of its hot spot, so the hot spot offset is taken off to
        // find the image's left edge. Subtracting the origin then turns screen into frame
        // coordinates: the hot spot at 250 is column 150 of a window that starts at 100.
        const int x = cursor->x - cursor->xhot + cx - origin_x;
        const int y = cursor->y - cursor->yhot + cy - origin_y;
        const std::uint8_t* p =
            frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
        EXPECT_NEAR(p[0], (argb >> 16) & 0xFF, 2) << what << " at " << x << "," << y;
        EXPECT_NEAR(p[1], (argb >> 8) & 0xFF, 2) << what << " at " << x << "," << y;
      }
    // Without this, a cursor with no opaque pixels would pass without a single comparison.
    EXPECT_GT(opaque, 10) << what;
    // The screen point (350, 250) is 100 columns and 50 rows from the pointer, yet still inside
    // the window, so it must show the window's green. In the window's own frame it is column 250,
    // row 150.
    const std::uint8_t* far =
        frame.pixels.data() +
        (static_cast<std::size_t>(250 - origin_y) * frame.width + 350 - origin_x) * 4;
    EXPECT_NEAR(far[1], 180, 2) << what;
  };
  auto display = DisplayCapture::open(0);
  ASSERT_TRUE(display) << display.error().display();
  const auto shown = next_frame(**display);
  ASSERT_TRUE(shown);
  check(*shown, 0, 0, "display");
  auto window = WindowCapture::open(WindowTarget{"TsrTest", "Pointer", id}.encode());
  ASSERT_TRUE(window) << window.error().display();
  const auto own = next_frame(**window);
  ASSERT_TRUE(own);
  // The window's frame starts at its own corner, (100, 100) on the screen, while the display's
  // starts at (0, 0).
  check(*own, 100, 100, "window");
  // Freed last, because image points into this reply and check reads both.
  std::free(cursor);
}

}  // namespace
}  // namespace deck_sources::capture
