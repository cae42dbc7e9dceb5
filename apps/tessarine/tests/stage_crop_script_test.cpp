// Crop mode as a user meets it in the program's window under Xvfb: a deck
// with a heading and one red picture, imported at run time. A double click
// on the picture starts the crop, the right handle dragged in shows the cut
// part as a faint ghost, Return applies and one Undo restores everything;
// Reset Crop and Crop without a selection say what they did.
#include "stage_crop_script.hpp"

namespace {

class StageCropScript : public stage_modes_test::ModesScript {};

TEST_F(StageCropScript, ADoubleClickCropsTheHandleTrimsReturnAppliesAndUndoRestores) {
  if (stopped()) return;
  const auto result = run(
      R"("dump",{"stage_double_click":[960,540]},)"
      R"({"expect_dump":"status \"Crop: Shift-drag locks aspect \u00b7 arrows pan \u00b7 Return applies \u00b7 Esc cancels\""},)"
      R"({"expect_dump":"crop mode on"},)"
      R"({"stage_drag":{"from":"handle:right","by":[-200,0]}},{"wait":3},"shot","dump",)"
      R"({"key":"enter"},{"expect_dump":"status \"Cropped\""},{"expect_dump":"crop mode off"},{"wait":3},"shot","dump",)"
      R"({"action":"undo"},{"wait":3},"dump")");
  expect_passed(result);
  EXPECT_NE(read("step-03.txt").find("crop mode off"), std::string::npos);
  const std::string during = read("step-10.txt");
  const std::string applied = read("step-16.txt");
  const std::string undone = read("step-19.txt");
  EXPECT_NE(during.find("crop mode on"), std::string::npos) << during.substr(0, 3000);
  EXPECT_NE(during.find("\u00b7 changed"), std::string::npos);
  const auto cut = insets(applied);
  ASSERT_TRUE(cut) << applied.substr(0, 3000);
  EXPECT_GT((*cut)[2], 1) << "a right inset";
  EXPECT_EQ((*cut)[0], 0);
  const auto restored = insets(undone);
  ASSERT_TRUE(restored) << undone.substr(0, 3000);
  EXPECT_EQ((*restored)[2], 0) << "one Undo restores the insets";
  const auto f0 = frame(during);  // the picture, still as it was
  const auto f1 = frame(applied);
  const auto f2 = frame(undone);
  ASSERT_TRUE(f0 && f1 && f2);
  EXPECT_NEAR(f1->width, f0->width - 200, 2) << "the element shrinks to the window";
  EXPECT_NEAR(f2->width, f0->width, 1) << "and Undo gives its size back";
  EXPECT_NEAR(f2->x, f0->x, 1) << "and its position";

  // While cropping, the cut strip right of the window shows the picture
  // faintly; once applied the strip is the slide's own background.
  const auto during_shot = load_shot(folder / "step-09.png");
  const auto applied_shot = load_shot(folder / "step-15.png");
  const auto box = slide_box(during);
  ASSERT_TRUE(box) << during.substr(during.find("## ui"), 4000);
  const float k = static_cast<float>((*box)[2]) / 1920.0f;
  const auto at = [&](float x, float y) {
    return std::pair<int, int>{(*box)[0] + static_cast<int>(x * k), (*box)[1] + static_cast<int>(y * k)};
  };
  // The strip: between the new right edge and the old one, at mid height.
  const float right = f0->x + f0->width / 2;
  const auto [sx0, sy0] = at(right - 170, f0->y - 20);
  const auto [sx1, sy1] = at(right - 30, f0->y + 20);
  const auto [kx0, ky0] = at(f0->x - f0->width / 2 + 30, f0->y - 20);
  const auto [kx1, ky1] = at(f0->x - f0->width / 2 + 80, f0->y + 20);
  const auto ghost = test_support::region(during_shot, sx0, sy0, sx1, sy1);
  const auto kept = test_support::region(during_shot, kx0, ky0, kx1, ky1);
  const auto gone = test_support::region(applied_shot, sx0, sy0, sx1, sy1);
  EXPECT_GT(kept.mean[0], kept.mean[1] + 120) << "the kept part in full: " << kept.describe();
  EXPECT_GT(ghost.mean[0], ghost.mean[1] + 15) << "a reddish ghost: " << ghost.describe();
  EXPECT_LT(ghost.mean[0] - ghost.mean[1], kept.mean[0] - kept.mean[1] - 60) << "fainter than the kept part";
  EXPECT_LT(std::abs(gone.mean[0] - gone.mean[1]), 15) << "no picture once applied: " << gone.describe();
}

TEST_F(StageCropScript, ResetCropRemovesTheCropAndCropWantsAPicture) {
  if (stopped()) return;
  const auto result = run(
      R"({"stage_double_click":[960,540]},{"expect_dump":"crop mode on"},)"
      R"({"stage_drag":{"from":"handle:right","by":[-150,0]}},{"key":"enter"},{"expect_dump":"status \"Cropped\""},)"
      R"({"action":"reset-crop"},{"expect_dump":"status \"Removed the crop\""},)"
      R"({"action":"reset-crop"},{"expect_dump":"status \"The picture is not cropped\""},)"
      R"({"stage_click":[1900,1070]},{"key":"escape"},{"expect_dump":"element none"},)"
      R"({"action":"crop"},{"expect_dump":"status \"Select a picture to crop it\""})");
  expect_passed(result);
}

}  // namespace
