// The code walkthrough's work on the slide, driven by step scripts: the
// program itself under Xvfb on the demo deck's code slide in step-editing
// mode, in a 1600 × 1000 window so the whole bar fits beside the code. Its
// dump lines, the overlay's nodes and shots.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class CodeOverlayScript : public program_test::ScriptedProgram {
 protected:
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // The logical rect of the first UI line of a dump that starts (after its
  // indent) with `head` and holds `has`.
  std::optional<Box> node(const std::string& dump, const std::string& head, const std::string& has = "") {
    std::istringstream lines(read(dump));
    for (std::string line; std::getline(lines, line);) {
      const auto start = line.find_first_not_of(' ');
      if (start == std::string::npos || line.compare(start, head.size(), head) != 0) continue;
      if (line.find(has) == std::string::npos) continue;
      const auto open = line.find('[', start);
      Box b;
      if (open != std::string::npos && std::sscanf(line.c_str() + open, "[%d,%d %dx%d]", &b.x, &b.y, &b.w, &b.h) == 4)
        return b;
    }
    return std::nullopt;
  }
  std::string mean_of(const std::filesystem::path& shot, const Box& b) {
    return shot_region(shot, b.x, b.y, b.x + b.w, b.y + b.h).describe();
  }
};

// Step editing on "fn main" after a first step, the preview at rest, in
// a 1600 × 1000 window (`window` sets another size and scale first).
std::string start(const char* window = R"js({"window":[1600,1000]})js") {
  return std::string("[") + window +
         R"js(,{"wait":3},{"cursor":{"block":"fn main","offset":3}},{"wait":3},)js"
    R"js({"action":"code-step:add"},{"wait":3},{"action":"code-edit"},{"wait":60},)js"
    R"js({"expect_dump":"code tokens \"fn\"@189,249 \"main\"@261,249 \"(\"@306,249 \")\"@324,249 \"{\"@360,249 "},)js";
}

// A click on "main" selects it in the editor and shows the bar; a drag
// over the tokens selects what they cover; H adds a highlight that one
// undo takes back; L adds a label whose text a double click lets the
// author type in place.
TEST_F(CodeOverlayScript, SelectOnTheStageTheBarAKeyAndALabelTypedInPlace) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      start() +
          R"js({"shot":"before"},{"stage_click":[261,249]},{"wait":3},)js"
          R"js({"expect_dump":"> caret 7 > selection from 3"},{"expect":"tip:Marks for the selected code on this step"},)js"
          R"js({"expect_dump":"stage gesture none"},{"dump":"bar"},{"shot":"bar"},)js"
          R"js({"stage_drag":{"from":[261,249],"to":[360,249]}},{"wait":3},{"expect_dump":"> caret 11 > selection from 3"},)js"
          R"js({"stage_click":[261,249]},{"wait":3},)js"
          R"js({"key":"h"},{"wait":3},{"expect_dump":"status \"Highlight on “main” from step 1\""},)js"
          R"js({"expect_dump":" highlight \"main\" · style box · steps 1–1"},)js"
          R"js({"action":"undo"},{"wait":3},{"expect_dump":" · marks 0 · versions 0"},)js"
          R"js({"key":"l"},{"wait":60},{"expect_dump":"code handles label "},{"expect_dump":" centre 465,249 size 80x38"},)js"
          R"js({"stage_double_click":[465,249]},{"wait":5},{"expect_dump":"status \"Type the label’s text · "},)js"
          R"js({"type":"Entry point"},{"wait":3},{"dump":"field"},{"shot":"field"},{"key":"enter"},{"wait":5},)js"
          R"js({"expect_dump":" · text \"Entry point\" · shown"},{"dump":"typed"},{"shot":"typed"},)js"
          R"js({"action":"undo"},{"wait":5},{"expect_dump":" · text \"Label\" · shown"}])js");
  expect_passed(r);
  // The bar over the dark slide: light where the slide was dark.
  const auto bar = node("bar.txt", "CodeOverlay,CodeHud [", "tip=\"Marks for the selected code on this step\"");
  ASSERT_TRUE(bar) << read("bar.txt");
  EXPECT_EQ(bar->h, 30);
  const Box inside{bar->x + 110, bar->y + 4, bar->w - 120, bar->h - 8};
  const auto before = shot_region(folder / "before.png", inside.x, inside.y, inside.x + inside.w, inside.y + inside.h);
  const auto shown = shot_region(folder / "bar.png", inside.x, inside.y, inside.x + inside.w, inside.y + inside.h);
  EXPECT_GT(shown.luminance(), before.luminance() + 100) << before.describe() << " / " << shown.describe();
  // The label field, at least 120 × 24, light over the label while typed
  // in; the label drawn in its place after Enter.
  const auto field = node("field.txt", "LabelField [", "\"Entry point\"");
  ASSERT_TRUE(field) << read("field.txt");
  EXPECT_GE(field->w, 120);
  EXPECT_GE(field->h, 24);
  EXPECT_FALSE(node("typed.txt", "LabelField [")) << "the field closes on Enter";
  const Box text{field->x + 4, field->y + 4, field->w - 8, field->h - 8};
  const auto typing = shot_region(folder / "field.png", text.x, text.y, text.x + text.w, text.y + text.h);
  const auto drawn = shot_region(folder / "typed.png", text.x, text.y, text.x + text.w, text.y + text.h);
  EXPECT_GT(typing.luminance(), 150) << typing.describe();
  EXPECT_LT(drawn.luminance(), typing.luminance() - 40) << drawn.describe() << " / " << typing.describe();
}

// The styles drop-down sends a styled highlight; the more menu opens 2 px
// below "⋯" at window scales 1 and 2; a click on the bar keeps the code
// selection (it never reaches the stage).
TEST_F(CodeOverlayScript, TheBarsMenusOpenBelowTheirButtonsAtScaleOneAndTwo) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    const std::string setup = scale == 1 ? start() : start(R"js({"window":[1900,1060]},{"scale_factor":2})js");
    const auto r = run_script(
        TSR_TESSARINE_EXE,
        setup + R"js({"stage_click":[261,249]},{"wait":3},{"click":"tip:Highlight styles"},{"wait":3},)js"
                R"js({"expect_dump":"> caret 7 > selection from 3"},{"click":"Glow"},{"wait":3},)js"
                R"js({"expect_dump":" highlight \"main\" · style glow · steps 1–1"},)js"
                R"js({"click":"tip:More"},{"wait":3},{"expect_dump":"popover open"},)js"
                R"js({"expect_dump":"> caret 7 > selection from 3"},{"dump":"more"}])js");
    expect_passed(r);
    const auto more = node("more.txt", "CodeOverlay,HudMenu [", "tip=\"More\"");
    const auto menu = node("more.txt", "PopIn,TabScope [");
    ASSERT_TRUE(more && menu) << read("more.txt");
    EXPECT_NEAR(menu->x, more->x, 1);
    EXPECT_NEAR(menu->y, more->y + more->h + 2, 1);
    EXPECT_NE(read("more.txt").find("## open menu (7 rows)\nAppears on This Step\nAppears on a New Step\n"),
              std::string::npos);
  }
}

// "Replace Earlier With…" opens the replace field under "main" with the
// language's placeholder; the typed "start" goes to the steps before step
// 1. There, "start" is only in the earlier code: a click on it says so and
// keeps the editor's selection.
TEST_F(CodeOverlayScript, ReplaceEarlierThenCodeOnlyInAnEarlierStep) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      start() +
          R"js({"stage_click":[261,249]},{"wait":3},{"click":"tip:More"},{"wait":3},{"click":{"text":"Replace Earlier With…","nth":1}},{"wait":5},)js"
          R"js({"expect_dump":"status \"Type what “main” was before · Enter replaces it in the earlier steps, Escape cancels\""},)js"
          R"js({"dump":"field"},{"type":"start"},{"wait":3},{"key":"enter"},{"wait":5},)js"
          R"js({"expect_dump":"status \"Replaced in the steps before step 1 · main\""},{"expect_dump":" · marks 0 · versions 1"},)js"
          R"js({"code_step":0},{"wait":60},{"expect_dump":"code shown \"fn start() {⏎"},)js"
          R"js({"expect_dump":"code tokens \"fn\"@189,249 \"start\"@270,249 "},)js"
          R"js({"stage_click":[270,249]},{"wait":3},)js"
          R"js({"expect_dump":"status \"“start” is only in an earlier step\u0027s code: select it in the inspector\u0027s Code at This Step\""},)js"
          R"js({"expect_dump":"> caret 7 > selection from 3"},)js"
          R"js({"key":"escape"},{"wait":5},{"expect_not":"Source Code"},{"dump":"done"}])js");
  expect_passed(r);
  // Escape ends step editing, and the Code Animations sheet with it.
  EXPECT_EQ(read("done.txt").find("code step editing"), std::string::npos) << read("done.txt");
  const auto field = node("field.txt", "ReplaceField [", "\"…\"");
  ASSERT_TRUE(field) << read("field.txt");
  EXPECT_EQ(field->w, 260);
  EXPECT_EQ(field->h, 28);
  // Under the selected "main" (its token's bottom, 8 units lower).
  // The stage's slide: its components are listed in the order the program
  // first used them, so the test looks for the marker alone.
  const auto bar = node("field.txt", "", "PreviewSlide");
  ASSERT_TRUE(bar);
  EXPECT_GT(field->y, bar->y + 60) << "below the first line of code";
}

}  // namespace
