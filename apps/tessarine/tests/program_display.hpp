// A test fixture for running the program itself under Xvfb: one display
// (1920 x 1080) for the whole suite, shared by its tests. Without a display
// the tests are skipped, except under CI, where that fails.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/screenshot.hpp"

namespace program_test {

// The whole of a file, or an empty text when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The dump line that starts with `start`, or an empty text.
inline std::string line_of(const std::string& dump, std::string_view start) {
  std::size_t at = 0;
  while (at < dump.size()) {
    const std::size_t end = std::min(dump.find('\n', at), dump.size());
    const std::string line = dump.substr(at, end - at);
    if (line.starts_with(start)) return line;
    at = end + 1;
  }
  return {};
}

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

  struct ProgramRun {
    std::vector<std::string> lines;
    int code = -1;
  };
  // Runs a shell line that starts the program on the suite's display (its
  // error output is the line's to redirect): the output lines that begin
  // with one of `prefixes`, and the program's exit code.
  static ProgramRun run_program(const std::string& command,
                               std::initializer_list<std::string_view> prefixes = {"TSR_SCRIPT"}) {
    std::istringstream stream(test_support::run_with_display(xvfb->display(), command + "; echo \"exit $?\""));
    ProgramRun run;
    for (std::string line; std::getline(stream, line);) {
      if (line.starts_with("exit ")) {
        run.code = std::stoi(line.substr(5));
        continue;
      }
      for (const auto prefix : prefixes)
        if (line.starts_with(prefix)) {
          run.lines.push_back(line);
          break;
        }
    }
    return run;
  }
  // A screenshot the program wrote; its pixels live as long as the test.
  test_support::Picture load_shot(const std::filesystem::path& file) {
    auto image = window::load_png(file);
    EXPECT_TRUE(image) << file << ": " << (image ? "" : image.error());
    if (!image) return {};
    const auto& kept = shots_.emplace_back(std::move(*image));
    return {kept.width, kept.height, kept.rgba};
  }

  std::deque<window::Image> shots_;
  static inline test_support::Xvfb* xvfb = nullptr;
  static inline bool started = false;
};

// A scripted run of the program per test, in a folder of the test's own
// that is the run's working and output folder and is removed afterwards.
class ScriptedProgram : public ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    folder = std::filesystem::path(::testing::TempDir()) /
             ("tsr-scripted-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (folder.empty()) return;
    // For a look at what a run left: TSR_KEEP names a folder to copy it to.
    if (const char* keep = std::getenv("TSR_KEEP"))
      std::filesystem::copy(folder, keep,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
  }

  // The program `exe` in a 1280 x 800 window, driven by `script`; its
  // output goes to `out` (the test's folder when empty), made afresh.
  ProgramRun run_script(const std::string& exe, const std::string& script, std::filesystem::path out = {}) {
    if (out.empty()) out = folder;
    if (out != folder) std::filesystem::remove_all(out);
    const std::string command = "cd '" + folder.string() + "' && " + exe + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' 2>/dev/null";
    return run_program(command);
  }
  // The statistics of a region of a picture the run wrote.
  test_support::RegionStats shot_region(const std::filesystem::path& file, int x0, int y0, int x1, int y1) {
    return test_support::region(load_shot(file), x0, y0, x1, y1);
  }
  // A picture the run wrote in the test's folder.
  test_support::Picture shot(const std::string& name) { return load_shot(folder / name); }
  // A file the run wrote, or an empty text.
  std::string read(const std::string& name) const { return read_file(folder / name); }
  // Exit code 0 and no failed step.
  static void expect_passed(const ProgramRun& run) {
    EXPECT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
    for (const auto& line : run.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  }

  std::filesystem::path folder;
};

}  // namespace program_test
