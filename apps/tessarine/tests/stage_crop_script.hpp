// The stage modes' scripted runs: the program under Xvfb on a deck with a
// heading and one red picture moved to the slide's centre, written into the
// test's own folder at run time and opened with `new_window` {"import": …}.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace stage_modes_test {

class ModesScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    folder = std::filesystem::path(::testing::TempDir()) /
             ("tsr-stage-crop-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    window::Image red;
    red.width = 400;
    red.height = 300;
    red.rgba.resize(std::size_t{400} * 300 * 4);
    for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
      red.rgba[i] = 220;
      red.rgba[i + 1] = 20;
      red.rgba[i + 2] = 20;
      red.rgba[i + 3] = 255;
    }
    ASSERT_TRUE(window::save_png(red, folder / "red.png"));
    deck = folder / "crop.md";
    std::ofstream out(deck);
    // The option line moves the picture from its layout slot to the
    // slide's centre.
    out << "# Cropping\n\n::x: 570, y: 79\n![](" << (folder / "red.png").string() << ")\n";
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  program_test::ProgramDisplay::ProgramRun run(const std::string& steps) {
    const std::string script = R"([{"new_window":{"import":")" + deck.string() + R"("}},{"wait":10},)" + steps + "]";
    const std::string command = "cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1280x800 --out '" + folder.string() + "' --script '" + script +
                                "' 2>/dev/null";
    return run_program(command);
  }

  std::string read(const std::string& name) {
    std::ifstream file(folder / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void expect_passed(const program_test::ProgramDisplay::ProgramRun& result) {
    EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
    for (const auto& line : result.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  }

  // The crop insets of the dump's picture line: left, top, right, bottom.
  std::optional<std::array<float, 4>> insets(const std::string& dump) {
    const std::string key = "\u00b7 crop left ";
    const auto at = dump.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::array<float, 4> out{};
    if (std::sscanf(dump.c_str() + at + key.size(), "%f top %f right %f bottom %f", &out[0], &out[1], &out[2],
                    &out[3]) != 4)
      return std::nullopt;
    return out;
  }
  struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Frame> frame(const std::string& dump) {
    const std::string key = "element frame centre ";
    const auto at = dump.find(key);
    if (at == std::string::npos) return std::nullopt;
    Frame f;
    if (std::sscanf(dump.c_str() + at + key.size(), "%f,%f size %fx%f", &f.x, &f.y, &f.width, &f.height) != 4)
      return std::nullopt;
    return f;
  }

  // The preview slide's node in a dump: left, top, width, height.
  std::optional<std::array<int, 4>> slide_box(const std::string& dump) {
    const auto at = dump.find("PreviewSlide,");
    if (at == std::string::npos) return std::nullopt;
    const auto open = dump.find('[', at);
    std::array<int, 4> r{};
    if (open == std::string::npos ||
        std::sscanf(dump.c_str() + open + 1, "%d,%d %dx%d", &r[0], &r[1], &r[2], &r[3]) != 4)
      return std::nullopt;
    return r;
  }

  std::filesystem::path folder;
  std::filesystem::path deck;
};

}  // namespace stage_modes_test
