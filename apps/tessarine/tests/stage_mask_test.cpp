// Mask mode in the stage modes' headless world (stage_crop_world.hpp): a
// shape edit applied untouched and after a handle drag, the handles'
// smallest size, matte picking with its refusals, the ends of the mode,
// keying outside recording, the preview of the dragged matte and the
// overlay.
#include "stage_crop_world.hpp"
#include "tsr_deck/mask.hpp"

namespace {

using namespace stage_modes_test;

// Writes the mask straight into the element's properties, without a command or a mode, then
// refreshes the world so that what follows works on the new value.
void give_mask(CropWorld& w, std::uint64_t id, const char* kind) {
  w.session().props.set(Target::element(id), "mask", PropValue::text(kind));
  w.refresh();
}

// Leaves the world in mask mode on the picture with a full-size ellipse, the common start of the
// shape tests. The ASSERT ends only this helper, not the test that called it.
void start_shape(CropWorld& w) {
  w.select(w.picture);
  give_mask(w, w.picture, "ellipse");
  w.command(Kind::EditMask);
  ASSERT_TRUE(w.st().mask) << w.status();
}

TEST(StageMask, AnUntouchedEditIsUnchangedAndAHandleDragUpdatesTheEdges) {
  CropWorld w;
  start_shape(w);
  EXPECT_EQ(w.status(), "Drag the mask or its handles \u00b7 Return applies \u00b7 Esc cancels");
  // The revision is taken before Return so that an equal one afterwards proves that an untouched
  // edit wrote no property at all.
  const auto revision = w.session().props.revision();
  w.press(KeyCode::Enter);
  EXPECT_FALSE(w.st().mask);
  EXPECT_EQ(w.status(), "Mask unchanged");
  EXPECT_EQ(w.session().props.revision(), revision);

  w.command(Kind::EditMask);
  ASSERT_TRUE(w.st().mask);
  // A frame with the button up comes first, so the next frame is a fresh press on the right handle
  // at x 500 and not a button already held.
  w.frame(500, 250, false);
  w.frame(500, 250, true);
  EXPECT_TRUE(w.st().mask->dragging());
  EXPECT_EQ(w.st().describe_gesture(), "stage gesture mask drag");
  w.frame(400, 250, true);
  w.frame(400, 250, false);
  w.press(KeyCode::Enter);
  EXPECT_EQ(w.status(), "Updated the mask");
  // The picture spans x 100 to 500. Moving the right edge from 500 to 400 trims 100 of 400, which
  // is stored as 25 percent.
  EXPECT_DOUBLE_EQ(w.session().props.get(Target::element(w.picture), "mask.right")->as_f64().value_or(0), 25);
  EXPECT_FALSE(w.session().props.get(Target::element(w.picture), "mask.left")) << "an edge at 0 leaves no key";
  // The description names all four edges, so the three that have no key are printed as 0.00.
  const auto lines = crop::describe_element(w.studio(), w.picture);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "mask edges left 0.00 top 0.00 right 25.00 bottom 0.00"),
            lines.end())
      << ::testing::PrintToString(lines);
}

TEST(StageMask, AHandleStopsAtTheSmallerSideClampedToOneAndSixteen) {
  struct Case {
    float side;
    float smallest;
  };
  // The smallest size is the side clamped to 1..16. A side of 10 cannot shrink at all, 40 stops at
  // 16, and 0.5 even grows to 1.
  const Case cases[] = {{10, 10}, {40, 16}, {0.5f, 1}};
  for (const auto& c : cases) {
    stage::mask::Mode mode;
    stage::mask::ShapeEdit edit;
    edit.frame = Transform2d::rect(100, 100, c.side, c.side);
    // The edited rectangle starts at 0, 0, relative to the frame's corner at 100, 100, and covers
    // the whole frame.
    edit.rect = edit.initial = {0, 0, c.side, c.side};
    mode.kind = edit;
    tsr_design::tooltip::CursorOverride cursor;
    const auto h = mode.handle_point(1, 0);
    ASSERT_TRUE(h);
    const float scale = 100;  // display pixels per unit: the right handle alone is hit
    mask::pointer(mode, true, true, true, nullptr, cursor, *h, scale);
    ASSERT_TRUE(mode.dragging()) << c.side;
    EXPECT_EQ(std::get<stage::mask::ShapeEdit>(mode.kind).drag->hx, 1);
    // A pull of 500 is far longer than any side here, so only the limit can stop it: for the side
    // of 40 the edge would otherwise land at -460.
    mask::pointer(mode, true, false, true, nullptr, cursor, {h->x - 500, h->y}, scale);
    const auto& r = std::get<stage::mask::ShapeEdit>(mode.kind).rect;
    EXPECT_NEAR(r.x1 - r.x0, c.smallest, 1e-4) << c.side;
  }
}

// Each pick is a frame with the button down and one with it up. The first click lands on the owner
// and must leave the mode open for another try.
TEST(StageMask, PickingAMatteSkipsTheOwnerAndRefusesACycle) {
  CropWorld w;
  w.select(w.picture);
  w.command(Kind::PickMatte);
  ASSERT_TRUE(w.st().mask);
  EXPECT_EQ(w.status(), "Click the element to use as a matte \u00b7 Esc cancels");
  w.frame(300, 250, true);  // the owner itself
  w.frame(300, 250, false);
  ASSERT_TRUE(w.st().mask) << "the owner is never picked";
  w.frame(1000, 150, true);  // the heading
  w.frame(1000, 150, false);
  EXPECT_FALSE(w.st().mask);
  EXPECT_EQ(w.status(), "Selected the matte source");
  // A pick writes two properties that belong together: the mask's kind, "element", and the matte's
  // id as text.
  EXPECT_EQ(w.session().props.get(Target::element(w.picture), "mask")->display(), "element");
  EXPECT_EQ(w.session().props.get(Target::element(w.picture), "mask.element")->display(),
            std::to_string(w.heading));

  // The heading picking the picture would mask each with the other.
  w.select(w.heading);
  // The picture is already masked by the heading, so this second pick would close the loop.
  w.command(Kind::PickMatte);
  const auto revision = w.session().props.revision();
  w.frame(300, 250, true);
  w.frame(300, 250, false);
  EXPECT_FALSE(w.st().mask);
  EXPECT_EQ(w.session().props.revision(), revision) << "a cycle writes nothing";
  // The status read "Selected the matte source" before, so the prompt shows that the second pick
  // did open the mode and that the refusal left no message of its own.
  EXPECT_EQ(w.status(), "Click the element to use as a matte \u00b7 Esc cancels");
}

TEST(StageMask, AnotherSelectionUndoAndEscapeCancel) {
  // The unary plus turns each captureless lambda into a plain function pointer, which gives the
  // list one element type.
  const auto ends = {+[](CropWorld& w) { w.select(w.heading); w.run_handler(); },
                     +[](CropWorld& w) {
                       (void)tessarine::actions::perform(w.world, Command(Kind::Undo));
                       w.run_handler();
                     },
                     +[](CropWorld& w) { w.press(KeyCode::Escape); }};
  int i = 0;
  for (const auto end : ends) {
    CropWorld w;
    start_shape(w);
    // Applied, this drag would store 50 of 400, a right edge of 12.5. The missing key below
    // therefore shows that the drag was dropped.
    w.drag(500, 250, 450, 250);
    end(w);
    EXPECT_FALSE(w.st().mask) << i;
    EXPECT_EQ(w.status(), "Mask edit cancelled") << i;
    EXPECT_FALSE(w.session().props.get(Target::element(w.picture), "mask.right")) << i;
    // The mask was set before the mode opened. If Undo had reached the document's history as well
    // as the mode, that property could be gone.
    EXPECT_TRUE(w.session().props.get(Target::element(w.picture), "mask")) << "Undo undid nothing: " << i;
    ++i;
  }
}

TEST(StageMask, KeyingOutsideRecordingDoesNothing) {
  CropWorld w;
  start_shape(w);
  w.drag(500, 250, 450, 250);
  const auto revision = w.session().props.revision();
  // A copy, so that the comparison below is with the text from before the command.
  const std::string status = w.status();
  w.command(Kind::MaskKey);
  EXPECT_TRUE(w.st().mask);
  EXPECT_EQ(w.session().props.revision(), revision);
  EXPECT_EQ(w.status(), status);
}

TEST(StageMask, EditMaskNeedsAShapeMask) {
  CropWorld w;
  w.select(w.picture);
  w.command(Kind::EditMask);
  EXPECT_FALSE(w.st().mask) << "no mask to edit";
  // An element matte is a mask too, so having the property is not enough: its kind decides whether
  // the mode opens.
  give_mask(w, w.picture, "element");
  w.session().props.set(Target::element(w.picture), "mask.element", PropValue::text(std::to_string(w.heading)));
  w.refresh();
  w.command(Kind::EditMask);
  EXPECT_FALSE(w.st().mask) << "an element matte has no shape";
}

TEST(StageMask, ThePreviewMovesTheMatteToTheDraggedRectangle) {
  CropWorld w;
  start_shape(w);
  // The button is released but Return is not pressed, so the new rectangle exists only in the
  // mode, which is where the preview must take it from.
  w.drag(500, 250, 400, 250);
  deck_model::Slide slide = deck_model::Slide::new_("s");
  auto matte = deck_model::Layer::new_("matte", deck_model::LayerKind::shape({}), kFrame)
                   .with_id(tsr_deck::mask::matte_id(w.picture));
  std::vector<deck_model::Layer> members;
  // The matte carries the id derived from its owner and sits inside the masked group, so the
  // preview has to look below the top level.
  members.push_back(std::move(matte));
  slide.layers.push_back(deck_model::Layer::new_("masked", deck_model::LayerKind::group(std::move(members)),
                                                 Transform2d::rect(0, 0, 1920, 1080)));
  mask::preview(slide, *w.st().mask);
  const auto& moved = (*slide.layers[0].kind.children())[0];
  // The dragged rectangle spans x 100 to 400: 300 wide with its centre at 250. Untouched it would
  // be 400 wide about 300, so both size and position must change.
  EXPECT_NEAR(moved.transform.size.x, 300, 0.01);
  EXPECT_NEAR(moved.transform.position.x, 250, 0.01) << "the rectangle's centre";
}

TEST(StageMask, TheOverlayDrawsTheRectangleHandlesAndDashedMattes) {
  CropWorld w;
  start_shape(w);
  // The same overlay state goes into each call, as it would from frame to frame, so a later call
  // can remove the nodes of an earlier one.
  mask::overlay(w.world, ecs::Local<mask::OverlayState>(w.mask_overlay_state));
  EXPECT_EQ(w.outline_nodes<mask::MaskOutline>(), 12u) << "four solid sides and eight handles";
  w.press(KeyCode::Escape);
  mask::overlay(w.world, ecs::Local<mask::OverlayState>(w.mask_overlay_state));
  EXPECT_EQ(w.outline_nodes<mask::MaskOutline>(), 0u);
  // The selected picture's matte is outlined with dashes: a 600 x 120
  // frame at scale 0.5 has sides of 300 and 60 px, 34 and 7 dashes.
  w.session().props.set(Target::element(w.picture), "mask", PropValue::text("element"));
  w.session().props.set(Target::element(w.picture), "mask.element", PropValue::text(std::to_string(w.heading)));
  mask::overlay(w.world, ecs::Local<mask::OverlayState>(w.mask_overlay_state));
  // Opposite sides have equal counts, hence the factor two: 82 dashes. No handles are added, as
  // the mode was closed by Escape.
  EXPECT_EQ(w.outline_nodes<mask::MaskOutline>(), 2u * (34 + 7));
}

}  // namespace
