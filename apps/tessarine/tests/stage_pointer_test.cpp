// The stage's press geometry: where the handles sit, what a press grabs,
// the double-click and drag thresholds, the marquee's catch, and the drag
// geometry (snapped moves, resize factors, rotation steps).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tessarine/stage/drag.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/props.hpp"

namespace {

using namespace tessarine::stage;
using deck_interact::snap::Guide;
using deck_model::Transform2d;
using deck_model::Vec2;

// Takes the centre and steps back by half the size, since Transform2d::rect wants the top-left
// corner. The rotation is stored in radians, so degrees are divided by 57.29578: 30 becomes about
// 0.524.
Transform2d box(float cx, float cy, float w, float h, float degrees = 0) {
  Transform2d t = Transform2d::rect(cx - w / 2, cy - h / 2, w, h);
  t.rotation = degrees / 57.29578f;
  return t;
}

// Sets only the id and the frame, the two values in which the marquee and snap-line entries
// differ; the other fields keep their defaults.
tsr_deck::ElementMap entry(std::uint64_t id, const Transform2d& frame) {
  tsr_deck::ElementMap e;
  e.id = id;
  e.frame = frame;
  return e;
}

TEST(StagePointer, HandlesSitOutsideTheFrameAtAnyZoom) {
  const auto frame = box(960, 540, 400, 200);
  ASSERT_NEAR(frame.position.x, 960, 1e-3) << "frames are placed by their centre";
  // The frame's own corner is at (760, 440). A handle stands 3.5 screen pixels further out on each
  // axis it names, and dividing by the scale gives slide units: 3.5 / 0.5 = 7 here, and 3.5 / 2 =
  // 1.75 for the right handle below.
  const Vec2 top_left = handle_point(frame, {-1, -1}, 0.5f);
  EXPECT_NEAR(top_left.x, 753, 1e-3);
  EXPECT_NEAR(top_left.y, 433, 1e-3);
  const Vec2 right = handle_point(frame, {1, 0}, 2.0f);
  EXPECT_NEAR(right.x, 960 + 200 + 1.75f, 1e-3);
  EXPECT_NEAR(right.y, 540, 1e-3);
  // The rotation handle stands 25.5 px above the top edge, which is 51 units at scale 0.5: 440 -
  // 51 = 389.
  const Vec2 rot = rotate_point(frame, 0.5f);
  EXPECT_NEAR(rot.x, 960, 1e-3);
  EXPECT_NEAR(rot.y, 540 - 100 - 51, 1e-3);
}

TEST(StagePointer, GrabsHandlesWithinSevenPixels) {
  struct Case {
    const char* what;
    Transform2d frame;
    float scale;
    Vec2 point;
    std::optional<Grab> want;
  };
  const auto frame = box(960, 540, 400, 200);
  const auto turned = box(960, 540, 400, 200, 30);
  const float s = 0.5f;
  // This is the handle's centre, (1167, 647), not the frame's corner at (1160, 640). The reach is
  // measured from here in screen pixels, so 7 px spans 14 slide units. The frame's own corner is
  // about 9.9 units or 4.95 px away and still grabs the handle.
  const Vec2 corner = handle_point(frame, {1, 1}, s);
  const Vec2 rot = rotate_point(turned, s);
  const Case cases[] = {
      {"exactly 7 px from a corner", frame, s, corner + Vec2{7 / s, 0}, Grab::resize(1, 1)},
      {"7.2 px from a corner", frame, s, corner + Vec2{7.2f / s, 0}, std::nullopt},
      {"the frame's own corner", frame, s, {1160, 640}, Grab::resize(1, 1)},
      {"the top edge's middle", frame, s, handle_point(frame, {0, -1}, s), Grab::resize(0, -1)},
      {"25.5 px above a turned frame", turned, s, rot, Grab::rotate()},
      {"inside the frame", frame, s, {960, 540}, std::nullopt},
  };
  // A point inside the frame and away from the handles gives nullopt, not Grab::move(), so a
  // caller has to decide on a move by itself.
  for (const auto& c : cases) EXPECT_EQ(grab_at(c.frame, c.point, c.scale), c.want) << c.what;

}

TEST(StagePointer, GrabNamesAndCursors) {
  EXPECT_EQ(Grab::move().debug(), "Move");
  EXPECT_EQ(Grab::rotate().debug(), "Rotate");
  EXPECT_EQ(Grab::resize(-1, 1).debug(), "Resize(-1, 1)");
  EXPECT_EQ(Grab::rotate().cursor(false), "grab");
  EXPECT_EQ(Grab::rotate().cursor(true), "grabbing");
  EXPECT_EQ(Grab::resize(0, 1).cursor(false), "ns-resize");
  EXPECT_EQ(Grab::resize(-1, 0).cursor(false), "ew-resize");
  EXPECT_EQ(Grab::resize(-1, -1).cursor(false), "nwse-resize");
  EXPECT_EQ(Grab::resize(1, -1).cursor(true), "nesw-resize");
  EXPECT_EQ(Grab::move().cursor(true), "move");
}

TEST(StagePointer, DoubleClickNeedsTheSameElementSoonAndClose) {
  // The click that each case is compared with: element 7 at 10.0 s, at (100, 100).
  const std::optional<Click> first = Click{7, 10.0, {100, 100}};
  struct Case {
    std::uint64_t element;
    double time;
    ui::Vec2 cursor;
    bool want;
  };
  // The gap must stay under 0.4 s, so 0.39 passes and 0.4 does not. The distance is measured in a
  // straight line: (102, 102) is about 2.8 px away and passes, while 4 px along one axis is too
  // far.
  const Case cases[] = {
      {7, 10.39, {103, 100}, true},  {7, 10.4, {100, 100}, false},
      {7, 10.1, {104, 100}, false},  {8, 10.1, {100, 100}, false},
      {7, 10.1, {102, 102}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_double_click(first, c.element, c.time, c.cursor), c.want)
        << c.element << " " << c.time << " " << c.cursor.x;
  EXPECT_FALSE(is_double_click(std::nullopt, 7, 10.1, {100, 100}));
}

TEST(StagePointer, ADragStartsPastThreePixels) {
  // The points are in slide units and the scale turns them into pixels: 6 * 0.5 = 3, which is not
  // yet past the threshold, while 6.2 * 0.5 = 3.1 is.
  EXPECT_FALSE(travelled({100, 100}, {106, 100}, 0.5f)) << "3 px is still a click";
  EXPECT_TRUE(travelled({100, 100}, {106.2f, 100}, 0.5f)) << "3.1 px drags";
}

TEST(StagePointer, MarqueeCatchesTouchingBounds) {
  // Element 1 covers 50 to 150 on both axes, so the first marquee meets it only at the point (150,
  // 150). Element 3 is a square turned by 45 degrees: its bounding box reaches 70.7 from the
  // centre, about 229.3 to 370.7 across and 29.3 to 170.7 down. The marquee from (230, 40) to
  // (240, 50) lies in that box but outside the turned square itself.
  const std::vector<tsr_deck::ElementMap> entries = {
      entry(1, box(100, 100, 100, 100)), entry(2, box(500, 500, 100, 100)),
      entry(3, box(300, 100, 100, 100, 45))};
  EXPECT_EQ(in_marquee(entries, {150, 150}, {0, 0}), (std::vector<std::uint64_t>{1}))
      << "corners in any order; an edge touching counts";
  EXPECT_EQ(in_marquee(entries, {0, 0}, {600, 600}), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(in_marquee(entries, {230, 40}, {240, 50}), (std::vector<std::uint64_t>{3}))
      << "a turned element counts by its bounding box";
  EXPECT_TRUE(in_marquee(entries, {160, 300}, {200, 400}).empty());
}

TEST(StageDrag, MovesSnapWithinSixPixels) {
  tsr_model::props::Props store;
  const std::vector<tsr_deck::ElementMap> entries = {entry(1, box(400, 300, 200, 100)),
                                                     entry(2, box(1000, 700, 200, 100))};
  // The ids passed here are left out as sources of lines. What remains is 0, 960 and 1920 for the
  // slide, then the left edge, centre and right edge of element 1.
  const auto lines = snap_lines(store, entries, std::vector<std::uint64_t>{2}, {}, {});
  EXPECT_EQ(lines.xs, (std::vector<float>{0, 960, 1920, 300, 400, 500}))
      << "the moving element is no snap line";
  const auto [low, high] = bounds(entries[1].frame);  // left edge at 900
  // Six pixels are 12 slide units at this scale. A travel of -390 puts the left edge at 510, 10
  // units from the line at 500, and is pulled on to -400; -386 leaves it at 514, 14 units away,
  // and stays as it is.
  const float scale = 0.5f;
  // Moving left so the left edge ends 5 px (10 units) right of the other's right edge (500).
  const auto near = move_travel(lines, low, high, {-390, -3}, false, true, scale);
  EXPECT_FLOAT_EQ(near.x, -400) << "flush against the other element";
  EXPECT_EQ(near.guides, (std::vector<Guide>{Guide::vertical(500)}));
  const auto far = move_travel(lines, low, high, {-386, -3}, false, true, scale);
  EXPECT_FLOAT_EQ(far.x, -386) << "7 px is too far to snap";
  EXPECT_TRUE(far.guides.empty());
  const auto off = move_travel(lines, low, high, {-390, -3}, false, false, scale);
  EXPECT_FLOAT_EQ(off.x, -390) << "no snapping while it is off";
  // The two flags are Shift, which here drops the smaller vertical travel, and snapping, which
  // still acts on the axis that is left.
  const auto sideways = move_travel(lines, low, high, {-390, -60}, true, true, scale);
  EXPECT_FLOAT_EQ(sideways.y, 0) << "Shift keeps y";
  for (const auto& g : sideways.guides)
    EXPECT_TRUE(std::holds_alternative<Guide::Vertical>(g.value)) << "only vertical guides";
}

TEST(StageDrag, ResizeFactors) {
  // The picture covers 400 to 600 across and 450 to 550 down. Unless it grows about the centre,
  // the anchor is the side or corner opposite the handle, (400, 450) for the bottom-right one.
  const auto picture = box(500, 500, 200, 100);
  // Bottom-right corner dragged 100 right, 10 down: uniform by projection.
  const auto corner = stretch(picture, 1, 1, false, false, {700, 560});
  EXPECT_TRUE(corner.uniform);
  EXPECT_FLOAT_EQ(corner.sx, corner.sy) << "a corner keeps the ratio";
  EXPECT_NEAR(corner.anchor.x, 400, 1e-3);
  EXPECT_NEAR(corner.anchor.y, 450, 1e-3);
  // The last flag reverses the handle's usual behaviour: a corner stops keeping the ratio, and an
  // edge starts to. From the anchor the pointer is 300 by 110 away, so the factors are 300 / 200
  // and 110 / 100.
  const auto free = stretch(picture, 1, 1, false, true, {700, 560});
  EXPECT_FALSE(free.uniform);
  EXPECT_NEAR(free.sx, 1.5f, 1e-4);
  EXPECT_NEAR(free.sy, 1.1f, 1e-4);
  // From the centre the pointer is 200 away across against a half width of 100, hence 2.0 instead
  // of 1.5.
  const auto centred = stretch(picture, 1, 1, true, true, {700, 560});
  EXPECT_NEAR(centred.sx, 2.0f, 1e-4) << "Option grows about the centre";
  EXPECT_NEAR(centred.anchor.x, 500, 1e-3);
  const auto edge = stretch(picture, 1, 0, false, false, {700, 500});
  EXPECT_FALSE(edge.uniform);
  EXPECT_NEAR(edge.sx, 1.5f, 1e-4);
  EXPECT_FLOAT_EQ(edge.sy, 1);
  const auto edge_shift = stretch(picture, 1, 0, false, true, {700, 500});
  EXPECT_TRUE(edge_shift.uniform);
  EXPECT_NEAR(edge_shift.sy, 1.5f, 1e-4);
  // The pointer is left of and above the anchor, so the plain factors would be -1.5 and -3.5. Both
  // are held at 0.01, which keeps the size positive.
  const auto past = stretch(picture, 1, 1, false, true, {100, 100});
  EXPECT_FLOAT_EQ(past.sx, 0.01f) << "past the anchor never mirrors";
  EXPECT_FLOAT_EQ(past.sy, 0.01f);
  // A paragraph's bottom handle scales it within 10..400 percent.
  EXPECT_FLOAT_EQ(scaled_percent(100, 4.5f), 400);
  EXPECT_FLOAT_EQ(scaled_percent(100, 0.05f), 10);
  // 100 * 1.2341 is 123.41, and the result is rounded to a tenth of a percent.
  EXPECT_FLOAT_EQ(scaled_percent(100, 1.2341f), 123.4f);
}

TEST(StageDrag, RotationSnapsAndWraps) {
  const Vec2 c{0, 0};
  // A point 100 units from the centre at the given angle, so each case reads as a turn from one
  // pointer angle to another.
  const auto turn_to = [&](float degrees) {
    const float r = degrees / 57.29578f;
    return Vec2{std::cos(r) * 100, std::sin(r) * 100};
  };
  EXPECT_FLOAT_EQ(rotation_turn(c, turn_to(0), turn_to(44), 0, true), 45) << "Shift: 15 degree steps";
  EXPECT_FLOAT_EQ(rotation_turn(c, turn_to(0), turn_to(44.4f), 0, false), 44);
  // Rounding applies to the final rotation, not to the turn: 2.5 + 9.8 = 12.3 rounds to 12, and
  // the turn returned is 12 - 2.5 = 9.5.
  EXPECT_FLOAT_EQ(rotation_turn(c, turn_to(0), turn_to(9.8f), 2.5f, false), 9.5f)
      << "the item's own rotation ends whole";
  // The range is -180 up to but not including 180, so 190 becomes -170 and 180 itself becomes
  // -180.
  EXPECT_FLOAT_EQ(normalise_degrees(170 + 20), -170);
  EXPECT_FLOAT_EQ(normalise_degrees(180), -180);
  EXPECT_FLOAT_EQ(normalise_degrees(-190), 170);
}

TEST(StagePointer, TheDumpNamesTheGestureUnderWay) {
  // The gestures are added one after another without clearing the earlier ones, so the order
  // matters: a marquee is named ahead of a guide drag, and an element drag ahead of both.
  Stage stage;
  EXPECT_EQ(stage.describe_gesture(), "stage gesture none");
  stage.guide_drag = rulers::GuideDrag{std::nullopt, 540, {}, tsr_model::arrange::Axis::Horizontal, true, true};
  EXPECT_EQ(stage.describe_gesture(), "stage gesture guide Horizontal at 540 \u00b7 moved");
  stage.marquee = Marquee{};
  EXPECT_EQ(stage.describe_gesture(), "stage gesture marquee");
  stage.drag = Drag{};
  stage.drag->grab = Grab::resize(1, 0);
  EXPECT_EQ(stage.describe_gesture(), "stage gesture drag Resize(1, 0)");
  stage.drag->moved = true;
  stage.drag->grab = Grab::move();
  EXPECT_EQ(stage.describe_gesture(), "stage gesture drag Move \u00b7 moved");
}

}  // namespace
