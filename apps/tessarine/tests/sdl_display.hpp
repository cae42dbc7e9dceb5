// A virtual X display with SDL's video started on it, for tests of the
// window layer's clipboard without a window of the program.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace program_test {

class SdlDisplay {
 public:
  SdlDisplay() = default;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;
  ~SdlDisplay() {
    if (started_) SDL_Quit();
  }

  // Starts both; without Xvfb the test is skipped (failed under CI).
  // The caller goes on only when `started()`.
  void start() {
    if (!xvfb_.start(320, 200)) {
      if (test_support::under_ci()) FAIL() << "Xvfb could not be started";
      GTEST_SKIP() << "Xvfb is not available";
    }
    setenv("DISPLAY", xvfb_.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    started_ = true;
  }
  bool started() const { return started_; }

 private:
  test_support::Xvfb xvfb_;
  bool started_ = false;
};

}  // namespace program_test
