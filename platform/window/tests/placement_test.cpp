// Window positions: where `place` puts a window on a monitor list, and real
// windows under Xvfb opening and moving there with an injected monitor list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace {

using window::Monitor;
using window::WindowPosition;

// The second monitor differs in size and has a negative y, so a result that ignores the monitor's
// origin or uses the wrong monitor's size shows up.
const std::vector<Monitor> kTwo{{"left", 0, 0, 1920, 1080}, {"right", 1920, -200, 1280, 1024}};

TEST(Placement, CentresOnAMonitorOrLeavesItToTheSystem) {
  using At = std::optional<std::pair<std::int32_t, std::int32_t>>;
  // Worked values: the second monitor gives x 1920 + (1280 - 1280) / 2 = 1920 and y -200 + (1024 -
  // 720) / 2 = -48. The odd sizes leave 641 and 361 free, which halve to 320 and 180. The 2000 by
  // 1100 window exceeds the monitor both ways, so it lands on the monitor's own corner.
  const struct {
    const char* name;
    WindowPosition position;
    std::uint32_t width, height;
    At want;
  } cases[] = {
      {"automatic", WindowPosition::automatic(), 1280, 720, std::nullopt},
      {"at a point", WindowPosition::at(-30, 40), 1280, 720, At{{-30, 40}}},
      {"first monitor", WindowPosition::centered(0), 1280, 720, At{{320, 180}}},
      {"second monitor", WindowPosition::centered(1), 1280, 720, At{{1920, -48}}},
      {"odd room rounds down", WindowPosition::centered(0), 1279, 719, At{{320, 180}}},
      {"larger than the monitor", WindowPosition::centered(1), 2000, 1100, At{{1920, -200}}},
      {"no such monitor", WindowPosition::centered(2), 1280, 720, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window::place(c.position, kTwo, c.width, c.height), c.want) << c.name;
  EXPECT_EQ(window::place(WindowPosition::centered(0), {}, 100, 100), std::nullopt) << "no monitors";
}

// The window's upper left corner as the X server has it.
std::optional<std::pair<int, int>> corner(const std::string& display, const std::string& title) {
  // The title is put between single quotes in the command, so it must not contain one itself.
  const std::string info = test_support::run_with_display(display, "xwininfo -name '" + title + "'");
  const auto read = [&](const std::string& key) -> std::optional<int> {
    const auto at = info.find(key);
    if (at == std::string::npos) return std::nullopt;
    // `atoi` skips the blanks after the key, accepts a minus sign and stops at the end of the
    // number.
    return std::atoi(info.c_str() + at + key.size());
  };
  const auto x = read("Absolute upper-left X:"), y = read("Absolute upper-left Y:");
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// Each test calls `open` itself, because the monitor list and the starting position differ between
// tests.
class PlacedWindow : public ::testing::Test {
 protected:
  void open(std::optional<std::vector<Monitor>> monitors, WindowPosition position) {
    // Leaves `app` empty when there is no display. A failure or skip in here ends only this
    // helper, so each test checks `app`, `HasFatalFailure` and `IsSkipped` right after calling it.
    if (!test_support::start_sdl_display(xvfb, 1920, 1080)) return;
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "placed";
    desc.resolution.set_physical(400, 300);
    desc.position = position;
    app->add_plugins(window::WindowPlugin(desc));
    window::SdlWindowPlugin sdl;
    // With nullopt the list is read from SDL's displays; a given list takes their place.
    sdl.monitors = std::move(monitors);
    app->add_plugins(sdl);
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
    for (int i = 0; i < 3; ++i) app->update();
  }
  std::optional<std::pair<int, int>> where() {
    const auto at = corner(xvfb.display(), "placed");
    // Outside CI a missing answer is no failure: the tests then skip their position checks.
    if (!at && test_support::under_ci()) ADD_FAILURE() << "xwininfo could not find the window";
    return at;
  }
  void TearDown() override {
    if (!app) return;
    // This copy of the instance outlives the app, so validation messages raised while the app is
    // torn down can still be collected below.
    std::optional<gpu::Instance> instance;
    if (const auto* device = app->world().get_resource<window::RenderDevice>()) {
      instance = device->instance;
      (void)device->device.poll(gpu::Maintain::Wait);
    }
    app.reset();
    if (instance)
      for (const auto& m : instance->take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }

  // Declared before `app`, so it is destroyed after it and the display is still there while the
  // app closes its windows.
  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  ecs::Entity primary{};
};

TEST_F(PlacedWindow, TheSystemsOneDisplayIsTheMonitorList) {
  open(std::nullopt, WindowPosition::centered(0));
  if (!app || HasFatalFailure() || IsSkipped()) return;
  const auto* monitors = app->world().get_resource<window::Monitors>();
  ASSERT_NE(monitors, nullptr);
  ASSERT_EQ(monitors->list.size(), 1U) << "Xvfb has one screen";
  EXPECT_EQ(monitors->list[0].x, 0);
  EXPECT_EQ(monitors->list[0].y, 0);
  EXPECT_EQ(monitors->list[0].width, 1920U);
  EXPECT_EQ(monitors->list[0].height, 1080U);
  if (const auto at = where()) {
    // (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390.
    EXPECT_EQ(*at, (std::pair{760, 390})) << "centred on the screen";
  }
}

TEST_F(PlacedWindow, OpensCentredOnAnInjectedMonitorAndMoves) {
  // Both halves lie on the one real 1920 by 1080 screen. The system's own list has no index 1, so
  // centring there works only if the injected list is used.
  const std::vector<Monitor> halves{{"left", 0, 0, 960, 1080}, {"right", 960, 0, 960, 1080}};
  open(halves, WindowPosition::centered(1));
  if (!app || HasFatalFailure() || IsSkipped()) return;
  EXPECT_EQ(app->world().get_resource<window::Monitors>()->list, halves);
  if (const auto at = where()) {
    // 960 + (960 - 400) / 2 = 1240 across; the height is the full screen's, so y stays 390.
    EXPECT_EQ(*at, (std::pair{1240, 390})) << "centred on the right half";
  }
  // Only the component is changed; the updates that follow must carry it over to the real window.
  app->world().get_mut<window::Window>(primary)->get().position = WindowPosition::at(100, 60);
  for (int i = 0; i < 3; ++i) app->update();
  if (const auto at = where()) {
    EXPECT_EQ(*at, (std::pair{100, 60})) << "moved to a point";
  }
  app->world().get_mut<window::Window>(primary)->get().position = WindowPosition::centered(0);
  for (int i = 0; i < 3; ++i) app->update();
  if (const auto at = where()) {
    // The left half starts at 0, so x is (960 - 400) / 2 = 280.
    EXPECT_EQ(*at, (std::pair{280, 390})) << "centred on the left half";
  }
}

}  // namespace
