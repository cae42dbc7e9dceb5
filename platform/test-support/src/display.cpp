#include "test_support/display.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace test_support {

bool start_sdl_display(Xvfb& xvfb, int width, int height) {
  if (!xvfb.start(width, height)) {
    // The assertions return from the lambda; the test stops when the caller does.
    [] {
      if (under_ci()) FAIL() << "Xvfb could not be started";
      GTEST_SKIP() << "Xvfb is not available";
    }();
    return false;
  }
  use_lavapipe();
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return true;
}

bool require_tool(const std::string& tool) {
  const std::string probe = "command -v '" + tool + "' >/dev/null 2>&1";
  if (std::system(probe.c_str()) == 0) return true;
  [&] {
    if (under_ci()) FAIL() << tool << " is not installed";
    GTEST_SKIP() << tool << " is not installed";
  }();
  return false;
}

}  // namespace test_support
