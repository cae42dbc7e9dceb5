// Crop mode in the stage modes' headless world (stage_crop_world.hpp):
// entering, handles, applying as one undo step, the automatic ends, the
// refusals, the preview's ghost, the overlay and Remove Mask.
#include "stage_crop_world.hpp"

namespace {

using namespace stage_modes_test;

// The picture is 400 by 300 around (300, 250), so it spans 100 to 500 across and 100 to 400 down.
// Most drags in the tests below start from these edges.
TEST(StageCrop, ADoubleClickOnThePictureStartsCropAndReturnLeavesItUnchanged) {
  CropWorld w;
  w.frame(300, 250, true, false, 1.0);
  w.frame(300, 250, false);
  w.frame(300, 250, true, false, 0.1);
  w.frame(300, 250, false);
  ASSERT_TRUE(w.st().crop) << w.status();
  EXPECT_EQ(w.status(), "Crop: Shift-drag locks aspect \u00b7 arrows pan \u00b7 Return applies \u00b7 Esc cancels");
  EXPECT_TRUE(w.st().focused);
  EXPECT_FALSE(w.session().editor_focus) << "the picture's double click crops rather than typing";
  EXPECT_TRUE(crop::describe(w.st().crop).starts_with("crop mode on " + std::to_string(w.picture) +
                                                      ": rectangle centre 300,250 size 400x300"))
      << crop::describe(w.st().crop);
  // Read after the crop has started, so the comparison covers Return alone. An untouched window
  // must end the mode without a single property write.
  const auto revision = w.session().props.revision();
  w.press(KeyCode::Enter);
  EXPECT_FALSE(w.st().crop);
  EXPECT_EQ(w.status(), "Crop unchanged");
  EXPECT_EQ(w.session().props.revision(), revision) << "nothing written";
  EXPECT_EQ(crop::describe(w.st().crop), "crop mode off");
}

// Pulling the right edge from 500 to 300 hides 200 of 400 units, a right inset of 50 percent. The
// kept part is 200 wide and its centre moves from 300 to 200, which is stored as an x offset of
// -100.
TEST(StageCrop, AHandleDragAppliesAsOneUndoStepOfInsetsSizeAndPosition) {
  CropWorld w;
  w.start();
  // The right handle sits on the frame's right edge at mid height.
  w.drag(500, 250, 300, 250);
  ASSERT_TRUE(w.st().crop);
  EXPECT_NE(crop::describe(w.st().crop).find("insets left 0.0 top 0.0 right 50.0 bottom 0.0 \u00b7 changed"),
            std::string::npos)
      << crop::describe(w.st().crop);
  w.press(KeyCode::Enter);
  EXPECT_EQ(w.status(), "Cropped");
  EXPECT_DOUBLE_EQ(w.num("crop.right").value_or(0), 50);
  EXPECT_FALSE(w.num("crop.left"));
  EXPECT_DOUBLE_EQ(w.num("width").value_or(0), 200);
  EXPECT_DOUBLE_EQ(w.num("height").value_or(0), 300);
  EXPECT_DOUBLE_EQ(w.num("x").value_or(0), -100) << "the kept half stays where it was seen";
  // The centre did not move vertically, so no y is written, and the zero left inset is likewise
  // left out. The height is written although it is still 300.
  EXPECT_FALSE(w.num("y"));
  const auto lines = crop::describe_element(w.studio(), w.picture);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("crop left 0.00 top 0.00 right 50.00 bottom 0.00"), std::string::npos)
      << lines.front();
  (void)tessarine::actions::perform(w.world, Command(Kind::Undo));
  // One Undo has to clear the inset, the size and the position together. Had they been written as
  // separate steps, some of them would still be set here.
  EXPECT_FALSE(w.num("crop.right"));
  EXPECT_FALSE(w.num("width"));
  EXPECT_FALSE(w.num("height"));
  EXPECT_FALSE(w.num("x"));
}

TEST(StageCrop, HandlesStopAtSixteenUnitsAndAtTheImageEdges) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    float width, height;
  };
  // Each drag begins on a handle and goes far beyond the limit. The right edge taken to -300 would
  // give a width of -400 and is held at 16. The left edge pulled outwards to -500 stays at 100,
  // because an uncropped picture has nothing hidden there to reveal.
  const Case cases[] = {
      {"right past the left edge", 500, 250, -300, 250, 16, 300},
      {"bottom past the top", 300, 400, 300, -900, 400, 16},
      {"left outwards stops at the image", 100, 250, -500, 250, 400, 300},
  };
  for (const auto& c : cases) {
    // A new world for each case, so that one case's window is not the starting point of the next.
    CropWorld w;
    w.start();
    w.drag(c.x0, c.y0, c.x1, c.y1);
    ASSERT_TRUE(w.st().crop) << c.name;
    const auto size = w.st().crop->edit.size();
    EXPECT_NEAR(size.x, c.width, 0.01) << c.name;
    EXPECT_NEAR(size.y, c.height, 0.01) << c.name;
  }
}

TEST(StageCrop, AWindowDraggedToTheImageEdgesRemovesAllFourCropKeys) {
  // The slide's layer holds its crop as fractions while the element's properties hold percentages,
  // so 0.25 here and 25 below describe the same inset.
  CropWorld w({{800, 600}, true, {0.25f, 0.1f, 0.25f, 0.1f}});
  for (const auto* key : {"crop.left", "crop.right"}) w.session().props.set(Target::element(w.picture), key, PropValue::number(25));
  for (const auto* key : {"crop.top", "crop.bottom"}) w.session().props.set(Target::element(w.picture), key, PropValue::number(10));
  w.refresh();
  w.start();
  // The visible 400 units are what remains after hiding a quarter on each side, so the whole
  // picture is 400 / 0.5 = 800 wide.
  const auto whole = w.st().crop->edit.image;
  EXPECT_NEAR(whole.max.x - whole.min.x, 800, 0.1) << "the hidden parts extend the picture";
  w.drag(100, 100, -1000, -1000);  // top-left corner
  w.drag(500, 400, 2000, 2000);    // bottom-right corner
  // Both corners were dragged well past the picture, and the window must stop exactly on its
  // edges. All insets are then zero, and applying removes the keys instead of storing zeros.
  ASSERT_TRUE(w.st().crop->edit.visible == whole);
  w.press(KeyCode::Enter);
  EXPECT_EQ(w.status(), "Cropped");
  for (const auto* key : {"crop.left", "crop.top", "crop.right", "crop.bottom"}) EXPECT_FALSE(w.num(key)) << key;
  EXPECT_DOUBLE_EQ(w.num("width").value_or(0), 800);
}

TEST(StageCrop, APressOutsideTheWindowApplies) {
  CropWorld w;
  w.start();
  // Raising the bottom edge from 400 to 350 cuts 50 of 300 units, which gives the 16.67 percent
  // expected below. The press at (1200, 800) lies outside both the window and the picture.
  w.drag(300, 400, 300, 350);  // the bottom edge up by 50
  w.frame(1200, 800, true);
  w.frame(1200, 800, false);
  EXPECT_FALSE(w.st().crop);
  EXPECT_EQ(w.status(), "Cropped");
  EXPECT_NEAR(w.num("crop.bottom").value_or(0), 16.67, 0.01);
}

TEST(StageCrop, UndoDuringACropCancelsItAndUndoesNothing) {
  CropWorld w;
  // Gives Undo an earlier step it could take back. That this x is still set at the end shows the
  // Undo was spent on cancelling the crop.
  w.session().set_prop(Target::element(w.heading), "x", PropValue::number(40));
  w.refresh();
  w.start();
  w.drag(500, 250, 400, 250);
  ASSERT_TRUE(w.st().crop) << w.status();
  (void)tessarine::actions::perform(w.world, Command(Kind::Undo));
  w.run_handler();
  EXPECT_FALSE(w.st().crop);
  EXPECT_EQ(w.status(), "Crop cancelled");
  EXPECT_TRUE(w.session().props.get(Target::element(w.heading), "x")) << "the earlier edit stays";
  EXPECT_FALSE(w.num("crop.right"));
}

TEST(StageCrop, AnOutsideWidthEditCancelsTheCrop) {
  CropWorld w;
  w.start();
  w.drag(500, 250, 400, 250);
  // The drag left a window 300 units wide that is not applied yet. Applying it after this edit
  // would write a width worked out from the old 400 over the new 350, so the next handler run
  // drops the crop instead.
  w.session().set_prop(Target::element(w.picture), "width", PropValue::number(350));
  w.run_handler();
  EXPECT_FALSE(w.st().crop);
  EXPECT_EQ(w.status(), "Crop cancelled: the picture changed");
  EXPECT_FALSE(w.num("crop.right"));
}

// Both halves make the same drag and differ only in how the crop ends: Escape discards the window,
// while moving the selection to another element keeps it.
TEST(StageCrop, EscapeCancelsAndAnotherSelectionApplies) {
  {
    CropWorld w;
    w.start();
    w.drag(500, 250, 400, 250);
    w.press(KeyCode::Escape);
    EXPECT_FALSE(w.st().crop);
    EXPECT_EQ(w.status(), "Crop cancelled");
    EXPECT_FALSE(w.num("crop.right"));
  }
  {
    CropWorld w;
    w.start();
    w.drag(500, 250, 400, 250);
    w.select(w.heading);
    w.run_handler();
    EXPECT_FALSE(w.st().crop);
    EXPECT_EQ(w.status(), "Cropped");
  }
}

TEST(StageCrop, RefusalsSayWhy) {
  {
    // The false marks a source that has not shown a frame. Its size is given all the same, so the
    // refusal does not come from a missing size.
    CropWorld w({{800, 600}, false, {}});
    w.select(w.picture);
    w.command(Kind::Crop);
    EXPECT_FALSE(w.st().crop);
    EXPECT_EQ(w.status(), "Nothing to crop yet: the source has not shown a frame");
    EXPECT_TRUE(w.session().status_error);
  }
  {
    CropWorld w;
    // An empty selection gets a different message from a selected element that cannot be cropped,
    // which the next block covers.
    w.studio().select_nodes({}, false, std::nullopt);
    w.command(Kind::Crop);
    EXPECT_EQ(w.status(), "Select a picture to crop it");
  }
  {
    CropWorld w;
    w.select(w.heading);
    w.command(Kind::Crop);
    EXPECT_EQ(w.status(), "Select a picture or a live source to crop it");
  }
}

TEST(StageCrop, CropWaitsAtMostFourFramesForTheSlideToBeDrawn) {
  {
    CropWorld w;
    w.select(w.picture);
    // Without a converted key the slide counts as not drawn, so the command is held in
    // handle_state.pending from one run to the next.
    w.world.get_resource<engine::Engine>()->converted.reset();
    w.world.write_message(Command(Kind::Crop));
    // The first four runs must stay silent. The fifth stops waiting, tries the crop and reports
    // the failure, and the run after it shows that the command is not kept for another try.
    for (int i = 0; i < 4; ++i) {
      w.run_handler();
      EXPECT_EQ(w.status(), "") << "frame " << i;
    }
    w.run_handler();
    EXPECT_EQ(w.status(), "The slide is not drawn yet") << "the fifth try runs anyway";
    w.run_handler();
    EXPECT_TRUE(w.handle_state.pending.empty());
  }
  {
    CropWorld w;
    w.select(w.picture);
    w.world.get_resource<engine::Engine>()->converted.reset();
    w.world.write_message(Command(Kind::Crop));
    w.run_handler();
    w.run_handler();
    // The command was written only once, so the crop that starts in the next run comes from the
    // one still waiting.
    w.refresh();  // the slide is drawn in the third frame
    w.run_handler();
    EXPECT_TRUE(w.st().crop) << w.status();
  }
}

TEST(StageCrop, ResetCropRemovesTheCropAndSaysWhenThereIsNone) {
  CropWorld w({{800, 600}, true, {0.25f, 0, 0.25f, 0}});
  w.session().props.set(Target::element(w.picture), "crop.left", PropValue::number(25));
  w.session().props.set(Target::element(w.picture), "crop.right", PropValue::number(25));
  w.refresh();
  w.select(w.picture);
  w.command(Kind::ResetCrop);
  EXPECT_EQ(w.status(), "Removed the crop");
  EXPECT_FALSE(w.num("crop.left"));
  EXPECT_FALSE(w.num("crop.right"));
  // With a quarter hidden on each side, the 400 units seen are half of the picture, so removing
  // the crop doubles the width.
  EXPECT_DOUBLE_EQ(w.num("width").value_or(0), 800) << "the element grows back to the whole picture";
  w.command(Kind::ResetCrop);
  EXPECT_EQ(w.status(), "The picture is not cropped");
}

// While a crop is open, the command widens the window to the whole picture and leaves the document
// alone. The unchanged revision proves that nothing is written at this point.
TEST(StageCrop, ResetCropDuringACropOnlyResetsTheWindow) {
  CropWorld w({{800, 600}, true, {0.25f, 0, 0.25f, 0}});
  w.session().props.set(Target::element(w.picture), "crop.left", PropValue::number(25));
  w.refresh();
  w.start();
  const auto revision = w.session().props.revision();
  w.command(Kind::ResetCrop);
  ASSERT_TRUE(w.st().crop);
  EXPECT_TRUE(w.st().crop->edit.visible == w.st().crop->edit.image);
  EXPECT_EQ(w.session().props.revision(), revision);
}

TEST(StageCrop, ArrowsPanThePictureAndAltArrowsSizeTheWindow) {
  // The side insets leave 200 hidden units to the left and right of the window, which gives the
  // picture room to pan sideways.
  CropWorld w({{800, 600}, true, {0.25f, 0, 0.25f, 0}});
  w.start();
  const auto before = w.st().crop->edit;
  w.press(KeyCode::ArrowRight);
  EXPECT_NEAR(w.st().crop->edit.image.min.x, before.image.min.x + 1, 0.001) << "the picture pans";
  EXPECT_TRUE(w.st().crop->edit.visible == before.visible);
  // With Alt the arrows move the window's right and bottom edges: the right one goes from 500 to
  // 499 here, and with Shift the bottom one goes from 400 to 390.
  w.press(KeyCode::ArrowLeft, {KeyCode::AltLeft});
  EXPECT_NEAR(w.st().crop->edit.visible.max.x, before.visible.max.x - 1, 0.001) << "the right edge moves";
  w.press(KeyCode::ArrowUp, {KeyCode::AltLeft, KeyCode::ShiftLeft});
  EXPECT_NEAR(w.st().crop->edit.visible.max.y, before.visible.max.y - 10, 0.001) << "Shift steps by ten";
  EXPECT_EQ(w.num("x"), std::nullopt) << "the element itself never moves";
}

TEST(StageCrop, ShiftDraggingACornerKeepsTheWindowsProportions) {
  CropWorld w;
  w.start();
  // Without the lock this drag would leave 300 by 200, a ratio of 1.5 instead of 1.33. The check
  // that the width is below 400 rules out a window that kept its proportions only because it never
  // moved.
  w.drag(500, 400, 400, 300, true);
  const auto size = w.st().crop->edit.size();
  EXPECT_NEAR(size.x / size.y, 400.0 / 300.0, 0.01);
  EXPECT_LT(size.x, 400);
}

TEST(StageCrop, ThePreviewShowsTheGhostBeneathAndUnclippedInAMaskedGroup) {
  CropWorld w({{800, 600}, true, {0.25f, 0, 0.25f, 0}});
  w.start();
  const crop::CropMode mode = *w.st().crop;
  // The ghost's id is derived from the picture's id, so the test can compute it independently and
  // recognise the layer.
  const auto ghost_id = deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("tsr-crop-ghost:" + std::to_string(w.picture)));
  {
    // A copy of the engine's slide, so preview() adds its ghost layer here and the slide in the
    // world stays as it was.
    deck_model::Slide slide = w.world.get_resource<engine::Engine>()->current_slide->first;
    crop::preview(slide, mode);
    ASSERT_EQ(slide.layers.size(), 2u);
    EXPECT_EQ(slide.layers[0].id, ghost_id) << "the ghost lies beneath the picture";
    EXPECT_EQ(slide.layers[0].name, "crop-ghost");
    EXPECT_NEAR(slide.layers[0].opacity, 0.3f, 1e-5);
    EXPECT_NEAR(slide.layers[0].transform.size.x, 800, 0.01) << "the ghost shows the whole picture";
    EXPECT_EQ(slide.layers[1].framing->crop, (std::array<float, 4>{0.25f, 0, 0.25f, 0}));
  }
  {
    // The picture inside a group that is masked: the ghost goes to the top
    // level, in slide coordinates.
    deck_model::Slide slide = deck_model::Slide::new_("masked");
    auto picture = w.world.get_resource<engine::Engine>()->current_slide->first.layers.front();
    // Positions inside a group are relative to it. Taking off the group's offset of (50, 50) keeps
    // the picture at the same place on the slide.
    picture.transform.position = picture.transform.position - deck_model::Vec2{50, 50};
    auto matte = deck_model::Layer::new_("matte", deck_model::LayerKind::solid({}), Transform2d::rect(0, 0, 10, 10));
    matte.matte = deck_model::Matte{};
    std::vector<deck_model::Layer> members;
    members.push_back(std::move(matte));
    members.push_back(picture);
    auto group = deck_model::Layer::new_("group", deck_model::LayerKind::group(std::move(members)),
                                         Transform2d::rect(50, 50, 1000, 800));
    // A layer below the group makes the ghost's place meaningful: it must land at index 1,
    // directly before the group, and not simply at the front of the list.
    slide.layers.push_back(deck_model::Layer::new_("back", deck_model::LayerKind::solid({}), kFrame));
    slide.layers.push_back(std::move(group));
    crop::preview(slide, mode);
    ASSERT_EQ(slide.layers.size(), 3u);
    EXPECT_EQ(slide.layers[1].id, ghost_id) << "just before the masked group";
    EXPECT_FALSE(slide.layers[1].matte);
    EXPECT_NEAR(slide.layers[1].transform.position.x, mode.full().position.x, 0.01) << "slide coordinates";
    const auto& inside = *slide.layers[2].kind.children();
    ASSERT_EQ(inside.size(), 2u) << "nothing added inside the group";
    // The picture inside the group still follows the crop window, but its position has to be
    // converted from slide to group coordinates, while the ghost outside needs no conversion.
    EXPECT_NEAR(inside[1].transform.position.x, mode.window().position.x - 50, 0.01) << "minus the group offset";
  }
}

TEST(StageCrop, TheOverlayOutlinesThePictureAndTheWindowWithEightHandles) {
  CropWorld w;
  crop::overlay(w.world, ecs::Local<crop::OverlayState>(w.overlay_state));
  EXPECT_EQ(w.outline_nodes(), 0u);
  w.start();
  crop::overlay(w.world, ecs::Local<crop::OverlayState>(w.overlay_state));
  // Two outlines, one for the picture and one for the window, plus eight handles make ten nodes.
  EXPECT_EQ(w.outline_nodes(), 10u);
  // The same overlay_state goes into every call. A repeated call with nothing changed must not add
  // a second set of nodes, and the one after Escape must remove them all.
  crop::overlay(w.world, ecs::Local<crop::OverlayState>(w.overlay_state));
  EXPECT_EQ(w.outline_nodes(), 10u) << "an unchanged crop draws nothing anew";
  w.press(KeyCode::Escape);
  crop::overlay(w.world, ecs::Local<crop::OverlayState>(w.overlay_state));
  EXPECT_EQ(w.outline_nodes(), 0u);
}

TEST(StageCrop, RemoveMaskClearsEveryMaskKey) {
  CropWorld w;
  w.select(w.picture);
  w.session().props.set(Target::element(w.picture), "mask", PropValue::text("ellipse"));
  w.session().props.set(Target::element(w.picture), "mask.left", PropValue::number(10));
  // Only the left edge was set, yet the description lists all four and shows the missing ones as
  // 0.00. The flags below name the mask's shape without its edges.
  const auto lines = crop::describe_element(w.studio(), w.picture);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "mask edges left 10.00 top 0.00 right 0.00 bottom 0.00"),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(crop::flags(w.studio(), w.picture), (std::vector<std::string>{"mask=ellipse"}));
  w.command(Kind::RemoveMask);
  EXPECT_EQ(w.status(), "Removed the mask");
  EXPECT_FALSE(w.session().props.has_any(Target::element(w.picture), "mask"));
  w.command(Kind::RemoveMask);
  EXPECT_EQ(w.status(), "The selection has no mask");
}

}  // namespace
