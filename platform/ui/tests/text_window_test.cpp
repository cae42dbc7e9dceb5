// Text drawn in a real window under Xvfb: glyphs from the atlas show as ink
// in the text's colour inside its box, colour glyphs keep their colours,
// and nothing is drawn outside the text.
#include <gtest/gtest.h>

#include <array>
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
#include "glyph_atlas.hpp"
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

TEST_F(TextWindow, AnInlineBoxDrawsItsChildrenInTheLine) {
  ecs::World& w = app->world();
  Node root;
  root.width = Val::percent(100);
  root.height = Val::percent(100);
  root.padding = UiRect::all(Val::px(20));
  const ecs::Entity r = w.spawn(root, BackgroundColor{Color::srgb_u8(20, 20, 30)});
  TextFont font;
  font.size = Val::px(32);
  const ecs::Entity text = w.spawn(Node{}, Text{"before "}, font, TextColor{Color::srgb_u8(255, 220, 0)});
  w.set_parent(text, r);
  Node chip;
  chip.width = Val::px(120);
  chip.height = Val::px(40);
  chip.padding = UiRect::left_(Val::px(10));
  chip.column_gap = Val::px(8);
  chip.align_items = Align::Center;
  const ecs::Entity box = w.spawn(chip, BackgroundColor{Color::srgb_u8(0, 0, 200)});
  w.set_parent(box, text);
  Node square;
  square.width = Val::px(20);
  square.height = Val::px(20);
  const ecs::Entity icon = w.spawn(square, BackgroundColor{Color::srgb_u8(230, 0, 0)});
  w.set_parent(icon, box);
  TextFont small;
  small.size = Val::px(20);
  const ecs::Entity label = w.spawn(Node{}, Text{"chip"}, small, TextColor{Color::white()});
  w.set_parent(label, box);
  const ecs::Entity after = w.spawn(TextSpan{" after"});
  w.set_parent(after, text);
  for (int i = 0; i < 2; ++i) app->update();
  const window::Image image = screenshot();
  (void)window::save_png(image, ::testing::TempDir() + "ui_text_inline_box.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};
  auto rect = [&](ecs::Entity n) {
    return Rect::from_center_size(w.get<UiGlobalTransform>(n)->translation(), w.get<ComputedNode>(n)->size);
  };
  auto inside = [&](const Rect& b, int inset) {
    return test_support::region(pic, int(b.min.x) + inset, int(b.min.y) + inset, int(b.max.x) - inset,
                                int(b.max.y) - inset);
  };
  const Rect b = rect(box), i = rect(icon), l = rect(label);
  EXPECT_TRUE(inside(i, 2).all_near({230, 0, 0, 255}, 2)) << "the icon " << inside(i, 2).describe();
  EXPECT_NEAR(i.min.x - b.min.x, 10, 1.0f);
  const auto gap = test_support::region(pic, int(i.max.x) + 2, int(b.min.y) + 2, int(l.min.x) - 1, int(b.max.y) - 2);
  EXPECT_TRUE(gap.all_near({0, 0, 200, 255}, 2)) << "the chip between icon and label " << gap.describe();
  const auto ink = inside(l, 0);
  EXPECT_GT(ink.max[1], 220) << "the label's white ink " << ink.describe();
  EXPECT_GT(ink.mean[2], 150) << "on the chip " << ink.describe();
  // The line's text runs on after the box.
  const TextLayoutInfo& info = *w.get<TextLayoutInfo>(text);
  const Rect t = rect(text);
  const auto tail = test_support::region(pic, int(b.max.x) + 2, int(t.min.y), int(t.min.x + info.size.x),
                                         int(t.min.y + info.size.y));
  EXPECT_GT(tail.max[0], 240) << "\" after\" " << tail.describe();
}

TEST_F(TextWindow, AStreamOfGlyphsBeyondTheAtlasStillDraws) {
  // A small atlas (four pages of about four glyphs at this size), so that
  // a few frames of new letters take every page.
  ecs::SubApp* render = ecs::render_app(*app);
  ASSERT_NE(render, nullptr);
  render->world().insert_resource(detail::GlyphAtlas(256, 128));
  ecs::World& w = app->world();
  const ecs::Entity page = w.spawn(Node{}, BackgroundColor{Color::srgb_u8(20, 20, 30)});
  {
    Node n;
    n.width = Val::percent(100);
    n.height = Val::percent(100);
    n.padding = UiRect::all(Val::px(20));
    w.insert(page, n);
  }
  const ecs::Entity text = w.spawn(Node{}, Text{"Tessa"}, TextColor{Color::srgb_u8(255, 220, 0)});
  w.set_parent(text, page);
  auto set = [&](std::string s, float size) {
    w.insert(text, Text{std::move(s)});
    TextFont f;
    f.size = Val::px(size);
    w.insert(text, f);
    for (int i = 0; i < 2; ++i) app->update();
  };
  auto ink_box = [&] {
    const Vec2 c = w.get<UiGlobalTransform>(text)->translation();
    const Rect r = Rect::from_center_size(c, w.get<ComputedNode>(text)->size);
    const Vec2 size = w.get<TextLayoutInfo>(text)->size;
    return std::array<int, 4>{int(r.min.x), int(r.min.y), int(r.min.x + size.x), int(r.min.y + size.y)};
  };
  set("Tessa", 64);
  const window::Image first = screenshot();
  const auto box = ink_box();
  const test_support::Picture p0{first.width, first.height, first.rgba};
  const auto before = test_support::region(p0, box[0], box[1], box[2], box[3]);
  ASSERT_GT(before.max[0], 240) << before.describe();

  const std::string letters = "ABCDEFGHIJKLMNOPQRSUVWXYZbcdfghijklmnopqrtuvwxyz";
  for (int k = 0; k < 8; ++k) {
    const std::string shown = letters.substr(static_cast<std::size_t>(k) * 6, 6);
    set(shown, 60 + static_cast<float>(k) * 3);
    const window::Image image = screenshot();
    if (k == 7) (void)window::save_png(image, ::testing::TempDir() + "ui_text_atlas_stream.png");
    const test_support::Picture pic{image.width, image.height, image.rgba};
    const auto b = ink_box();
    const auto ink = test_support::region(pic, b[0], b[1], b[2], b[3]);
    EXPECT_GT(ink.max[0], 240) << shown << ": " << ink.describe();
    EXPECT_GT(ink.mean[0], 35) << shown << ": every letter inked " << ink.describe();
    const auto beside = test_support::region(pic, b[2] + 10, b[1], 620, b[3]);
    EXPECT_TRUE(beside.all_near({20, 20, 30, 255}, 1)) << shown << ": beside " << beside.describe();
  }
  const auto* atlas = render->world().get_resource<detail::GlyphAtlas>();
  ASSERT_NE(atlas, nullptr);
  EXPECT_GE(atlas->evictions(), 4U) << "every page was taken at least once";

  // The first text again, rasterised anew into recycled pages, draws as it
  // did from the fresh atlas.
  set("Tessa", 64);
  const window::Image last = screenshot();
  (void)window::save_png(last, ::testing::TempDir() + "ui_text_atlas_again.png");
  const test_support::Picture p1{last.width, last.height, last.rgba};
  ASSERT_EQ(ink_box(), box);
  const auto after = test_support::region(p1, box[0], box[1], box[2], box[3]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(after.mean[c], before.mean[c], 0.5) << "channel " << c << " " << after.describe();
    EXPECT_EQ(after.max[c], before.max[c]) << "channel " << c;
  }
  std::size_t differ = 0;
  for (int y = box[1]; y < box[3]; ++y)
    for (int x = box[0]; x < box[2]; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t(y) * first.width + std::size_t(x)) * 4 + std::size_t(c);
        differ += std::abs(int(first.rgba[i]) - int(last.rgba[i])) > 2;
      }
  EXPECT_EQ(differ, 0U) << "texels that differ from the first drawing";
}

}  // namespace
