// The colour picker: palette shades, recent colours, what opening it
// builds and what its buttons, swatches and hex field send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popover_test_app.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"

namespace {

using namespace tsr_design::popover;
using namespace tsr_design::form::spec;
using tsr_model::props::PropValue;

TEST(ColorPicker, ShadesAndRecentColours) {
  // The palette holds name and hex pairs, and its order is the column order of the swatch rows,
  // which later tests index into.
  const auto palette = Palette::default_entries();
  ASSERT_EQ(palette.size(), 15u);
  for (const auto& [name, hex] : palette) {
    const ui::Color c = *tsr_design::form::controls::color_of(hex);
    // Factor 0 must give back exactly the hex text of the palette, lower case included, because
    // the picker's base row is compared with the current colour.
    EXPECT_EQ(hex_of(shade(c, 0)), hex) << name << ": the base row repeats the palette";
    for (float f : kShadeFactors) EXPECT_FLOAT_EQ(shade(c, f).a, 1) << name << " at " << f;
  }
  // Black and white show the two ends of the factor list. The first factor lifts black to 0.55 in
  // each channel, and the last lowers white to 0.4, so the factors run from lightest to darkest.
  const ui::Color lightest_black = shade(ui::Color::srgb(0, 0, 0), kShadeFactors.front());
  const ui::Color darkest_white = shade(ui::Color::srgb(1, 1, 1), kShadeFactors.back());
  for (float ch : {lightest_black.r, lightest_black.g, lightest_black.b}) EXPECT_FLOAT_EQ(ch, 0.55f);
  for (float ch : {darkest_white.r, darkest_white.g, darkest_white.b}) EXPECT_NEAR(ch, 0.4f, 1e-6f);

  RecentColors r;
  r.push("#FF9500");
  EXPECT_EQ(r.list, (std::vector<std::string>{"#ff9500"})) << "stored lower case";
  r.push("#000000");
  r.push("#ff9500");
  EXPECT_EQ(r.list, (std::vector<std::string>{"#ff9500", "#000000"})) << "a repeated pick moves to the front";
  // Starting from two entries, the seventh push would make nine, so #000000 falls out. The list
  // then runs from #000007 down to #000001 with #ff9500 last, which makes that one the next to go.
  for (int i = 1; i <= 7; ++i) r.push("#00000" + std::to_string(i));
  ASSERT_EQ(r.list.size(), 8u);
  EXPECT_EQ(r.list.front(), "#000007");
  EXPECT_EQ(r.list.back(), "#ff9500");
  r.push("#abcdef");
  EXPECT_EQ(r.list.size(), 8u) << "a ninth drops the oldest";
  EXPECT_EQ(r.list.back(), "#000001") << "the oldest, #ff9500, went";
}

TEST(ColorPicker, PluginResources) {
  design_test::DesignApp app;
  ASSERT_NE(app.world().get_resource<Palette>(), nullptr);
  EXPECT_EQ(app.world().get_resource<Palette>()->entries.size(), 15u);
  ASSERT_NE(app.world().get_resource<RecentColors>(), nullptr);
  EXPECT_TRUE(app.world().get_resource<RecentColors>()->list.empty());
  // A non-null result means that the message type is registered, even though nothing has been sent
  // yet.
  EXPECT_NE(app.world().messages<tsr_design::form::accessory::AccessoryClick>(), nullptr);
}

class ColorPopover : public ::testing::Test {
 protected:
  ecs::World& w() { return app.world(); }
  // A well in a form holding `shown` for "fill", and the picker opened on it.
  ecs::Entity open(std::optional<Shown> shown) {
    // Each call spawns a new holder and well. Passing nullopt leaves the values empty, which
    // stands for a field with nothing to show.
    holder = w().spawn(ui::Node{}, InstanceValues{});
    if (shown) (*w().get_mut<InstanceValues>(holder))->values.set("fill", *shown);
    well = app.anchor(600, 100, 760, 124);
    // The request names only the well and the field, so the link to the holder is what leads to
    // the shown value. It must exist before the frame that handles the message.
    w().set_parent(well, holder);
    w().write_message(OpenColor{well, "fill"});
    app.frame();
    return app.state().open ? app.state().open->panel : ecs::Entity::null();
  }
  // Sends the click straight to the entity, without going through pointer position or hit testing.
  void click(ecs::Entity e) { w().trigger_targets(ui::Pointer<ui::Click>{.hit = e, .event = {}}, e); }
  std::vector<ecs::Entity> swatches() {
    std::vector<ecs::Entity> out;
    collect(app.state().open->panel, out);
    return out;
  }
  // Swatches carry no marker used here; they are recognised by a background and a width of 14 px,
  // so a change of swatch size must be repeated here. The walk visits a node before its children
  // and keeps child order, so the result runs row by row, 15 per row.
  void collect(ecs::Entity root, std::vector<ecs::Entity>& out) {
    if (w().has<ui::BackgroundColor>(root) && w().get<ui::Node>(root) &&
        w().get<ui::Node>(root)->width == ui::Val::px(14))
      out.push_back(root);
    for (ecs::Entity c : w().children(root)) collect(c, out);
  }
  // Needs an open colour picker. With another kind of popover open, std::get throws.
  ecs::Entity hex_field() { return std::get<Kind::Color>(app.state().open->kind.v).hex_field; }
  // Returns the edits written since the last call and moves the cursor on. A bare call therefore
  // discards earlier edits before the step under test.
  std::vector<FormEdit> edits() { return app.drain(cursor); }

  design_test::PopoverApp app;
  ecs::MessageCursor<FormEdit> cursor;
  ecs::Entity holder{}, well{};
};

TEST_F(ColorPopover, OpensWithTheCurrentColour) {
  const ecs::Entity panel = open(Shown::own(Value::Text("#FF9500")));
  ASSERT_FALSE(panel.is_null());
  EXPECT_EQ(app.node(panel).width, ui::Val::px(260));
  // The well ends at 760 and the panel is 260 wide, so its left edge is at 500.
  EXPECT_EQ(app.node(panel).left, ui::Val::px(500)) << "right edges line up";
  const auto cells = swatches();
  ASSERT_EQ(cells.size(), 75u) << "five rows of 15, no recent row yet";
  std::vector<ecs::Entity> ringed;
  for (ecs::Entity c : cells)
    if (w().has<tsr_design::tokens::OutlineTok>(c)) ringed.push_back(c);
  ASSERT_EQ(ringed.size(), 1u);
  // Two lighter rows of 15 come first, so the base row starts at 30, and orange is the fourth
  // palette entry. The current value was given in upper case and is still matched.
  EXPECT_EQ(ringed[0], cells[30 + 3]) << "the base row's orange";
  EXPECT_EQ(w().get<ui::EditableText>(hex_field())->text, "#ff9500");
  EXPECT_EQ(w().get_resource<ui::InputFocus>()->get(), hex_field());
  EXPECT_TRUE(std::holds_alternative<Kind::Color>(app.state().open->kind.v));
  EXPECT_EQ(app.state().open->field.as_str(), "fill");

  edits();
  // Picking the colour that is already set still sends an edit and still enters it in the recent
  // list.
  click(cells[30 + 3]);
  auto e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].value, PropValue::text("#ff9500"));
  EXPECT_FALSE(app.state().open) << "a pick closes the picker";
  EXPECT_EQ(w().get_resource<RecentColors>()->list, (std::vector<std::string>{"#ff9500"}));

  app.frame();
  // The value has no leading # this time. The total is the 75 palette cells plus the one colour
  // picked above.
  open(Shown::own(Value::Text("ff9500")));
  EXPECT_EQ(swatches().size(), 76u) << "the recent row";
}

TEST_F(ColorPopover, InheritedThemeAndNone) {
  // An inherited value is not the field's own, so it must neither fill the hex field nor ring a
  // swatch. It only appears on the Theme button.
  open(Shown::of_inherited(Value::Text("#007aff")));
  EXPECT_EQ(w().get<ui::EditableText>(hex_field())->text, "");
  for (ecs::Entity c : swatches()) EXPECT_FALSE(w().has<tsr_design::tokens::OutlineTok>(c));
  // The first child of the panel is the header, with Theme at 0 and None at 1. These lookups
  // depend on that order.
  const ecs::Entity head = w().children(app.state().open->panel)[0];
  const ecs::Entity theme = w().children(head)[0], none = w().children(head)[1];
  EXPECT_EQ(app.texts(theme), (std::vector<std::string>{"Theme"}));
  EXPECT_EQ(w().get<ui::BackgroundColor>(w().children(theme)[0])->color, ui::Color::srgb_u8(0, 0x7a, 0xff))
      << "the Theme button shows the inherited colour";
  edits();
  click(theme);
  auto e = edits();
  ASSERT_EQ(e.size(), 1u);
  // The edit is sent, but its value is empty. That differs from None, which stores the text "none"
  // as the field's own value.
  EXPECT_FALSE(e[0].value) << "Theme removes the field's own value";
  app.frame();
  open(std::nullopt);
  // Looked up again because the button found earlier belongs to the previous panel, and opening
  // built a new one.
  click(w().children(w().children(app.state().open->panel)[0])[1]);
  e = edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].value, PropValue::text("none"));
  (void)none;
}

TEST_F(ColorPopover, StacksOverAFormPopover) {
  Form form;
  form.sections.push_back(SectionSpec::new_("s", "Shadow").row(RowSpec::new_("Colour", "shadow.color", Control::Color{})));
  const ecs::Entity details = app.anchor(500, 100, 520, 120);
  // The host carries the form's scope and the values. The row is its child, so the form popover
  // can be tied to that host through the row it is given.
  const ecs::Entity host = w().spawn(BuiltScope{form.scope}, InstanceValues{});
  const ecs::Entity row = w().spawn();
  w().set_parent(row, host);
  w().write_message(OpenForm{"Shadow", form, details, row});
  app.frame();
  ASSERT_TRUE(app.state().open);
  const ecs::Entity form_panel = app.state().open->panel;
  const ecs::Entity inner = app.anchor(520, 160, 600, 180);
  // The anchor is placed inside the form's panel. This makes the picker stack on the form, which
  // moves to the parent slot, instead of taking its place.
  w().set_parent(inner, form_panel);
  w().write_message(OpenColor{inner, "shadow.color"});
  app.frame();
  ASSERT_TRUE(app.state().open);
  ASSERT_TRUE(std::holds_alternative<Kind::Color>(app.state().open->kind.v));
  ASSERT_TRUE(app.state().parent);
  EXPECT_EQ(app.state().parent->panel, form_panel) << "the form waits underneath";
  EXPECT_EQ(w().get<ui::GlobalZIndex>(app.state().open->panel)->value, 1003);
  // The backdrop lies one step below its own panel, so it covers what is underneath without
  // covering the picker.
  EXPECT_EQ(w().get<ui::GlobalZIndex>(app.state().open->backdrop)->value, 1002);
}

TEST_F(ColorPopover, HexEntry) {
  open(std::nullopt);
  (*w().get_mut<ui::EditableText>(hex_field()))->text = "zzz";
  // Sets the flag that Return would set, so no key event is needed. The frame that follows
  // consumes it.
  app.state().activate_pending = true;
  edits();
  app.frame();
  EXPECT_TRUE(edits().empty()) << "zzz and Return: no edit";
  EXPECT_FALSE(app.state().open) << "but the picker closes";
  app.frame();
  open(std::nullopt);
  (*w().get_mut<ui::EditableText>(hex_field()))->text = " 0F0 ";
  app.state().activate_pending = true;
  app.frame();
  const auto e = edits();
  ASSERT_EQ(e.size(), 1u);
  // The blanks are trimmed, each of the three digits is doubled (0, F, 0 becomes 00, ff, 00) and
  // the result is lower case. The recent list gets this same normalised text, not what was typed.
  EXPECT_EQ(e[0].value, PropValue::text("#00ff00"));
  EXPECT_EQ(w().get_resource<RecentColors>()->list.front(), "#00ff00");
}

}  // namespace
