// The assembled program in a real window under Xvfb, with shots of what the
// window shows: the fixture the shell's window tests share.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "tessarine/document/new_deck.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/node.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window_app.hpp"

namespace shell_test {

class ShellWindowTest : public ::testing::Test {
 protected:
  // Opens the new deck; fixtures with a document of their own override this
  // and call `open` themselves.
  void SetUp() override {
    if (!start_display()) return;
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    open(std::move(deck.document), std::move(studio));
  }
  void TearDown() override {
    if (app) ui_test::close_app(app);
  }

  // False (the test skipped or failed) without a display.
  bool start_display() {
    if (!test_support::start_sdl_display(xvfb, 1920, 1080)) return false;
    setenv("GPU_VALIDATION", "1", 1);
    return true;
  }

  // Assembles the program over the document; skips, or fails under CI,
  // without a Vulkan device that presents.
  void open(tsr_blocks::Editor editor, tessarine::state::Studio studio) {
    if (args.empty()) args = {"tessarine", "--window-size", "1280x800"};
    // The editor on a deck in hand, not the welcome screen.
    if (std::find(args.begin(), args.end(), "--new") == args.end()) args.insert(args.begin() + 1, "--new");
    const tessarine::StartUp start = tessarine::start_up(args);
    app.emplace();
    tessarine::assemble(*app, start, args, std::move(editor), std::move(studio));
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    app->add_systems(ecs::Update, "test::shot", [this](ecs::Commands commands) {
      if (pending) (void)tessarine::platform::native::save_shot(commands, *pending);
      pending.reset();
    });
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      app->update();
    }
  }

  // Frames until the condition holds, within a wall-clock bound that only
  // stops a program that never gets there.
  bool until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      frames(1);
    }
    return done();
  }

  // A few frames to settle, then a shot of the window, named by process so
  // copies of a test binary run side by side.
  std::optional<window::Image> shot(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                       (std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove(path);
    frames(6);
    pending = path;
    for (int i = 0; i < 10 && !std::filesystem::exists(path); ++i) app->update();
    auto image = window::load_png(path);
    if (!image) return std::nullopt;
    return *image;
  }

  static test_support::RegionStats region(const window::Image& image, int x0, int y0, int x1,
                                          int y1) {
    return test_support::region(test_support::Picture{image.width, image.height, image.rgba}, x0,
                                y0, x1, y1);
  }
  static test_support::RegionStats region(const window::Image& image, const ui::Rect& r) {
    return region(image, int(r.min.x), int(r.min.y), int(r.max.x), int(r.max.y));
  }

  test_support::Xvfb xvfb;
  std::vector<std::string> args;
  std::optional<ecs::App> app;
  std::optional<std::filesystem::path> pending;
};

}  // namespace shell_test
