// A tooltip showing when a sheet opens goes away with it, in the program's
// window under Xvfb: the real pointer (xdotool) rests on the toolbar's Light
// Table button until its tooltip is drawn, then the unsaved-changes card,
// the light table, the export sheet or the script sheet opens, and the
// tooltip's rectangle shows what the same sheet shows without a tooltip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

class SheetTooltipWindow : public program_test::ScriptedProgram {
 protected:
  void SetUp() override {
    ScriptedProgram::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("xdotool")) GTEST_SKIP() << "no xdotool";
  }

  // A run in `out` with the real pointer moved onto the Light Table button
  // once the script's "ready" dump is written.
  ProgramRun run_hovering(const std::string& script, const fs::path& out) {
    fs::remove_all(out);
    const std::string command = "cd '" + folder.string() + "' && " +
                                std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' > '" +
                                (folder / "log.txt").string() +
                                "' 2>/dev/null & pid=$!; "
                                "for i in $(seq 600); do [ -e '" +
                                (out / "ready.txt").string() +
                                "' ] && break; sleep 0.05; done; "
                                "wid=$(xdotool search --onlyvisible --name '^Untitled - "
                                "Tessarine$' 2>/dev/null | head -1); "
                                "xdotool mousemove --window \"$wid\" 1112 26 >/dev/null 2>&1; "
                                "wait $pid; echo \"exit $?\"; cat '" +
                                (folder / "log.txt").string() + "'";
    std::istringstream stream(test_support::run_with_display(xvfb->display(), command));
    ProgramRun run;
    for (std::string line; std::getline(stream, line);) {
      if (line.starts_with("exit ")) run.code = std::stoi(line.substr(5));
      if (line.starts_with("TSR_SCRIPT")) run.lines.push_back(line);
    }
    return run;
  }

  // The tooltip's bubble in a dump's UI tree: the node holding its
  // "Light Table" text and, in the next line, its chord.
  static std::optional<Box> bubble(const std::string& dump) {
    std::size_t text = 0;
    for (;; ++text) {
      text = dump.find("\"Light Table\" color=", text);
      if (text == std::string::npos) return std::nullopt;
      const auto next = dump.find('\n', text);
      const auto after = next == std::string::npos ? next : dump.find('\n', next + 1);
      if (next != std::string::npos &&
          dump.substr(next, after - next).find("\"Ctrl+4\"") != std::string::npos)
        break;
    }
    const auto line_start = dump.rfind('\n', dump.rfind('\n', text) - 1);
    if (line_start == std::string::npos) return std::nullopt;
    const auto open = dump.find('[', line_start);
    Box b;
    if (open == std::string::npos ||
        std::sscanf(dump.c_str() + open, "[%d,%d %dx%d]", &b.x, &b.y, &b.width, &b.height) != 4)
      return std::nullopt;
    return b;
  }

  test_support::RegionStats at(const fs::path& shot, const Box& b) {
    return shot_region(shot, b.x, b.y, b.x + b.width, b.y + b.height);
  }

  static double difference(const test_support::RegionStats& a, const test_support::RegionStats& b) {
    double most = 0;
    for (int c = 0; c < 3; ++c) {
      most = std::max(most, std::abs(a.mean[c] - b.mean[c]));
      most = std::max(most, std::abs(a.min[c] - b.min[c]));
    }
    return most;
  }
};

TEST_F(SheetTooltipWindow, OpeningASheetTakesAwayTheTooltipShowing) {
  if (stopped()) return;
  struct Case {
    const char* sheet;
    const char* setup;  // before the pointer comes
    const char* open;
    const char* shown;  // the dump's line for the open sheet
    const char* close;
  };
  const char* script_add =
      R"({"action":"script-add:{\"owner\":\"element:1\",\"description\":\"Spin\",\"source\":\"fn run(ctx) {}\",\"trigger\":\"click\"}"},)";
  const Case cases[] = {
      {"the unsaved-changes card", R"({"cursor":{"block":"Thank you","offset":0}},{"type":"x"},)",
       R"({"close_window":"main"})", "unsaved-changes dialog open",
       R"(,{"key":"escape"},{"wait":5})"},
      {"the light table", "", R"({"key":"ctrl+4"})", "light table open", ""},
      {"the export sheet", "", R"({"key":"ctrl+e"})", "export sheet open", ""},
      {"the script sheet", script_add, R"({"action":"script-open:element-1:16"})",
       "script modal open", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const std::string script = std::string("[") + c.setup +
                               R"({"wait":5},{"dump":"ready"},{"wait":120},)" +
                               R"({"shot":"tip"},{"dump":"tip"},)" + c.open +
                               R"(,{"wait":40},{"shot":"sheet"},{"dump":"sheet"})" + c.close + "]";
    const fs::path hovered = folder / "hovered", plain = folder / "plain";
    const auto with_tip = run_hovering(script, hovered);
    expect_passed(with_tip);
    // The display's pointer stays where the last run left it: away from
    // the toolbar for the run without a tooltip.
    (void)test_support::run_with_display(xvfb->display(), "xdotool mousemove 1000 600");
    const auto without = run_script(TSR_TESSARINE_EXE, script, plain);
    expect_passed(without);

    // The tooltip showed before the sheet opened, and only in the run
    // with the pointer on the button.
    const auto box = bubble(program_test::read_file(hovered / "tip.txt"));
    ASSERT_TRUE(box) << "no tooltip before the sheet opened";
    EXPECT_FALSE(bubble(program_test::read_file(plain / "tip.txt")))
        << "a tooltip without the pointer";
    EXPECT_GT(difference(at(hovered / "tip.png", *box), at(plain / "tip.png", *box)), 40)
        << "the tooltip is drawn: " << at(hovered / "tip.png", *box).describe() << " against "
        << at(plain / "tip.png", *box).describe();

    // With the sheet open its rectangle holds what the sheet shows there
    // without any tooltip.
    const std::string sheet = program_test::read_file(hovered / "sheet.txt");
    EXPECT_NE(sheet.find(c.shown), std::string::npos) << sheet.substr(0, 1500);
    EXPECT_FALSE(bubble(sheet)) << "the tooltip is still in the UI tree";
    const auto open_tip = at(hovered / "sheet.png", *box),
               open_plain = at(plain / "sheet.png", *box);
    EXPECT_LT(difference(open_tip, open_plain), 12)
        << "tooltip ink over the sheet: " << open_tip.describe() << " against "
        << open_plain.describe();
  }
}

}  // namespace
