// Test fixtures for windows and pictures: an Xvfb display started for the
// test, Mesa's software Vulkan driver, and statistics over a rectangle of
// an RGBA picture, which is how rendering tests check pixels (with
// tolerances, never whole-picture digests).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_support {

// True when the CI environment variable is set: missing tools fail instead of skipping.
bool under_ci();

// Points the Vulkan loader at lavapipe, so results do not depend on the GPU.
void use_lavapipe();

// An Xvfb server on a free display it picks itself, at the given screen
// size, stopped on destruction.
class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { stop(); }
  // False when Xvfb is not installed or no display could be started.
  bool start(int width = 1920, int height = 1080);
  void stop();
  // ":90" and so on, once started.
  const std::string& display() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Runs a shell command and returns its standard output, whatever its exit
// status (empty when it cannot be started).
std::string output_of(const std::string& command);

// Runs a shell command with DISPLAY set and returns its standard output
// (empty when it fails).
std::string run_with_display(const std::string& display, const std::string& command);

// What the X server shows of the window named `name` (xwd from x11-apps):
// 8-bit RGBA rows, or empty sizes when it cannot be read.
struct Grab {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
Grab grab_window(const std::string& display, const std::string& name);

}  // namespace test_support
