// The settings as a user meets them: the program under Xvfb with its
// preferences file in a scratch folder, the settings opened as a dialog
// (`--settings-modal`) and as a window of their own, read through the
// state dump, the preferences file and screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

class SettingsScript : public program_test::ScriptedProgram {
 protected:
  // The program on `script` with the preferences file under the test's
  // folder (none with `file` false: HOME is the scratch folder instead).
  ProgramRun run(const std::string& script, bool modal, bool file = true) {
    prefs = folder / "prefs" / "settings.json";
    out = folder / "out";
    const std::string env = file ? "TESSARINE_SETTINGS='" + prefs.string() + "' "
                                 : "env -u TESSARINE_SETTINGS HOME='" + (folder / "home").string() + "' ";
    const std::string command = "cd '" + folder.string() + "' && " + env + std::string(TSR_TESSARINE_EXE) +
                                (modal ? " --settings-modal" : "") + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' 2>/dev/null";
    return run_program(command);
  }
  // The lines of a dump the run wrote that start with `prefix`.
  std::vector<std::string> dump_lines(const std::string& name, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream text(program_test::read_file(out / (name + ".txt")));
    for (std::string line; std::getline(text, line);)
      if (line.starts_with(prefix)) lines.push_back(line);
    return lines;
  }
  std::string settings_line(const std::string& name) {
    const auto lines = dump_lines(name, "settings ");
    return lines.size() == 1 ? lines.front() : "(" + std::to_string(lines.size()) + " settings lines)";
  }
  std::string windows_line(const std::string& name) {
    const auto lines = dump_lines(name, "windows ");
    return lines.size() == 1 ? lines.front() : "(" + std::to_string(lines.size()) + " windows lines)";
  }
  // The longest run of rows in column `x` (between `y0` and `y1`) that are
  // the selected tab button's colour (token 24, light #E3ECFD).
  int selected_run(const test_support::Picture& shot, int x, int y0, int y1) {
    int best = 0, run = 0;
    for (int y = y0; y < y1; ++y) {
      const auto px = test_support::region(shot, x, y, x + 1, y + 1);
      run = px.all_near({227, 236, 253, 255}, 6) ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }
  static std::string described(const ProgramRun& r) { return ::testing::PrintToString(r.lines); }

  fs::path prefs, out;
};

constexpr const char* kDefaults =
    "appearance auto \u00b7 interface text default \u00b7 vim off \u00b7 animate backgrounds off \u00b7 "
    "presenter window auto \u00b7 reduce motion system \u00b7 gray toolbar icons off";

TEST_F(SettingsScript, TheDialogGrowsWithTheTextSizeStoresItAndAnEscapeClosesThePickerFirst) {
  const auto r = run(
      R"([{"action":"settings"},{"wait":10},"dump","shot",)"
      R"({"expect":"General"},{"expect":"Webcam"},{"expect":"Presenter"},{"expect":"Account"},{"expect":"AI Models"},)"
      R"({"edit":{"key":"settings.interface-text-size","value":"large"}},{"wait":5},"dump","shot",)"
      R"({"edit":{"key":"settings.tab","value":"presenter"}},{"wait":3},{"picker":"settings.presenter.notes-size"},)"
      R"({"wait":8},{"expect_dump":"popover open"},{"key":"escape"},{"wait":3},"dump",)"
      R"({"key":"escape"},{"wait":3},"dump"])",
      true);
  ASSERT_EQ(r.code, 0) << described(r);
  EXPECT_EQ(settings_line("step-03"), std::string("settings dialog \u00b7 ") + kDefaults + " \u00b7 stored");
  EXPECT_EQ(settings_line("step-12"),
            "settings dialog \u00b7 appearance auto \u00b7 interface text large \u00b7 vim off \u00b7 animate "
            "backgrounds off \u00b7 presenter window auto \u00b7 reduce motion system \u00b7 gray toolbar icons off "
            "\u00b7 stored");
  const std::string file = program_test::read_file(prefs);
  EXPECT_NE(file.find("\"interface_text_size\": \"large\""), std::string::npos) << file;

  // The General button is 36 text px high: 36 px, then 45 px at 125 %. Its
  // column between the icon and the label, in the dialog centred on the
  // 1280 x 800 window.
  const auto before = load_shot(out / "step-04.png");
  const auto after = load_shot(out / "step-13.png");
  ASSERT_EQ(before.width, 1280);
  EXPECT_NEAR(selected_run(before, 202, 150, 260), 36, 1);
  EXPECT_NEAR(selected_run(after, 202, 150, 260), 45, 1);
  // The backdrop dims the document window around the panel; the panel is
  // the surface colour (token 2, #F7F7F8).
  const auto panel = test_support::region(after, 700, 620, 1100, 680);
  EXPECT_TRUE(panel.all_near({247, 247, 248, 255}, 4)) << panel.describe();

  // The first Escape closed the picker only, the second the dialog.
  EXPECT_TRUE(settings_line("step-21").starts_with("settings dialog \u00b7 ")) << settings_line("step-21");
  EXPECT_EQ(dump_lines("step-21", "presenting no \u00b7 popover closed").size(), 1u);
  EXPECT_TRUE(settings_line("step-24").starts_with("settings closed \u00b7 ")) << settings_line("step-24");
}

TEST_F(SettingsScript, TheWindowOpensOnceAndCtrlWClosesOnlyIt) {
  const auto r = run(
      R"([{"action":"settings"},{"wait":10},"dump",{"shot":{"name":"s","window":"Settings"}},)"
      R"({"action":"settings"},{"wait":5},"dump",{"in_window":"Settings"},{"key":"ctrl+w"},{"wait":5},"dump",)"
      R"({"in_window":"main"},{"action":"settings"},{"wait":5},{"close_window":"Settings"},{"wait":3},"dump",)"
      R"({"action":"settings"},{"wait":5},"dump"])",
      false);
  ASSERT_EQ(r.code, 0) << described(r);
  const std::string both =
      "windows 2: #1 \"Untitled - Tessarine\" (active \u00b7 document \"Untitled\") \u00b7 \"Settings\" (not a "
      "document window)";
  const std::string document = "windows 1: #1 \"Untitled - Tessarine\" (active \u00b7 document \"Untitled\")";
  EXPECT_EQ(windows_line("step-03"), both);
  EXPECT_EQ(settings_line("step-03"), std::string("settings window \u00b7 ") + kDefaults + " \u00b7 stored");
  EXPECT_EQ(windows_line("step-07"), both) << "a second request opens no other window";
  // Ctrl+W in the settings window closes it and leaves the document window.
  EXPECT_EQ(windows_line("step-11"), document);
  EXPECT_TRUE(settings_line("step-11").starts_with("settings closed \u00b7 ")) << settings_line("step-11");
  // The system's close button closes it too, and the next request opens a
  // new one.
  EXPECT_EQ(windows_line("step-17"), document);
  EXPECT_TRUE(settings_line("step-17").starts_with("settings closed \u00b7 ")) << settings_line("step-17");
  EXPECT_EQ(windows_line("step-20"), both);

  const auto shot = load_shot(out / "s.png");
  ASSERT_EQ(shot.width, 960);
  ASSERT_EQ(shot.height, 540);
  // The tab strip (token 3, white) under the buttons, the page (token 2)
  // below the rows, the selected General button (token 24) at the top.
  const auto strip = test_support::region(shot, 10, 300, 160, 520);
  EXPECT_TRUE(strip.all_near({255, 255, 255, 255}, 4)) << strip.describe();
  const auto page = test_support::region(shot, 600, 450, 940, 530);
  EXPECT_TRUE(page.all_near({247, 247, 248, 255}, 4)) << page.describe();
  EXPECT_NEAR(selected_run(shot, 40, 0, 120), 36, 1);
  // The rows' text is drawn: the Appearance row's labels hold dark ink.
  const auto row = test_support::region(shot, 200, 15, 940, 45);
  EXPECT_LT(row.min[0], 100) << row.describe();
}

TEST_F(SettingsScript, AScriptedRunWithoutTheVariableTouchesNoFile) {
  const auto r = run(R"([{"action":"settings"},{"wait":5},{"edit":{"key":"settings.interface-text-size","value":)"
                     R"("large"}},{"wait":5},"dump"])",
                     false, false);
  ASSERT_EQ(r.code, 0) << described(r);
  const std::string line = settings_line("step-05");
  EXPECT_TRUE(line.ends_with(" \u00b7 not stored (scripted run)")) << line;
  EXPECT_NE(line.find("interface text large"), std::string::npos) << line;
  EXPECT_FALSE(fs::exists(folder / "home" / "Library")) << "nothing under the home folder";
  EXPECT_FALSE(fs::exists(prefs));
}

TEST_F(SettingsScript, TheWebcamPageStoresTheCornerPickedAndListsWithoutACamera) {
  const auto r = run(
      R"([{"action":"settings"},{"wait":10},{"click":"Webcam"},{"wait":5},{"wait_ms":5000},{"wait":10},"dump","shot",)"
      R"({"picker":"settings.webcam.corner"},{"wait":8},{"click":"Top left"},{"wait":10},"dump","shot",)"
      R"({"click":"Start Preview"},{"wait":5},{"wait_ms":5000},{"wait":10},"dump","shot",)"
      R"({"picker":"settings.webcam.background"},{"wait":8},{"click":{"text":"Color","nth":1}},{"wait":10},"shot"])",
      true);
  ASSERT_EQ(r.code, 0) << described(r);
  const std::string file = program_test::read_file(prefs);
  const auto webcam = file.find("\"webcam\": {");
  ASSERT_NE(webcam, std::string::npos) << file;
  const auto end = file.find('}', webcam);
  const std::string member = file.substr(webcam, end - webcam);
  EXPECT_NE(member.find("\"corner\": \"top-left\""), std::string::npos) << member;
  EXPECT_NE(member.find("\"camera_id\": null"), std::string::npos) << member;

  // The page's own texts; the camera is listed off the main thread.
  const std::string page = program_test::read_file(out / "step-07.txt");
  EXPECT_NE(page.find("System default"), std::string::npos);
  EXPECT_NE(page.find("Camera preview is off"), std::string::npos);
  EXPECT_NE(page.find("Start Preview"), std::string::npos);
  bool cameras = false;
  for (const auto& entry : fs::directory_iterator("/dev"))
    cameras = cameras || entry.path().filename().string().starts_with("video");
  if (!cameras) {
    const bool said = page.find("No cameras found.") != std::string::npos ||
                      page.find("\"denied: ") != std::string::npos || page.find("\"failed: ") != std::string::npos ||
                      page.find("\"unsupported: ") != std::string::npos;
    EXPECT_TRUE(said) << page;
  }
  EXPECT_EQ(dump_lines("step-07", "webcam placement 0 \u00b7 feed idle").size(), 1u);
  // The corner picker's popover closed on the pick, the dialog stays.
  EXPECT_TRUE(settings_line("step-13").starts_with("settings dialog \u00b7 ")) << settings_line("step-13");

  // The page beside the tabs: the preview frame (token 5, light #ECECEF)
  // right of the controls, above its status text.
  const auto shot = load_shot(out / "step-08.png");
  ASSERT_EQ(shot.width, 1280);
  const auto frame = test_support::region(shot, 780, 180, 1080, 260);
  EXPECT_TRUE(frame.all_near({236, 236, 239, 255}, 4)) << frame.describe();

  // Start Preview in a scripted run: no prompt grants the camera, so the
  // feed's denied text shows, and the button offers to stop.
  const std::string started = program_test::read_file(out / "step-19.txt");
  EXPECT_NE(started.find("denied: Camera access has not been allowed for this session"), std::string::npos)
      << started;
  EXPECT_NE(started.find("Stop Preview"), std::string::npos);
  EXPECT_EQ(dump_lines("step-19", "webcam placement 0 \u00b7 feed failed \"denied: ").size(), 1u);

  // The colour background shows the Color row: the Slate preset (#2D3A50)
  // leads its swatches, under the Background row.
  const auto color = load_shot(out / "step-25.png");
  bool slate = false;
  for (int y = 330; y < 420 && !slate; y += 2)
    for (int x = 455; x < 520 && !slate; x += 2)
      slate = test_support::region(color, x, y, x + 4, y + 4).all_near({45, 58, 80, 255}, 6);
  EXPECT_TRUE(slate) << "no Slate swatch below the pickers";
  const std::string file_after = program_test::read_file(prefs);
  EXPECT_NE(file_after.find("\"background\": \"color\""), std::string::npos) << file_after;
}

TEST_F(SettingsScript, AnAppLinkWhileSignedOutOpensTheAccountPageOnce) {
  const auto r = run(
      R"([{"open_urls":["tessarine://open?doc=67e55044-10b1-426f-9247-bb680e5fe0c8"]},{"wait":10},"dump","shot",)"
      R"({"wait":20},"dump",{"key":"escape"},{"wait":10},"dump"])",
      true);
  ASSERT_EQ(r.code, 0) << described(r);
  EXPECT_TRUE(settings_line("step-03").starts_with("settings dialog \u00b7 ")) << settings_line("step-03");
  EXPECT_TRUE(settings_line("step-06").starts_with("settings dialog \u00b7 ")) << settings_line("step-06");
  // Closed, it stays closed: the link asked once.
  EXPECT_TRUE(settings_line("step-09").starts_with("settings closed \u00b7 ")) << settings_line("step-09");

  // The Account button (the fourth) is the selected one, General is not.
  const auto shot = load_shot(out / "step-04.png");
  ASSERT_EQ(shot.width, 1280);
  EXPECT_LT(selected_run(shot, 202, 150, 190), 10) << "General is not selected";
  EXPECT_NEAR(selected_run(shot, 202, 190, 400), 36, 1);
}

}  // namespace
