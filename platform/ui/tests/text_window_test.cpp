// Text drawn in a real window under Xvfb: glyphs from the atlas show as ink
// in the text's colour inside its box, colour glyphs keep their colours,
// and nothing is drawn outside the text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

namespace {

using namespace ui;

richtext::FontData read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

const std::string kFira = std::string(TSR_FONT_CACHE) + "/fira/FiraSans-Regular.ttf";
const std::string kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

class TextWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFira) || !std::filesystem::exists(kEmoji)) {
      if (test_support::under_ci()) FAIL() << "fonts are missing";
      GTEST_SKIP() << "fonts are missing";
    }
    if (!xvfb.start(1280, 720)) {
      if (test_support::under_ci()) FAIL() << "Xvfb could not be started";
      GTEST_SKIP() << "Xvfb is not available";
    }
    test_support::use_lavapipe();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("GPU_VALIDATION", "1", 1);
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "ui text";
    desc.resolution = window::WindowResolution::logical(640, 360);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app->add_plugins(wp);
    app->add_plugins(window::SdlWindowPlugin{});
    app->add_plugins(UiPlugin{});
    device = app->world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    UiFonts fonts(richtext::SystemFonts::Disabled);
    fonts.add_font(read(kFira));
    fonts.add_font(read(kEmoji));
    app->world().insert_resource(std::move(fonts));
    app->world().spawn(window::Camera{}, IsDefaultUiCamera{});
  }
  void TearDown() override { ui_test::close_app(app); }
  window::Image screenshot() { return ui_test::screenshot(*app); }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  const window::RenderDevice* device = nullptr;
};

TEST_F(TextWindow, GlyphsShowAsInkInTheirColours) {
  ecs::World& w = app->world();
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.flex_direction = FlexDirection::Column;
  root.padding = UiRect::all(Val::px(20));
  const ecs::Entity r = w.spawn(root, BackgroundColor{Color::srgb_u8(20, 20, 30)});
  const ecs::Entity dark = w.spawn(Node{}, Text{"Hello"}, TextColor{Color::srgb_u8(255, 220, 0)});
  TextFont big;
  big.size = Val::px(60);
  w.insert(dark, big);
  w.set_parent(dark, r);
  const ecs::Entity emoji = w.spawn(Node{}, Text{"\U0001F600"});
  TextFont e;
  e.family = "Noto Color Emoji";
  e.size = Val::px(60);
  w.insert(emoji, e);
  w.set_parent(emoji, r);
  const ecs::Entity decorated = w.spawn(Node{}, Text{"under "});
  const ecs::Entity span = w.spawn(TextSpan{"lined"}, Underline{}, TextBackgroundColor{Color::srgb_u8(0, 0, 200)});
  w.set_parent(span, decorated);
  w.insert(decorated, big);
  w.set_parent(decorated, r);
  for (int i = 0; i < 2; ++i) app->update();
  const window::Image image = screenshot();
  ASSERT_EQ(image.width, 640u);
  (void)window::save_png(image, ::testing::TempDir() + "ui_text_window.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};

  auto box = [&](ecs::Entity n) {
    const ComputedNode& cn = *w.get<ComputedNode>(n);
    const Vec2 c = w.get<UiGlobalTransform>(n)->translation();
    return Rect::from_center_size(c, cn.size);
  };
  // The ink box: the node is stretched across the column.
  Rect hello = box(dark);
  hello.max.x = hello.min.x + w.get<TextLayoutInfo>(dark)->size.x;
  ASSERT_GT(hello.width(), 100);
  const auto ink = test_support::region(pic, int(hello.min.x), int(hello.min.y), int(hello.max.x), int(hello.max.y));
  // Yellow ink on the dark background: some pixels at the text colour,
  // most still background.
  EXPECT_GT(ink.max[0], 240) << ink.describe();
  EXPECT_GT(ink.max[1], 200) << ink.describe();
  EXPECT_LT(ink.min[2], 40) << ink.describe();
  EXPECT_GT(ink.mean[0], 30) << ink.describe();
  EXPECT_LT(ink.mean[0], 180) << ink.describe();
  // Beside the text, only the background.
  const auto beside = test_support::region(pic, int(hello.max.x) + 20, int(hello.min.y), 620, int(hello.max.y));
  EXPECT_TRUE(beside.all_near({20, 20, 30, 255}, 1)) << beside.describe();

  // The colour emoji keeps its yellow face (red high, blue low) although
  // the text colour is white.
  Rect face = box(emoji);
  face.max.x = face.min.x + w.get<TextLayoutInfo>(emoji)->size.x;
  const auto colour = test_support::region(pic, int(face.min.x), int(face.min.y), int(face.max.x), int(face.max.y));
  EXPECT_GT(colour.max[0], 200) << colour.describe();
  EXPECT_GT(colour.mean[0] - colour.mean[2], 30) << colour.describe();

  // The span's background fills its run; its underline is white across it,
  // and the text before it has neither.
  const TextLayoutInfo& d = *w.get<TextLayoutInfo>(decorated);
  ASSERT_EQ(d.runs.size(), 2U);
  const Rect db = box(decorated);
  const Vec2 o = db.min;
  const GlyphRun& lined = d.runs[1];
  const auto line = test_support::region(pic, int(o.x + lined.left) + 2, int(std::ceil(o.y + lined.underline_y)),
                                         int(o.x + lined.right) - 2, int(o.y + lined.underline_y + lined.underline_size));
  EXPECT_GT(line.min[0], 200) << "underline " << line.describe();
  const auto bg = test_support::region(pic, int(o.x + lined.left) + 1, int(o.y + lined.top) + 1,
                                       int(o.x + lined.right) - 1, int(o.y + lined.top) + 4);
  EXPECT_TRUE(bg.all_near({0, 0, 200, 255}, 2)) << "background " << bg.describe();
  const GlyphRun& plain = d.runs[0];
  const auto none = test_support::region(pic, int(o.x + plain.left) + 1, int(o.y + plain.top) + 1,
                                         int(o.x + plain.right) - 1, int(o.y + plain.top) + 4);
  EXPECT_TRUE(none.all_near({20, 20, 30, 255}, 1)) << none.describe();
}

}  // namespace
