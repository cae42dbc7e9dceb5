// The Project Settings sheet driven by step scripts: the program itself
// under Xvfb at 1280 × 800 on the demo deck, its dump lines and shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "tsr_model/resources.hpp"

namespace {

class ProjectScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
  // The value a dump shows for a form field: the text after "key = ".
  static std::optional<std::string> field(const std::string& dump, const std::string& key) {
    const std::string head = "\n" + key + " = ";
    const auto at = dump.find(head);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + head.size();
    return dump.substr(from, dump.find('\n', from) - from);
  }
  // The texts of the cards a dump marks selected, in gallery order: each
  // card's line and the text lines under it, up to the next card.
  static std::vector<std::string> selected_cards(const std::string& dump) {
    std::vector<std::string> out;
    std::size_t at = dump.find("ThemeCard [");
    while (at != std::string::npos) {
      const std::size_t next = dump.find("ThemeCard [", at + 1);
      const std::string card = dump.substr(at, next == std::string::npos ? std::string::npos : next - at);
      const std::string head = card.substr(0, card.find('\n'));
      if (head.ends_with(" selected")) {
        const auto quote = card.find('"');
        out.push_back(quote == std::string::npos ? std::string() : card.substr(quote + 1, card.find('"', quote + 1) - quote - 1));
      }
      at = next;
    }
    return out;
  }
  // An asset root that is the shipped one with the theme preview pictures
  // the program writes into its "themes/previews/".
  std::filesystem::path preview_assets() {
    namespace fs = std::filesystem;
    const fs::path shipped = tsr_model::resources::asset_root();
    const fs::path root = folder / "assets";
    fs::create_directories(root / "themes");
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "themes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(shipped / "themes")) {
      if (entry.is_directory())
        fs::create_directory_symlink(entry.path(), root / "themes" / entry.path().filename());
      else
        fs::create_symlink(entry.path(), root / "themes" / entry.path().filename());
    }
    const auto wrote = run_program("TESSARINE_ASSETS='" + root.string() + "' " + TSR_TESSARINE_EXE +
                                       " --theme-previews '" + (root / "themes" / "previews").string() + "'",
                                   {"wrote"});
    EXPECT_EQ(wrote.code, 0);
    EXPECT_TRUE(fs::exists(root / "themes" / "previews" / "clear-0-large.webp"));
    return root;
  }
};

// Opening, the tabs once settled, a theme edit taken back by Cancel and
// kept by Apply. The theme is read back through the Overrides tab, whose
// theme section names it.
TEST_F(ProjectScript, OpensOnThemeCancelTakesTheThemeBackAndApplyKeepsIt) {
  if (stopped()) return;
  const std::string open = R"js({"action":"project-settings"},{"wait":3},)js";
  const auto edit = [](const std::string& name) {
    return R"js({"edit":{"key":"dk.theme.name","value":"clear"}},{"wait":3},{"dump":")js" + name + R"js("},)js";
  };
  const auto r = run(
      "[" + open +
      R"js({"expect_dump":"project settings open on Theme ("},)js"
      R"js({"expect_dump":" \u00b7 preview 3d on \u00b7 animated background on"},)js"
      R"js({"expect":"Project Settings"},{"expect":"Theme"},{"expect":"Overrides"},{"expect":"Presets"},)js"
      R"js({"expect":"Scripts"},{"expect":"Stats"},{"shot":"theme"},)js"
      R"js({"click":"Overrides"},{"wait":3},{"dump":"before"},)js" +
      edit("edited") +
      R"js({"click":"Cancel"},{"wait":3},{"expect_dump":"project settings closed"},)js" + open +
      R"js({"expect_dump":"project settings open on Overrides ("},{"dump":"cancelled"},)js" +
      edit("edited-again") +
      R"js({"click":"Apply"},{"wait":3},{"expect_dump":"project settings closed"},)js" + open +
      R"js({"dump":"applied"}])js");
  expect_passed(r);
  // The theme section's summary names the theme.
  const std::string key = "summary:dk-theme";
  const auto before = field(read("before.txt"), key);
  const auto edited = field(read("edited.txt"), key);
  ASSERT_TRUE(before && edited) << read("before.txt");
  EXPECT_EQ(*edited, "\"Clear\"");
  EXPECT_NE(*before, *edited);
  EXPECT_EQ(field(read("cancelled.txt"), key), before) << "Cancel took the theme back";
  EXPECT_EQ(field(read("edited-again.txt"), key), edited);
  EXPECT_EQ(field(read("applied.txt"), key), edited) << "Apply kept it";
  // Theme shows the preview area (token 0) right of the settings column,
  // below the slide's picture and its controls.
  const auto preview = shot_region(folder / "theme.png", 1100, 700, 1250, 790);
  EXPECT_TRUE(preview.all_near({233, 233, 236, 255}, 4)) << preview.describe();
}

// A tab without the preview: the column alone, centred, on the sheet's
// own background; Overrides brings "Clear All Overrides".
TEST_F(ProjectScript, PresetsHideThePreviewAndOverridesShowClearAllOverrides) {
  if (stopped()) return;
  const auto r = run(
      R"js([{"action":"project-settings"},{"wait":3},{"click":"Presets"},{"wait":3},{"shot":"presets"},)js"
      R"js({"expect_not":"Clear All Overrides"},{"click":"Overrides"},{"wait":3},{"expect":"Clear All Overrides"},)js"
      R"js({"shot":"overrides"},{"key":"escape"},{"wait":3},{"expect_dump":"project settings closed"}])js");
  expect_passed(r);
  const auto right = shot_region(folder / "presets.png", 1100, 600, 1250, 700);
  EXPECT_TRUE(right.all_near({247, 247, 248, 255}, 4)) << right.describe();
  const auto preview = shot_region(folder / "overrides.png", 1150, 650, 1250, 750);
  EXPECT_TRUE(preview.all_near({233, 233, 236, 255}, 4)) << preview.describe();
}

// The Theme tab: the Default card chosen, "Clear" clicked (the status,
// the selected card and the live picture change), Cancel taking it back and
// Apply keeping it; the sample pictures on the cards, and one shown large
// over the slide while the pointer rests on it. On the second slide the
// built-in look draws a dark band down the left edge that Clear lacks.
TEST_F(ProjectScript, AThemeCardChoosesTheThemeLiveCancelTakesItBackApplyKeepsIt) {
  if (stopped()) return;
  const auto root = preview_assets();
  const std::string open = R"js({"action":"project-settings"},{"wait":3},)js";
  const auto r = run_script(
      "TESSARINE_ASSETS='" + root.string() + "' " + TSR_TESSARINE_EXE,
      "[" + open +
          R"js({"expect":"Default"},{"expect":"Standard Tessarine styles"},{"expect":"Clear"},)js"
          R"js({"click":"Next preview slide"},{"settle":30},{"dump":"opened"},{"shot":"before"},)js"
          R"js({"click":"Clear"},{"settle":30},{"expect_dump":"status \"Theme: Clear\""},{"dump":"chosen"},)js"
          R"js({"shot":"chosen"},{"hover":[236,261]},{"settle":10},{"shot":"hovered"},)js"
          R"js({"hover":[400,600]},{"settle":10},{"shot":"left"},)js"
          R"js({"click":"Cancel"},{"wait":3},{"expect_dump":"project settings closed"},)js" +
          open + R"js({"settle":10},{"dump":"cancelled"},{"click":"Clear"},{"wait":3},{"click":"Apply"},{"wait":3},)js"
          R"js({"expect_dump":"project settings closed"},)js" +
          open + R"js({"settle":10},{"dump":"applied"}])js");
  expect_passed(r);
  EXPECT_EQ(selected_cards(read("opened.txt")), std::vector<std::string>{"Default"});
  EXPECT_EQ(selected_cards(read("chosen.txt")), std::vector<std::string>{"Clear"});
  EXPECT_EQ(selected_cards(read("cancelled.txt")), std::vector<std::string>{"Default"}) << "Cancel took it back";
  EXPECT_EQ(selected_cards(read("applied.txt")), std::vector<std::string>{"Clear"}) << "Apply kept it";

  // The live picture: the band at the slide's left edge goes with Clear.
  const auto band = shot_region(folder / "before.png", 603, 300, 611, 600);
  EXPECT_LT(band.luminance(), 60) << band.describe();
  const auto clear = shot_region(folder / "chosen.png", 603, 300, 611, 600);
  EXPECT_GT(clear.luminance(), 230) << clear.describe();
  // The slide's empty lower part stays white either way.
  const auto ground = shot_region(folder / "chosen.png", 700, 520, 1150, 620);
  EXPECT_TRUE(ground.all_near({255, 255, 255, 255}, 6)) << ground.describe();

  // The cards' samples are the written pictures: a title slide's dark
  // ground, then a light regular slide.
  const auto title = shot_region(folder / "chosen.png", 200, 242, 272, 250);
  EXPECT_LT(title.luminance(), 70) << title.describe();
  const auto regular = shot_region(folder / "chosen.png", 282, 270, 354, 280);
  EXPECT_GT(regular.luminance(), 200) << regular.describe();

  // Over Clear's first sample its large picture covers the white slide,
  // and goes when the pointer moves on.
  const auto large = shot_region(folder / "hovered.png", 620, 500, 1230, 620);
  EXPECT_LT(large.luminance(), 70) << large.describe();
  const auto gone = shot_region(folder / "left.png", 620, 500, 1230, 620);
  EXPECT_GT(gone.luminance(), 230) << gone.describe();
}

}  // namespace
