// The in-window menu as a user meets it: the program under Xvfb on the demo
// deck, the Menu button and the title opening their menus, menu steps by
// path, the keyboard shortcut list, the toolbar's context menu and F10.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "program_display.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

class MenuScript : public program_test::ProgramDisplay {
 protected:
  // The result lines and the exit code.
  std::pair<std::vector<std::string>, int> run(const std::string& script) {
    out = std::filesystem::path(::testing::TempDir()) / "tsr-menu-script";
    std::filesystem::remove_all(out);
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script +
                                "' 2>/dev/null";
    auto result = run_program(command);
    return {std::move(result.lines), result.code};
  }
  std::string file(const std::string& name) {
    std::ifstream in(out / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  test_support::RegionStats menu_area(const std::string& shot, int x0 = 24, int x1 = 168, int y0 = 60) {
    const auto image = window::load_png(out / shot);
    if (!image) {
      ADD_FAILURE() << shot << ": " << image.error();
      return {};
    }
    pictures.push_back(image->rgba);
    return test_support::region(test_support::Picture{image->width, image->height, pictures.back()},
                                x0, y0, x1, 280);
  }

  std::filesystem::path out;
  std::vector<std::vector<std::uint8_t>> pictures;
};

TEST_F(MenuScript, TheMenusOpenChooseAndList) {
  const auto [lines, code] = run(
      R"js(["shot",{"click":"tip:Menu"},{"expect":"File"},{"expect_dump":"presenting no · popover open"},"shot",)js"
      R"js({"key":"escape"},{"expect_dump":"presenting no · popover closed"},"shot",)js"
      R"js({"click":"Tessarine, drawn by tsr_ecs"},{"expect":"Save As…"},{"key":"escape"},)js"
      R"js({"menu":"View > Status Bar"},{"expect":"Saved"},"dump",)js"
      R"js({"menu":"Help > Keyboard Shortcuts"},{"expect":"Ctrl+S  Save"},{"key":"escape"},)js"
      R"js({"right_click":"tip:Menu"},{"expect":"Command Palette…"},{"key":"escape"},)js"
      R"js({"key":"F10"},{"expect_dump":"presenting no · popover open"},{"expect":"Edit"},"shot",)js"
      R"js({"key":"escape"},{"menu":"Nowhere > Else"}])js");
  EXPECT_EQ(code, 1) << ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(
      lines.back(),
      R"(TSR_SCRIPT_FAILED step 26 {"menu":"Nowhere > Else"}: no menu item "Nowhere > Else" (paths read "File > Save"))")
      << ::testing::PrintToString(lines);
  for (const auto& line : lines) {
    if (line.find("Nowhere > Else") == std::string::npos &&
        !line.starts_with("TSR_SCRIPT_RESULT")) {
      EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
    }
  }

  const std::string dump = file("step-14.txt");
  EXPECT_NE(dump.find("## menus ("), std::string::npos);
  EXPECT_NE(dump.find("the toolbar's menu button)"), std::string::npos);
  EXPECT_NE(dump.find("\nView > Status Bar  [x]\n"), std::string::npos);
  EXPECT_NE(dump.find("\nFile > Save  Ctrl+S\n"), std::string::npos);

  // The navigator column's plain left edge (left of the slide numbers,
  // below the header) before and after; the menu's light panel with its dark titles over the
  // column while open.
  const auto before = menu_area("step-01.png", 2, 14, 95);
  const auto open = menu_area("step-05.png");
  const auto closed = menu_area("step-08.png", 2, 14, 95);
  EXPECT_TRUE(before.all_near({247, 247, 248, 255}, 3)) << before.describe();
  EXPECT_TRUE(closed.all_near({247, 247, 248, 255}, 3)) << closed.describe();
  EXPECT_GT(open.mean[0], 235) << open.describe();
  EXPECT_LT(open.min[0], 120) << "the menu's titles: " << open.describe();
  EXPECT_GT(open.max[0], 250) << "the panel is lighter than the column: " << open.describe();
  // F10 opens the same menu at the Menu button.
  const auto by_key = menu_area("step-24.png");
  EXPECT_GT(by_key.mean[0], 235) << by_key.describe();
  EXPECT_LT(by_key.min[0], 120) << "the menu's titles: " << by_key.describe();
  EXPECT_GT(by_key.max[0], 250) << by_key.describe();
}

// File > Share > Publish Presentation in a build without a configured
// cloud: the refusal on the status line, nothing sent.
TEST_F(MenuScript, PublishingWithoutACloudSaysSo) {
  for (const char* name : {"TESSARINE_CLOUD_URL", "TESSARINE_SUPABASE_URL", "TESSARINE_CLOUD_SIGNING_SEED"})
    unsetenv(name);
  const auto [lines, code] = run(
      R"js([{"menu":"File > Share > Publish Presentation"},)js"
      R"js({"expect_dump":"status \"Vandrel Cloud is unavailable.\" (error)"},"shot"])js");
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  // The status bar's middle shows the sentence in the error colour; its
  // plain stretch to the left has no colour.
  const auto image = window::load_png(out / "step-03.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture shot{image->width, image->height, image->rgba};
  const auto message = test_support::region(shot, 560, 780, 745, 797);
  EXPECT_GT(message.max[0], 170) << message.describe();
  EXPECT_LT(message.min[1], 120) << "red letters: " << message.describe();
  const auto plain = test_support::region(shot, 300, 780, 500, 797);
  EXPECT_GT(plain.min[1], 200) << plain.describe();
  for (const auto& line : lines) {
    if (!line.starts_with("TSR_SCRIPT_RESULT")) {
      EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
    }
  }
}

}  // namespace
