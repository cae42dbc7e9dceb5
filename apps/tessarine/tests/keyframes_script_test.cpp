// The keyframe timeline in the program's own window under Xvfb: a saved
// document whose shape's fill is stored white and keyed red at frame 0 and
// blue at frame 90. The preview shows the stored white until Ctrl+Alt+Y
// opens the timeline, then the playhead's red, and white again once it is
// closed; the dump reports the timeline and the lane.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "saved_document_script.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

namespace fs = std::filesystem;
namespace kf = tsr_model::keyframes;

class KeyframesScript : public program_test::SavedDocumentScript {
 protected:

  // A black slide with one large white rectangle whose fill has a colour
  // track.
  fs::path save() {
    auto imported = tsr_model::import::tessarine_markdown(
        "# Keyed\n\n:: fill: \"#ffffff\", x: 0, y: 0, width: 1920, height: "
        "1080\n[Shape](rectangle)\n");
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    const auto& slide = studio->deck.slides.at(0);
    studio->props.set(tsr_model::props::Target::slide(slide.key), "background",
                      tsr_model::props::PropValue::text("#000000"));
    const auto& elements = slide.elements;
    EXPECT_FALSE(elements.empty());
    kf::ColorKey red, blue;
    red.frame = 0;
    red.color = kf::Rgba(1, 0, 0, 1);
    blue.frame = 90;
    blue.color = kf::Rgba(0, 0, 1, 1);
    const kf::Track track{kf::Body{kf::ColorTrack{{red, blue}}}, kf::Address::property("fill"),
                          kf::Repeat::Hold};
    EXPECT_TRUE(
        kf::put(studio->props, tsr_model::props::Owner::element(elements.back().id), track));
    return save_document(imported.editor, studio);
  }

  test_support::Picture shot(const std::string& name) {
    return load_shot(folder / "out" / (name + ".png"));
  }
};

constexpr std::array<int, 4> kWhite{255, 255, 255, 255};
constexpr std::array<int, 4> kRed{255, 0, 0, 255};

// The slide's lower half in the preview (window pixels), which the
// rectangle covers; the open timeline takes 260 px from the work area, so
// the preview is smaller then.
test_support::RegionStats slide_middle(const test_support::Picture& p) {
  return test_support::region(p, 240, 180, 560, 280);
}
test_support::RegionStats slide_middle_over_timeline(const test_support::Picture& p) {
  return test_support::region(p, 350, 150, 570, 240);
}

TEST_F(KeyframesScript, TheTimelineShowsThePlayheadsColourUntilItIsClosed) {
  const auto path = save();
  const auto result =
      run(R"([{"shot":"stored"},{"key":"ctrl+alt+y"},{"shot":"keyed"},{"dump":"keyed"},)"
          R"({"key":"ctrl+alt+y"},{"shot":"closed"},{"dump":"closed"}])",
          path);
  ASSERT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);

  const auto stored = slide_middle(shot("stored"));
  const auto keyed = slide_middle_over_timeline(shot("keyed"));
  const auto closed = slide_middle(shot("closed"));
  EXPECT_TRUE(stored.all_near(kWhite, 3)) << stored.describe();
  EXPECT_TRUE(keyed.all_near(kRed, 3)) << keyed.describe();
  EXPECT_TRUE(closed.all_near(kWhite, 3)) << closed.describe();

  const std::string on = dump("keyed");
  EXPECT_NE(
      on.find(
          "keyframes on \u00b7 frame 0 \u00b7 paused \u00b7 auto-key off \u00b7 dock open 260px "
          "\u00b7 page "
          "keyframes \u00b7 zoom 6.0 px/frame \u00b7 scroll 0 \u00b7 transition side arrival\n"),
      std::string::npos)
      << on;
  EXPECT_NE(on.find("keyframes sampled yes \u00b7 0 issues"), std::string::npos) << on;
  const auto lane = on.find("  lane Element(");
  ASSERT_NE(lane, std::string::npos) << on;
  const std::string lane_line = on.substr(lane, on.find('\n', lane) - lane);
  EXPECT_NE(lane_line.find("p:fill \u00b7 color \u00b7 keys 0 90 \u00b7 at playhead #FF0000"),
            std::string::npos)
      << lane_line;
  EXPECT_NE(dump("closed").find("keyframes off \u00b7 frame 0"), std::string::npos);
}

}  // namespace
