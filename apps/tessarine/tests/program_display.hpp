// A test fixture for running the program itself under Xvfb: one display
// (1920 x 1080) for the whole suite, shared by its tests. Without a display
// the tests are skipped, except under CI, where that fails.
#pragma once

#include <gtest/gtest.h>

#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace program_test {

class ProgramDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb = new test_support::Xvfb();
    started = test_support::start_sdl_display(*xvfb, 1920, 1080);
  }
  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override {
    if (!started) {
      if (test_support::under_ci()) FAIL() << "no X display";
      GTEST_SKIP() << "no X display";
    }
  }
  // For fixtures with a set-up of their own: whether this one stopped the test.
  bool stopped() const { return IsSkipped() || HasFatalFailure(); }

  static inline test_support::Xvfb* xvfb = nullptr;
  static inline bool started = false;
};

}  // namespace program_test
