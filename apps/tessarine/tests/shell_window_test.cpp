// The window's frame in the assembled application under Xvfb: the shell
// tree laid out at 1280 × 800 in the light and the dark appearance, read
// back from the window and checked by region statistics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/document/new_deck.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/node.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window_app.hpp"

namespace {

using RGBA = std::array<int, 4>;

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::start_sdl_display(xvfb, 1920, 1080)) return;
    setenv("GPU_VALIDATION", "1", 1);
    args = {"tessarine", "--window-size", "1280x800"};
    const tessarine::StartUp start = tessarine::start_up(args);
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    app.emplace();
    tessarine::assemble(*app, start, args, std::move(deck.document), std::move(studio));
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    app->add_systems(ecs::Update, "test::shot", [this](ecs::Commands commands) {
      if (pending) (void)tessarine::platform::native::save_shot(commands, *pending);
      pending.reset();
    });
  }
  void TearDown() override {
    if (app) ui_test::close_app(app);
  }

  // A few frames to settle, then a shot of the window.
  std::optional<window::Image> shot(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove(path);
    for (int i = 0; i < 6; ++i) app->update();
    pending = path;
    for (int i = 0; i < 10 && !std::filesystem::exists(path); ++i) app->update();
    auto image = window::load_png(path);
    if (!image) return std::nullopt;
    return *image;
  }
  test_support::RegionStats region(const window::Image& image, int x0, int y0, int x1, int y1) {
    return test_support::region(test_support::Picture{image.width, image.height, image.rgba}, x0,
                                y0, x1, y1);
  }

  test_support::Xvfb xvfb;
  std::vector<std::string> args;
  std::optional<ecs::App> app;
  std::optional<std::filesystem::path> pending;
};

TEST_F(ShellWindow, TheFrameShowsInLightAndDark) {
  if (HasFatalFailure() || IsSkipped()) return;
  const auto light = shot("shell_light.png");
  ASSERT_TRUE(light);
  ASSERT_EQ(light->width, 1280u);
  ASSERT_EQ(light->height, 800u);
  // The navigator column (176 px, under the 52-px toolbar row), the
  // toolbar, the stage column's edge, the editor column and the inspector
  // dock, in the light colours.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    RGBA light, dark;
  };
  const Case cases[] = {
      {"navigator column", 8, 80, 168, 780, {247, 247, 248, 255}, {30, 30, 33, 255}},
      {"toolbar row", 300, 4, 1200, 46, {247, 247, 248, 255}, {30, 30, 33, 255}},
      {"stage column below the frame", 300, 427, 560, 434, {233, 233, 236, 255}, {14, 14, 16, 255}},
      {"editor column", 200, 500, 700, 780, {255, 255, 255, 255}, {23, 23, 26, 255}},
      {"inspector dock", 760, 80, 1270, 780, {247, 247, 248, 255}, {30, 30, 33, 255}},
  };
  for (const auto& c : cases) {
    const auto r = region(*light, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(r.all_near(c.light, 2)) << c.name << ": " << r.describe();
  }

  app->world().resource_mut<tessarine::layout::Chrome>()->get().appearance =
      tessarine::layout::Appearance::Dark;
  const auto dark = shot("shell_dark.png");
  ASSERT_TRUE(dark);
  for (const auto& c : cases) {
    const auto r = region(*dark, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(r.all_near(c.dark, 2)) << c.name << " in dark: " << r.describe();
  }
}

}  // namespace
