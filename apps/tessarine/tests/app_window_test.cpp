// The program itself under Xvfb: the primary window's name, size and size
// limits as the window system sees them, the process name, what the window
// shows at start, and the close button ending the run with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window_app.hpp"
#include "test_support/paths.hpp"

bool send_wm_delete(const std::string& display, unsigned long window);

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The program in a child process, killed if a test leaves it running.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), TSR_TESSARINE_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status within the time, or none while it still runs.
  std::optional<int> wait_for(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class AppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::start_sdl_display(xvfb, 1920, 1080)) return;
    for (const char* tool : {"xdotool", "xprop"}) {
      if (test_support::run_with_display(xvfb.display(), std::string("command -v ") + tool).empty()) {
        if (test_support::under_ci()) FAIL() << tool << " is not installed";
        GTEST_SKIP() << tool << " is not installed";
      }
    }
  }
  // The X id of the window titled after its untitled document, once it is
  // shown.
  std::string find_window(Program& program) {
    for (int i = 0; i < 300; ++i) {
      std::string id = test_support::run_with_display(xvfb.display(), "xdotool search --name '^Untitled - Tessarine$' 2>/dev/null");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      if (program.wait_for(50ms)) return {};
    }
    return {};
  }
  std::string x(const std::string& command) { return test_support::run_with_display(xvfb.display(), command); }

  test_support::Xvfb xvfb;
};

TEST_F(AppWindow, OpensTheNamedWindowAtTheAskedSizeAndClosesWithZero) {
  Program program({"--window-size", "1280x800"});
  ASSERT_GT(program.pid(), 0);
  const std::string id = find_window(program);
  ASSERT_FALSE(id.empty()) << "no window titled Untitled - Tessarine; the program ended with "
                           << program.wait_for(0ms).value_or(-1);

  const std::string geometry = x("xdotool getwindowgeometry " + id);
  EXPECT_NE(geometry.find("Geometry: 1280x800"), std::string::npos) << geometry;
  const std::string hints = x("xprop -id " + id + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 960 by 600"), std::string::npos) << hints;

  std::ifstream comm("/proc/" + std::to_string(program.pid()) + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, "Tessarine");

  // The frame shows the light page colour, #F7F7F8, in its toolbar, its
  // navigator column (below the one slide's row, above the search bar) and
  // its inspector dock.
  test_support::Grab shown;
  for (int i = 0; i < 50; ++i) {
    shown = test_support::grab_window(xvfb.display(), "Untitled - Tessarine");
    if (shown.width == 1280 && test_support::at({shown.width, shown.height, shown.rgba}, 80, 400).all_near({247, 247, 248, 255}, 1)) break;
    std::this_thread::sleep_for(100ms);
  }
  if (shown.width == 0) {
    if (test_support::under_ci()) ADD_FAILURE() << "xwd could not read the window";
  } else {
    ASSERT_EQ(shown.width, 1280u);
    ASSERT_EQ(shown.height, 800u);
    (void)window::save_png(window::Image{shown.width, shown.height, shown.rgba},
                           ::testing::TempDir() + "tessarine_window.png");
    const test_support::Picture pic{shown.width, shown.height, shown.rgba};
    for (const auto& [x0, y0] : std::vector<std::pair<int, int>>{{0, 0}, {1270, 0}, {0, 700}, {1270, 790}, {80, 395}}) {
      const auto r = test_support::region(pic, x0, y0, x0 + 10, y0 + 10);
      EXPECT_TRUE(r.all_near({247, 247, 248, 255}, 1)) << "at " << x0 << ", " << y0 << ": " << r.describe();
    }
  }

  // The window manager's close button: the run ends with 0.
  ASSERT_TRUE(send_wm_delete(xvfb.display(), std::stoul(id)));
  EXPECT_EQ(program.wait_for(10s), 0);
}

TEST_F(AppWindow, ABadWindowSizeGivesTheDefaultAndTheLimitsHold) {
  Program program({"--window-size", "1280×800"});
  const std::string id = find_window(program);
  ASSERT_FALSE(id.empty());
  std::string geometry;
  for (int i = 0; i < 20 && geometry.find("1600x960") == std::string::npos; ++i) {
    geometry = x("xdotool getwindowgeometry " + id);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(geometry.find("Geometry: 1600x960"), std::string::npos) << geometry;
  // Once the first frames are drawn (the slide compositor starts up in them,
  // and the program answers no window events meanwhile), resized below the
  // minimum from outside: held at 960 × 600.
  for (int i = 0; i < 100; ++i) {
    const auto shown = test_support::grab_window(xvfb.display(), "Untitled - Tessarine");
    if (shown.width == 0) break;
    if (test_support::at({shown.width, shown.height, shown.rgba}, 80, 400).all_near({247, 247, 248, 255}, 1)) break;
    std::this_thread::sleep_for(50ms);
  }
  (void)x("xdotool windowsize " + id + " 900 500");
  // The program puts the size back on its next frame; under load that frame
  // can be late, so wait for it generously.
  unsigned w = 0, h = 0;
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(50ms);
    geometry = x("xdotool getwindowgeometry " + id);
    const auto at = geometry.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Geometry: %ux%u", &w, &h), 2) << geometry;
    if (w >= 960 && h >= 600) break;
  }
  EXPECT_GE(w, 960u) << geometry;
  EXPECT_GE(h, 600u) << geometry;
  ASSERT_TRUE(send_wm_delete(xvfb.display(), std::stoul(id)));
  EXPECT_EQ(program.wait_for(10s), 0);
}

// The assembled application in this process: a shot of the primary window
// saved to a file shows the page colour in the toolbar row.
TEST_F(AppWindow, SaveShotWritesWhatThePrimaryWindowShows) {
  if (HasFatalFailure() || IsSkipped()) return;
  setenv("GPU_VALIDATION", "1", 1);
  // "--new": the editor on a deck in hand, not the welcome screen.
  std::vector<std::string> args = {"tessarine", "--new", "--window-size", "1000x640"};
  const tessarine::StartUp start = tessarine::start_up(args);
  auto deck = tessarine::document::new_deck();
  auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
  std::optional<ecs::App> app;
  app.emplace();
  tessarine::assemble(*app, start, args, std::move(deck.document), std::move(studio));
  if (!app->world().get_resource<window::RenderDevice>()) {
    if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
    GTEST_SKIP() << "no Vulkan device that presents";
  }
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "tessarine_shot.png";
  std::filesystem::remove(path);
  app->add_systems(ecs::Update, "test::shot", [&path](ecs::Commands commands, ecs::Local<int> frame) {
    if (++*frame == 3) (void)tessarine::platform::native::save_shot(commands, path);
  });
  for (int i = 0; i < 10 && !std::filesystem::exists(path); ++i) app->update();
  ui_test::close_app(app);
  const auto image = window::load_png(path);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->width, 1000u);
  ASSERT_EQ(image->height, 640u);
  const test_support::Picture pic{image->width, image->height, image->rgba};
  // The toolbar's empty stretch between the preview toggle and the title is
  // the page colour.
  const auto toolbar = test_support::region(pic, 310, 0, 370, 50);
  EXPECT_TRUE(toolbar.all_near({247, 247, 248, 255}, 1)) << toolbar.describe();
}

// The state dump of the assembled application on the demo deck, once its
// window is up: the window, document window 1, the first slide, the blocks
// and the UI section.
TEST_F(AppWindow, TheDumpDescribesTheDemoDeckInItsWindow) {
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> args = {"tessarine", "--new", "--window-size", "1280x800"};
  const tessarine::StartUp start = tessarine::start_up(args);
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  std::optional<ecs::App> app;
  app.emplace();
  tessarine::assemble(*app, start, args, std::move(editor), std::move(studio));
  if (!app->world().get_resource<window::RenderDevice>()) {
    if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
    GTEST_SKIP() << "no Vulkan device that presents";
  }
  for (int i = 0; i < 3; ++i) app->update();
  const std::string report = tessarine::dump::dump(app->world(), "step-01", 20);
  ui_test::close_app(app);
  const auto has = [&](std::string_view line) { return report.find("\n" + std::string(line) + "\n") != std::string::npos; };
  EXPECT_EQ(report.rfind("# Tessarine dump \"step-01\" (frame 20)\n", 0), 0u) << report;
  EXPECT_TRUE(has("window 1280x800 @1x")) << report;
  EXPECT_TRUE(has("windows 1: #1 \"Untitled - Tessarine\" (active · document \"Untitled\")")) << report;
  EXPECT_TRUE(has("slide 1/7 \"Tessarine, drawn by tsr_ecs\"")) << report;
  EXPECT_TRUE(has("## blocks (26; > is the caret's)")) << report;
  EXPECT_TRUE(has("## ui (rect = x,y wxh in logical px)")) << report;
}

}  // namespace
