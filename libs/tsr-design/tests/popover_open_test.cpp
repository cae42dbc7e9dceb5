// Opening and placing popovers: estimates, flips, menus at a point, the
// form popover with a picker stacked on it, and the list filler.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "popover_test_app.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/picking.hpp"

namespace {

using namespace tsr_design::popover;
using tsr_design::form::spec::Choice;

std::vector<ChoiceGroup> numbered(std::size_t n, std::size_t groups = 1) {
  std::vector<ChoiceGroup> out(groups);
  for (std::size_t i = 0; i < n; ++i)
    out[i % groups].choices.push_back(Choice::new_("v" + std::to_string(i), "Choice " + std::to_string(i)));
  return out;
}

class Popovers : public ::testing::Test {
 protected:
  ecs::World& world() { return app.world(); }
  // Valid only while a popover is open, as the optional is dereferenced unchecked. Replacing or
  // closing the popover changes what it refers to.
  const Open& open() { return *app.state().open; }
  // The position set on the panel's style node, not a rectangle measured by layout.
  float left() { return app.node(open().panel).left.value; }
  float top() { return app.node(open().panel).top.value; }
  design_test::PopoverApp app;
};

TEST_F(Popovers, PickerEstimatesDecideTheFlip) {
  struct Case {
    const char* name;
    std::size_t choices, groups;
    float estimate;
    bool search;
    const char* title = "";
  };
  // 26 px for each choice and each group, a fixed 14, 28 more for a title and 58 more for the
  // search field, which comes with the tenth choice. Nine choices in three groups give 26 × 12 +
  // 14 = 326. Thirty in two groups would give 904 and are capped at 420.
  const Case cases[] = {
      {"9 choices", 9, 1, 26 * (9 + 1) + 14, false},
      {"9 choices in 3 groups", 9, 3, 26 * (9 + 3) + 14, false},
      {"9 choices under a title", 9, 1, 26 * (9 + 1) + 28 + 14, false, "Corner"},
      {"10 choices", 10, 1, 26 * (10 + 1) + 58 + 14, true},
      {"10 choices under a title", 10, 1, 26 * (10 + 1) + 58 + 28 + 14, true, "Size"},
      {"30 choices, capped", 30, 2, 420, true},
  };
  for (const Case& c : cases) {
    // The lowest anchor under which the estimate still fits: its bottom
    // plus 4 plus the estimate reaches 8 px over the window's bottom.
    const float fits = 700 - 8 - 4 - c.estimate;
    // Tests both sides of the limit. For an estimate of 326, fits is 362: the panel would span 366
    // to 692, exactly 8 px over the bottom. One pixel lower it no longer fits.
    for (const float bottom : {fits, fits + 1}) {
      const ecs::Entity a = app.anchor(600, bottom - 20, 700, bottom);
      // The popover of the previous pass is still open and is replaced by this one.
      world().write_message(OpenPicker{numbered(c.choices, c.groups), a, "field", false, c.title});
      app.frame();
      ASSERT_TRUE(app.state().open) << c.name;
      const auto& k = std::get<Kind::Picker>(open().kind.v);
      EXPECT_EQ(k.search_field.has_value(), c.search) << c.name;
      // The title, when there is one, is the panel's first text: above the
      // search field and the choices.
      const auto shown = app.texts(open().panel);
      ASSERT_FALSE(shown.empty()) << c.name;
      if (*c.title)
        EXPECT_EQ(shown.front(), c.title) << c.name;
      else
        EXPECT_EQ(std::ranges::count(shown, std::string("Corner")) + std::ranges::count(shown, std::string("Size")), 0)
            << c.name;
      // The panel is 260 px wide and the anchor's right edge is at 700, so it starts at 440.
      EXPECT_EQ(left(), 700 - 260) << c.name << ": right edges line up";
      // The exact comparison works because the loop hands fits through unchanged. Opening above
      // leaves 4 px over the anchor's top but stops at 8: for the capped picker, 269 - 20 - 4 -
      // 420 = -175 becomes 8.
      if (bottom == fits)
        EXPECT_EQ(top(), bottom + 4) << c.name << " fits below";
      else
        EXPECT_EQ(top(), std::max(bottom - 20 - 4 - c.estimate, 8.0f)) << c.name << " opens above";
    }
  }
  // The footer comes with the search field.
  const auto all = app.texts(open().panel);
  // Read from the last case, the picker of 30 choices, which is still open after the loop.
  EXPECT_NE(std::ranges::find(all, "esc close"), all.end());
  EXPECT_NE(std::ranges::find(all, "30 of 30"), all.end());
}

TEST_F(Popovers, ListsAndMenusArePlacedInTheWindow) {
  // A list estimated at 52 × 5 + 36 px under an anchor 100 px over the bottom opens above it.
  const ecs::Entity low = app.anchor(300, 580, 400, 600);
  std::vector<ListRow> rows(5, ListRow{"Title", "Detail", "", std::nullopt});
  world().write_message(OpenList{"Help", rows, "", low});
  app.frame();
  ASSERT_TRUE(app.state().open);
  EXPECT_TRUE(std::holds_alternative<Kind::List>(open().kind.v));
  // Below, the list would run from 604 to 900 in a window 700 px high; above, it starts at 284.
  EXPECT_EQ(top(), 580 - 4 - 296);
  EXPECT_EQ(app.node(open().panel).width, ui::Val::px(380));

  const std::vector<MenuItem> items = {MenuItem::new_(tsr_design::action::Action{}, "Cut", "Ctrl+X"), MenuItem::separator(),
                                       MenuItem::new_(tsr_design::action::Action{}, "Paste", "")};
  // Opens at a point instead of an anchor. A 220 px wide menu from x = 950 would end at 1170, past
  // the window's 1000.
  world().write_message(OpenMenuAt{items, {950, 100}, std::nullopt});
  app.frame();
  ASSERT_TRUE(std::holds_alternative<Kind::Menu>(open().kind.v));
  EXPECT_EQ(left(), 950 - 220) << "50 px from the right edge: opens left of the point";
  EXPECT_EQ(top(), 100);
  EXPECT_EQ(open().anchor, open().backdrop) << "no anchor: the backdrop stands in";

  const ecs::Entity button = app.anchor(100, 50, 180, 74);
  // The button needs a Selected component of its own, which opening the menu sets and closing
  // resets.
  world().insert(button, tsr_design::tokens::Selected{false});
  world().write_message(OpenMenu{items, button, true});
  app.frame();
  EXPECT_EQ(left(), 100) << "left edges line up";
  EXPECT_EQ(top(), 78) << "4 px below the button";
  EXPECT_TRUE(world().get<tsr_design::tokens::Selected>(button)->value) << "the anchor looks pressed";
  // Closes at once, without a frame. The hold it leaves behind keeps is_open() true until the next
  // frame, although no popover is there any more.
  close(world());
  EXPECT_FALSE(world().get<tsr_design::tokens::Selected>(button)->value);
  EXPECT_FALSE(app.state().open);
  EXPECT_TRUE(app.state().held("popover-close"));
  app.frame();
  EXPECT_FALSE(app.state().is_open()) << "the close hold lasts one frame";

  // A menu in the lower half opens above only when there is more room there.
  const ecs::Entity lower = app.anchor(100, 600, 180, 620);
  std::vector<MenuItem> many(10, MenuItem::new_(tsr_design::action::Action{}, "Row", ""));
  world().write_message(OpenMenu{many, lower, true});
  app.frame();
  // Ten rows need 274 px. Under the button only 700 - 8 - 4 - 620 = 68 are left, so the menu
  // starts at 600 - 4 - 274 = 322.
  EXPECT_EQ(top(), 600 - 4 - menu::height(many)) << "274 px above, 68 below";
}

TEST_F(Popovers, PickerOverFormPopover) {
  using namespace tsr_design::form::spec;
  Form form;
  form.sections.push_back(SectionSpec::new_("s", "Shadow").row(RowSpec::new_("Blur", "blur", Control::Text{})));
  const ecs::Entity details = app.anchor(500, 100, 520, 120);
  // The row lives in a form built for the same object.
  const ecs::Entity host = world().spawn(BuiltScope{form.scope});
  const ecs::Entity row = world().spawn();
  world().set_parent(row, host);
  world().write_message(OpenForm{"Shadow", form, details, row});
  app.frame();
  ASSERT_TRUE(app.state().open);
  ASSERT_TRUE(std::holds_alternative<Kind::Form>(open().kind.v));
  const ecs::Entity form_panel = open().panel;
  EXPECT_EQ(world().get<ui::GlobalZIndex>(form_panel)->value, 1001);
  // A control inside the form popover opens a picker over it.
  const ecs::Entity control = app.anchor(520, 160, 600, 180);
  // The picker's anchor has to sit inside the form's panel; this is what makes the picker stack on
  // the form here.
  world().set_parent(control, open().panel);
  world().write_message(OpenPicker{numbered(3), control, "blur", false});
  app.frame();
  // While stacked, the state's open popover is the picker, and the form moves to parent.
  ASSERT_TRUE(app.state().parent);
  EXPECT_EQ(app.state().parent->panel, form_panel);
  // The picker's backdrop at 1002 lies over the form's panel at 1001 and under the picker's own
  // panel at 1003, so a click beside the picker lands on the backdrop and not in the form.
  EXPECT_EQ(world().get<ui::GlobalZIndex>(open().panel)->value, 1003);
  EXPECT_EQ(world().get<ui::GlobalZIndex>(open().backdrop)->value, 1002);
  const ecs::Entity first = open().panel;
  // Same control as before, so only the top layer is exchanged.
  world().write_message(OpenPicker{numbered(4), control, "blur", false});
  app.frame();
  EXPECT_FALSE(world().is_alive(first)) << "a second picker replaces the first";
  EXPECT_EQ(app.state().parent->panel, form_panel) << "the form stays underneath";
  // Takes off one layer: the form returns from parent to open, and parent is empty again.
  close(world());
  ASSERT_TRUE(app.state().open);
  EXPECT_EQ(open().panel, form_panel) << "closing the picker brings the form back";
  EXPECT_FALSE(app.state().parent);
  // Builds the two layers once more, so that close_all has both to remove.
  world().write_message(OpenPicker{numbered(3), control, "blur", false});
  app.frame();
  close_all(world());
  EXPECT_FALSE(world().is_alive(form_panel)) << "close_all closes both";

  // A click on the form popover's backdrop closes it; the pending text of
  // a field is not committed first yet (no edit is sent).
  world().write_message(OpenForm{"Shadow", form, details, row});
  app.frame();
  ASSERT_TRUE(app.state().open);
  ecs::MessageCursor<FormEdit> edits;
  // Skips earlier edits, so the check after the click sees only what the click caused.
  app.drain(edits);
  const ecs::Entity backdrop = open().backdrop;
  ui::Pointer<ui::Click> click;
  click.hit = backdrop;
  // The click is triggered straight on the backdrop entity. No frame runs before the checks, so
  // the popover must be closed by the time this call returns.
  world().trigger_targets(click, backdrop);
  EXPECT_FALSE(app.state().open);
  EXPECT_TRUE(app.drain(edits).empty());
  EXPECT_FALSE(app.state().open);
}

TEST_F(Popovers, FillListFiltersRanksAndSaysWhenNothingMatches) {
  const ecs::Entity rows = world().spawn();
  std::vector<ChoiceGroup> groups = {
      {"Reds", {Choice::new_("red", "Red"), Choice::new_("rose", "Rose").with_disabled(true)}},
      {"Blues", {Choice::new_("navy", "Navy").with_subtitle("dark"), Choice::new_("sky", "Sky")}},
  };
  // The returned count is the number of choices shown and includes the disabled Rose.
  EXPECT_EQ(fill_list(world(), rows, groups, "", false, std::string("navy"), "c"), 4u);
  const auto all = app.texts(rows);
  EXPECT_EQ(all, (std::vector<std::string>{"Reds", "Red", "Rose", "Blues", "Navy", "dark", "Sky"}));
  std::vector<std::pair<std::string, std::uint32_t>> enabled;
  // Only rows that can be chosen carry PopRow. Their indexes run on across groups, so Navy follows
  // Red as 1 although Rose stands between them.
  for (ecs::Entity c : world().children(rows))
    if (const auto* p = world().get<PopRow>(c)) enabled.emplace_back(p->key, p->index);
  EXPECT_EQ(enabled, (std::vector<std::pair<std::string, std::uint32_t>>{{"red", 0}, {"navy", 1}, {"sky", 2}}))
      << "a disabled row takes no index";
  // Each call replaces the rows of the one before. Matching ignores case: DARK finds Navy through
  // its subtitle.
  EXPECT_EQ(fill_list(world(), rows, groups, "DARK", false, std::nullopt, "c"), 1u);
  EXPECT_EQ(app.texts(rows), (std::vector<std::string>{"Blues", "Navy", "dark"})) << "subtitles match, empty groups hide";
  // Group titles are not searched: Reds and Blues contain an s, yet Red and Navy stay out. Sky
  // begins with the query and so ranks before Rose, which has it in the middle.
  EXPECT_EQ(fill_list(world(), rows, groups, "s", true, std::nullopt, "c"), 2u);
  EXPECT_EQ(app.texts(rows), (std::vector<std::string>{"Sky", "Rose"})) << "ranked: one untitled group, best first";
  // With no match the count is 0, and the only text is a line that quotes the query.
  EXPECT_EQ(fill_list(world(), rows, groups, "zz", true, std::nullopt, "c"), 0u);
  EXPECT_EQ(app.texts(rows), std::vector<std::string>{"No match for \u201Czz\u201D"});
}

TEST_F(Popovers, TypingNarrowsAPickerAndCounts) {
  std::vector<ChoiceGroup> groups(1);
  for (const char* name : {"Red", "Green", "Blue", "Orange", "Purple", "Grey", "Cream", "Teal", "Navy", "Rose", "Black",
                           "White", "Amber", "Lime", "Brown"})
    groups[0].choices.push_back(Choice::new_(name, name));
  world().write_message(OpenPicker{groups, app.anchor(10, 10, 60, 30), "colour", false});
  app.frame();
  const auto& k = std::get<Kind::Picker>(open().kind.v);
  ASSERT_TRUE(k.search_field);
  EXPECT_EQ(world().get_resource<ui::InputFocus>()->get(), k.search_field) << "the search field takes the focus";
  (*world().get_mut<ui::EditableText>(*k.search_field))->text = "re";
  app.frame();
  // "re" occurs in Red, Green, Grey and Cream. The total stays at all 15 choices.
  EXPECT_EQ(world().get<ui::Text>(k.count_label)->text, "4 of 15");
  // The matches keep the order in which the choices were given.
  EXPECT_EQ(app.texts(k.rows), (std::vector<std::string>{"Red", "Green", "Grey", "Cream"}));
}

}  // namespace

namespace {

using tsr_design::popover::PickerFontSample;
using tsr_design::popover::PickerPreview;
using tsr_design::popover::PickerPreviewKeys;

TEST(PopoverPreviewPane, ListedPickersShowAPaneAboveTheirChoices) {
  design_test::PopoverApp app;
  // Lists the fields whose pickers get a preview pane. It must be in place before the picker
  // opens.
  app.world().insert_resource(PickerPreviewKeys{{"fx.kind"}});
  struct Case {
    const char* field;
    bool pane;
  };
  for (const Case c : {Case{"fx.kind", true}, Case{"fx.other", false}}) {
    // Low in the window: the pane's height tips the panel above the anchor.
    const ecs::Entity a = app.anchor(600, 440, 700, 460);
    app.world().write_message(OpenPicker{numbered(3), a, c.field, false, ""});
    app.frame();
    ASSERT_TRUE(app.state().open) << c.field;
    const ecs::Entity panel = app.state().open->panel;
    const auto children = app.world().children(panel);
    ASSERT_FALSE(children.empty()) << c.field;
    // The pane, when there is one, has to be the panel's first child, above the choices.
    const auto* preview = app.world().get<PickerPreview>(children.front());
    EXPECT_EQ(preview != nullptr, c.pane) << c.field;
    // Without the pane: 26 × 4 + 14 = 118, which fits below the anchor, from 464 to 582. The pane
    // adds 138.375 for its 16:9 height and 6 for its margin, so 262.375 would reach 726.375 and
    // the panel opens above at 173.625.
    const float estimate = 26 * (3 + 1) + 14 + (c.pane ? 246.0F * 9 / 16 + 6 : 0.0F);
    const float top = app.node(panel).top.value;
    if (c.pane)
      EXPECT_FLOAT_EQ(top, 440 - 4 - estimate) << c.field << " opens above";
    else
      EXPECT_EQ(top, 464) << c.field << " opens below";
    // The checks below are about the pane, so the field without one ends here.
    if (preview == nullptr) continue;
    EXPECT_EQ(preview->field.as_str(), "fx.kind");
    EXPECT_EQ(preview->value, std::nullopt) << "the anchor holds no value";
    const ui::Node& n = app.node(children.front());
    EXPECT_EQ(n.width.value, 246) << "the panel's 260 less padding and border";
    EXPECT_FLOAT_EQ(n.height.value, 246.0F * 9 / 16);
    EXPECT_EQ(n.margin.bottom.value, 6);
    EXPECT_TRUE(app.world().has<ui::ImageNode>(children.front()));
    const auto* bg = app.world().get<tsr_design::tokens::Bg>(children.front());
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->tok, tsr_design::tokens::Tok(9));
  }
}

TEST(PopoverPreviewPane, SampleRowsNameTheirListAndStartEmpty) {
  design_test::PopoverApp app;
  std::vector<ChoiceGroup> groups{{"Shipped", {Choice::new_("Fira Sans", "Fira Sans").with_sample_family("Fira Sans"),
                                               Choice::new_("Plain", "Plain")}}};
  app.world().write_message(OpenPicker{groups, app.anchor(600, 100, 700, 120), "el.font", false, ""});
  app.frame();
  ASSERT_TRUE(app.state().open);
  const auto& k = std::get<Kind::Picker>(app.state().open->kind.v);
  std::vector<const PickerFontSample*> samples;
  ecs::Entity box{};
  // Searches the whole world. box ends up as the last match, which is the sample itself once the
  // count below is known to be 1.
  for (auto [e, s] : app.world().query<ecs::Entity, const PickerFontSample>()) {
    samples.push_back(&s);
    box = e;
  }
  ASSERT_EQ(samples.size(), 1u) << "only the choice with a sample family";
  EXPECT_EQ(samples[0]->family, "Fira Sans");
  // The sample names the rows container of its picker, which ties it to that list.
  EXPECT_EQ(samples[0]->list, k.rows);
  const auto children = app.world().children(box);
  ASSERT_FALSE(children.empty());
  const auto* text = app.world().get<ui::Text>(children.front());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "");
}

}  // namespace
