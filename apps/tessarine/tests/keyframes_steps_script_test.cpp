// Scripted keyframe steps in the program's own window under Xvfb: a saved
// document whose only element has an "x" track keyed at frames 0 and 30.
// Steps switch the dock's page, move the playhead, select both keys and
// delete them; the state dump shows each change. A step that cannot run
// fails the run, and a malformed one keeps the script from loading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "saved_document_script.hpp"
#include "tessarine/state.hpp"
#include "test_support/paths.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

using program_test::line_of;

namespace fs = std::filesystem;
namespace kf = tsr_model::keyframes;

class KeyframeStepsScript : public program_test::SavedDocumentScript {
 protected:

  // A slide with a title and a rectangle whose "x" has keys at 0 and 30,
  // then an empty slide.
  fs::path save() {
    auto imported = tsr_model::import::tessarine_markdown(
        "# Keyed\n\n:: x: 100, y: 100, width: 400, height: 300\n[Shape](rectangle)\n\n---\n");
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    const auto& elements = studio->deck.slides.at(0).elements;
    EXPECT_FALSE(elements.empty());
    kf::NumKey first, second;
    first.frame = 0;
    first.value = 100;
    second.frame = 30;
    second.value = 700;
    const kf::Track track{kf::Body{kf::NumberTrack{{}, {first, second}, {}}},
                          kf::Address::property("x"), kf::Repeat::Hold};
    EXPECT_TRUE(
        kf::put(studio->props, tsr_model::props::Owner::element(elements.back().id), track));
    return save_document(imported.editor, studio);
  }
};

// The caret on the rectangle's object selects it; the steps then reach the
// timeline.
TEST_F(KeyframeStepsScript, StepsSwitchThePageSelectTheKeysAndDeleteThem) {
  const auto path = save();
  const auto result =
      run(R"([{"cursor":"\ufffc"},{"keyframes":{"tab":"curves","frame":30}},{"dump":"curves"},)"
          R"({"keyframes":{"select":{"lane":"x","frames":[0,30]}}},{"dump":"selected"},)"
          R"({"keyframes":{"command":"delete"}},{"dump":"deleted"}])",
          path);
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  ASSERT_GE(result.lines.size(), 7u) << ::testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines[1], "TSR_SCRIPT 2 ok keyframes \u00b7 2 commands");
  EXPECT_EQ(result.lines[3], "TSR_SCRIPT 4 ok keyframes \u00b7 0 commands");
  EXPECT_EQ(result.lines[5], "TSR_SCRIPT 6 ok keyframes \u00b7 1 commands");

  const std::string curves = dump("curves");
  const std::string dock = line_of(curves, "keyframes ");
  EXPECT_NE(dock.find(" \u00b7 frame 30 \u00b7 "), std::string::npos) << curves;
  EXPECT_NE(dock.find(" \u00b7 page curves \u00b7 "), std::string::npos) << curves;
  const std::string lane = line_of(curves, "  lane Element(");
  EXPECT_NE(lane.find("p:x \u00b7 number \u00b7 keys 0 30 \u00b7 "), std::string::npos) << curves;

  const std::string selected = dump("selected");
  const std::string sampled = line_of(selected, "keyframes sampled ");
  EXPECT_NE(sampled.find(" \u00b7 selection 2 keys"), std::string::npos) << selected;
  EXPECT_NE(sampled.find(" \u00b7 lane Element("), std::string::npos) << selected;
  EXPECT_NE(line_of(selected, "  lane Element(").find("keys 0* 30* \u00b7 "), std::string::npos)
      << selected;

  const std::string deleted = dump("deleted");
  EXPECT_EQ(line_of(deleted, "  lane "), "") << deleted;
  EXPECT_EQ(deleted.find("p:x"), std::string::npos) << deleted;
}

// On the empty slide no element is selected, so the selection cannot be
// made: the step fails, writes none of its commands (the playhead stays),
// and the run exits 1. (The caret's element follows in the next frame.)
TEST_F(KeyframeStepsScript, AStepThatCannotRunFailsTheRun) {
  const auto path = save();
  const auto result = run(
      R"([{"cursor":{"block":"---","offset":3}},{"wait":2},{"keyframes":{"frame":30,"select":{"lane":"x","frames":[0]}}},)"
      R"({"dump":"after"}])",
      path);
  EXPECT_EQ(result.code, 1) << ::testing::PrintToString(result.lines);
  ASSERT_GE(result.lines.size(), 3u) << ::testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines[2],
            R"(TSR_SCRIPT 3 FAIL {"keyframes":{"frame":30,"select":{"frames":[0],"lane":"x"}}}: )"
            "no element is selected (move the caret first)");
  const std::string after = dump("after");
  EXPECT_NE(line_of(after, "keyframes ").find(" \u00b7 frame 0 \u00b7 "), std::string::npos)
      << after;
  EXPECT_NE(after.find("\nslide 2/2 "), std::string::npos) << after;
}

TEST_F(KeyframeStepsScript, AMalformedStepKeepsTheScriptFromLoading) {
  const auto path = save();
  const auto result = run(R"([{"keyframes":{"command":"step"}}])", path);
  EXPECT_EQ(result.code, 2) << ::testing::PrintToString(result.lines);
  EXPECT_NE(
      stderr_text().find(R"(TSR_SCRIPT_RESULT fail: step 1 ({"keyframes":{"command":"step"}}): )"
                         "keyframes command step takes :N"),
      std::string::npos)
      << stderr_text();
  EXPECT_FALSE(fs::exists(folder / "out"));
}

}  // namespace
