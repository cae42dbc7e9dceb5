// A gallery window under Xvfb: themed page, panel and icons in both
// themes, a hover background driven by the real pointer (xdotool), and a
// tooltip bubble that waits its delay.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "design_window.hpp"
#include "window_app.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_design;
using tokens::Tok;

// Draws one small scene in a real window and compares regions of its screenshots with expected
// colours. The fixture opens the window, stops the clock, spawns the scene and runs a few frames
// before looking up the window for pointer moves, so each test starts from a laid-out scene. Tests
// then change a resource, move the pointer or advance the clock, take a shot, and sample it either
// at fixed coordinates or at boxes read back from layout. The fixed coordinates in the tests
// depend on the positions given in the scene, so the two must change together.
ui::Node absolute(float x, float y, float w, float h) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(x);
  n.top = ui::Val::px(y);
  n.width = ui::Val::px(w);
  n.height = ui::Val::px(h);
  return n;
}

class DesignGallery : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    // When the window cannot be opened nothing is built, and the entity members keep their default
    // values.
    if (!open("design gallery", 640, 400)) return;
    // Time moves only as the test says, so the tooltip delay is exact.
    freeze();
    build();
    // Layout needs frames to run after the spawn; without them the boxes the tests read would not
    // be filled in.
    frames(3);
    find_window();
  }

  void build() {
    ecs::World& w = app->world();
    w.spawn(window::Camera{}, ui::IsDefaultUiCamera{});
    ui::Node page_node;
    page_node.width = ui::Val::percent(100);
    page_node.height = ui::Val::percent(100);
    page = w.spawn(page_node, tokens::Bg{2});
    // The page fills the window, so the panel covers x 40 to 340 and y 40 to 220. Border and
    // padding put the icon row at y 57 to 81, and the 12 px gap starts the label at 93, leaving
    // the strip from y 150 plain.
    ui::Node panel_node = absolute(40, 40, 300, 180);
    panel_node.border = ui::UiRect::all(ui::Val::px(1));
    panel_node.padding = ui::UiRect::all(ui::Val::px(16));
    panel_node.flex_direction = ui::FlexDirection::Column;
    panel_node.row_gap = ui::Val::px(12);
    panel = w.spawn(panel_node, tokens::Bg{4}, tokens::BorderTok{53}, tokens::ShadowTok{5}, ui::BorderRadius::px(8),
                    ecs::ChildOf{page});
    ui::Node icon_row;
    icon_row.column_gap = ui::Val::px(8);
    const ecs::Entity row = w.spawn(icon_row, ecs::ChildOf{panel});
    // The lookup result is dereferenced unchecked, so each name here must be a known icon.
    for (const char* name : {"search", "check", "play", "grid", "trash", "info"})
      icons.push_back(icons::spawn_icon(w, row, *icons::Icon::from_name(name), Tok(15), 24));
    const ecs::Entity label = w.spawn(ui::Node{}, tokens::Fg{14}, ecs::ChildOf{panel});
    std::move(tokens::text("Design gallery", tokens::ty::title(), tokens::tok(14, false))).insert_into(w, label);

    // Every icon, for the eye (the saved screenshots show them).
    ui::Node grid_node = absolute(40, 244, 340, 150);
    grid_node.flex_wrap = ui::FlexWrap::Wrap;
    grid_node.column_gap = ui::Val::px(4);
    grid_node.row_gap = ui::Val::px(4);
    const ecs::Entity grid = w.spawn(grid_node, ecs::ChildOf{page});
    // Going by id also draws the icon that has no name. At 16 px with 4 px gaps, 17 icons take 336
    // of the 340 px, so the 85 icons wrap into five rows.
    for (std::uint8_t id = 0; id < icons::kIconCount; ++id) icons::spawn_icon(w, grid, icons::Icon{id}, Tok(15), 16);

    ui::Node button_node = absolute(420, 80, 120, 40);
    button_node.justify_content = ui::Align::Center;
    button_node.align_items = ui::Align::Center;
    // No Hovered is spawned here, yet the hover test reads one from this entity, so it has to
    // arrive with one of these components.
    button = w.spawn(button_node, tokens::Bg{4}, tokens::HoverBg{24}, ui::BorderRadius::px(6),
                     tooltip::Tooltip::parse("Undo|Ctrl+Z"), ecs::ChildOf{page});
  }

  // The saved file is only for looking at: a failed save does not fail the test, and the checks
  // use the returned image. Names must differ or a later shot overwrites an earlier one.
  window::Image shot(const std::string& name) {
    window::Image image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "design_gallery_" + name + ".png");
    return image;
  }

  ecs::Entity page{}, panel{}, button{};
  // Holds only the six panel icons, not the grid. Sharing a name with the icons namespace works
  // because lookup before :: ignores variables.
  std::vector<ecs::Entity> icons;
};

TEST_F(DesignGallery, ThemedPagePanelAndIcons) {
  const window::Image light = shot("light");
  ASSERT_EQ(light.width, 640u);
  const auto pic = picture(light);
  // This area lies right of the icon grid, which ends at x 380, and below the button, which ends
  // at y 120, so only page colour can appear in it.
  const auto page_px = test_support::region(pic, 400, 300, 620, 390);
  EXPECT_TRUE(page_px.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << page_px.describe();
  // Inside the panel, below its text: white.
  const auto panel_px = test_support::region(pic, 60, 150, 320, 205);
  EXPECT_TRUE(panel_px.all_near({255, 255, 255, 255}, 1)) << panel_px.describe();
  // The panel's shadow darkens the page just below it.
  const auto below = test_support::region(pic, 100, 223, 280, 228);
  // The strip starts 3 px under the panel's edge at 220 and stops before the grid at 244. A mean
  // red below 245 is more than the one-step tolerance of the page check could explain.
  EXPECT_LT(below.mean[0], 0xF7 - 2) << below.describe();
  // Icons draw in token 15 (484850): dark ink inside each icon's box.
  for (ecs::Entity icon : icons) {
    const ui::Rect r = box(icon);
    const auto ink = test_support::region(pic, int(r.min.x), int(r.min.y), int(r.max.x), int(r.max.y));
    // The ink's red is 0x48; the looser limit leaves room for edge pixels blended with the white
    // panel.
    EXPECT_LT(ink.min[0], 0x60) << ink.describe();
    EXPECT_GT(ink.max[0], 0xF0) << "the icon leaves the panel showing: " << ink.describe();
  }

  // Only the theme resource is replaced. The same entities have to change colour, with nothing
  // respawned.
  app->world().insert_resource(tokens::Theme::dark());
  const window::Image dark = shot("dark");
  const auto dpic = picture(dark);
  const auto dpage = test_support::region(dpic, 400, 300, 620, 390);
  EXPECT_TRUE(dpage.all_near({0x1E, 0x1E, 0x21, 255}, 1)) << dpage.describe();
  const auto dpanel = test_support::region(dpic, 60, 150, 320, 205);
  EXPECT_TRUE(dpanel.all_near({0x2A, 0x2A, 0x2F, 255}, 1)) << dpanel.describe();
  for (ecs::Entity icon : icons) {
    const ui::Rect r = box(icon);
    const auto ink = test_support::region(dpic, int(r.min.x), int(r.min.y), int(r.max.x), int(r.max.y));
    // The dark panel's red is 0x2A, so a pixel brighter than 0xB0 can only come from the icon.
    EXPECT_GT(ink.max[0], 0xB0) << "light ink (C4C4CC) in the dark theme: " << ink.describe();
  }
}

TEST_F(DesignGallery, TypeScaleFollowsTheRootFontSize) {
  ecs::World& w = app->world();
  // Both labels are placed on the same spot. That is harmless here because only their layout data
  // is read, not their pixels.
  const auto label = [&](ui::TextFont font) {
    const ecs::Entity e = w.spawn(absolute(420, 200, 200, 40), ecs::ChildOf{page});
    std::move(tokens::text("Aa", std::move(font), tokens::tok(14, false))).insert_into(w, e);
    return e;
  };
  const ecs::Entity body = label(tokens::ty::body());
  const ecs::Entity pixel = label(tokens::pixel_font(13));
  frames(2);
  // Gives 0 when the text has no layout yet, so that case fails the comparison instead of
  // dereferencing null.
  const auto run_size = [&](ecs::Entity e) {
    const auto* info = w.get<ui::TextLayoutInfo>(e);
    return info && !info->runs.empty() ? info->runs[0].size : 0.0f;
  };
  EXPECT_FLOAT_EQ(run_size(body), 13);
  EXPECT_FLOAT_EQ(run_size(pixel), 13);
  // Body text is 0.65 of the root size: 13 px means a root of 20 before this line, and 25 × 0.65
  // gives 16.25 after it.
  w.insert_resource(ui::RootFontSize{25});
  frames(2);
  EXPECT_FLOAT_EQ(run_size(body), 16.25f);
  EXPECT_FLOAT_EQ(run_size(pixel), 13) << "pixel fonts keep their size";
}

TEST_F(DesignGallery, HoverBackgroundAndTooltipDelay) {
  const ui::Rect b = box(button);
  ASSERT_NEAR(b.min.x, 420, 0.5f);
  // The coordinates are relative to the window; the button's centre is (480, 100).
  xdo("mousemove --window " + wid + " " + std::to_string(int(b.center().x)) + " " + std::to_string(int(b.center().y)));
  // The move comes from outside the process, so a few frames are given for the event to arrive and
  // hovering to update.
  frames(4);
  ASSERT_TRUE(app->world().get<ui::Hovered>(button)->value) << "the pointer did not reach the button";

  // Hovered: token 24, E3ECFD; 300 ms in, no bubble yet.
  advance(300ms);
  const window::Image early = shot("hover_300ms");
  const auto epic = picture(early);
  // The 4 px inset keeps the sample off the edges and the 6 px rounded corners.
  const auto fill = test_support::region(epic, int(b.min.x) + 4, int(b.min.y) + 4, int(b.min.x) + 30, int(b.max.y) - 4);
  EXPECT_TRUE(fill.all_near({0xE3, 0xEC, 0xFD, 255}, 1)) << fill.describe();
  EXPECT_FALSE(app->world().get_resource<tooltip::TooltipState>()->shown);
  // Covers y 128 to 146, inside the 126 to 148 that the bubble takes up later, so a bubble shown
  // early would be caught.
  const auto under = test_support::region(epic, int(b.min.x), int(b.max.y) + 8, int(b.max.x), int(b.max.y) + 26);
  EXPECT_TRUE(under.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << "nothing below the button yet: " << under.describe();

  // At 500 ms the bubble (26262B) appears 6 px below the button.
  advance(200ms);
  const auto& state = *app->world().get_resource<tooltip::TooltipState>();
  ASSERT_TRUE(state.shown);
  const window::Image late = shot("hover_500ms");
  const auto lpic = picture(late);
  // The second entry of shown is the tooltip's root entity, and its child at index 1 is the
  // bubble. The assert above must come first, since shown may be empty.
  const ecs::Entity bubble = app->world().children(state.shown->second)[1];
  const ui::Rect r = box(bubble);
  EXPECT_NEAR(r.min.y, b.max.y + 6, 0.5f);
  EXPECT_NEAR(r.center().x, b.center().x, 1.0f) << "centred on the button";
  EXPECT_NEAR(r.height(), 22, 0.5f);
  // The padding strip at the bubble's left, clear of its rounded corners.
  const auto pad = test_support::region(lpic, int(r.min.x) + 2, int(r.min.y) + 6, int(r.min.x) + 7, int(r.max.y) - 6);
  EXPECT_TRUE(pad.all_near({0x26, 0x26, 0x2B, 255}, 2)) << pad.describe();
  // The label in token 55 is light ink on it.
  const auto text = test_support::region(lpic, int(r.min.x) + 8, int(r.min.y) + 2, int(r.max.x) - 8, int(r.max.y) - 2);
  EXPECT_GT(text.max[0], 0xB0) << text.describe();
  // Samples y 121 to 124, short of the bubble's top at 126. The limit sits under the page's 0xF7
  // to allow slight darkening near the bubble.
  const auto gap = test_support::region(lpic, int(r.min.x) + 2, int(b.max.y) + 1, int(r.max.x) - 2, int(b.max.y) + 4);
  EXPECT_GT(gap.min[0], 0xE0) << "the gap above the bubble shows the page: " << gap.describe();
}

}  // namespace
