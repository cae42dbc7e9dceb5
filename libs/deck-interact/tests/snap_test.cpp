/*
 * Checks point and box snapping against tables of cases, each with its settings, lines, input and
 * expected result. Whole results are compared, so the guides reported and their order count as
 * much as the position. The case name is printed on a failure.
 */
#include "deck_interact/snap.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using namespace deck_interact::snap;

TEST(Snap, SnapsAPointToGuidesOrTheGrid) {
  struct Case {
    std::string_view name;
    SnapSettings settings;
    SnapLines lines;
    float x, y;
    SnapResult want;
  };
  // The values are, in order: grid on, grid size, threshold, guides on.
  const SnapSettings guides{false, 0.0F, 5.0F, true};
  const SnapSettings grid{true, 10.0F, 5.0F, false};
  // With both on, x = 14 takes the line at 12 although the grid would give 10, and y = 17, with no
  // line to take, goes to 20.
  const SnapSettings both{true, 10.0F, 5.0F, true};
  const Case cases[] = {
      {"a tie goes to the earlier line",
       guides,
       {{10, 20}, {}},
       15,
       7,
       {10, 7, {Guide::vertical(10)}}},
      {"the nearest line wins",
       guides,
       {{20, 13, 11}, {40}},
       12,
       38,
       {13, 40, {Guide::vertical(13), Guide::horizontal(40)}}},
      {"the threshold is inclusive", guides, {{}, {12}}, 0, 7, {0, 12, {Guide::horizontal(12)}}},
      {"no line near, grid off", guides, {{100}, {100}}, 12.5F, 7.25F, {12.5F, 7.25F, {}}},
      {"grid only, halves away from zero", grid, {{14}, {15}}, 14, -15, {10, -20, {}}},
      {"grid size 0 is no grid", {true, 0.0F, 5.0F, false}, {}, 14, 16, {14, 16, {}}},
      {"a line on one axis, the grid on the other",
       both,
       {{12}, {}},
       14,
       17,
       {12, 20, {Guide::vertical(12)}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_point(c.settings, c.lines, c.x, c.y), c.want) << c.name;
  }
}

TEST(Snap, SnapsAMovedBoxByItsEdgesAndCentre) {
  struct Case {
    std::string_view name;
    SnapSettings settings;
    SnapLines lines;
    float dx, dy;
    SnapResult want;
  };
  // The box: left 0, right 100 (centre 50), top 0, bottom 40 (middle 20).
  const SnapSettings guides{false, 0.0F, 6.0F, true};
  const SnapSettings grid{true, 10.0F, 6.0F, false};
  // In the case with threshold 60, the left edge at 0 and the centre at 50 are both 25 from the
  // line, so the left edge wins and the offset is 25, not -25.
  const Case cases[] = {
      {"the centre lands on a line", guides, {{205}, {}}, 150, 3, {155, 3, {Guide::vertical(205)}}},
      {"the bottom edge lands on a line",
       guides,
       {{}, {-2, 47}},
       0,
       4,
       {0, 7, {Guide::horizontal(47)}}},
      {"a tie goes to the earlier line",
       guides,
       {{95, 105}, {}},
       0,
       0,
       {-5, 0, {Guide::vertical(95)}}},
      {"a tie on one line goes to the earlier edge",
       {false, 0.0F, 60.0F, true},
       {{25}, {}},
       0,
       0,
       {25, 0, {Guide::vertical(25)}}},
      {"both axes, vertical first",
       guides,
       {{3}, {18}},
       0,
       0,
       {3, -2, {Guide::vertical(3), Guide::horizontal(18)}}},
      {"the grid moves the left and top edges", grid, {{200}, {}}, 14, 4, {10, 0, {}}},
      {"no line near, no grid", guides, {{500}, {500}}, 14, 4, {14, 4, {}}},
  };
  for (const Case& c : cases) {
    // The box starts at left 0 and top 0, so on the grid the returned offset equals the new edge
    // position.
    EXPECT_EQ(snap_move(c.settings, c.lines, c.dx, c.dy, 0, 0, 100, 40), c.want) << c.name;
  }
}

}  // namespace
