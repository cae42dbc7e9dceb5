// The slide navigator in the assembled program's window under Xvfb on the
// demo deck: the thumbnails are composited (the engine's settled test over
// the rows' pictures), and a wider column widens them in the frame of the
// change; on a long deck scrolled half-way the mounted rows fill the list.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "shell_window.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/navigator/list.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_model/props.hpp"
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

class LongNavigatorWindow : public shell_test::ShellWindowTest {
 protected:
  // About sixty slides of the demo text, two blocks each.
  void SetUp() override {
    if (!start_display()) return;
    std::vector<tsr_blocks::Block> blocks = tsr_blocks::Editor::demo(180).blocks();
    for (std::size_t i = 2; i < blocks.size(); i += 3)
      blocks[i] = tsr_blocks::Block(blocks[i].id, tsr_blocks::BlockKind::Paragraph, "---");
    auto studio = tessarine::state::Studio::create(tsr_model::props::Props{}).value();
    open(tsr_blocks::Editor::create(std::move(blocks)), std::move(studio));
  }
  ecs::Entity list() {
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<tessarine::layout::NavigatorList>>()) return e;
    return ecs::Entity::null();
  }
  std::vector<ecs::Entity> pictures() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<tessarine::navigator::ThumbImage>>())
      out.push_back(e);
    return out;
  }
  std::optional<ui::Rect> rect(ecs::Entity e) {
    const auto* cn = app->world().get<ui::ComputedNode>(e);
    const auto* gt = app->world().get<ui::UiGlobalTransform>(e);
    if (cn == nullptr || gt == nullptr || cn->is_empty()) return std::nullopt;
    return tsr_design::reorder::rect(*cn, *gt);
  }
};

TEST_F(LongNavigatorWindow, AListScrolledHalfWayShowsEveryRowInView) {
  if (HasFatalFailure() || IsSkipped()) return;
  std::size_t slides = 0;
  ASSERT_TRUE(until([&] {
    const auto* listed = app->world().get<tessarine::navigator::ListedRows>(list());
    slides = listed == nullptr ? 0 : listed->indices.size();
    return slides > 40 && rect(list()).has_value();
  })) << "the long list built and laid out";
  const float pitch = tessarine::navigator::aligned_thumb_height(
      *app->world().get_resource<tessarine::layout::Chrome>(), 1280);
  const auto* cn = app->world().get<ui::ComputedNode>(list());
  const float extent = cn->content_size.y * cn->inverse_scale_factor;
  const ui::Rect box = *rect(list());
  EXPECT_NEAR(extent, 12 + 16 + static_cast<float>(slides) * pitch - 16, 1) << "the whole list's extent";
  const float scroll = std::round((extent - box.height()) / 2);
  app->world().insert(list(), ui::ScrollPosition{{0, scroll}});
  // Rows mounted above and below the view are not composited; those in
  // view are.
  const auto in_view = [&] {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity e : pictures())
      if (const auto r = rect(e); r && r->min.y >= box.min.y && r->max.y <= box.max.y) out.push_back(e);
    return out;
  };
  ASSERT_TRUE(until([&] {
    const auto shown = in_view();
    return shown.size() >= 5 && pictures().size() < slides && tessarine::engine::surfaces_settled(app->world(), shown);
  })) << "the rows about the middle mounted and composited";
  EXPECT_LT(pictures().size(), 20U);
  const auto image = shot("navigator_half_way.png");
  ASSERT_TRUE(image);
  // Every row that is wholly in view is drawn where the whole list would
  // put it, with its picture composited (not the flat placeholder or the
  // list's background).
  std::size_t seen = 0;
  for (std::size_t i = 0; i < slides; ++i) {
    const float top = box.min.y + 12 + static_cast<float>(i) * pitch - scroll;
    const float bottom = top + pitch - 16;
    if (top < box.min.y || bottom > box.max.y) continue;
    ++seen;
    const auto picture = region(*image, static_cast<int>(box.min.x) + 32, static_cast<int>(top) + 3,
                                static_cast<int>(box.min.x) + 150, static_cast<int>(bottom) - 3);
    EXPECT_GT(picture.max[1] - picture.min[1], 30) << "slide " << i + 1 << ": " << picture.describe();
    // Above the frame, the 16 px gap is the list's background.
    const auto gap = region(*image, static_cast<int>(box.min.x) + 32, static_cast<int>(top) - 12,
                            static_cast<int>(box.min.x) + 150, static_cast<int>(top) - 4);
    EXPECT_TRUE(gap.all_near({247, 247, 248, 255}, 3)) << "above slide " << i + 1 << ": " << gap.describe();
  }
  EXPECT_GE(seen, 5U);
}

}  // namespace
