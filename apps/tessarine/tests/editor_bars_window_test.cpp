// The editor's bars in a real window under Xvfb: the link bar, the on-stage
// panel's header with its format controls and the table controls bar,
// checked by node geometry and by region statistics of screenshots; keys
// and clicks go through the real pointer and keyboard (xdotool).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "design_window.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/ui.hpp"
#include "window/screenshot.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace link = tessarine::editor::link;
namespace table_controls = tessarine::editor::table_controls;
namespace inline_format = tessarine::editor::inline_format;
namespace stage_text = tessarine::editor::stage_text;
namespace tokens = tsr_design::tokens;

// The panel's place: whole logical pixels, so its edges are pixels too.
constexpr float kPanelLeft = 40, kPanelTop = 100, kPanelWidth = 400, kPanelHeight = 140;
// The table starts low enough for its bar to fit beneath the panel: the bar spans y 306 to 336,
// and the panel ends at 240.
constexpr float kTableLeft = 60, kTableTop = 340;

// Opens one window per test with a page holding the link bar, the panel with its header, and a
// table with its bar. Systems copy what the bars send into the vectors below, so a test can act
// through the pointer or keyboard and then read the results.
class EditorBarsWindow : public design_test::DesignWindowTest {
 protected:
  // The order matters: plugins and messages are registered while the window opens, then the scene
  // is spawned, and a few frames run so that nodes have boxes before anything measures or clicks
  // them. The window gets keyboard focus last. If opening fails, nothing is built.
  void SetUp() override {
    if (!open("editor bars", 480, 420, [this](ecs::App& a) {
          a.add_plugins(ui::InputFocusPlugin{});
          a.add_plugins(ui::EditableTextPlugin{});
          // Placed in the focus dispatch set of PreUpdate, so a frame's keys have been handed out
          // before the recording systems run in Update.
          a.add_systems(ecs::PreUpdate, ecs::system("tsr_design::keyboard::dispatch_keyboard_input",
                                                    &tsr_design::keyboard::dispatch_keyboard_input)
                                            .in_set(ui::InputFocusSystems::dispatch()));
          a.add_message<link::LinkEdit>();
          a.add_message<stage_text::Edit>();
          a.add_systems(ecs::Update, "test::link_edits",
                        [this](ecs::MessageReader<link::LinkEdit> r) {
                          for (const auto* e : r.read()) edits.push_back(*e);
                        });
          a.add_systems(ecs::Update, "test::pickers",
                        [this](ecs::MessageReader<tsr_design::popover::OpenPicker> r) {
                          for (const auto* p : r.read()) pickers.push_back(p->anchor);
                        });
          // frame_press needs the whole world and a cursor that lives across frames; the cursor is
          // a fixture member so that a press is recorded once and not again in the next frame.
          a.add_systems(ecs::Update, "test::presses", [this](ecs::World& w) {
            if (auto p = stage_text::frame_press(w, press_cursor)) presses.push_back(*p);
          });
        }))
      return;
    build();
    frames(4);
    if (!find_window()) return;
    (void)xdo("windowfocus --sync " + wid);
    frames(3);
  }

  void build() {
    ecs::World& w = app->world();
    w.spawn(window::Camera{}, ui::IsDefaultUiCamera{});
    ui::Node page_node;
    page_node.width = ui::Val::percent(100);
    page_node.height = ui::Val::percent(100);
    page_node.padding = ui::UiRect::all(ui::Val::px(20));
    page_node.flex_direction = ui::FlexDirection::Column;
    page = w.spawn(page_node, tokens::Bg{2});
    // The page stands in for the editor. Pressed keys that bubble this far are noted by name;
    // releases are left out so each key counts once.
    w.observe(page, [this](ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t) {
      if (t->input.state == window::ButtonState::Pressed)
        page_keys.push_back(t->input.logical_key.value);
    });

    // The bar is mounted hidden, so its display is switched to Flex right after; otherwise it
    // would have no box to click or photograph.
    bar = link::mount(w, page);
    (*w.get_mut<ui::Node>(bar))->display = ui::Display::Flex;

    ui::Node panel_node;
    // Absolute placement takes the panel out of the page's column, so neither the padding of 20
    // nor the link bar's height shifts it from the constants the tests calculate with.
    panel_node.position_type = ui::PositionType::Absolute;
    panel_node.left = ui::Val::px(kPanelLeft);
    panel_node.top = ui::Val::px(kPanelTop);
    panel_node.width = ui::Val::px(kPanelWidth);
    panel_node.height = ui::Val::px(kPanelHeight);
    panel_node.flex_direction = ui::FlexDirection::Column;
    panel = w.spawn(panel_node, tokens::Bg{3}, stage_text::StageTextPanel{}, ecs::ChildOf{page});
    header = stage_text::spawn_header(w, panel, stage_text::kTextDraft, false);

    ui::Node table_node;
    table_node.position_type = ui::PositionType::Absolute;
    table_node.left = ui::Val::px(kTableLeft);
    table_node.top = ui::Val::px(kTableTop);
    table_node.width = ui::Val::px(200);
    table_node.height = ui::Val::px(60);
    table = w.spawn(table_node, tokens::Bg{5}, ecs::ChildOf{page});
    table_controls::TableContext context{};
    // One row and three columns leave "remove row" as the only disabled button.
    context.rows = 1;
    context.columns = 3;
    // The bar is given the table's own top left corner and works out its place above it.
    hud = table_controls::spawn_bar(w, page, kTableLeft, kTableTop, context);
  }

  // Hides the base class's version so that tests can pass plain coordinates.
  void click_at(float x, float y) { DesignWindowTest::click_at({x, y}); }
  void keys(const std::string& names) {
    // An empty answer from xdo counts as failure. The assertion leaves only this helper, so the
    // calling test still goes on to its own checks.
    ASSERT_NE(xdo("key --window " + wid + " " + names), "");
    frames(4);
  }
  // The picture is also saved as a PNG in the test's temp directory for looking at by eye; a
  // failed save is ignored. The image member is overwritten by the next shot.
  test_support::Picture shot(const std::string& name) {
    image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "editor_bars_" + name + ".png");
    return {image.width, image.height, image.rgba};
  }
  // The button of the header's style group at `i`.
  ecs::Entity style_group_child(std::size_t i) {
    // The style group is the header's first child; indices 0 to 2 are the style buttons and 3 to 5
    // the format controls.
    return app->world().children(app->world().children(header)[0])[i];
  }

  window::Image image;
  ecs::Entity page{}, bar{}, panel{}, header{}, table{}, hud{};
  std::vector<link::LinkEdit> edits;
  std::vector<std::string> page_keys;
  std::vector<ecs::Entity> pickers;
  ecs::MessageCursor<window::MouseButtonInput> press_cursor;
  std::vector<std::pair<float, float>> presses;
};

TEST_F(EditorBarsWindow, TheBarsShowTheirButtonsControlsAndPlaces) {
  ecs::World& w = app->world();
  (void)xdo("mousemove --window " + wid + " 470 410");
  // The pointer was just parked at 470, 410, near the corner of the 480 by 420 window and away
  // from the bars, so that no hover colour gets into the picture.
  frames(3);
  const auto pic = shot("initial");

  // The link bar: "Apply" filled in token 19 beside its label.
  const auto children = w.children(bar);
  const ui::Rect apply = box(children[4]);
  EXPECT_NEAR(apply.height(), 24, 0.5f);
  // Samples a patch 6 px wide and 8 px tall near the left edge, inside the button's border and
  // before its label, so that only fill pixels are compared.
  const auto fill = test_support::region(pic, int(apply.min.x) + 3, int(apply.center().y) - 4,
                                         int(apply.min.x) + 9, int(apply.center().y) + 4);
  EXPECT_TRUE(fill.all_near({0x25, 0x63, 0xEB, 255}, 3)) << "Apply's fill: " << fill.describe();
  const auto label = region(pic, box(w.children(children[4])[0]));
  // The fill has a red value of only 0x25, so a red maximum above 0xF0 has to come from the
  // label's white strokes.
  EXPECT_GT(label.max[0], 0xF0) << "its white label: " << label.describe();
  const auto field_box = region(pic, box(children[1]), 8);
  EXPECT_TRUE(field_box.all_near({0xEC, 0xEC, 0xEF, 255}, 2))
      << "the empty field, token 5: " << field_box.describe();

  // The on-stage format controls: squares of 24, 24 and 28 px whose glyphs
  // are in token 17 while disabled.
  const float sizes[] = {24, 24, 28};
  for (std::size_t i = 0; i < 3; ++i) {
    const ecs::Entity control = style_group_child(3 + i);
    const ui::Rect r = box(control);
    EXPECT_NEAR(r.width(), sizes[i], 0.5f) << "control " << i;
    EXPECT_NEAR(r.height(), sizes[i], 0.5f) << "control " << i;
    ecs::Entity glyph = w.children(control)[0];
    if (i == 1) glyph = w.children(glyph)[0];
    const auto ink = region(pic, box(glyph));
    // Smoothed glyph edges blend into the lighter background, so the darkest pixel comes closest
    // to the real text colour. The tolerance of 10 covers thin strokes that never reach it fully.
    EXPECT_NEAR(ink.min[0], 0xB3, 10)
        << "control " << i << " glyph, darkest as token 17: " << ink.describe();
    EXPECT_NEAR(ink.min[2], 0xBB, 10) << "control " << i << ": " << ink.describe();
  }
  // The colour plate behind the background glyph, token 7.
  const ui::Rect plate = box(w.children(style_group_child(4))[0]);
  // A strip 2 px wide at the plate's left edge, shortened by a pixel above and below, shows the
  // plate without touching the glyph in its middle.
  const auto plate_px = test_support::region(pic, int(plate.min.x), int(plate.min.y) + 1,
                                             int(plate.min.x) + 2, int(plate.max.y) - 1);
  EXPECT_TRUE(plate_px.all_near({0xDA, 0xDA, 0xDF, 255}, 3)) << plate_px.describe();
  // The header keeps its order: styles left, the finish group at the right end.
  const ui::Rect finish = box(w.children(header)[1]);
  // The finish group ends 7 px inside the panel's right edge: 40 + 400 - 7 = 433.
  EXPECT_NEAR(finish.max.x, kPanelLeft + kPanelWidth - 7, 1.0f);
  EXPECT_GE(box(header).height(), 39 - 0.5f);

  // The table bar: 34 px above the table, 30 high, its one-row remove in token 17.
  const ui::Rect hud_box = box(hud), table_box = box(table);
  EXPECT_NEAR(hud_box.min.y, table_box.min.y - 34, 0.5f);
  EXPECT_NEAR(hud_box.min.x, table_box.min.x, 0.5f);
  EXPECT_NEAR(hud_box.height(), 30, 0.5f);
  const auto buttons = w.children(hud);
  const auto remove_ink = region(pic, box(w.children(buttons[1])[0]));
  EXPECT_NEAR(remove_ink.min[0], 0xB3, 12)
      << "\u2212 Row \u25BE in token 17: " << remove_ink.describe();
  const auto add_ink = region(pic, box(w.children(buttons[0])[0]));
  // The enabled label must be clearly darker than the disabled one beside it: below 0x60, against
  // about 0xB3.
  EXPECT_LT(add_ink.min[0], 0x60) << "+ Row \u25BE in token 14: " << add_ink.describe();

  // Enabled, the glyph turns to token 15.
  (*w.get_mut<tokens::Disabled>(style_group_child(5)))->value = false;
  // The flag is changed directly on the font size control, and the frames let the new colour reach
  // the screen before the second shot.
  frames(3);
  const auto enabled = shot("enabled");
  const auto dark = region(enabled, box(w.children(style_group_child(5))[0]));
  EXPECT_LT(dark.min[0], 0x70) << "an enabled glyph: " << dark.describe();
}

// The same rule as in the node test, here driven by real key presses through focus and dispatch.
// The field's text is compared before and after, so a key that was both sent as an edit and typed
// would be caught.
TEST_F(EditorBarsWindow, EnterAndEscapeInTheLinkFieldEndThereAsApplyAndCancel) {
  ecs::World& w = app->world();
  const ecs::Entity field = w.get<link::LinkBar>(bar)->field;
  click_at(box(field).center().x, box(field).center().y);
  // Asserted because everything after depends on it: without focus the keys would go elsewhere,
  // and the later failures would be misleading.
  ASSERT_EQ(w.get_resource<ui::InputFocus>()->get(), std::optional<ecs::Entity>(field))
      << "the click did not focus the URL field";
  // The string names two separate keys, a and b, with the space only dividing them; the field
  // therefore holds "ab".
  keys("a b");
  EXPECT_EQ(w.get<ui::EditableText>(field)->text, "ab");
  keys("Return");
  keys("Escape");
  EXPECT_EQ(edits, (std::vector<link::LinkEdit>{link::LinkEdit::Apply, link::LinkEdit::Cancel}));
  // Letters may bubble to the page, so the list need not be empty; only Enter and Escape have to
  // be missing from it.
  for (const std::string& k : page_keys) {
    EXPECT_NE(k, "Enter") << "Enter reached the editor";
    EXPECT_NE(k, "Escape") << "Escape reached the editor";
  }
  EXPECT_EQ(w.get<ui::EditableText>(field)->text, "ab") << "neither key edits the field";
  const auto pic = shot("typed");
  const auto typed = region(pic, box(field));
  EXPECT_LT(typed.min[0], 0x60) << "the typed URL in token 14: " << typed.describe();
}

// The disabled button is clicked first, while the list is still empty; any entry at that point
// could only come from a click that should have had no effect.
TEST_F(EditorBarsWindow, OnlyTheEnabledTableButtonsOpenTheirPickers) {
  ecs::World& w = app->world();
  const auto buttons = w.children(hud);
  const ui::Rect remove = box(buttons[1]);
  click_at(remove.center().x, remove.center().y);
  EXPECT_TRUE(pickers.empty()) << "the one-row table's remove opened a picker";
  const ui::Rect add = box(buttons[0]);
  click_at(add.center().x, add.center().y);
  ASSERT_EQ(pickers.size(), 1u) << "the click did not open the insert picker";
  EXPECT_EQ(pickers[0], buttons[0]);
  // Extra frames give the picker time to appear before its picture is saved; the picture itself is
  // not checked.
  frames(10);
  (void)shot("picker");
}

// The panel's edges count as inside. Its right border lies at 40 + 400 = 440, so a press at x 440
// keeps the draft and one at 441 is outside; the other edges follow the same rule.
TEST_F(EditorBarsWindow, APressOnThePanelsBorderKeepsTheDraftOnePixelOutsideAppliesIt) {
  ecs::World& w = app->world();
  const auto rect = stage_text::panel_rect(w, panel);
  ASSERT_TRUE(rect);
  EXPECT_NEAR(rect->x0, kPanelLeft, 0.01f);
  EXPECT_NEAR(rect->x1, kPanelLeft + kPanelWidth, 0.01f);
  EXPECT_NEAR(rect->y1, kPanelTop + kPanelHeight, 0.01f);
  struct Case {
    const char* name;
    float x, y;
    bool outside;
  };
  const Case cases[] = {
      {"right border", kPanelLeft + kPanelWidth, kPanelTop + 90, false},
      {"one pixel right", kPanelLeft + kPanelWidth + 1, kPanelTop + 90, true},
      {"bottom border", kPanelLeft + 200, kPanelTop + kPanelHeight, false},
      {"one pixel below", kPanelLeft + 200, kPanelTop + kPanelHeight + 1, true},
      {"left border", kPanelLeft, kPanelTop + 90, false},
      {"one pixel left", kPanelLeft - 1, kPanelTop + 90, true},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the single entry expected afterwards belongs to this click.
    presses.clear();
    click_at(c.x, c.y);
    ASSERT_EQ(presses.size(), 1u) << c.name;
    // Exact float comparison works because the points are whole pixels, which pass through the
    // real pointer without rounding.
    EXPECT_EQ(presses[0], std::make_pair(c.x, c.y)) << c.name;
    EXPECT_EQ(stage_text::pressed_outside(presses[0], rect), c.outside) << c.name;
  }
}

}  // namespace
