// The text-input widget: the edit table headless (queue, limits, filters,
// words, IME, modes), then typing, word deletes and clicks under Xvfb.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "ui/ui.hpp"
#include "window/clipboard.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window_app.hpp"
#include "window/window.hpp"

bool map_spare_key(const std::string& display, const std::string& keysym_name);

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ecs::Entity;
using K = TextEdit::Kind;

const std::string kFira = std::string(TSR_FONT_CACHE) + "/fira/FiraSans-Regular.ttf";

richtext::FontData read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

bool digits(char32_t c) { return c >= U'0' && c <= U'9'; }

TEST(EditableText, EditTable) {
  struct Case {
    const char* name;
    EditableText field;
    std::vector<TextEdit> edits;
    std::string text;
    std::uint32_t cursor, anchor;
  };
  EditableText five;
  five.max_chars = 5;
  EditableText only_digits;
  only_digits.filter = digits;
  EditableText hello;
  hello.text = "hello wörld";
  hello.cursor = hello.anchor = 12;
  EditableText read_only = hello;
  read_only.mode = EditMode::ReadOnly;
  EditableText display_only = hello;
  display_only.mode = EditMode::DisplayOnly;
  EditableText accent;
  accent.text = "e\u0301x";
  accent.cursor = accent.anchor = 4;
  const Case cases[] = {
      {"maximum length 5 stops the sixth character", five, {TextEdit::insert("abcde"), TextEdit::insert("f")}, "abcde", 5, 5},
      {"a paste beyond the maximum is cut", five, {TextEdit::insert("abcdefgh")}, "abcde", 5, 5},
      {"a digits-only filter drops letters", only_digits, {TextEdit::insert("a1b2c")}, "12", 2, 2},
      {"ctrl+backspace deletes a word", hello, {TextEdit{K::BackspaceWord}}, "hello ", 6, 6},
      {"ctrl+left then ctrl+delete", hello, {TextEdit::move(Motion::WordLeft), TextEdit{K::DeleteWord}}, "hello ", 6, 6},
      {"shift+left extends by a character", hello, {TextEdit::move(Motion::Left, true)}, "hello wörld", 11, 12},
      {"backspace over a selection", hello, {TextEdit::move(Motion::WordLeft, true), TextEdit{K::Backspace}}, "hello ", 6, 6},
      {"backspace takes a whole grapheme", accent, {TextEdit::move(Motion::Left), TextEdit{K::Backspace}}, "x", 0, 0},
      {"select all then type replaces", hello, {TextEdit{K::SelectAll}, TextEdit::insert("z")}, "z", 1, 1},
      {"text start and end", hello, {TextEdit::move(Motion::TextStart), TextEdit::insert(">")}, ">hello wörld", 1, 1},
      {"a line feed stays out of a single-line field", hello, {TextEdit::insert("a\nb")}, "hello wörldab", 14, 14},
      {"a preedit's commit leaves the text once", hello,
       {TextEdit{K::Preedit, "n"}, TextEdit{K::Preedit, "ni"}, TextEdit{K::Commit, "你"}}, "hello wörld你", 15, 15},
      {"read-only keeps moves and drops changes", read_only,
       {TextEdit::move(Motion::WordLeft), TextEdit{K::BackspaceWord}, TextEdit::insert("x"), TextEdit{K::Cut}},
       "hello wörld", 6, 6},
      {"display-only takes no edits", display_only, {TextEdit::move(Motion::TextStart), TextEdit{K::SelectAll}},
       "hello wörld", 12, 12},
  };
  for (const Case& c : cases) {
    EditableText f = c.field;
    for (const TextEdit& e : c.edits) (void)apply_edit(f, e, nullptr);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.cursor, c.cursor) << c.name;
    EXPECT_EQ(f.anchor, c.anchor) << c.name;
    EXPECT_TRUE(f.preedit.empty()) << c.name;
  }
}

class FieldApp {
 public:
  FieldApp() {
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(800, 600);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    app.add_plugins(InputFocusPlugin{});
    app.add_plugins(EditableTextPlugin{});
    UiFonts fonts(richtext::SystemFonts::Disabled);
    if (auto bytes = read(kFira)) fonts.add_font(bytes);
    app.world().insert_resource(std::move(fonts));
    app.world().spawn(window::Camera{});
    EditableText f;
    f.text = "hello world";
    field = app.world().spawn(Node{}, std::move(f));
    app.world().init_resource<InputFocus>().set(field);
    app.update();
  }
  const EditableText& f() { return *app.world().get<EditableText>(field); }
  ecs::App app;
  Entity field;
};

TEST(EditableText, SelectWordAtAPointInsideAWord) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  const TextLayoutInfo& info = *ui.app.world().get<TextLayoutInfo>(ui.field);
  const Rect r = info.caret(8);
  ui.app.world().init_resource<TextEdits>().push(ui.field, TextEdit::at(K::SelectWordAt, {r.min.x + 1, r.center().y}));
  ui.app.update();
  EXPECT_EQ(ui.f().selection(), (std::pair<std::uint32_t, std::uint32_t>{6, 11}));
}

struct Replace {
  static constexpr const char* ecs_type_name = "test::Replace";
  int seen = 0;
};

TEST(EditableText, AQueuedDefaultEditCanBeReplacedBeforeItApplies) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  ui.app.world().init_resource<Replace>();
  ui.app.add_systems(ecs::Update, "test::replace", [](ecs::World& w) {
    for (auto& [e, edit] : w.init_resource<TextEdits>().queue) {
      if (edit.kind == K::Insert && edit.text == "x") {
        edit = TextEdit::insert("Y");
        ++w.init_resource<Replace>().seen;
      }
    }
  });
  window::KeyboardInput k;
  k.key_code = window::KeyCode::KeyX;
  k.logical_key = window::Key::character("x");
  k.text = "x";
  window::write_window_event(ui.app.world(), k);
  ui.app.update();
  EXPECT_EQ(ui.app.world().get_resource<Replace>()->seen, 1);
  EXPECT_EQ(ui.f().text, "Yhello world");
  EXPECT_EQ(ui.app.world().get<Text>(ui.field)->text, "Yhello world");
}

TEST(EditableText, ThePreeditIsShownAtTheCaretUntilCommitted) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  auto& edits = ui.app.world().init_resource<TextEdits>();
  edits.push(ui.field, TextEdit::move(Motion::TextEnd));
  edits.push(ui.field, TextEdit{K::Preedit, "ab"});
  ui.app.update();
  EXPECT_EQ(ui.f().text, "hello world");
  EXPECT_EQ(ui.app.world().get<Text>(ui.field)->text, "hello worldab");
  ui.app.world().init_resource<TextEdits>().push(ui.field, TextEdit{K::Commit, "AB"});
  ui.app.update();
  EXPECT_EQ(ui.f().text, "hello worldAB");
  EXPECT_EQ(ui.app.world().get<Text>(ui.field)->text, "hello worldAB");
}

// A masked field shows a bullet per character, its preedit too, keeps
// carets and clicks on character boundaries, and never cuts (or copies).
TEST(EditableText, AMaskedFieldShowsBulletsAndNeverCopies) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  ecs::World& w = ui.app.world();
  {
    auto f = w.get_mut<EditableText>(ui.field);
    (*f)->text = "s\u00e9cret";  // "é" is two bytes, one bullet
    (*f)->masked = true;
    (*f)->cursor = (*f)->anchor = 0;
  }
  w.init_resource<TextEdits>().push(ui.field, TextEdit::move(Motion::TextEnd));
  w.init_resource<TextEdits>().push(ui.field, TextEdit{K::Preedit, "x"});
  ui.app.update();
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += "\u2022";
  EXPECT_EQ(w.get<Text>(ui.field)->text, seven);
  EXPECT_EQ(shown_text(ui.f()), seven);
  // A click just right of the second bullet lands after "sé", never
  // inside the two bytes of "é".
  const TextLayoutInfo& info = *w.get<TextLayoutInfo>(ui.field);
  const Rect after_two = info.caret(6);
  w.init_resource<TextEdits>().push(ui.field, TextEdit{K::Commit, ""});
  w.init_resource<TextEdits>().push(ui.field, TextEdit::at(K::SetCaretTo, {after_two.min.x + 1, after_two.center().y}));
  ui.app.update();
  EXPECT_EQ(ui.f().cursor, 3u);
  // The caret stands after the second bullet.
  EXPECT_NEAR(ui.f().caret.min.x, after_two.min.x, 0.5f);

  w.init_resource<TextEdits>().push(ui.field, TextEdit{K::SelectAll});
  w.init_resource<TextEdits>().push(ui.field, TextEdit{K::Cut});
  ui.app.update();
  EXPECT_EQ(ui.f().text, "s\u00e9cret") << "a cut, which would copy, keeps the text";
}

// A field of a fixed size (logical px) in the FieldApp's window.
Entity sized_field(ecs::World& w, float width, float height, EditableText f, LineBreak wrap) {
  Node n;
  n.position_type = PositionType::Absolute;
  n.width = Val::px(width);
  n.height = Val::px(height);
  n.padding = UiRect::all(Val::px(4));
  TextFont font;
  font.size = Val::px(20);
  const Entity e = w.spawn(n, std::move(f), font, TextLayout{Justify::Left, wrap});
  w.init_resource<InputFocus>().set(e);
  return e;
}

struct View {
  Vec2 scroll, size;
  Rect caret;  // in the content box, scrolled
};
View view_of(ecs::World& w, Entity e) {
  const ComputedNode& cn = *w.get<ComputedNode>(e);
  const Vec2 size{cn.size.x - cn.padding.left - cn.padding.right, cn.size.y - cn.padding.top - cn.padding.bottom};
  const Vec2 scroll = field_scroll(w, e);
  const Rect c = w.get<EditableText>(e)->caret;
  return {scroll, size, {c.min - scroll, c.max - scroll}};
}

TEST(EditableText, AFieldScrollsToKeepTheCaretInView) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  ecs::World& w = ui.app.world();
  struct Step {
    const char* name;
    std::vector<TextEdit> edits;
    bool scrolled;  // whether the text has moved left
  };
  EditableText long_line;
  long_line.text = "the quick brown fox jumps over the lazy dog and runs on";
  const Entity e = sized_field(w, 160, 32, long_line, LineBreak::NoWrap);
  ui.app.update();
  const float width = w.get<TextLayoutInfo>(e)->size.x;
  ASSERT_GT(width, 300) << "the line is wider than the field";
  const Step steps[] = {
      {"at the start nothing scrolls", {}, false},
      {"the text end", {TextEdit::move(Motion::TextEnd)}, true},
      {"typing at the end", {TextEdit::insert(" and on")}, true},
      {"back to the start", {TextEdit::move(Motion::LineStart)}, false},
      {"a word right stays unscrolled", {TextEdit::move(Motion::WordRight)}, false},
      {"end again", {TextEdit::move(Motion::LineEnd)}, true},
  };
  for (const Step& step : steps) {
    for (const TextEdit& edit : step.edits) w.init_resource<TextEdits>().push(e, edit);
    ui.app.update();
    const View v = view_of(w, e);
    EXPECT_GE(v.caret.min.x, 0) << step.name;
    EXPECT_LE(v.caret.min.x + 1, v.size.x + 0.5f) << step.name;
    EXPECT_EQ(v.scroll.x > 0, step.scrolled) << step.name << " scroll " << v.scroll.x;
    EXPECT_EQ(v.scroll.y, 0) << step.name;
    if (step.scrolled) {
      // At the end the last character sits at the box's right edge.
      const float end = w.get<TextLayoutInfo>(e)->size.x - v.scroll.x;
      EXPECT_NEAR(end, v.size.x - 2, 2.5f) << step.name;
    }
  }
  // Shortening the text brings the view back within it.
  w.init_resource<TextEdits>().push(e, TextEdit{K::SelectAll});
  w.init_resource<TextEdits>().push(e, TextEdit::insert("short"));
  ui.app.update();
  EXPECT_EQ(view_of(w, e).scroll.x, 0);
}

TEST(EditableText, AMultiLineFieldScrollsDownAndPagesByItsHeight) {
  if (!std::filesystem::exists(kFira)) GTEST_SKIP();
  FieldApp ui;
  ecs::World& w = ui.app.world();
  EditableText lines;
  lines.multiline = true;
  for (int i = 0; i < 30; ++i) lines.text += "line " + std::to_string(i) + (i < 29 ? "\n" : "");
  const Entity e = sized_field(w, 200, 108, lines, LineBreak::WordOrCharacter);
  ui.app.update();
  const TextLayoutInfo& info = *w.get<TextLayoutInfo>(e);
  ASSERT_EQ(info.lines.size(), 30U);
  const float line = info.lines[1].top - info.lines[0].top;
  auto push = [&](TextEdit edit) {
    w.init_resource<TextEdits>().push(e, std::move(edit));
    ui.app.update();
  };
  auto line_of_caret = [&] { return w.get<TextLayoutInfo>(e)->line_of(w.get<EditableText>(e)->cursor); };

  push(TextEdit::move(Motion::TextEnd));
  View v = view_of(w, e);
  EXPECT_EQ(v.scroll.x, 0);
  EXPECT_NEAR(v.scroll.y, info.size.y - v.size.y, 1.0f) << "scrolled to the last line";
  EXPECT_LE(v.caret.max.y, v.size.y + 0.5f);
  EXPECT_GE(v.caret.min.y, -0.5f);

  // Page Up moves the caret by the visible height (100 px: 4 lines of 24)
  // and turns the view with it, so the caret keeps its place on screen.
  const std::size_t per_page = static_cast<std::size_t>(v.size.y / line);
  ASSERT_GE(per_page, 3U);
  const float before = v.caret.min.y;
  const std::size_t from = line_of_caret();
  push(TextEdit::move(Motion::PageUp));
  EXPECT_NEAR(static_cast<float>(from - line_of_caret()), v.size.y / line, 1.0f) << "lines moved";
  View up = view_of(w, e);
  EXPECT_NEAR(up.caret.min.y, before, 1.0f) << "the caret's place in the view";
  EXPECT_NEAR(v.scroll.y - up.scroll.y, static_cast<float>(from - line_of_caret()) * line, 1.0f);
  push(TextEdit::move(Motion::PageDown));
  EXPECT_EQ(line_of_caret(), from) << "Page Down comes back";

  // At the top, Page Up goes to the text start and the view to the top.
  push(TextEdit::move(Motion::TextStart));
  EXPECT_EQ(view_of(w, e).scroll.y, 0);
  push(TextEdit::move(Motion::PageDown));
  EXPECT_NEAR(static_cast<float>(line_of_caret()), v.size.y / line, 1.0f);
  EXPECT_GE(view_of(w, e).caret.min.y, -0.5f);
  push(TextEdit::move(Motion::PageUp));
  push(TextEdit::move(Motion::PageUp));
  EXPECT_EQ(w.get<EditableText>(e)->cursor, 0U);

  // An offset set by another system stays while the caret does not move.
  w.get_mut<ScrollPosition>(e)->get().offset.y = 3 * line;
  ui.app.update();
  ui.app.update();
  EXPECT_NEAR(view_of(w, e).scroll.y, 3 * line, 1.0f) << "kept";
  push(TextEdit::move(Motion::Right));
  EXPECT_EQ(view_of(w, e).scroll.y, 0) << "a caret move reveals the caret";
}

// Under Xvfb: a field typed into with xdotool.
class FieldWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFira)) GTEST_SKIP();
    if (!xvfb.start(1280, 800)) {
      if (test_support::under_ci()) FAIL() << "Xvfb could not be started";
      GTEST_SKIP() << "Xvfb is not available";
    }
    if (test_support::run_with_display(xvfb.display(), "command -v xdotool").empty()) {
      if (test_support::under_ci()) FAIL() << "xdotool is not installed";
      GTEST_SKIP() << "xdotool is not installed";
    }
    test_support::use_lavapipe();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    app.emplace();
    app->add_plugins(ecs::RenderPlugin{});
    window::Window desc;
    desc.title = "ui field";
    desc.resolution = window::WindowResolution::logical(640, 240);
    desc.ime_enabled = true;
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app->add_plugins(wp);
    app->add_plugins(window::SdlWindowPlugin{});
    app->add_plugins(UiPlugin{});
    app->add_plugins(PickingPlugin{});
    app->add_plugins(InputFocusPlugin{});
    app->add_plugins(EditableTextPlugin{});
    if (!app->world().get_resource<window::RenderDevice>()) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }
    UiFonts fonts(richtext::SystemFonts::Disabled);
    fonts.add_font(read(kFira));
    auto& w = app->world();
    w.insert_resource(std::move(fonts));
    w.spawn(window::Camera{}, IsDefaultUiCamera{});
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(40);
    n.top = Val::px(60);
    n.width = Val::px(400);
    n.height = Val::px(48);
    n.padding = UiRect::all(Val::px(8));
    field = w.spawn(n, EditableText{}, BackgroundColor{Color::srgb_u8(250, 250, 250)},
                    TextColor{Color::srgb_u8(10, 10, 10)}, Pickable{});
    TextFont font;
    font.size = Val::px(24);
    w.insert(field, font);
    for (Entity e : w.query<Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
    frames(3);
    const auto id = window::native_id(w, primary);
    ASSERT_TRUE(id);
    wid = std::to_string(*id);
    xdo("windowfocus --sync " + wid);
    frames(3);
  }
  void TearDown() override { ui_test::close_app(app); }
  std::string xdo(const std::string& args) {
    return test_support::run_with_display(xvfb.display(), "xdotool " + args + " && echo ok");
  }

 public:
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(15ms);
      app->update();
    }
  }

 protected:
  void click(float x, float y) {
    xdo("mousemove --window " + wid + " " + std::to_string(static_cast<int>(std::lround(x))) + " " +
        std::to_string(static_cast<int>(std::lround(y))) + " click 1");
    frames(4);
  }
  window::Image screenshot() { return ui_test::screenshot(*app); }
  // The content box's top-left corner in window px.
  Vec2 content_origin() {
    const ComputedNode& cn = *app->world().get<ComputedNode>(field);
    const Vec2 c = app->world().get<UiGlobalTransform>(field)->translation();
    return c - cn.size / 2 + Vec2{cn.border.left + cn.padding.left, cn.border.top + cn.padding.top};
  }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  Entity primary{}, field{};
  std::string wid;
};

TEST_F(FieldWindow, TypeDeleteAWordAndClickToPlaceTheCaret) {
  const EditableText* f = app->world().get<EditableText>(field);
  click(100, 84);
  ASSERT_EQ(app->world().init_resource<InputFocus>().get(), std::optional<Entity>(field)) << "focus on press";
  ASSERT_TRUE(map_spare_key(xvfb.display(), "odiaeresis"));
  frames(3);
  xdo("type --delay 40 'hello wörld'");
  frames(8);
  f = app->world().get<EditableText>(field);
  ASSERT_EQ(f->text, "hello wörld");

  const window::Image image = screenshot();
  (void)window::save_png(image, ::testing::TempDir() + "ui_field.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};
  const Vec2 o = content_origin();
  const TextLayoutInfo& info = *app->world().get<TextLayoutInfo>(field);
  const auto ink = test_support::region(pic, int(o.x), int(o.y), int(o.x + info.size.x), int(o.y + info.size.y));
  EXPECT_LT(ink.min[0], 60) << "dark ink " << ink.describe();
  EXPECT_GT(ink.mean[0], 150) << "on the light field " << ink.describe();
  // The caret bar just after the text: a dark column in otherwise empty space.
  const Rect caret = app->world().get<EditableText>(field)->caret;
  const int cx = int(std::round(o.x + caret.min.x));
  const auto bar = test_support::region(pic, cx, int(o.y + caret.min.y + 3), cx + 1, int(o.y + caret.max.y - 3));
  EXPECT_LT(bar.max[0], 80) << "caret bar " << bar.describe();
  const auto after = test_support::region(pic, cx + 6, int(o.y), cx + 30, int(o.y + caret.max.y));
  EXPECT_TRUE(after.all_near({250, 250, 250, 255}, 2)) << after.describe();

  // A click on the "w": the caret goes to its left edge.
  const Rect w0 = info.caret(6), w1 = info.caret(7);
  click(o.x + w0.min.x + (w1.min.x - w0.min.x) * 0.3f, o.y + w0.center().y);
  f = app->world().get<EditableText>(field);
  EXPECT_EQ(f->cursor, 6U);
  EXPECT_NEAR(f->caret.min.x, w0.min.x, 2.0f);

  xdo("key End");
  frames(3);
  xdo("key ctrl+BackSpace");
  frames(4);
  EXPECT_EQ(app->world().get<EditableText>(field)->text, "hello ");

  // A preedit shows underlined after the text; the text before it is not.
  app->world().init_resource<TextEdits>().push(field, TextEdit{TextEdit::Kind::Preedit, "abc"});
  frames(2);
  const window::Image composing = screenshot();
  (void)window::save_png(composing, ::testing::TempDir() + "ui_field_preedit.png");
  const test_support::Picture p2{composing.width, composing.height, composing.rgba};
  const TextLayoutInfo& shown = *app->world().get<TextLayoutInfo>(field);
  ASSERT_EQ(shown.text, "hello abc");
  const float base = o.y + shown.lines[0].baseline;
  const float a0 = o.x + shown.caret(6).min.x, a1 = o.x + shown.caret(9).min.x;
  auto underline = [&](float x0, float x1) {
    return test_support::region(p2, int(x0) + 1, int(base) + 1, int(x1) - 1, int(base) + 4);
  };
  EXPECT_LT(underline(a0, a1).min[0], 60) << "under the preedit " << underline(a0, a1).describe();
  EXPECT_GT(underline(o.x, o.x + shown.caret(5).min.x).min[0], 200)
      << "under the text " << underline(o.x, o.x + shown.caret(5).min.x).describe();
}

TEST_F(FieldWindow, ALongLineScrollsInsideTheFieldAndKeepsTheCaretInView) {
  ecs::World& w = app->world();
  w.insert(field, TextLayout{Justify::Left, LineBreak::NoWrap});
  click(100, 84);
  const std::string typed = "the quick brown fox jumps over the lazy dog and keeps on running";
  xdo("type --delay 15 '" + typed + "'");
  frames(8);
  ASSERT_EQ(w.get<EditableText>(field)->text, typed);
  const TextLayoutInfo& info = *w.get<TextLayoutInfo>(field);
  const Vec2 scroll = field_scroll(w, field);
  ASSERT_GT(info.size.x, 500) << "wider than the field's 384 px";
  EXPECT_NEAR(scroll.x, info.size.x - 384 + 2, 2.5f) << "the line's end at the box's right edge";

  const window::Image image = screenshot();
  (void)window::save_png(image, ::testing::TempDir() + "ui_field_scrolled.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};
  const auto clear = test_support::region(pic, 2, 2, 30, 30);
  const std::array<int, 4> bg{int(clear.mean[0] + 0.5), int(clear.mean[1] + 0.5), int(clear.mean[2] + 0.5), 255};
  // Nothing of the text outside the field: left, right, above and below.
  const auto left = test_support::region(pic, 0, 56, 39, 112);
  const auto right = test_support::region(pic, 441, 56, 640, 112);
  const auto above = test_support::region(pic, 0, 40, 640, 59);
  const auto below = test_support::region(pic, 0, 109, 640, 130);
  EXPECT_TRUE(left.all_near(bg, 1)) << "left " << left.describe();
  EXPECT_TRUE(right.all_near(bg, 1)) << "right " << right.describe();
  EXPECT_TRUE(above.all_near(bg, 1)) << "above " << above.describe();
  EXPECT_TRUE(below.all_near(bg, 1)) << "below " << below.describe();
  // Ink across the content box, from its left edge to the caret at its right.
  const Vec2 o = content_origin();
  const auto start = test_support::region(pic, int(o.x), int(o.y), int(o.x) + 60, int(o.y) + 32);
  EXPECT_LT(start.min[0], 60) << "ink at the left " << start.describe();
  const Rect caret = w.get<EditableText>(field)->caret;
  const int cx = int(std::round(o.x + caret.min.x - scroll.x));
  EXPECT_GE(cx, int(o.x) + 340) << "the caret near the right edge";
  EXPECT_LE(cx + 2, int(o.x) + 384 + 8) << "the caret inside the padding box";
  const auto bar = test_support::region(pic, cx, int(o.y + caret.min.y + 3), cx + 1, int(o.y + caret.max.y - 3));
  EXPECT_LT(bar.max[0], 80) << "caret bar " << bar.describe();

  // A click lands where the scrolled text shows: on the "l" of "lazy".
  const auto lazy = static_cast<std::uint32_t>(typed.find("lazy"));
  const float lx = info.caret(lazy).min.x - scroll.x;
  ASSERT_GT(lx, 10) << "\"lazy\" is on screen";
  click(o.x + lx + 1, o.y + 14);
  EXPECT_EQ(w.get<EditableText>(field)->cursor, lazy);
  EXPECT_EQ(field_scroll(w, field).x, scroll.x) << "a caret already in view does not scroll";

  // Home brings the line's start back; its end is cut at the field's edge.
  xdo("key Home");
  frames(4);
  EXPECT_EQ(field_scroll(w, field).x, 0);
  const window::Image home = screenshot();
  (void)window::save_png(home, ::testing::TempDir() + "ui_field_home.png");
  const test_support::Picture p2{home.width, home.height, home.rgba};
  const auto right2 = test_support::region(p2, 441, 56, 640, 112);
  EXPECT_TRUE(right2.all_near(bg, 1)) << "right after Home " << right2.describe();
  const auto bar2 = test_support::region(p2, int(o.x), int(o.y + caret.min.y + 3), int(o.x) + 1,
                                         int(o.y + caret.max.y - 3));
  EXPECT_LT(bar2.max[0], 80) << "caret bar at the start " << bar2.describe();
  const auto edge = test_support::region(p2, int(o.x) + 330, int(o.y), int(o.x) + 384, int(o.y) + 32);
  EXPECT_LT(edge.min[0], 60) << "text runs on to the edge " << edge.describe();
}

TEST_F(FieldWindow, AMultiLineFieldScrollsDownToTheCaretAndClipsItsLines) {
  ecs::World& w = app->world();
  w.get_mut<EditableText>(field)->get().multiline = true;
  click(100, 84);
  xdo("type --delay 15 'one'");
  xdo("key Return");
  xdo("type --delay 15 'two'");
  xdo("key Return");
  xdo("type --delay 15 'three'");
  frames(8);
  ASSERT_EQ(w.get<EditableText>(field)->text, "one\ntwo\nthree");
  const TextLayoutInfo& info = *w.get<TextLayoutInfo>(field);
  ASSERT_EQ(info.lines.size(), 3U);
  const Vec2 scroll = field_scroll(w, field);
  EXPECT_EQ(scroll.x, 0);
  EXPECT_NEAR(scroll.y, info.lines[2].bottom - 32, 1.0f) << "the last line at the box's bottom";

  const window::Image image = screenshot();
  (void)window::save_png(image, ::testing::TempDir() + "ui_field_lines.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};
  const auto clear = test_support::region(pic, 2, 2, 30, 30);
  const std::array<int, 4> bg{int(clear.mean[0] + 0.5), int(clear.mean[1] + 0.5), int(clear.mean[2] + 0.5), 255};
  const auto above = test_support::region(pic, 0, 0, 640, 59);
  const auto below = test_support::region(pic, 0, 109, 640, 240);
  EXPECT_TRUE(above.all_near(bg, 1)) << "above " << above.describe();
  EXPECT_TRUE(below.all_near(bg, 1)) << "below " << below.describe();
  const Vec2 o = content_origin();
  const Rect caret = w.get<EditableText>(field)->caret;
  const int cx = int(std::round(o.x + caret.min.x));
  const float top = o.y + caret.min.y - scroll.y;
  EXPECT_GE(top, o.y - 8);
  const auto bar = test_support::region(pic, cx, int(top) + 3, cx + 1, std::min(int(top + caret.height()) - 3, 107));
  EXPECT_LT(bar.max[0], 80) << "caret bar on the last line " << bar.describe();
  // Ctrl+Home goes back to the first line, at the top.
  xdo("key ctrl+Home");
  frames(4);
  EXPECT_EQ(field_scroll(w, field).y, 0);
}

// Pumps frames until the read is answered.
std::expected<window::ClipboardContent, std::string> wait_for(FieldWindow& t, const window::ClipboardRead& r) {
  for (int i = 0; i < 50 && r.pending(); ++i) t.frames(1);
  const auto got = r.poll();
  return got ? *got : std::unexpected(std::string("still pending"));
}

TEST_F(FieldWindow, ClipboardOverX11) {
  if (test_support::run_with_display(xvfb.display(), "command -v xclip").empty()) {
    if (test_support::under_ci()) FAIL() << "xclip is not installed";
    GTEST_SKIP() << "xclip is not installed";
  }
  auto* clipboard = app->world().get_resource<window::Clipboard>();
  ASSERT_NE(clipboard, nullptr);
  // Another program reads what we wrote: we answer its request while it waits.
  ASSERT_TRUE(clipboard->write("alpha"));
  frames(3);
  auto out = std::async(std::launch::async, [&] {
    return test_support::run_with_display(xvfb.display(), "timeout 10 xclip -o -selection clipboard");
  });
  while (out.wait_for(10ms) != std::future_status::ready) frames(1);
  EXPECT_EQ(out.get(), "alpha");

  // Another program's text, and no HTML with it.
  auto owner = std::async(std::launch::async, [&] {
    return test_support::run_with_display(
        xvfb.display(), "printf beta | timeout 10 xclip -selection clipboard -quiet -loops 1 >/dev/null 2>&1; echo done");
  });
  std::this_thread::sleep_for(300ms);
  const auto beta = wait_for(*this, clipboard->read());
  ASSERT_TRUE(beta) << beta.error();
  EXPECT_EQ(beta->text, "beta");
  EXPECT_FALSE(beta->html);
  owner.wait();

  // Our own HTML comes back with the text it was written with.
  ASSERT_TRUE(clipboard->write("gamma", "<b>gamma</b>"));
  const auto gamma = wait_for(*this, clipboard->read());
  ASSERT_TRUE(gamma) << gamma.error();
  EXPECT_EQ(gamma->text, "gamma");
  EXPECT_EQ(gamma->html, std::optional<std::string>("<b>gamma</b>"));

  // Ctrl+C, Ctrl+V in a field.
  click(100, 84);
  xdo("type --delay 30 'copy'");
  frames(6);
  ASSERT_EQ(app->world().get<EditableText>(field)->text, "copy");
  xdo("key ctrl+a ctrl+c End ctrl+v");
  frames(10);
  EXPECT_EQ(app->world().get<EditableText>(field)->text, "copycopy");
}

}  // namespace
