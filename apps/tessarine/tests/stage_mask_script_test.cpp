// Mask mode as a user meets it in the program's window under Xvfb, on the
// deck of stage_crop_script.hpp: an ellipse mask on the picture edited with
// Return untouched, then trimmed by its right handle, and the heading
// clicked as the picture's matte.
#include "stage_crop_script.hpp"

namespace {

class StageMaskScript : public stage_modes_test::ModesScript {};

TEST_F(StageMaskScript, AHandleDragUpdatesTheMaskAndAClickPicksTheMatte) {
  if (stopped()) return;
  const auto result = run(
      R"({"stage_click":[960,540]},{"expect_dump":"element 2 Image"},)"
      R"({"prop":{"key":"mask","value":"ellipse"}},{"wait":3},{"action":"edit-mask"},)"
      R"({"expect_dump":"status \"Drag the mask or its handles \u00b7 Return applies \u00b7 Esc cancels\""},)"
      R"({"key":"enter"},{"expect_dump":"status \"Mask unchanged\""},)"
      R"({"action":"edit-mask"},{"stage_drag":{"from":"handle:right","by":[-200,0]}},{"wait":3},"shot",)"
      R"({"key":"enter"},{"expect_dump":"status \"Updated the mask\""},{"expect_dump":"mask edges left"},)"
      R"({"wait":3},"shot",{"action":"pick-matte"},)"
      R"({"expect_dump":"status \"Click the element to use as a matte \u00b7 Esc cancels\""},)"
      R"({"stage_click":[960,152]},{"expect_dump":"status \"Selected the matte source\""},"dump")");
  expect_passed(result);
  const std::string dump = read("step-24.txt");
  EXPECT_NE(dump.find("mask element 1 (alpha)"), std::string::npos) << dump.substr(0, 3000);
  // The trimmed ellipse no longer reaches the picture's right edge (slide
  // x 680..1240, y 330..750): near that edge the slide's white shows.
  const auto shot = load_shot(folder / "step-19.png");
  const auto box = slide_box(dump);
  ASSERT_TRUE(box);
  const float k = static_cast<float>((*box)[2]) / 1920.0f;
  const auto region = [&](float x0, float y0, float x1, float y1) {
    return test_support::region(shot, (*box)[0] + static_cast<int>(x0 * k), (*box)[1] + static_cast<int>(y0 * k),
                                (*box)[0] + static_cast<int>(x1 * k), (*box)[1] + static_cast<int>(y1 * k));
  };
  const auto inside = region(800, 520, 880, 560);
  const auto cut = region(1120, 520, 1200, 560);
  EXPECT_GT(inside.mean[0], inside.mean[1] + 120) << "the masked picture still shows: " << inside.describe();
  EXPECT_LT(std::abs(cut.mean[0] - cut.mean[1]), 20) << "the trimmed part is gone: " << cut.describe();
}

}  // namespace
