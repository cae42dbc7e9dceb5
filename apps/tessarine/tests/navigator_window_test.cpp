// The slide navigator in the assembled program's window under Xvfb on the
// demo deck: the thumbnails are composited (the engine's settled test over
// the rows' pictures), and a wider column widens them in the frame of the
// change.
#include <gtest/gtest.h>

#include <vector>

#include "shell_window.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/navigator/list.hpp"
#include "tsr_blocks/editor.hpp"
#include "ui/node.hpp"

namespace {

class NavigatorWindow : public shell_test::ShellWindowTest {
 protected:
  void SetUp() override {
    if (!start_display()) return;
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    open(std::move(editor), std::move(studio));
  }
  std::vector<ecs::Entity> pictures() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<tessarine::navigator::ThumbImage>>())
      out.push_back(e);
    return out;
  }
};

TEST_F(NavigatorWindow, ThumbnailsShowTheirSlidesAndFollowTheColumnWidth) {
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(until([&] {
    const auto shown = pictures();
    return shown.size() == 7 && tessarine::engine::surfaces_settled(app->world(), shown);
  })) << "the seven thumbnails composited";
  const auto image = shot("navigator_rows.png");
  ASSERT_TRUE(image);
  // The first row's picture (x 37..163, y 105..176): the dark title slide
  // with its light title, not a flat placeholder.
  const auto first = region(*image, 39, 107, 161, 174);
  EXPECT_GT(first.max[0] - first.min[0], 80) << first.describe();
  EXPECT_LT(first.luminance(), 120) << first.describe();
  // The second slide is light.
  const auto second = region(*image, 39, 196, 161, 263);
  EXPECT_GT(second.luminance(), 200) << second.describe();

  app->world().resource_mut<tessarine::layout::Chrome>()->get().navigator_preferred_width = 276;
  app->update();
  for (const ecs::Entity e : pictures())
    EXPECT_EQ(app->world().get<ui::Node>(e)->width, ui::Val::px(226)) << "in the frame of the change";
}

}  // namespace
