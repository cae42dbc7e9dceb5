// A real window under Xvfb: the "ui probe" window, its size limits as the
// window system sees them, a screenshot of what it presented, and resizing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "absolute_node.hpp"
#include "probe_scene.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

namespace {

using namespace ui;

class UiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::start_sdl_display(xvfb, 1920, 1080)) return;
    setenv("GPU_VALIDATION", "1", 1);
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "ui probe";
    desc.resolution = window::WindowResolution::logical(1000, 640);
    desc.resize_constraints.min_width = 960;
    desc.resize_constraints.min_height = 600;
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app->add_plugins(wp);
    app->add_plugins(window::SdlWindowPlugin{});
    app->add_plugins(UiPlugin{});
    device = app->world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    app->world().spawn(window::Camera{}, IsDefaultUiCamera{});
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
  }
  void TearDown() override { ui_test::close_app(app); }
  window::Image screenshot() { return ui_test::screenshot(*app); }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  const window::RenderDevice* device = nullptr;
  ecs::Entity primary{};
};

TEST_F(UiWindow, ProbeWindowShowsTheSceneAndKeepsItsMinimumSize) {
  const probe::Scene scene = probe::build(app->world());
  for (int i = 0; i < 3; ++i) app->update();
  const std::string hints = test_support::run_with_display(xvfb.display(), "xprop -name 'ui probe' WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 960 by 600"), std::string::npos) << hints;

  const window::Image image = screenshot();
  ASSERT_EQ(image.width, 1000u);
  ASSERT_EQ(image.height, 640u);
  (void)window::save_png(image, ::testing::TempDir() + "ui_probe_window.png");
  probe::check(image);

  // What the X server shows is what the screenshot read back.
  const test_support::Grab shown = test_support::grab_window(xvfb.display(), "ui probe");
  if (shown.width == 0) {
    if (test_support::under_ci()) ADD_FAILURE() << "xwd could not read the window";
  } else {
    ASSERT_EQ(shown.width, 1000u);
    const test_support::Picture on_screen{shown.width, shown.height, shown.rgba};
    const test_support::Picture shot{image.width, image.height, image.rgba};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{200, 150}, {200, 100}, {416, 116}, {448, 116},
                                                               {700, 160}, {250, 625}, {950, 30}, {200, 202}}) {
      const auto a = test_support::at(on_screen, x, y), b = test_support::at(shot, x, y);
      EXPECT_TRUE(a.all_near({static_cast<int>(b.mean[0]), static_cast<int>(b.mean[1]), static_cast<int>(b.mean[2]), 255}, 0))
          << "presented " << a.describe() << " vs screenshot " << b.describe() << " at " << x << ", " << y;
    }
  }

  // Resized by the program: the 50 % node follows in the next frame.
  app->world().get_mut<window::Window>(primary)->get().resolution.set(1200, 700);
  app->update();
  EXPECT_EQ(app->world().get<ComputedNode>(scene.half)->size.x, 600);
  const window::Image resized = screenshot();
  ASSERT_EQ(resized.width, 1200u);
  ASSERT_EQ(resized.height, 700u);
  const test_support::Picture pic{resized.width, resized.height, resized.rgba};
  EXPECT_TRUE(test_support::at(pic, 590, 625).all_near({37, 99, 235, 255}, 1)) << test_support::at(pic, 590, 625).describe();
  EXPECT_TRUE(test_support::at(pic, 610, 625).all_near({247, 247, 248, 255}, 1)) << test_support::at(pic, 610, 625).describe();
}

TEST_F(UiWindow, HeldFramesKeepWhatTheWindowLastShowed) {
  const ecs::Entity panel = app->world().spawn(ui_test::absolute(0, 0, 1000, 640), BackgroundColor{Color::srgb(1, 0, 0)});
  for (int i = 0; i < 3; ++i) app->update();
  const auto red = [](const window::Image& image) {
    const test_support::Picture picture{image.width, image.height, image.rgba};
    return test_support::region(picture, 100, 100, 900, 540);
  };
  const auto before = red(screenshot());
  ASSERT_GT(before.min[0], 200) << before.describe();
  ASSERT_LT(before.max[2], 40) << before.describe();

  // Held: the change is not drawn, and the screenshot (and the screen)
  // still show the frame presented before the hold.
  app->world().insert_resource(window::HoldWindowFrames{true});
  app->world().get_mut<BackgroundColor>(panel)->get().color = Color::srgb(0, 0, 1);
  for (int i = 0; i < 3; ++i) app->update();
  const auto held = red(screenshot());
  EXPECT_GT(held.min[0], 200) << "still red while held: " << held.describe();
  EXPECT_LT(held.max[2], 40) << held.describe();
  const test_support::Grab shown = test_support::grab_window(xvfb.display(), "ui probe");
  if (shown.width != 0) {
    const test_support::Picture on_screen{shown.width, shown.height, shown.rgba};
    const auto screen = test_support::region(on_screen, 100, 100, 900, 540);
    EXPECT_GT(screen.min[0], 200) << "nothing new was presented: " << screen.describe();
  }

  // Released: the next frame draws the change.
  app->world().insert_resource(window::HoldWindowFrames{false});
  for (int i = 0; i < 2; ++i) app->update();
  const auto after = red(screenshot());
  EXPECT_LT(after.max[0], 40) << "blue once released: " << after.describe();
  EXPECT_GT(after.min[2], 200) << after.describe();
}

TEST_F(UiWindow, HeldInterfaceKeepsItsLayoutUntilTheNextDrawnFrame) {
  const ecs::Entity panel = app->world().spawn(ui_test::absolute(0, 0, 1000, 640), BackgroundColor{Color::srgb(1, 0, 0)});
  for (int i = 0; i < 3; ++i) app->update();
  const auto width = [&] { return app->world().get<ComputedNode>(panel)->size.x; };
  ASSERT_NEAR(width(), 1000, 0.5);
  const auto region = [](const window::Image& image, int x0, int x1) {
    const test_support::Picture picture{image.width, image.height, image.rgba};
    return test_support::region(picture, x0, 100, x1, 540);
  };

  struct Step {
    const char* what;
    window::HoldWindowFrames hold;
    float want_width;
  };
  // The narrowing below is laid out only once the interface is no longer
  // held, whether or not the windows still are.
  const Step steps[] = {
      {"windows and interface held", {true, true}, 1000},
      {"windows held, interface laid out", {true, false}, 400},
      {"interface held without the windows is no hold", {false, true}, 400},
  };
  app->world().get_mut<Node>(panel)->get().width = Val::px(400);
  for (const Step& step : steps) {
    app->world().insert_resource(step.hold);
    for (int i = 0; i < 3; ++i) app->update();
    EXPECT_NEAR(width(), step.want_width, 0.5) << step.what;
  }

  // Back and forth: a hold with the interface changes nothing on screen, and
  // the first frame drawn after it shows what changed meanwhile.
  app->world().insert_resource(window::HoldWindowFrames{true, true});
  app->world().get_mut<Node>(panel)->get().width = Val::px(800);
  app->world().get_mut<BackgroundColor>(panel)->get().color = Color::srgb(0, 0, 1);
  for (int i = 0; i < 3; ++i) app->update();
  const auto held = region(screenshot(), 100, 380);
  EXPECT_GT(held.min[0], 200) << "still red while held: " << held.describe();
  EXPECT_NEAR(width(), 400, 0.5);
  app->world().insert_resource(window::HoldWindowFrames{});
  app->update();
  EXPECT_NEAR(width(), 800, 0.5);
  const auto shot = screenshot();
  const auto inside = region(shot, 100, 780);
  EXPECT_GT(inside.min[2], 200) << "blue once released: " << inside.describe();
  EXPECT_LT(inside.max[0], 40) << inside.describe();
  const auto beyond = region(shot, 820, 1000);
  EXPECT_LT(std::max(beyond.max[0], beyond.max[2]), 80) << "the background past the new width: " << beyond.describe();
}

TEST_F(UiWindow, ResizedByTheWindowSystem) {
  const probe::Scene scene = probe::build(app->world());
  for (int i = 0; i < 2; ++i) app->update();
  const std::string moved =
      test_support::run_with_display(xvfb.display(), "xdotool search --name 'ui probe' windowsize 1100 680 && echo ok");
  if (moved.find("ok") == std::string::npos) {
    if (test_support::under_ci()) FAIL() << "xdotool could not resize the window";
    GTEST_SKIP() << "xdotool is not available";
  }
  for (int i = 0; i < 20 && app->world().get<window::Window>(primary)->resolution.physical_width != 1100; ++i) {
    app->update();
  }
  EXPECT_EQ(app->world().get<window::Window>(primary)->resolution.physical_width, 1100u);
  app->update();
  EXPECT_EQ(app->world().get<ComputedNode>(scene.half)->size.x, 550);
  const std::string small =
      test_support::run_with_display(xvfb.display(), "xdotool search --name 'ui probe' windowsize 500 300 && echo ok");
  for (int i = 0; i < 10; ++i) app->update();
  EXPECT_GE(app->world().get<window::Window>(primary)->resolution.physical_width, 960u) << "held at its minimum";
  EXPECT_GE(app->world().get<window::Window>(primary)->resolution.physical_height, 600u);
}

TEST_F(UiWindow, BorderlessFullScreenCoversTheScreenAndWindowedComesBack) {
  const probe::Scene scene = probe::build(app->world());
  for (int i = 0; i < 2; ++i) app->update();
  const auto size = [&] {
    const auto& r = app->world().get<window::Window>(primary)->resolution;
    return std::pair{r.physical_width, r.physical_height};
  };
  app->world().get_mut<window::Window>(primary)->get().mode = window::WindowMode::BorderlessFullscreen;
  for (int i = 0; i < 30 && size() != std::pair{1920u, 1080u}; ++i) app->update();
  EXPECT_EQ(size(), (std::pair{1920u, 1080u})) << "the whole 1920 x 1080 screen";
  app->update();
  const window::Image full = screenshot();
  EXPECT_EQ(full.width, 1920u);
  EXPECT_EQ(app->world().get<ComputedNode>(scene.half)->size.x, 960) << "the layout follows the new size";

  app->world().get_mut<window::Window>(primary)->get().mode = window::WindowMode::Windowed;
  for (int i = 0; i < 30 && size() != std::pair{1000u, 640u}; ++i) app->update();
  EXPECT_EQ(size(), (std::pair{1000u, 640u})) << "the windowed size again";
}

TEST_F(UiWindow, ScaleFactorOverrideDoublesThePicture) {
  const probe::Scene scene = probe::build(app->world());
  app->world().get_mut<window::Window>(primary)->get().resolution.set_scale_factor_override(2.0f);
  app->update();
  const window::Window& w = *app->world().get<window::Window>(primary);
  EXPECT_EQ(w.resolution.physical_width, 2000u);
  EXPECT_FLOAT_EQ(w.resolution.width(), 1000) << "the logical size is kept";
  const ComputedNode& box = *app->world().get<ComputedNode>(scene.box);
  EXPECT_EQ(box.size, (Vec2{400, 200}));
  EXPECT_FLOAT_EQ(box.inverse_scale_factor, 0.5f);
  const window::Image image = screenshot();
  ASSERT_EQ(image.width, 2000u);
  ASSERT_EQ(image.height, 1280u);
  const test_support::Picture pic{image.width, image.height, image.rgba};
  EXPECT_TRUE(test_support::at(pic, 400, 300).all_near({255, 255, 255, 255}, 1)) << "box centre";
  EXPECT_TRUE(test_support::at(pic, 400, 201).all_near({218, 218, 223, 255}, 2)) << "a 1 px border is 2 px wide";
  EXPECT_TRUE(test_support::at(pic, 1400, 320).all_near({40, 40, 48, 255}, 2)) << "the rotated bar's centre";
}

}  // namespace
