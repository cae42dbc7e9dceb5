// Text nodes without a GPU: measurement inside layout, lines and glyph
// runs, carets, range boxes and hit tests, features and variation axes.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

using ecs::Entity;
using namespace ui;

richtext::FontData read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

const std::string kFira = std::string(TSR_FONT_CACHE) + "/fira/FiraSans-Regular.ttf";
const std::string kInter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";

class TextApp {
 public:
  explicit TextApp(std::optional<float> scale = std::nullopt) {
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(800, 600);
    if (scale) desc.resolution.set_scale_factor_override(scale);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    UiFonts fonts(richtext::SystemFonts::Disabled);
    if (auto bytes = read(kFira)) fonts.add_font(bytes);
    if (auto bytes = read(kInter)) fonts.add_font(bytes, "Inter");
    app.world().insert_resource(std::move(fonts));
    app.world().spawn(window::Camera{});
  }
  Entity text(std::string s, TextFont font = {}, TextLayout layout = {}, std::optional<float> width = std::nullopt) {
    Node n;
    if (width) n.width = Val::px(*width);
    const Entity e = app.world().spawn(n);
    app.world().insert(e, Text{std::move(s)});
    app.world().insert(e, std::move(font));
    app.world().insert(e, layout);
    return e;
  }
  Entity span(Entity parent, std::string s, std::optional<TextFont> font = std::nullopt) {
    const Entity e = app.world().spawn(TextSpan{std::move(s)});
    if (font) app.world().insert(e, *font);
    app.world().set_parent(e, parent);
    return e;
  }
  const TextLayoutInfo& info(Entity e) { return *app.world().get<TextLayoutInfo>(e); }
  void update() { app.update(); }
  ecs::App app;
};

TextFont px(float size) {
  TextFont f;
  f.size = Val::px(size);
  return f;
}

bool have(const std::string& path) {
  if (std::filesystem::exists(path)) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << path << " is missing";
  return false;
}

// The width of a text laid out alone on one line, logical px at scale 1.
float width_of(const std::string& s, TextFont font = px(20)) {
  TextApp ui;
  const Entity e = ui.text(s, std::move(font));
  ui.update();
  return ui.info(e).size.x;
}

TEST(UiText, SpansOfTwoSizesShareABaseline) {
  if (!have(kFira)) GTEST_SKIP();
  TextApp ui;
  const Entity e = ui.text("small ", px(13));
  ui.span(e, "large", px(26));
  ui.update();
  const TextLayoutInfo& info = ui.info(e);
  ASSERT_EQ(info.lines.size(), 1U);
  ASSERT_EQ(info.runs.size(), 2U);
  EXPECT_FLOAT_EQ(info.runs[0].size, 13);
  EXPECT_FLOAT_EQ(info.runs[1].size, 26);
  EXPECT_EQ(info.runs[1].span, 1U);
  EXPECT_FLOAT_EQ(info.runs[0].glyphs.front().position.y, info.runs[1].glyphs.front().position.y);
  EXPECT_GT(info.runs[1].glyphs.front().position.x, info.runs[0].glyphs.back().position.x);
  EXPECT_EQ(info.text, "small large");
  EXPECT_EQ(info.span_starts, (std::vector<std::uint32_t>{0, 6}));
}

TEST(UiText, LayoutTable) {
  if (!have(kFira)) GTEST_SKIP();
  const float four = width_of("aaaa");
  const float five = width_of("aaaaa");
  struct Case {
    const char* name;
    std::string text;
    LineBreak mode;
    float width;
    std::size_t lines;
    std::uint32_t first_end;
  };
  const Case cases[] = {
      {"words wrap at 4 characters", "aaa bbb", LineBreak::WordOrCharacter, four, 2, 4},
      {"an over-long word breaks inside", "aaaaaaaa", LineBreak::WordOrCharacter, four, 2, 4},
      {"anywhere breaks a long word", "aaaaaaaa", LineBreak::AnyCharacter, four, 2, 4},
      {"anywhere breaks inside a word that would fit", "aaa bbb", LineBreak::AnyCharacter, five, 2, 5},
      {"no wrap keeps one line", "aaa bbb", LineBreak::NoWrap, four, 1, 7},
      {"no wrap keeps a long word", "aaaaaaaa", LineBreak::NoWrap, four, 1, 8},
  };
  for (const Case& c : cases) {
    TextApp ui;
    const Entity e = ui.text(c.text, px(20), TextLayout{Justify::Left, c.mode}, c.width + 0.5f);
    ui.update();
    const TextLayoutInfo& info = ui.info(e);
    ASSERT_EQ(info.lines.size(), c.lines) << c.name;
    EXPECT_EQ(info.lines[0].end, c.first_end) << c.name;
  }
}

TEST(UiText, LetterSpacingAndInlineBoxesChangeTheLineWidth) {
  if (!have(kFira)) GTEST_SKIP();
  const float plain = width_of("aaaaaaaaaa");
  {
    TextApp ui;
    const Entity e = ui.text("aaaaaaaaaa", px(20));
    ui.app.world().insert(e, LetterSpacing{-0.2f});
    ui.update();
    EXPECT_NEAR(plain - ui.info(e).size.x, 2.0f, 0.01f) << "ten characters at -0.2 px";
  }
  {
    TextApp ui;
    const Entity e = ui.text("aaaaaaaaaa", px(20));
    Node box;
    box.width = Val::px(40);
    box.height = Val::px(20);
    const Entity b = ui.app.world().spawn(box);
    ui.app.world().set_parent(b, e);
    ui.update();
    EXPECT_NEAR(ui.info(e).size.x - plain, 40.0f, 0.01f) << "a 40 x 20 inline box";
    const ComputedNode& placed = *ui.app.world().get<ComputedNode>(b);
    EXPECT_EQ(placed.size, (Vec2{40, 20}));
    // The box follows the ten letters: its right edge is the text's.
    const float text_left = ui.app.world().get<UiGlobalTransform>(e)->translation().x -
                            ui.app.world().get<ComputedNode>(e)->size.x / 2;
    const float box_right = ui.app.world().get<UiGlobalTransform>(b)->translation().x + 20;
    EXPECT_NEAR(box_right - text_left, ui.info(e).size.x, 0.01f);
  }
}

TEST(UiText, AnInlineBoxLaysOutItsOwnChildren) {
  if (!have(kFira)) GTEST_SKIP();
  for (float scale : {1.0f, 2.0f}) {
    const std::string at = "scale " + std::to_string(scale);
    TextApp ui(scale);
    ecs::World& w = ui.app.world();
    const Entity e = ui.text("aaaa", px(20));
    // A chip: 8 px padding on the left, items 6 px apart, centred.
    Node chip;
    chip.width = Val::px(90);
    chip.height = Val::px(30);
    chip.padding = UiRect::left_(Val::px(8));
    chip.column_gap = Val::px(6);
    chip.align_items = Align::Center;
    const Entity box = w.spawn(chip);
    w.set_parent(box, e);
    Node square;
    square.width = Val::px(16);
    square.height = Val::px(16);
    const Entity icon = w.spawn(square);
    w.set_parent(icon, box);
    const Entity label = w.spawn(Node{}, Text{"ab"}, px(14));
    w.set_parent(label, box);
    ui.update();

    auto rect = [&](Entity n) {
      return Rect::from_center_size(w.get<UiGlobalTransform>(n)->translation(), w.get<ComputedNode>(n)->size);
    };
    const Rect b = rect(box);
    EXPECT_NEAR(b.width(), 90 * scale, 0.01f) << at;
    const Rect i = rect(icon);
    EXPECT_NEAR(i.width(), 16 * scale, 0.01f) << at;
    EXPECT_NEAR(i.min.x - b.min.x, 8 * scale, 1.0f) << at << ": after the box's padding";
    EXPECT_NEAR(i.center().y, b.center().y, 1.0f) << at << ": centred in the box";
    ASSERT_NE(w.get<TextLayoutInfo>(label), nullptr) << at << ": the label is laid out";
    const Rect l = rect(label);
    EXPECT_NEAR(l.min.x - i.max.x, 6 * scale, 1.0f) << at << ": the gap after the icon";
    EXPECT_NEAR(l.width(), std::ceil(w.get<TextLayoutInfo>(label)->size.x), 1.0f) << at;
    EXPECT_NEAR(l.center().y, b.center().y, 1.0f) << at;
    EXPECT_EQ(w.get<ComputedUiTargetCamera>(icon)->camera, w.get<ComputedUiTargetCamera>(e)->camera) << at;
    const auto& stack = w.get_resource<UiStack>()->entities;
    EXPECT_NE(std::find(stack.begin(), stack.end(), label), stack.end()) << at << ": the label is drawn";

    // Nothing moves, nothing is written again.
    const ecs::Tick written = w.component_ticks<UiGlobalTransform>(icon)->changed;
    ui.update();
    EXPECT_EQ(w.component_ticks<UiGlobalTransform>(icon)->changed, written) << at;
    // Longer text before the box moves the box and its children along.
    w.insert(e, Text{"aaaaaaaa"});
    ui.update();
    const float moved = rect(box).min.x - b.min.x;
    EXPECT_GT(moved, 10 * scale) << at;
    EXPECT_NEAR(rect(icon).min.x - i.min.x, moved, 0.01f) << at;
    EXPECT_NEAR(rect(label).min.x - l.min.x, moved, 0.01f) << at;
  }
}

TEST(UiText, SizeIsTheContentSizeAndFollowsTheScaleFactor) {
  if (!have(kFira)) GTEST_SKIP();
  Vec2 at1{};
  for (float scale : {1.0f, 2.0f}) {
    TextApp ui(scale);
    const Entity e = ui.text("Hello, text", px(20));
    ui.update();
    const TextLayoutInfo& info = ui.info(e);
    const ComputedNode& cn = *ui.app.world().get<ComputedNode>(e);
    EXPECT_FLOAT_EQ(info.scale_factor, scale);
    EXPECT_NEAR(cn.size.x, std::ceil(info.size.x), 1.0f) << "scale " << scale;
    EXPECT_NEAR(cn.size.y, std::ceil(info.size.y), 1.0f) << "scale " << scale;
    if (scale == 1.0f) {
      at1 = info.size;
    } else {
      EXPECT_NEAR(info.size.x, at1.x * 2, 0.5f);
      EXPECT_NEAR(info.size.y, at1.y * 2, 0.5f);
    }
  }
}

TEST(UiText, FontSizeUnits) {
  if (!have(kFira)) GTEST_SKIP();
  struct Case {
    const char* name;
    Val size;
    float px;
  };
  const Case cases[] = {{"px", Val::px(30), 30}, {"rem", Val::rem(1.5f), 30}, {"vw", Val::vw(5), 40}};
  for (const Case& c : cases) {
    TextApp ui;
    TextFont f;
    f.size = c.size;
    const Entity e = ui.text("x", f);
    ui.update();
    ASSERT_FALSE(ui.info(e).runs.empty()) << c.name;
    EXPECT_FLOAT_EQ(ui.info(e).runs[0].size, c.px) << c.name;
  }
}

TEST(UiText, CaretStopsAreGraphemes) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t first_step;
  };
  const Case cases[] = {
      {"e with a combining acute", "e\u0301x", 3},
      {"a ZWJ family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467x", 18},
      {"plain letters", "ab", 1},
  };
  for (const Case& c : cases) {
    TextApp ui;
    const Entity e = ui.text(c.text);
    ui.update();
    const TextLayoutInfo& info = ui.info(e);
    EXPECT_EQ(info.next_stop(0), c.first_step) << c.name;
    EXPECT_EQ(info.previous_stop(c.first_step), 0U) << c.name;
    EXPECT_EQ(info.next_stop(c.first_step), c.text.size()) << c.name;
  }
}

TEST(UiText, RangeBoxesOverAWrapAndHitTests) {
  if (!have(kFira)) GTEST_SKIP();
  const float four = width_of("aaaa");
  TextApp ui;
  const Entity e = ui.text("aaa bbb", px(20), {}, four + 0.5f);
  ui.update();
  const TextLayoutInfo& info = ui.info(e);
  ASSERT_EQ(info.lines.size(), 2U);
  const auto boxes = info.range_boxes(2, 5);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().line, 0U);
  EXPECT_EQ(boxes.back().line, 1U);
  EXPECT_LT(boxes.front().rect.max.y, boxes.back().rect.max.y);

  const Rect c5 = info.caret(5);
  EXPECT_GT(c5.min.y, info.caret(1).min.y) << "offset 5 is on the second line";
  EXPECT_EQ(info.line_of(5), 1U);
  EXPECT_EQ(info.hit({c5.min.x + 1, c5.center().y}), 5U);
  EXPECT_EQ(info.hit({-10, 1}), 0U);
  EXPECT_EQ(info.hit({1000, c5.center().y}), 7U);
  EXPECT_EQ(info.hit({info.caret(2).min.x - 1, 1}), 2U);
}

TEST(UiText, TabularFiguresAndWeightAxis) {
  if (!have(kFira)) GTEST_SKIP();
  TextFont tnum = px(20);
  tnum.features = "\"tnum\"";
  EXPECT_NEAR(width_of("1111", tnum), width_of("0000", tnum), 0.01f);
  EXPECT_GT(std::abs(width_of("1111") - width_of("0000")), 0.5f) << "proportional figures differ";
  if (!have(kInter)) GTEST_SKIP();
  TextFont regular = px(20), bold = px(20);
  regular.family = bold.family = "Inter";
  regular.axes = "\"wght\" 400";
  bold.axes = "\"wght\" 700";
  EXPECT_GT(width_of("Wide words", bold), width_of("Wide words", regular) + 1);
}

TEST(UiText, RunsCarryTheirExtentAndDecorationLines) {
  if (!have(kFira)) GTEST_SKIP();
  TextApp ui;
  const Entity e = ui.text("plain ", px(20));
  const Entity s = ui.span(e, "marked");
  ui.app.world().insert(s, Underline{});
  ui.app.world().insert(s, TextBackgroundColor{Color::srgb(1, 0, 0)});
  ui.update();
  const TextLayoutInfo& info = ui.info(e);
  ASSERT_EQ(info.runs.size(), 2U);
  const GlyphRun& a = info.runs[0];
  const GlyphRun& b = info.runs[1];
  EXPECT_NEAR(a.left, 0, 0.01f);
  EXPECT_NEAR(b.left, a.right, 0.01f) << "runs abut";
  EXPECT_NEAR(b.right, info.size.x, 0.01f);
  EXPECT_GT(b.underline_y, b.baseline) << "below the baseline";
  EXPECT_LT(b.strikeout_y, b.baseline) << "above the baseline";
  const auto paint = text_span_paint(ui.app.world(), e);
  ASSERT_EQ(paint.size(), 2U);
  EXPECT_FALSE(paint[0].underline);
  EXPECT_TRUE(paint[1].underline);
  EXPECT_EQ(paint[1].background, Color::srgb(1, 0, 0));
}

TEST(UiText, ChangingTheTextRemeasures) {
  if (!have(kFira)) GTEST_SKIP();
  TextApp ui;
  const Entity e = ui.text("a");
  ui.update();
  const float one = ui.app.world().get<ComputedNode>(e)->size.x;
  (*ui.app.world().get_mut<Text>(e))->text = "aaaa";
  ui.update();
  EXPECT_GT(ui.app.world().get<ComputedNode>(e)->size.x, one * 3);
  EXPECT_EQ(ui.info(e).text, "aaaa");
}

}  // namespace
