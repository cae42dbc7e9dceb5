// The window's frame in the assembled application under Xvfb: the shell
// tree laid out at 1280 × 800 in the light and the dark appearance, read
// back from the window and checked by region statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/document/load_file.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "tessarine/stage.hpp"
#include "deck_runtime/slides.hpp"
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

using RGBA = std::array<int, 4>;

using ShellWindow = shell_test::ShellWindowTest;

bool mean_near(const test_support::RegionStats& r, const RGBA& colour, double tolerance) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(r.mean[i] - colour[i]) > tolerance) return false;
  return true;
}

TEST_F(ShellWindow, TheFrameShowsInLightAndDark) {
  if (HasFatalFailure() || IsSkipped()) return;
  const auto light = shot("shell_light.png");
  ASSERT_TRUE(light);
  ASSERT_EQ(light->width, 1280u);
  ASSERT_EQ(light->height, 800u);
  // The navigator column (176 px, under the 52-px toolbar row), the
  // toolbar, the stage column's edge, the editor column's empty editor
  // area and the inspector dock, in the light colours.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    RGBA light, dark;
    // Holds text as well: its mean, not every pixel, is near the colour.
    bool mostly = false;
  };
  const Case cases[] = {
      {"navigator column below its one row", 8, 200, 168, 760, {247, 247, 248, 255}, {30, 30, 33, 255}},
      {"toolbar between the preview toggle and the title", 310, 4, 500, 46, {247, 247, 248, 255}, {30, 30, 33, 255}},
      {"stage column below the frame", 300, 427, 560, 434, {233, 233, 236, 255}, {14, 14, 16, 255}},
      // The editor area's left margin, under the panel's inline toolbar
      // row, above the speaker-notes bar and left of the gutter (its
      // current-slide bar and block buttons).
      {"editor area", 177, 521, 181, 750, {255, 255, 255, 255}, {23, 23, 26, 255}},
      // The inspector's panes (white in light, the editor's dark in dark)
      // with the selection's forms in them: the Style tab's section rows
      // and fields pull the mean some 9 levels towards the other theme.
      {"inspector dock", 760, 80, 1270, 780, {255, 255, 255, 255}, {23, 23, 26, 255}, true},
  };
  for (const auto& c : cases) {
    const auto r = region(*light, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(c.mostly ? mean_near(r, c.light, 14) : r.all_near(c.light, 2)) << c.name << ": " << r.describe();
  }

  app->world().resource_mut<tessarine::layout::Chrome>()->get().appearance =
      tessarine::layout::Appearance::Dark;
  const auto dark = shot("shell_dark.png");
  ASSERT_TRUE(dark);
  for (const auto& c : cases) {
    const auto r = region(*dark, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(c.mostly ? mean_near(r, c.dark, 14) : r.all_near(c.dark, 2)) << c.name << " in dark: " << r.describe();
  }
}

// The live preview in the window: the new deck's first slide, white with
// its dark heading, drawn inside the preview slide node's rectangle.
TEST_F(ShellWindow, TheSlideFrameShowsTheCurrentSlide) {
  if (HasFatalFailure() || IsSkipped()) return;
  auto& world = app->world();
  const auto preview = [&]() -> std::optional<ecs::Entity> {
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewSlide>>())
      return e;
    return std::nullopt;
  };
  // Frames until the slide runtime hands the node its composited image.
  for (int i = 0; i < 60; ++i) {
    const auto e = preview();
    if (e && world.get<ui::ImageNode>(*e) && world.get<ui::ImageNode>(*e)->texture.impl) break;
    app->update();
  }
  const auto e = preview();
  ASSERT_TRUE(e) << "the preview slide entity exists";
  ASSERT_TRUE(world.get<ui::ImageNode>(*e)->texture.impl) << "the node shows a composited image";
  const auto image = shot("preview_slide.png");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 1280u);
  // The node's rectangle in window pixels (scale factor 1).
  const auto* node = world.get<ui::ComputedNode>(*e);
  const auto* at = world.get<ui::UiGlobalTransform>(*e);
  ASSERT_TRUE(node && at);
  const ui::Vec2 centre = at->affine.transform_point({0, 0});
  const int x0 = static_cast<int>(std::lround(centre.x - node->size.x / 2));
  const int y0 = static_cast<int>(std::lround(centre.y - node->size.y / 2));
  const int x1 = static_cast<int>(std::lround(centre.x + node->size.x / 2));
  const int y1 = static_cast<int>(std::lround(centre.y + node->size.y / 2));
  ASSERT_GT(x1 - x0, 200) << "a slide of some size";
  EXPECT_NEAR(static_cast<double>(y1 - y0), (x1 - x0) * 1080.0 / 1920.0, 1.5);

  // White at the four inner corners.
  struct Corner {
    const char* name;
    int x, y;
  };
  const Corner corners[] = {{"top left", x0 + 2, y0 + 2},
                            {"top right", x1 - 10, y0 + 2},
                            {"bottom left", x0 + 2, y1 - 10},
                            {"bottom right", x1 - 10, y1 - 10}};
  for (const auto& c : corners) {
    const auto r = region(*image, c.x, c.y, c.x + 8, c.y + 8);
    EXPECT_TRUE(r.all_near({255, 255, 255, 255}, 2)) << c.name << ": " << r.describe();
  }
  // Ink where the heading is: over the slide's top third, pixels clearly
  // darker than the white page (an eighth below it, far beyond the corners'
  // tolerance).
  std::size_t dark = 0, all = 0;
  for (int y = y0 + 2; y < y0 + (y1 - y0) / 3; ++y)
    for (int x = x0 + 2; x < x1 - 2; ++x) {
      const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
      const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
      dark += luma < 224 ? 1 : 0;
      ++all;
    }
  const double share = static_cast<double>(dark) / static_cast<double>(std::max<std::size_t>(all, 1));
  EXPECT_GT(share, 0.03) << "ink in the top third: " << share;
  // And no ink below the heading's band on a slide with only a title.
  const auto lower = region(*image, x0 + 2, y0 + (y1 - y0) * 2 / 3, x1 - 2, y1 - 2);
  EXPECT_GT(lower.luminance(), 200.0) << lower.describe();
}

// At actual size the slide is drawn 1920 px wide about the area's centre:
// the slide's empty middle fills the preview area.
TEST_F(ShellWindow, AtActualSizeTheSlideFillsThePreviewArea) {
  if (HasFatalFailure() || IsSkipped()) return;
  auto& world = app->world();
  for (int i = 0; i < 10; ++i) app->update();
  world.resource_mut<tessarine::stage::Stage>()->get().zoom = 1.0F;
  std::optional<ecs::Entity> e;
  for (int i = 0; i < 60; ++i) {
    app->update();
    for (ecs::Entity s : world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewSlide>>()) e = s;
    if (e && world.get<deck_runtime::slides::SlideSurface>(*e)->scale == 1.0F &&
        world.get<ui::ImageNode>(*e)->texture.impl &&
        world.get<ui::ImageNode>(*e)->texture.width() == 1920)
      break;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(world.get<ui::ImageNode>(*e)->texture.width(), 1920u) << "drawn anew at density 1";
  EXPECT_FLOAT_EQ(world.get<ui::ComputedNode>(*e)->size.x, 1920.0F);
  const auto image = shot("preview_actual_size.png");
  ASSERT_TRUE(image);
  // The preview area (under the toolbar row, over the editor) shows the
  // slide's white middle; the pills sit at its corners.
  std::vector<ecs::Entity> areas;
  for (ecs::Entity a : world.query<ecs::Entity, ecs::With<tessarine::layout::PreviewArea>>())
    areas.push_back(a);
  ASSERT_EQ(areas.size(), 1u);
  const auto* area = world.get<ui::ComputedNode>(areas[0]);
  const ui::Vec2 c = world.get<ui::UiGlobalTransform>(areas[0])->affine.transform_point({0, 0});
  const int x0 = static_cast<int>(c.x - area->size.x / 2), x1 = static_cast<int>(c.x + area->size.x / 2);
  const int y0 = static_cast<int>(c.y - area->size.y / 2), y1 = static_cast<int>(c.y + area->size.y / 2);
  const auto middle = region(*image, x0 + 20, y0 + 50, x1 - 20, y1 - 50);
  EXPECT_TRUE(middle.all_near({255, 255, 255, 255}, 2)) << middle.describe();
}

// A picture on the current slide reaches the live preview: a Markdown deck
// with a red picture, opened as the start document.
class PreviewPictureWindow : public shell_test::ShellWindowTest {
 protected:
  void SetUp() override {
    if (!start_display()) return;
    folder = std::filesystem::path(::testing::TempDir()) / "preview_picture";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    window::Image red{160, 90, {}};
    for (int i = 0; i < 160 * 90; ++i) red.rgba.insert(red.rgba.end(), {230, 20, 20, 255});
    ASSERT_TRUE(window::save_png(red, (folder / "red.png").string()));
    {
      std::ofstream md(folder / "deck.md");
      md << "![Red](red.png)\n";
    }
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    tessarine::document::load_file((folder / "deck.md").string(), deck.document, studio);
    open(std::move(deck.document), std::move(studio));
  }

  std::filesystem::path folder;
};

TEST_F(PreviewPictureWindow, ThePictureShowsInTheSlideFrame) {
  if (HasFatalFailure() || IsSkipped()) return;
  auto& world = app->world();
  const auto preview = [&]() -> std::optional<ecs::Entity> {
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewSlide>>())
      return e;
    return std::nullopt;
  };
  for (int i = 0; i < 60; ++i) {
    const auto e = preview();
    if (e && world.get<ui::ImageNode>(*e)->texture.impl) break;
    app->update();
  }
  const auto e = preview();
  ASSERT_TRUE(e && world.get<ui::ImageNode>(*e)->texture.impl);
  for (int i = 0; i < 6; ++i) app->update();
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "preview_picture.png";
  std::filesystem::remove(path);
  pending = path;
  for (int i = 0; i < 10 && !std::filesystem::exists(path); ++i) app->update();
  const auto image = window::load_png(path);
  ASSERT_TRUE(image) << image.error();
  const auto* node = world.get<ui::ComputedNode>(*e);
  const ui::Vec2 centre = world.get<ui::UiGlobalTransform>(*e)->affine.transform_point({0, 0});
  const int x0 = static_cast<int>(std::lround(centre.x - node->size.x / 2));
  const int y0 = static_cast<int>(std::lround(centre.y - node->size.y / 2));
  const int x1 = static_cast<int>(std::lround(centre.x + node->size.x / 2));
  const int y1 = static_cast<int>(std::lround(centre.y + node->size.y / 2));
  const auto red_share = [&](int ax, int ay, int bx, int by) {
    std::size_t red = 0, all = 0;
    for (int y = std::max(ay, 0); y < by; ++y)
      for (int x = std::max(ax, 0); x < bx; ++x) {
        const std::uint8_t* p = &image->rgba[(static_cast<std::size_t>(y) * image->width + x) * 4];
        red += p[0] > 180 && p[1] < 80 && p[2] < 80 ? 1 : 0;
        ++all;
      }
    return static_cast<double>(red) / static_cast<double>(std::max<std::size_t>(all, 1));
  };
  EXPECT_GT(red_share(x0, y0, x1, y1), 0.05) << "the red picture covers part of the slide";
  // Between the navigator (whose thumbnail shows the picture too) and the
  // slide frame.
  EXPECT_EQ(red_share(177, y0, x0 - 4, y1), 0.0) << "and nothing left of the slide frame";
}

}  // namespace
