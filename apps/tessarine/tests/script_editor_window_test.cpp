// The script editor in the program's own window under Xvfb, driven by a
// scripted run on a saved deck: a script added by command, its sheet opened,
// previewed on the slide, and closed again by Save and Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "test_support/region.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/scripts.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
namespace scripts = tsr_model::scripts;

class ScriptEditorWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / ("tsr-script-editor-window-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Saves the deck; gives its first slide's id and the item ids the
  // program will give two scripts added to that slide in turn.
  fs::path save(const char* markdown, std::uint64_t& slide, std::pair<std::uint64_t, std::uint64_t>& items) {
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    slide = studio->deck.slides.at(0).key;
    auto data = tessarine::document::storage::prepare(imported.editor, studio);
    EXPECT_TRUE(data) << (data ? "" : data.error());
    const fs::path path = dir_ / "deck.tessarine";
    namespace native = tessarine::document::storage::native;
    if (data) {
      EXPECT_TRUE(native::save(path, std::nullopt, 0, *data, native::Replace::No).has_value());
    }
    auto copy = studio->props.scratch();
    const auto owner = tsr_model::props::Owner::slide(slide);
    const scripts::NewScript script{scripts::TriggerSpec(scripts::Trigger::Click), "x", "", std::nullopt};
    items.first = scripts::add(copy, owner, script).value_or(0);
    items.second = scripts::add(copy, owner, script).value_or(0);
    return path;
  }

  // A playing preview keeps asking for frames, so a run that looks at one
  // goes frame by frame rather than waiting for the window to settle.
  std::vector<std::string> run(const std::string& script, const fs::path& document, int& code,
                               bool reactive = true) {
    const std::string command = "timeout 240 " + std::string(TSR_TESSARINE_EXE) +
                                (reactive ? " --reactive" : "") + " --window-size 1280x800 --out '" + (dir_ / "out").string() +
                                "' --script '" + script + "' '" + document.string() + "' 2>'" +
                                (dir_ / "stderr.log").string() + "'";
    auto result = run_program(command);
    code = result.code;
    return std::move(result.lines);
  }
  test_support::Picture shot(const std::string& name) { return load_shot(dir_ / "out" / (name + ".png")); }

  fs::path dir_;
};

TEST_F(ScriptEditorWindow, AScriptAddedByCommandOpensInItsSheetAndSaveAndCancelCloseIt) {
  std::uint64_t slide = 0;
  std::pair<std::uint64_t, std::uint64_t> items;
  const auto path = save("# Title\n\nSome text here\n\n---\n\n## Second\n", slide, items);
  const std::string s = std::to_string(slide);
  const std::string open_spin = "script-open:slide-" + s + ":" + std::to_string(items.first);
  const std::string add = R"({"action":"script-add:{\"owner\":\"slide:)" + s;
  const std::string script =
      "[" + add + R"(\",\"description\":\" Spin \",\"source\":\"fn run(ctx) {}\",\"trigger\":\"click\"}"},)" +
      R"({"expect_dump":"status \"Added script \u201c Spin \u201d\""},)" +
      R"({"action":")" + open_spin + R"("},{"expect":"On slide 1 \u201cTitle\u201d"},{"shot":"sheet"},)" +
      R"({"click":"Save"},{"wait":2},{"expect_not":"On slide 1 \u201cTitle\u201d"},{"shot":"closed"},)" +
      R"({"action":")" + open_spin + R"("},{"expect":"No problems"},{"click":"Cancel"},{"wait":2},)" +
      R"({"expect_not":"No problems"}])";
  int code = -1;
  const auto lines = run(script, path, code);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  const auto sheet = shot("sheet"), closed = shot("closed");
  // The panel is centred (760 × 560 in the 1280 × 800 window) over a scrim
  // that darkens the window around it; saving without changes closes it.
  EXPECT_GT(test_support::region(sheet, 300, 170, 700, 180).luminance(), 230.0) << "the panel";
  EXPECT_LT(test_support::region(sheet, 1030, 60, 1270, 100).luminance(),
            test_support::region(closed, 1030, 60, 1270, 100).luminance() - 5.0)
      << "the scrim beside the panel";
}

TEST_F(ScriptEditorWindow, ASourceTypedIntoTheSheetPlaysOnTheSlideByPreviewAndIsSaved) {
  std::uint64_t slide = 0;
  std::pair<std::uint64_t, std::uint64_t> items;
  const auto path = save("# Title\n\nSome text here\n", slide, items);
  const std::string s = std::to_string(slide);
  const std::string open_paint = "script-open:slide-" + s + ":" + std::to_string(items.first);
  const std::string add = R"({"action":"script-add:{\"owner\":\"slide:)" + s;
  const std::string script =
      "[" + add + R"(\",\"description\":\"Paint\",\"source\":\"fn run(ctx) {}\",\"trigger\":\"enter\"}"},)" +
      R"({"action":")" + open_paint + R"("},{"click":"fn run(ctx) {}"},{"key":"ctrl+a"},)" +
      R"({"type":"fn run(ctx) { ctx.slide.set_prop(\"background\", \"#ff0000\"); }"},{"wait":2},)" +
      R"({"click":{"text":"Preview","nth":1}},{"wait":20},{"expect_dump":"script preview running \u00b7 slide )" + s + R"( \u00b7 draft \u00b7 scripts 1"},{"shot":"preview"},{"click":"Save"},{"wait":2},{"expect_dump":"status \"Saved script \u201cPaint\u201d\""},)" +
      R"({"action":")" + open_paint + R"("},{"expect":"#ff0000"}])";
  int code = -1;
  const auto lines = run(script, path, code, false);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  // The draft plays on the slide beside the sheet, which stays open; the
  // document keeps its white slide until Save.
  const auto shown = test_support::region(shot("preview"), 202, 200, 255, 380);
  EXPECT_GT(shown.mean[0], 150.0) << "the previewed background";
  EXPECT_LT(shown.mean[1], 60.0) << "the previewed background";
  EXPECT_LT(shown.mean[2], 60.0) << "the previewed background";
  EXPECT_GT(test_support::region(shot("preview"), 60, 130, 160, 175).luminance(), 200.0) << "the thumbnail";
}

}  // namespace
