// Form controls in a real window under Xvfb: a switch (on), a slider from
// -100 to 100 at 25, a segmented control at "b" and a colour well. The
// test is the form's owner: it applies each `FormEdit` to the values.
// Clicks go through the real pointer (xdotool); screenshots are checked by
// region statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "design_window.hpp"
#include "window_app.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_design;
using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_model::props::PropValue;

// The fixture keeps one form entity, a message cursor and a log of received edits. Every frame
// ends in after_frame, which writes the edits back into the form's InstanceValues, so a control
// shows its new state only in a later frame. Tests therefore run more frames between a click and a
// look at the result.
class ControlsWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    // When open fails, SetUp stops here, before anything is built.
    if (!open("controls", 480, 400, [](ecs::App& a) { a.add_plugins(ui::EditableTextPlugin{}); }))
      return;
    // The freeze comes before build, and from then on the fixture moves time itself:
    // advance(300ms) followed by two frames lets the controls settle before the first measurement.
    freeze();
    build();
    frames(3);
    advance(300ms);
    frames(2);
    find_window();
  }

  void build() {
    ecs::World& w = app->world();
    const ecs::Entity panel = design_test::spawn_form_panel(w, 320);
    Form f;
    f.sections.push_back(
        SectionSpec::new_("look", "Look")
            .row(RowSpec::new_("Visible", "visible", Control::Switch{}))
            .row(RowSpec::new_("Pan", "pan", Control::Slider{"", -100, 100, 1}))
            .row(RowSpec::new_("Mode", "mode", Control::Segmented{{Choice::new_("a", "A"), Choice::new_("b", "B"),
                                                                   Choice::new_("c", "C")}}))
            .row(RowSpec::new_("Fill", "fill", Control::Color{}))
            .row(RowSpec::new_("Text", "bold",
                               Control::Toggles{{Toggle::new_("bold", "B", 1, "Bold"),
                                                 Toggle::new_("caps", "Small caps", 6, "")}})));
    ui::Node form_node;
    form_node.flex_direction = ui::FlexDirection::Column;
    form = w.spawn(std::move(f), form_node, ecs::ChildOf{panel});
    // Values are looked up by the row's key, the second argument of RowSpec::new_, not by its
    // label. The toggles "bold" and "caps" get no value here.
    InstanceValues values;
    values.values.set("visible", Shown::own(Value::Bool(true)));
    values.values.set("pan", Shown::own(Value::Num(25)));
    values.values.set("mode", Shown::own(Value::Text("b")));
    values.values.set("fill", Shown::own(Value::Text("#007aff")));
    w.insert(form, std::move(values));
  }

  // The owner's part, after every frame: each edit the form sent becomes
  // its new value.
  void after_frame() override {
    ecs::World& w = app->world();
    std::vector<FormEdit> out;
    // The edits are copied out first and the world is changed only after the read is over. The
    // cursor remembers its place, so an edit is handled in one frame and not again in the next.
    if (auto* q = w.messages<FormEdit>()) cursor.read(*q, [&](const FormEdit& e) { out.push_back(e); });
    for (const FormEdit& e : out) {
      auto values = w.get_mut<InstanceValues>(form);
      // An edit without a value changes nothing in the form, but it is still logged in received
      // below.
      if (!e.value) continue;
      // Text and booleans are the kinds this owner writes back, which covers the switch and the
      // colour well that the test clicks.
      if (const auto t = e.value->as_str()) (*values)->values.set(e.key, Shown::own(Value::Text(std::string(*t))));
      else if (const auto b = e.value->as_bool()) (*values)->values.set(e.key, Shown::own(Value::Bool(*b)));
    }
    received.insert(received.end(), out.begin(), out.end());
  }
  // The edits received since the last call.
  std::vector<FormEdit> apply_edits() { return std::exchange(received, {}); }

  // Moves the pointer to (470, 390), near the bottom right corner of the 480 by 400 window. Left
  // over a control, it could change the colours that the next screenshot samples.
  void park() {
    (void)xdo("mousemove --window " + wid + " 470 390");
    frames(3);
  }
  // Returns the first entity in query order that has the component, or the null entity if there is
  // none. The answer is unambiguous only for parts that occur once in the form, such as the switch
  // knob or the slider fill.
  template <class C>
  ecs::Entity first() {
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<C>>()) return e;
    return ecs::Entity::null();
  }
  // Writes the picture to the test's temporary directory for a person to look at. The result of
  // saving is ignored, since the checks work on the returned image.
  window::Image shot(const std::string& name) {
    window::Image image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "controls_window_" + name + ".png");
    return image;
  }

  ecs::Entity form{};
  ecs::MessageCursor<FormEdit> cursor;
  std::vector<FormEdit> received;
};

// The steps build on each other: layout and pixels of the initial values, then the switch turned
// off, then a colour picked in the popover. The rectangles measured at the start are used again
// later, so the form must keep its layout throughout.
TEST_F(ControlsWindow, ValuesShowAndClicksEdit) {
  ecs::World& w = app->world();
  park();
  const ecs::Entity track = first<SwitchCtl>();
  const ecs::Entity knob = first<SwitchKnob>();
  ASSERT_FALSE(track.is_null());
  const ui::Rect t = box(track), k = box(knob);
  EXPECT_NEAR(t.width(), 28, 0.5f);
  EXPECT_GT(k.center().x, t.center().x + 4) << "the knob sits right";
  // On, the knob's left edge lies 14 px into the 28 px track. Off, it lies at 2 px, as checked
  // further down, so the knob travels 12 px.
  EXPECT_NEAR(k.min.x - t.min.x, 14, 0.5f);
  // Stays null unless a segment with the value "b" is found, which the assertion after the loop
  // relies on.
  ecs::Entity seg_b;
  for (auto [e, s] : w.query<ecs::Entity, const SegmentOpt>())
    if (s.value == "b") seg_b = e;
  ASSERT_FALSE(seg_b.is_null());
  EXPECT_TRUE(w.get<tokens::Selected>(seg_b)->value);
  EXPECT_EQ(w.get<tokens::ShadowTok>(seg_b)->kind, 1);
  // The fill runs from zero to the value, not from the minimum. Zero lies at (0 + 100) / 200 = 50
  // % of the groove and 25 at (25 + 100) / 200 = 62.5 %, which leaves a fill of 12.5 %.
  const ui::Rect fill = box(first<SliderFill>()), groove_track = box(first<SliderTrack>());
  EXPECT_NEAR(fill.min.x - groove_track.min.x, groove_track.width() * 0.5f, 1.0f) << "the fill starts at 50 %";
  EXPECT_NEAR(fill.width(), groove_track.width() * 0.125f, 1.0f) << "and covers 12.5 %";

  // The two chips are sized by different rules: "bold" has a fixed width, while "caps" grows with
  // its label. Its width is therefore compared with the measured label and not with a constant
  // that would depend on the font.
  for (auto [e, chip] : w.query<ecs::Entity, const ToggleChip>()) {
    const ui::Rect c = box(e);
    if (chip.key.as_str() == "bold") {
      EXPECT_NEAR(c.width(), 28, 0.5f) << "a look 1 chip";
    } else {
      ecs::Entity label;
      for (ecs::Entity child : w.children(e))
        if (w.has<ToggleLabel>(child)) label = child;
      ASSERT_FALSE(label.is_null());
      EXPECT_NEAR(c.height(), 20, 0.5f) << "a look 6 chip";
      EXPECT_NEAR(c.width(), box(label).width() + 12, 0.5f) << "its label plus 12 px";
    }
  }

  auto pic = picture(shot("initial"));
  // The track's middle row, left of the knob.
  const auto centre = test_support::region(pic, int(t.min.x) + 5, int(t.center().y) - 1, int(t.min.x) + 10,
                                           int(t.center().y) + 1);
  EXPECT_TRUE(centre.all_near({0x25, 0x63, 0xEB, 255}, 6)) << "the track in token 19: " << centre.describe();
  const ui::Rect b = box(seg_b);
  // The strip starts 3 px inside the segment and is only 5 px wide, which keeps it at the left
  // side, off the segment's border.
  const auto raised = test_support::region(pic, int(b.min.x) + 3, int(b.min.y) + 3, int(b.min.x) + 8, int(b.max.y) - 4);
  EXPECT_TRUE(raised.all_near({0xFF, 0xFF, 0xFF, 255}, 3)) << "segment b raised in token 9: " << raised.describe();
  // Starts 8 px beyond the right edge of b, so it samples the neighbouring segment and not b's
  // edge or the shadow beside it.
  const auto bar = test_support::region(pic, int(b.max.x) + 8, int(b.min.y) + 3, int(b.max.x) + 12, int(b.max.y) - 4);
  EXPECT_TRUE(bar.all_near({0xEC, 0xEC, 0xEF, 255}, 3)) << "segment c lies flat on the bar: " << bar.describe();
  // A single row of pixels directly below the raised segment. The bar's red is 0xEC, or 236, so a
  // mean under 234 shows that something darkens it there.
  const auto shadow = test_support::region(pic, int(b.min.x) + 6, int(b.max.y), int(b.max.x) - 6, int(b.max.y) + 1);
  EXPECT_LT(shadow.mean[0], 0xEC - 2) << "shadow level 1 under the raised segment: " << shadow.describe();
  // This rectangle is kept and sampled again at the end, after the pick.
  const ui::Rect sw = box(first<ColorSwatch>());
  const auto swatch = region(pic, {{sw.min.x + 3, sw.min.y + 3}, {sw.max.x - 3, sw.max.y - 3}});
  EXPECT_TRUE(swatch.all_near({0x00, 0x7A, 0xFF, 255}, 4)) << swatch.describe();

  // Throws away whatever arrived during setup, so that the count below covers this click alone.
  apply_edits();
  click_at(t.center());
  const auto edits = apply_edits();
  ASSERT_EQ(edits.size(), 1u) << "the click did not reach the switch";
  EXPECT_EQ(edits[0].key.as_str(), "visible");
  EXPECT_EQ(edits[0].value, PropValue::boolean(false));
  // The false value was written back in after_frame. These frames carry it to the control, and the
  // 300 ms give the knob time to arrive before it is measured.
  frames(2);
  advance(300ms);
  park();
  pic = picture(shot("switched_off"));
  // Sampled at the right end this time, 6 to 4 px from the edge, because the knob now covers the
  // left end.
  const auto off = test_support::region(pic, int(t.max.x) - 6, int(t.center().y) - 1, int(t.max.x) - 4,
                                        int(t.center().y) + 1);
  EXPECT_TRUE(off.all_near({0xDC, 0xDC, 0xE1, 255}, 4)) << "the track in token 10: " << off.describe();
  EXPECT_NEAR(box(knob).min.x - t.min.x, 2, 0.5f) << "the knob went left";

  click_at(box(first<ColorSwatch>()).center());
  advance(300ms);
  frames(2);
  const auto* state = w.get_resource<popover::PopoverState>();
  ASSERT_TRUE(state && state->open) << "the click on the well opened nothing";
  ASSERT_TRUE(std::holds_alternative<popover::Kind::Color>(state->open->kind.v));
  const ui::Rect panel = box(state->open->panel);
  EXPECT_NEAR(panel.width(), 260, 0.5f);
  const ecs::Entity hex = std::get<popover::Kind::Color>(state->open->kind.v).hex_field;
  EXPECT_EQ(w.get<ui::Text>(hex)->text, "#007aff") << "the hex field starts with the current colour";
  // The swatch has no key to search for, so it is found by its background colour. The width limit
  // of 15 px leaves out larger entities with the same colour.
  ecs::Entity orange;
  for (auto [e, n] : w.query<ecs::Entity, const ui::BackgroundColor>())
    if (n.color == ui::Color::srgb_u8(0xff, 0x95, 0x00) && box(e).width() < 15) orange = e;
  ASSERT_FALSE(orange.is_null());
  pic = picture(shot("color_popover"));
  const ui::Rect o = box(orange);
  const auto cell = region(pic, {{o.min.x + 3, o.min.y + 3}, {o.max.x - 3, o.max.y - 3}});
  EXPECT_TRUE(cell.all_near({0xFF, 0x95, 0x00, 255}, 4)) << "the base row's orange: " << cell.describe();
  // A patch near the window's bottom right corner must keep the plain background within one step
  // per channel, so the open popover neither covers nor dims it.
  const auto backdrop = test_support::region(pic, 400, 360, 470, 390);
  EXPECT_TRUE(backdrop.all_near({0xF7, 0xF7, 0xF8, 255}, 1)) << backdrop.describe();
  click_at(o.center());
  const auto picked = apply_edits();
  ASSERT_EQ(picked.size(), 1u) << "the click did not reach the swatch";
  // The pick arrives as lower-case hex text: 0xff, 0x95, 0x00 becomes "#ff9500".
  EXPECT_EQ(picked[0].value, PropValue::text("#ff9500"));
  EXPECT_FALSE(w.get_resource<popover::PopoverState>()->open) << "the pick closed the popover";
  frames(3);
  park();
  pic = picture(shot("orange"));
  // Same place as the first swatch check, now showing the colour that after_frame stored under
  // "fill".
  const auto now = region(pic, {{sw.min.x + 3, sw.min.y + 3}, {sw.max.x - 3, sw.max.y - 3}});
  EXPECT_TRUE(now.all_near({0xFF, 0x95, 0x00, 255}, 4)) << "the well shows the pick: " << now.describe();
}

}  // namespace
