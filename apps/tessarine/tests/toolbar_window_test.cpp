// The toolbar's atlas icons in the assembled program's window under Xvfb:
// every atlas button shows its icon (muted ink at rest, faded when
// disabled, light ink in the dark appearance), and the real pointer over a
// button runs its hover frames to the end. Checked by region statistics of
// screenshots. A double click on the toolbar's background maximises the
// window and the next restores it (SDL's flags: Xvfb has no window manager
// to change the window's size).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "design_window.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/toolbar_icons.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "shell_window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace icons = tessarine::layout::toolbar::icons;

class ToolbarWindow : public shell_test::ShellWindowTest {
 protected:
  // Each atlas icon's layout box (36 × 30 around the node's centre), by
  // icon number.
  std::map<int, ui::Rect> icon_boxes() {
    std::map<int, ui::Rect> out;
    for (auto [e, icon, t] :
         app->world().query<ecs::Entity, const icons::ToolbarIcon, const ui::UiGlobalTransform>()) {
      (void)e;
      out[icon.icon] = ui::Rect::from_center_size(t.translation(), {36, 30});
    }
    return out;
  }
};

TEST_F(ToolbarWindow, TheButtonsShowTheirAtlasIconsAndHoverRunsTheFrames) {
  if (HasFatalFailure() || IsSkipped()) return;
  const auto light = shot("toolbar_light.png");
  ASSERT_TRUE(light);
  const auto* atlas = app->world().get_resource<icons::Atlas>();
  ASSERT_TRUE(atlas && atlas->colour && atlas->colour->impl) << "the atlas is on the GPU";
  const auto boxes = icon_boxes();
  ASSERT_EQ(boxes.size(), 8u);
  // Background #F7F7F8; the resting ink is #484850, Generate's included
  // (it is enabled).
  for (const auto& [n, box] : boxes) {
    ASSERT_GT(box.min.y, 0) << "icon " << n;
    ASSERT_LT(box.max.y, 52) << "icon " << n << " in the toolbar row";
    const auto r = region(*light, box);
    EXPECT_LT(r.min[0], 110) << "icon " << n << ": " << r.describe();
    EXPECT_GT(r.mean[0], 190) << "icon " << n << " is mostly background: " << r.describe();
  }
  // Between the leading group (Generate, then the preview toggle) and the
  // title the toolbar is bare.
  const ui::Rect gap{{boxes.at(7).max.x + 130, 8}, {boxes.at(7).max.x + 360, 44}};
  EXPECT_TRUE(region(*light, gap).all_near({247, 247, 248, 255}, 2))
      << region(*light, gap).describe();

  // The real pointer over the Light Table button: after 0.6 s its icon is
  // on the last frame, drawn in the strong ink (#1A1A1E).
  ecs::Entity primary;
  const std::string wid = design_test::primary_window_id(app->world(), primary);
  ASSERT_FALSE(wid.empty());
  const ui::Vec2 centre = boxes.at(4).center();
  ASSERT_NE(test_support::run_with_display(xvfb.display(), "xdotool mousemove --window " + wid +
                                                               " " + std::to_string(int(centre.x)) +
                                                               " " + std::to_string(int(centre.y)) +
                                                               " && echo ok"),
            "");
  for (int i = 0; i < 80; ++i) {
    frames(1);
    bool done = false;
    for (auto [e, icon] : app->world().query<ecs::Entity, const icons::ToolbarIcon>())
      if (icon.icon == 4 && icon.hover >= 1) done = true;
    if (done) break;
  }
  const auto hovered = shot("toolbar_hovered.png");
  ASSERT_TRUE(hovered);
  for (auto [e, icon, image] :
       app->world().query<ecs::Entity, const icons::ToolbarIcon, const ui::ImageNode>()) {
    (void)e;
    ASSERT_TRUE(image.rect);
    EXPECT_EQ(int(image.rect->min.x), icon.icon == 4 ? 30 * 108 : 0) << "icon " << int(icon.icon);
  }
  const auto rest = region(*light, boxes.at(4)), hot = region(*hovered, boxes.at(4));
  EXPECT_LT(hot.min[0], rest.min[0] - 20)
      << "rest " << rest.describe() << ", hovered " << hot.describe();

  // Dark: rows 8 to 15, light ink on #1E1E21.
  (void)test_support::run_with_display(xvfb.display(),
                                       "xdotool mousemove --window " + wid + " 640 700");
  app->world().resource_mut<tessarine::layout::Chrome>()->get().appearance =
      tessarine::layout::Appearance::Dark;
  frames(60);
  const auto dark = shot("toolbar_dark.png");
  ASSERT_TRUE(dark);
  for (const auto& [n, box] : icon_boxes()) {
    const auto r = region(*dark, box);
    EXPECT_GT(r.max[0], 170) << "icon " << n << " in dark: " << r.describe();
    EXPECT_LT(r.mean[0], 90) << "icon " << n << " in dark is mostly background: " << r.describe();
  }
}

TEST_F(ToolbarWindow, ADoubleClickOnItsBackgroundMaximisesAndTheNextRestores) {
  if (HasFatalFailure() || IsSkipped()) return;
  frames(6);
  const auto boxes = icon_boxes();
  ASSERT_TRUE(boxes.contains(4));
  ecs::Entity primary;
  const std::string wid = design_test::primary_window_id(app->world(), primary);
  ASSERT_FALSE(wid.empty());
  // Bare toolbar: a point of the row that only drag regions cover.
  std::optional<int> bare;
  for (int x = 8; x < 1280 && !bare; x += 4) {
    const ui::Vec2 point{float(x), 26};
    bool covered = false;
    for (auto [e, node, t] : app->world().query<ecs::Entity, const ui::ComputedNode, const ui::UiGlobalTransform>()) {
      if (node.size.y > 52 || node.is_empty() || app->world().get<tessarine::layout::DragRegion>(e)) continue;
      covered = covered || ui::Rect::from_center_size(t.translation(), node.size).contains(point);
    }
    if (!covered) bare = x;
  }
  ASSERT_TRUE(bare) << "no bare toolbar";
  const std::string at = std::to_string(*bare) + " 26";
  const auto maximised = [] {
    SDL_Window* w = SDL_GetMouseFocus();
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED) != 0;
  };
  const struct {
    const char* name;
    bool maximised;
  } steps[] = {{"the first double click maximises", true}, {"the next restores", false}};
  // In first, then the clicks: SDL drops a press that comes within 10 ms
  // of the window taking the focus, which the pointer's entry gives it here.
  ASSERT_NE(test_support::run_with_display(xvfb.display(), "xdotool mousemove --window " + wid + " " + at +
                                                               " && echo ok"),
            "");
  frames(6);
  for (const auto& step : steps) {
    ASSERT_NE(test_support::run_with_display(xvfb.display(), "xdotool click --repeat 2 --delay 80 1 && echo ok"), "")
        << step.name;
    bool done = false;
    for (int i = 0; i < 40 && !done; ++i) {
      frames(1);
      done = SDL_GetMouseFocus() != nullptr && maximised() == step.maximised;
    }
    EXPECT_TRUE(done) << step.name;
    frames(40);  // past the double-press interval
    EXPECT_EQ(maximised(), step.maximised) << step.name << ", and it stays so";
  }
  // A double click on a button is no window drag.
  const std::string on_button = std::to_string(int(boxes.at(4).center().x)) + " " +
                                std::to_string(int(boxes.at(4).center().y));
  ASSERT_NE(test_support::run_with_display(xvfb.display(), "xdotool mousemove --window " + wid + " " +
                                                               on_button + " click --repeat 2 --delay 80 1 && echo ok"),
            "");
  frames(20);
  EXPECT_FALSE(maximised()) << "a double click on the Light Table button";
}

}  // namespace
