// Block rows in a real window under Xvfb: a heading, a list item, a code
// block, a separator starting slide 2, a paragraph with an input-method
// composition and an empty active paragraph, mounted at 1000 x 800 by the
// test harness and checked by region statistics of a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "editor_window.hpp"
#include "row_harness.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/style.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_editor_ui::render::Row;

constexpr float kWidth = 1000, kHeight = 800;

using editor_test::rgba;
// The three weights sum to 1, so white gives 255 and black 0. That puts a style colour on the
// scale of the pixel luminances it is compared with when the bullet is searched for.
double lum(ui::Color c) { return 255 * (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b); }
double lum(const test_support::Picture& p, int x, int y) { return test_support::at(p, x, y).luminance(); }

// Shares one window, one seven-block document and one set of mounted rows with the test body. Rows
// are looked up by block number: 1 heading, 2 chips, 3 list item, 4 code, 5 separator, 6
// composition, 7 empty paragraph. Adding or moving a block in SetUp shifts these numbers in both
// tests, in the slide break and in the composition.
class EditorRowsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!editor_test::open_editor_window(xvfb, app, "editor rows", kWidth, kHeight)) return;
    frames(1);  // fonts load at start-up

    const std::string ph(tsr_blocks::kPlaceholder);
    // Embed offsets are bytes and must land on the placeholders. "Thanks " is 7 bytes, so the
    // first sits at 7; its 3 bytes and the 5 of " see " put the second at 7 + 3 + 5 = 15.
    Block chips(0, BlockKind::Paragraph, "Thanks " + ph + " see " + ph);
    chips.embeds.push_back({0, 7, tsr_blocks::EmbedKind::Like{3}});
    chips.embeds.push_back({0, 15, tsr_blocks::EmbedKind::Attachment{"brief.md", std::nullopt}});
    editor = tsr_blocks::Editor::create({
        Block(0, BlockKind::heading(1), "Block rows"),
        std::move(chips),
        Block(0, BlockKind::ListItem, "First point"),
        Block(0, BlockKind::Code, "let x = foo(1);"),
        Block(0, BlockKind::Paragraph, "---"),
        Block(0, BlockKind::Paragraph, "Hello world"),
        Block(0, BlockKind::Paragraph, ""),
    });
    // With the caret in block 7, the empty paragraph is the active one, which is what makes its
    // placeholder text appear.
    editor.move_cursor(7, 0, false);
    mount(*app->world().get_resource<tsr_editor_ui::style::EditorStyle>());
  }
  // Mounts the rows in the style (replacing rows mounted before) and lets
  // them settle at their measured heights.
  void mount(const tsr_editor_ui::style::EditorStyle& with) {
    // A default entity means nothing has been mounted yet. Without the despawn, a second mount
    // would leave the old rows in the window, drawn together with the new ones.
    if (mounted.view != ecs::Entity{}) app->world().despawn(mounted.view);
    style = with;
    // The key 5 is the "---" block, and the 2 is the slide number its band shows.
    const std::map<std::size_t, tsr_editor_ui::SlideBreak> breaks{{5, {"1 build", 2, false}}};
    // The range 6 to 6 is empty, so the preedit replaces nothing and sits after "Hello ", in front
    // of "world".
    const tsr_editor_ui::composition::Composition preedit(6, 6, "XYZ", std::nullopt, std::nullopt);
    const auto looks = row_harness::looks(editor, breaks, std::pair{std::size_t{6}, preedit});
    mounted = row_harness::mount(app->world(), editor, looks, style, kWidth, kHeight);
    // Measured heights exist after a frame has run, so each round updates first and settles
    // second. The loop ends early once settle reports false, and gives up after four rounds.
    for (int i = 0; i < 4; ++i) {
      frames(1);
      if (!row_harness::settle(app->world(), mounted)) break;
    }
    // If the loop used its four rounds, the last settle has had no frame after it; these updates
    // lay its result out before boxes are read or a screenshot is taken.
    frames(2);
  }
  void TearDown() override { ui_test::close_app(app); }

  // Sleeping before each update lets real time pass between frames, so n frames take at least n x
  // 10 ms.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(10ms);
      app->update();
    }
  }
  // Rebuilds the node's rectangle from its centre and computed size. Both components are
  // dereferenced unchecked, so the entity must be a UI node. The tests use the result directly as
  // screenshot pixels.
  ui::Rect box(ecs::Entity e) {
    const auto& cn = *app->world().get<ui::ComputedNode>(e);
    return ui::Rect::from_center_size(app->world().get<ui::UiGlobalTransform>(e)->translation(), cn.size);
  }
  // Walks the subtree with an explicit stack, the root included. Children are pushed in order and
  // popped from the back, so with several matches the one under the last child wins. With no match
  // it records a failure but still returns the root, so the caller goes on with a valid entity.
  template <class M>
  ecs::Entity find(ecs::Entity root) {
    std::vector<ecs::Entity> stack{root};
    while (!stack.empty()) {
      const ecs::Entity e = stack.back();
      stack.pop_back();
      if (app->world().get<M>(e)) return e;
      for (ecs::Entity c : app->world().children(e)) stack.push_back(c);
    }
    ADD_FAILURE() << "no node marked " << ecs::type_name<M>();
    return root;
  }
  const Row& row(std::size_t block) { return *app->world().get<Row>(mounted.rows.at(block)); }

  test_support::Xvfb xvfb;
  std::optional<ecs::App> app;
  tsr_blocks::Editor editor;
  tsr_editor_ui::style::EditorStyle style;
  row_harness::Mounted mounted;
};

TEST_F(EditorRowsWindow, RowsDrawTheirParts) {
  const window::Image image = ui_test::screenshot(*app);
  // Layout coordinates index straight into the picture below, which needs one screenshot pixel per
  // layout unit; another size would make the later samples meaningless, so the test stops here.
  ASSERT_EQ(image.width, 1000u);
  ASSERT_EQ(image.height, 800u);
  (void)window::save_png(image, ::testing::TempDir() + "editor_rows.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};

  // Rows follow the height tree: each starts where the one above ends.
  for (std::size_t i = 2; i <= 7; ++i) {
    // The loop starts at 2 because each row is compared with the one before it, and row 1 is the
    // first block's.
    const ui::Rect above = box(mounted.rows.at(i - 1));
    const ui::Rect r = box(mounted.rows.at(i));
    EXPECT_NEAR(r.min.y, above.max.y, 1.0) << "row " << i;
  }
  EXPECT_NEAR(box(mounted.rows.at(5)).size().y, 46, 0.5) << "a separator row is 10 + 36 px";

  // Chips rise above and below their line instead of enlarging it.
  EXPECT_NEAR(box(mounted.rows.at(2)).size().y, 30, 0.5) << "one 24 px line and the 3 px gaps";
  std::vector<ecs::Entity> chips;
  // Children come in text order, so the first control found is the like at byte 7 and the second
  // the attachment at byte 15.
  for (ecs::Entity c : app->world().children(row(2).text))
    if (app->world().get<tsr_editor_ui::render::EmbedControl>(c)) chips.push_back(c);
  ASSERT_EQ(chips.size(), 2u);
  const ui::Rect like = box(app->world().children(chips[0])[0]);
  EXPECT_NEAR(like.size().x, 80.2, 0.5);
  EXPECT_NEAR(like.size().y, 22, 0.01);
  // Samples a strip two pixels wide just inside the right edge, clear of the icon and count.
  // Cutting 8 px from the top and bottom of a 22 px chip leaves about 6 px, away from the rounded
  // corners.
  const auto chip_px = test_support::region(pic, int(like.max.x) - 4, int(like.min.y) + 8, int(like.max.x) - 2,
                                            int(like.max.y) - 8);
  EXPECT_TRUE(chip_px.all_near(rgba(style.chip_background), 1)) << "token 5 chip: " << chip_px.describe();
  EXPECT_LT(box(chips[1]).min.x, 400) << "both chips on the one line";
  EXPECT_NEAR(box(chips[1]).min.y, box(chips[0]).min.y, 0.5);

  // The separator: "Slide 2" in token 16 on the band, a token 11 rule, and
  // no trace of the raw "---" (which would draw in a darker colour).
  const ecs::Entity band = find<tsr_editor_ui::render::SlideBand>(mounted.rows.at(5));
  const ui::Rect b = box(band);
  EXPECT_NEAR(b.size().y, 36, 0.5);
  const auto band_px = test_support::region(pic, int(b.min.x), int(b.min.y), int(b.max.x), int(b.max.y));
  // Index 1 is the green channel. The faint colour has 124 there, so the darkest pixel may go down
  // to 110; ink of the normal text colour would fall below that.
  EXPECT_GE(band_px.min[1], rgba(style.faint)[1] - 14) << "nothing darker than the band's ink: " << band_px.describe();
  const ecs::Entity label = app->world().children(band)[0];
  const ui::Rect lr = box(label);
  const auto label_px = test_support::region(pic, int(lr.min.x), int(lr.min.y), int(lr.max.x), int(lr.max.y));
  // The opposite bound: some pixel must be darker than 124 + 30 = 154, or a band with no label at
  // all would pass the check above.
  EXPECT_LT(label_px.min[1], rgba(style.faint)[1] + 30) << "the label's ink shows: " << label_px.describe();
  EXPECT_GT(lr.size().x, 30) << "\"Slide 2\" has its width";
  const ui::Rect rule = box(find<tsr_editor_ui::render::SlideRule>(band));
  EXPECT_GT(rule.size().x, 400) << "the rule fills the band";
  const int rule_y = int(rule.min.y);
  // A single pixel row, pulled in 2 px at both ends so that blended end pixels do not count.
  const auto rule_px = test_support::region(pic, int(rule.min.x) + 2, rule_y, int(rule.max.x) - 2, rule_y + 1);
  EXPECT_TRUE(rule_px.all_near(rgba(style.border), 3)) << "token 11 rule: " << rule_px.describe();

  // The code box away from its glyphs is token 49.
  const ui::Rect code = box(find<tsr_editor_ui::render::CodeBox>(mounted.rows.at(4)));
  EXPECT_NEAR(code.size().x, 720, 0.5);
  // Starting 300 px in skips the short line of code, and the insets keep the box's edges out, so a
  // tolerance of 1 is enough.
  const auto code_bg = test_support::region(pic, int(code.min.x) + 300, int(code.min.y) + 3, int(code.max.x) - 4,
                                            int(code.max.y) - 3);
  EXPECT_TRUE(code_bg.all_near({0xF5, 0xF5, 0xF7, 255}, 1)) << code_bg.describe();
  // Its keyword is coloured: purple ink over "let".
  const ui::Rect code_text = box(row(4).text);
  const auto let_px = test_support::region(pic, int(code_text.min.x), int(code_text.min.y),
                                           int(code_text.min.x) + 22, int(code_text.max.y));
  EXPECT_GT(let_px.max[2] - let_px.min[1], 80) << "keyword colour token 46: " << let_px.describe();

  // The top-level bullet: a 5 x 5 disc centred 12.5 px left of the text.
  const ui::Rect text = box(row(3).text);
  const ui::Rect bullet = box(find<tsr_editor_ui::render::Bullet>(mounted.rows.at(3)));
  EXPECT_NEAR(bullet.size().x, 5, 0.01);
  EXPECT_NEAR(bullet.size().y, 5, 0.01);
  EXPECT_NEAR((bullet.min.x + bullet.max.x) / 2, text.min.x - 12.5f, 0.01);
  // A pixel counts as part of the disc when it is darker than the midpoint between bullet colour
  // and background, which splits the blended edge pixels evenly.
  const double ink = lum(style.muted), paper = lum(style.tone_3);
  // These start values are reversed on purpose: the first dark pixel replaces all four, and a
  // max_x still at -1 means none was found.
  int min_x = 10000, max_x = -1, min_y = 10000, max_y = -1;
  // The search reaches 8 px each way from the expected centre. That shows a disc that is too large
  // or shifted, yet stops short of the text, which begins 12.5 px to the right.
  const int cx = int(text.min.x - 12.5f), cy = int((bullet.min.y + bullet.max.y) / 2);
  for (int y = cy - 8; y <= cy + 8; ++y)
    for (int x = cx - 8; x <= cx + 8; ++x)
      if (lum(pic, x, y) < (ink + paper) / 2) {
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
  ASSERT_GE(max_x, 0) << "no bullet ink";
  EXPECT_NEAR(max_x - min_x + 1, 5, 1) << "disc width on screen";
  EXPECT_NEAR(max_y - min_y + 1, 5, 1) << "disc height on screen";
  // Pixel indices name left edges, hence the + 1: dark pixels 10 to 14 cover 10 to 15, with the
  // centre at 12.5.
  EXPECT_NEAR((min_x + max_x + 1) / 2.0, text.min.x - 12.5, 1.0);
  const auto centre = test_support::at(pic, cx, cy);
  EXPECT_TRUE(centre.all_near(rgba(style.muted), 24)) << "token 15 disc: " << centre.describe();

  // The composition: "XYZ" underlined, the text around it not.
  const auto* info = app->world().get<ui::TextLayoutInfo>(row(6).text);
  ASSERT_NE(info, nullptr);
  const auto spans = app->world().children(row(6).text);
  // Runs number the child spans from 1, so child k is span k + 1 and 0 is free to mean "not
  // found".
  std::size_t preedit_span = 0;
  for (std::size_t k = 0; k < spans.size(); ++k)
    if (app->world().get<ui::TextSpan>(spans[k])->text == "XYZ") preedit_span = k + 1;
  ASSERT_NE(preedit_span, 0u) << "the preedit is a span of its own";
  const ui::Rect ptext = box(row(6).text);
  // The loop's checks sit behind a condition; this flag keeps the test from passing when no run
  // matches.
  bool checked = false;
  for (const auto& run : info->runs) {
    if (run.span == preedit_span) {
      // Run positions are relative to the text node, so its origin is added; half the thickness
      // moves the sample to the middle of the line.
      const int y = int(ptext.min.y + run.underline_y + run.underline_size / 2);
      const auto line = test_support::region(pic, int(ptext.min.x + run.left) + 1, y, int(ptext.min.x + run.right) - 1,
                                             y + 1);
      // The mean is used instead of the minimum because a line must be dark along its whole
      // length, while one glyph touching the row would already lower the minimum.
      EXPECT_LT(line.mean[1], 110) << "an underline under the preedit: " << line.describe();
      // The same height under "Hello" is blank: no descenders, no line.
      const auto clear = test_support::region(pic, int(ptext.min.x) + 1, y, int(ptext.min.x) + 30, y + 1);
      EXPECT_GT(clear.mean[1], 240) << "no underline under the committed text: " << clear.describe();
      checked = true;
    }
  }
  EXPECT_TRUE(checked) << "no run of the preedit was laid out";

  // The empty active block: "Type / for blocks" in token 16.
  const ecs::Entity placeholder = find<tsr_editor_ui::render::Placeholder>(mounted.rows.at(7));
  EXPECT_EQ(app->world().get<ui::Text>(placeholder)->text, "Type / for blocks");
  const ui::Rect p = box(placeholder);
  EXPECT_GT(p.size().x, 90);
  const auto ph = test_support::region(pic, int(p.min.x), int(p.min.y), int(p.max.x), int(p.max.y));
  // Together the two bounds allow a darkest green of 116 to 148 around 124: thin strokes may come
  // out lighter than the token, but hardly darker.
  EXPECT_NEAR(ph.min[1], rgba(style.faint)[1], 24) << "token 16 ink: " << ph.describe();
  EXPECT_GE(ph.min[1], rgba(style.faint)[1] - 8) << "nothing darker than token 16: " << ph.describe();
  // Pins the light value itself, since the checks above compare with style.faint and would follow
  // a changed token.
  EXPECT_EQ(rgba(style.faint), (std::array<int, 4>{0x7C, 0x7C, 0x86, 255}));
}

TEST_F(EditorRowsWindow, DarkStyleUsesTheDarkTokens) {
  // The theme resource is replaced before mounting, so rows are built with theme and editor style
  // both dark. The document and caret stay as SetUp left them.
  app->world().insert_resource(tsr_design::tokens::Theme::dark());
  mount(tsr_editor_ui::style::EditorStyle::for_dark(true));
  const window::Image image = ui_test::screenshot(*app);
  ASSERT_EQ(image.width, 1000u);
  (void)window::save_png(image, ::testing::TempDir() + "editor_rows_dark.png");
  const test_support::Picture pic{image.width, image.height, image.rgba};
  // An area with no row content in it; a single glyph or border pixel would break the tolerance of
  // 1.
  const auto surface = test_support::region(pic, 900, 600, 990, 790);
  EXPECT_TRUE(surface.all_near({0x17, 0x17, 0x1A, 255}, 1)) << "token 3 dark: " << surface.describe();
  const ui::Rect code = box(find<tsr_editor_ui::render::CodeBox>(mounted.rows.at(4)));
  const auto code_bg = test_support::region(pic, int(code.min.x) + 300, int(code.min.y) + 3, int(code.max.x) - 4,
                                            int(code.max.y) - 3);
  EXPECT_TRUE(code_bg.all_near({0x1F, 0x1F, 0x23, 255}, 1)) << "token 49 dark: " << code_bg.describe();
  // Light ink on the dark surface: the heading's glyphs reach token 14 (ECECEF).
  const ui::Rect heading = box(row(1).text);
  // Ink is now lighter than the surface, so the brightest pixel is examined where the light test
  // took the darkest.
  const auto ink = test_support::region(pic, int(heading.min.x), int(heading.min.y), int(heading.min.x) + 150,
                                        int(heading.max.y));
  EXPECT_GT(ink.max[1], 0xD0) << ink.describe();
  const ui::Rect p = box(find<tsr_editor_ui::render::Placeholder>(mounted.rows.at(7)));
  const auto ph = test_support::region(pic, int(p.min.x), int(p.min.y), int(p.max.x), int(p.max.y));
  // Mirrors the light placeholder check: the brightest green must lie between 96 and 128, around
  // 0x78 = 120.
  EXPECT_NEAR(ph.max[1], 0x78, 24) << "token 16 dark ink: " << ph.describe();
  EXPECT_LE(ph.max[1], 0x78 + 8) << "nothing lighter than token 16: " << ph.describe();
}

}  // namespace
