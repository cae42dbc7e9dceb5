/*
 * Checks the two decisions behind editing text on the stage: whether a block can be edited there
 * at all, and where the panel goes. opens_draft looks at the block's kind and embeds. panel_rect
 * takes an element's four corners in slide units, maps them through the drawn slide's rectangle to
 * the window, and fits the result to the panel's size limits and the area. It returns nothing when
 * the area is too small.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "tessarine/editor/stage_text.hpp"
#include "tsr_blocks/block.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
namespace stage_text = tessarine::editor::stage_text;
using stage_text::Point;
using stage_text::Rect;

TEST(StageTextPlacement, OnlyHeadingsAndParagraphsWithoutEmbedsOpenADraft) {
  struct Case {
    const char* name;
    BlockKind kind;
    bool embed;
    bool opens;
  };
  const Case cases[] = {
      {"paragraph", BlockKind::Paragraph, false, true},
      {"heading", BlockKind::heading(1), false, true},
      {"paragraph with a picture", BlockKind::Paragraph, true, false},
      {"heading with a picture", BlockKind::heading(2), true, false},
      {"list item", BlockKind::ListItem, false, false},
      {"numbered list", BlockKind::numbered_list(1), false, false},
      {"quote", BlockKind::Quote, false, false},
      {"code", BlockKind::Code, false, false},
      {"task", BlockKind::task(false), false, false},
      {"image", BlockKind::Image, false, false},
      {"table", BlockKind::Table, false, false},
  };
  for (const Case& c : cases) {
    Block block(7, c.kind, "Tessarine");
    // A single embed is enough to refuse a kind that otherwise opens.
    if (c.embed) block.embeds.emplace_back();
    EXPECT_EQ(stage_text::opens_draft(block), c.opens) << c.name;
  }
}

// Corners run from the top left through the top right, with y growing downwards, in slide units.
std::array<Point, 4> box(float x0, float y0, float x1, float y1) {
  return {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
}

// The assertion leaves this helper before an empty result is read, but not the calling test, so
// later cases still run.
void expect_rect(const std::optional<Rect>& got, const Rect& want, const std::string& name) {
  ASSERT_TRUE(got.has_value()) << name;
  EXPECT_FLOAT_EQ(got->x0, want.x0) << name;
  EXPECT_FLOAT_EQ(got->y0, want.y0) << name;
  EXPECT_FLOAT_EQ(got->x1, want.x1) << name;
  EXPECT_FLOAT_EQ(got->y1, want.y1) << name;
}

// The scale is 960 / 1920 = 0.5, so the small element's left edge is 20 + 400 * 0.5 = 220. Panel
// height is the element's height plus 48, kept between 145 and 310: the bottom right case has 30 +
// 48 = 78 and is raised to 145. It moves only sideways, to 1000 - 8 - 290 = 702, as its lower edge
// at 685 already fits.
TEST(StageTextPlacement, ThePanelCoversTheElementWithinItsSizeLimitsAndTheArea) {
  // The slide is drawn at half size, 20 px right and 40 px down.
  const Rect area{0, 0, 1000, 800};
  const Rect slide{20, 40, 980, 580};
  struct Case {
    const char* name;
    std::array<Point, 4> corners;
    Rect want;
  };
  const Case cases[] = {
      // 200 x 100 on screen: raised to 290 wide, 100 + 48 high.
      {"small element", box(400, 200, 800, 400), {220, 140, 510, 288}},
      // The whole slide: lowered to 560 x 310.
      {"whole slide", box(0, 0, 1920, 1080), {20, 40, 580, 350}},
      // Near the area's right and bottom edges: pushed back 8 px inside.
      {"bottom right", box(1800, 1000, 1900, 1060), {702, 540, 992, 685}},
      // A diamond: the box of its corners, 400 x 300 on screen, 310 high at most.
      {"rotated",
       {Point{800, 100}, Point{1200, 400}, Point{800, 700}, Point{400, 400}},
       {220, 90, 620, 400}},
  };
  for (const Case& c : cases)
    expect_rect(stage_text::panel_rect(c.corners, area, slide), c.want, c.name);
}

// The element's corner maps to 100 - 100 * 0.5 = 50, outside the area, and is moved to 108. The
// size is still taken from the whole element: 250 x 150 becomes 290 x 198.
TEST(StageTextPlacement, ThePanelStaysEightPixelsInsideTheAreaStart) {
  const Rect area{100, 100, 1100, 900};
  const Rect slide{100, 100, 1060, 640};
  const auto corners = box(-100, -100, 400, 200);
  expect_rect(stage_text::panel_rect(corners, area, slide), {108, 108, 398, 306}, "top left");
}

// After 8 px on each side at least 212 x 90 must remain, and either dimension alone can refuse the
// panel. At exactly that size the area overrides the usual minimum of 290 x 145, and the panel
// fills all that is left.
TEST(StageTextPlacement, AnAreaUnder228By106OpensNoPanel) {
  const auto corners = box(400, 200, 800, 400);
  struct Case {
    float width, height;
    bool opens;
  };
  const Case cases[] = {
      {228, 106, true}, {227, 106, false}, {228, 105, false}, {2000, 90, false}, {100, 1000, false},
  };
  for (const Case& c : cases) {
    const Rect area{0, 0, c.width, c.height};
    const Rect slide{0, 0, c.width, c.width * 9 / 16};
    const auto got = stage_text::panel_rect(corners, area, slide);
    EXPECT_EQ(got.has_value(), c.opens) << c.width << " x " << c.height;
    if (got && c.opens) {
      EXPECT_FLOAT_EQ(got->x1 - got->x0, c.width - 16);
      EXPECT_FLOAT_EQ(got->y1 - got->y0, c.height - 16);
      EXPECT_FLOAT_EQ(got->x0, 8);
      EXPECT_FLOAT_EQ(got->y0, 8);
    }
  }
}

}  // namespace
