// The element and slide forms over a real session: which form a selection
// gets, the Arrange sub-tab by selection and slide, the slide form's tabs,
// and advanced rows promoted by their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Builds inspector forms from a live session and checks them as data: section keys, rows and the
// controls inside the rows. A test writes properties through props() or changes the studio's
// selection and current slide, then asks for a form and looks rows up by key. Forms come back by
// value, so a later change to the session needs a newly built form. gtest makes a fresh fixture
// for each test, but inside a test the properties and the selection add up, so the order of the
// writes matters. Promotion is a separate second step, run on a form that has been given its
// scope.
std::vector<std::string> keys(const spec::Form& form) {
  std::vector<std::string> out;
  for (const auto& s : form.sections) out.push_back(s.key);
  return out;
}

// Returns a pointer into the form's own vector, or nullptr when the key is absent. The form has to
// outlive the pointer, so callers keep it in a local variable.
const spec::SectionSpec* section(const spec::Form& form, std::string_view key) {
  const auto it = std::ranges::find(form.sections, key, &spec::SectionSpec::key);
  return it == form.sections.end() ? nullptr : &*it;
}

// Makes the id through the same binding scope the element rows use, so el("opacity") can later be
// found by row() as "el.opacity".
spec::FieldId el(std::string_view key) { return tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Element, key); }

// Searches the sections in order and returns the first row whose id matches, so a test need not
// know which section holds it. The pointer goes into the form and is nullptr when no row matches,
// which the tests use to prove that a row was left out.
const spec::RowSpec* row(const spec::Form& form, std::string_view field) {
  for (const auto& s : form.sections)
    for (const auto& r : s.rows)
      if (r.key.as_str() == field) return &r;
  return nullptr;
}

// Slide 0: a title, three paragraphs (11 to 13) and a picture (14); slide
// 1: one paragraph (21).
class FormsWorld : public inspector_test::InspectorSession {
 protected:
  // The block ids double as element ids: slide_element(14) finds the picture. Block 20, the "---"
  // line, starts slide 1, and the ids asserted below depend on this layout.
  std::vector<Block> blocks() const override {
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
            Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "C"),
            Block(14, BlockKind::Image, "![](pic.png)"), Block(20, BlockKind::Paragraph, "---"),
            Block(21, BlockKind::Paragraph, "Alone")};
  }
  // Addresses the slide by its key rather than its index, and stays on slide 0 whatever
  // studio()->current is set to.
  Target first_slide() { return Target::slide(studio()->deck.slides.at(0).key); }
  // Splits the list the way the session stores it: the first id becomes the main element, the rest
  // go to picked. {11, 12, 13} gives element 11 and picked {12, 13}. An empty list clears both,
  // and the condition keeps begin() + 1 from being formed on an empty vector. The layer selection
  // is left as it was.
  void select(std::vector<std::uint64_t> elements) {
    studio()->element = elements.empty() ? std::nullopt : std::optional(elements.front());
    studio()->picked.assign(elements.empty() ? elements.begin() : elements.begin() + 1, elements.end());
  }
  // Sub-tab 1 is Arrange. The call replaces the session's selection and leaves it that way, and
  // the form also depends on the current slide and on the properties set so far.
  spec::Form arrange(std::vector<std::uint64_t> elements) {
    select(std::move(elements));
    return defs::element_form_on(studio(), 1);
  }
};

TEST_F(FormsWorld, TheSelectionDecidesTheForm) {
  // Guards the fixture: the picture cases below mean nothing unless block 14 was really read as an
  // image element.
  ASSERT_NE(studio()->slide_element(14), nullptr);
  ASSERT_EQ(studio()->slide_element(14)->kind.tag, tsr_model::deck::ElementKind::Image);
  // The result is checked on two levels, and **made is then the id of the new group node. The
  // layer case below needs that id next to the plain element 13.
  const auto made = tsr_model::groups::group(props(), studio()->slide_elements(), std::vector<std::uint64_t>{11, 12});
  ASSERT_TRUE(made && *made);
  struct Case {
    const char* name;
    std::vector<std::uint64_t> elements, layers;
    std::size_t current;
    std::optional<std::string> empty;
    std::vector<std::string> sections;
    // By default a case must give the same result on all three sub-tabs. The case of three
    // elements narrows this to 0, because its expected sections are those of sub-tab 0 only.
    std::vector<std::uint8_t> subtabs{0, 1, 2};
  };
  const Case cases[] = {
      {"nothing selected", {}, {}, 0,
       "icon:cursor Select an element\nClick it in the preview or place the caret in its block.", {}},
      // Three paragraphs share their text, appearance and mask rows; each
      // effect stack is its own.
      {"three elements", {11, 12, 13}, {}, 0, std::nullopt, {"el-text", "el-appearance", "el-mask"}, {0}},
      {"a group among two nodes", {13}, {**made, 13}, 0, std::nullopt, {"layer-selection"}},
      // Past the last slide nothing is selected either.
      {"no slide", {}, {}, 9,
       "icon:cursor Select an element\nClick it in the preview or place the caret in its block.", {}},
  };
  for (const Case& c : cases) {
    // Each case sets the elements, the layers and the slide, even when they are empty or 0, so
    // nothing carries over from the case before.
    select(c.elements);
    studio()->layer_selection = c.layers;
    studio()->current = c.current;
    for (const std::uint8_t subtab : c.subtabs) {
      const auto form = defs::element_form_on(studio(), subtab);
      EXPECT_EQ(form.empty, c.empty) << c.name << " " << int(subtab);
      EXPECT_EQ(keys(form), c.sections) << c.name << " " << int(subtab);
      // Only the case with two layers gets past this check. The key comparison above already fails
      // if the section is missing there or turns up elsewhere.
      if (const auto* s = section(form, "layer-selection")) {
        EXPECT_EQ(s->title, "Selected Layers");
        std::vector<std::string> labels;
        for (const auto& r : s->rows) labels.push_back(r.label);
        EXPECT_EQ(labels, (std::vector<std::string>{"Opacity", "Blend", "Locked"}));
      }
    }
  }
  studio()->current = 9;
  EXPECT_EQ(defs::slide_form_on(studio(), 1).empty, "icon:slide No slide\nType --- in the editor to start one.");
  // Back to a slide that exists, since the remaining checks read its form.
  studio()->current = 0;
  EXPECT_FALSE(defs::slide_form_on(studio(), 1).empty);
  EXPECT_EQ(keys(defs::slide_form_on(studio(), 1)), (std::vector<std::string>{"sl-layout", "sl-layout-spacing"}));
  // Tab 0 is Style; any other tab is Animate.
  EXPECT_EQ(keys(defs::slide_form_on(studio(), 0)),
            (std::vector<std::string>{"sl-background", "sl-header", "sl-camera", "sl-surface", "sl-effects"}));
  // 7 is no tab of its own. It stands for any number other than 0 and 1 and has to fall through to
  // the Animate sections.
  EXPECT_EQ(keys(defs::slide_form_on(studio(), 7)),
            (std::vector<std::string>{"sl-transition", "sl-builds", "sl-playback", "sl-scripts"}));
}

TEST_F(FormsWorld, ArrangeFollowsTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> elements;
    std::vector<std::string> sections;
    // scale_max also tells the two kinds of form apart: 600 marks a selection of text only, 300
    // one with a picture in it. One picture among paragraphs is enough for the second kind.
    double scale_max, scale_step;
  };
  const Case cases[] = {
      {"one paragraph", {11}, {"el-layout", "el-text-transform", "el-arrange", "flat-transform"}, 600, 1},
      {"a paragraph and a picture", {11, 14}, {"el-layout", "box-limits", "flat-transform", "el-arrange"}, 300, 5},
      {"a picture", {14}, {"el-layout", "box-limits", "flat-transform", "el-arrange"}, 300, 5},
  };
  for (const Case& c : cases) {
    const auto form = arrange(c.elements);
    EXPECT_FALSE(form.empty) << c.name;
    EXPECT_EQ(keys(form), c.sections) << c.name;
    const auto* scale = row(form, "el.scale");
    ASSERT_TRUE(scale) << c.name;
    const auto* slider = scale->control.if_<spec::Control::Slider>();
    ASSERT_TRUE(slider) << c.name;
    EXPECT_EQ(slider->min, 10) << c.name;
    EXPECT_EQ(slider->max, c.scale_max) << c.name;
    EXPECT_EQ(slider->step, c.scale_step) << c.name;
    // The remaining expectations of the loop hang on this flag. For {11} it is true: uncapped,
    // number step 1 and a Lock chip. For {11, 14} it is false, and each of these turns around.
    const bool text = c.scale_max == 600;
    // All text: a number field without an upper limit, "Locked" a chip.
    EXPECT_EQ(scale->uncapped, text) << c.name;
    EXPECT_EQ(scale->number_step, text ? std::optional(1.0) : std::nullopt) << c.name;
    const auto* locked = row(form, "el.locked");
    ASSERT_TRUE(locked) << c.name;
    const auto* toggles = locked->control.if_<spec::Control::Toggles>();
    EXPECT_EQ(toggles != nullptr, text) << c.name;
    if (toggles) {
      ASSERT_EQ(toggles->toggles.size(), 1u);
      EXPECT_EQ(toggles->toggles[0].label, "Lock");
    }
    // Reads as "missing exactly when the selection is all text": the block alignment row belongs
    // to the form that has a picture in the selection.
    EXPECT_EQ(row(form, "el.block_alignment") == nullptr, text) << c.name;
    // The sizing rows stay with "Position & Size" as advanced rows.
    const auto* min_width = row(form, "el.min-width");
    ASSERT_TRUE(min_width) << c.name;
    // With a picture selected the sizing rows are plain rows, and "box-limits" is among the
    // sections. The text form has no such section and folds them instead.
    EXPECT_EQ(min_width->advanced, text) << c.name;
  }
  // One unlocked element: the tips speak of the slide.
  const auto one = arrange({11});
  const auto* align = row(one, "ui.el-align")->control.if_<spec::Control::IconButtons>();
  ASSERT_TRUE(align);
  // Seven entries, of which index 3 is blank and disabled. Code that counts or indexes the buttons
  // has to allow for it.
  ASSERT_EQ(align->buttons.size(), 7u);
  EXPECT_EQ(align->buttons[0].label, "icon:align-left Align to the slide's left edge");
  EXPECT_FALSE(align->buttons[3].enabled);
  EXPECT_TRUE(align->buttons[3].label.empty());
  // Distribution needs three, so one paragraph's Arrange leaves it out.
  EXPECT_EQ(row(one, "ui.el-distribute"), nullptr);
  // Three elements reach the minimum for distribution, and the tips now speak of the elements' own
  // edges instead of the slide's.
  const auto three = arrange({11, 12, 13});
  ASSERT_TRUE(row(three, "ui.el-distribute"));
  const auto* tips = row(three, "ui.el-align")->control.if_<spec::Control::IconButtons>();
  EXPECT_EQ(tips->buttons[0].label, "icon:align-left Align left edges");
  EXPECT_TRUE(std::ranges::all_of(row(three, "ui.el-distribute")->control.if_<spec::Control::IconButtons>()->buttons,
                                  [](const auto& b) { return b.enabled; }));
}

TEST_F(FormsWorld, ArrangeFollowsTheElementAndItsSlide) {
  // The column row needs a slide laid out in columns and an element that follows the flow. The
  // steps below take away one condition at a time.
  props().set(first_slide(), "alignment", PropValue::text("two_column"));
  const auto flow = arrange({14});
  EXPECT_EQ(row(flow, "el.x")->label, "Offset");
  EXPECT_TRUE(row(flow, "el.column"));
  // A flat deck has no "Depth" row; the slide has several elements, so
  // "Order" is there.
  EXPECT_EQ(row(flow, "el.depth"), nullptr);
  EXPECT_TRUE(row(flow, "ui.el-order"));
  EXPECT_EQ(row(flow, "el.grid-area"), nullptr);

  // Free placement turns the offset into a position measured from the slide's centre, and the
  // column row goes although the slide still has two columns.
  props().set(Target::element(14), "placement", PropValue::text("free"));
  const auto free = arrange({14});
  EXPECT_EQ(row(free, "el.x")->label, "Position");
  EXPECT_EQ(row(free, "el.x")->help, "From the slide’s centre.");
  EXPECT_EQ(row(free, "el.column"), nullptr);

  // The other condition: element 13 still follows the flow, but the slide no longer has columns.
  props().set(first_slide(), "alignment", PropValue::text("vertical"));
  EXPECT_EQ(row(arrange({13}), "el.column"), nullptr);

  // Only locked elements: every entry is off.
  props().set(Target::element(12), "locked", PropValue::boolean(true));
  // These locks stay for the rest of the test. From here on 12 and 13 are locked, while 11 and 14
  // are still free.
  props().set(Target::element(13), "locked", PropValue::boolean(true));
  const auto locked = arrange({12, 13, 14});
  // Gives the enabled state of each button in a row, or an empty list when the row is missing. A
  // count of zero enabled buttons therefore also holds for a missing row, which is why some checks
  // below ask for the size or for a non-empty list as well.
  const auto entries = [&](const spec::Form& form, std::string_view field) {
    std::vector<bool> on;
    if (const auto* r = row(form, field))
      for (const auto& b : r->control.if_<spec::Control::IconButtons>()->buttons) on.push_back(b.enabled);
    return on;
  };
  EXPECT_TRUE(std::ranges::count(entries(locked, "ui.el-align"), true) > 0);  // the picture is free to move
  const auto locked_only = arrange({12, 13});
  EXPECT_EQ(std::ranges::count(entries(locked_only, "ui.el-align"), true), 0);
  EXPECT_EQ(std::ranges::count(entries(locked_only, "ui.el-order"), true), 0);
  EXPECT_EQ(entries(locked_only, "ui.el-order").size(), 4u);

  // Three locked elements and no text-only selection: the distribution row
  // stays, but nothing in it or around it can be pressed.
  props().set(Target::element(14), "locked", PropValue::boolean(true));
  // Now elements 11 to 14 are all locked, so the two selections below differ only in whether the
  // picture is part of them.
  props().set(Target::element(11), "locked", PropValue::boolean(true));
  const auto all_locked = arrange({11, 12, 14});
  for (const char* f : {"ui.el-align", "ui.el-distribute", "ui.el-order"}) {
    EXPECT_FALSE(entries(all_locked, f).empty()) << f;
    EXPECT_EQ(std::ranges::count(entries(all_locked, f), true), 0) << f;
  }
  // Three locked paragraphs: the text form leaves the dead distribution row out.
  const auto locked_text = arrange({11, 12, 13});
  EXPECT_EQ(row(locked_text, "ui.el-distribute"), nullptr);
  EXPECT_EQ(std::ranges::count(entries(locked_text, "ui.el-align"), true), 0);
  EXPECT_EQ(std::ranges::count(entries(locked_text, "ui.el-order"), true), 0);

  // A slide with one element has no "Order".
  studio()->current = 1;
  // Confirms that slide 1 is current and holds element 21 before the missing row is taken as a
  // result.
  ASSERT_NE(studio()->slide_element(21), nullptr);
  EXPECT_EQ(row(arrange({21}), "ui.el-order"), nullptr);
}

TEST_F(FormsWorld, AdvancedRowsWithAnOwnValueArePromoted) {
  select({11});
  struct Case {
    const char* name;
    const char* field;
    bool promoted;
  };
  // Element 11 gets a minimum width of its own. Elements 12 and 13 get different maximum widths,
  // 300 and 200, so that selecting both gives a mixed value.
  props().set(Target::element(11), "min-width", PropValue::number(120));
  props().set(Target::element(12), "max-width", PropValue::number(300));
  props().set(Target::element(13), "max-width", PropValue::number(200));
  props().set(first_slide(), "size", PropValue::number(150));
  const Case cases[] = {
      {"own value", "el.min-width", true},
      {"inherited only", "el.min-height", false},
  };
  auto form = defs::element_form_on(studio(), 1);
  // The form gets its scope here, before promote_set runs, and the ids in it match the selection
  // made above. The other promotions in this test keep the same order.
  form.scope = tsr_inspector_ui::edit_scope(*studio(), studio()->selection(), {11});
  defs::promote_set(studio(), form);
  for (const Case& c : cases) EXPECT_EQ(!row(form, c.field)->advanced, c.promoted) << c.name;

  // Mixed over two elements: it stays advanced.
  select({12, 13});
  auto mixed = defs::element_form_on(studio(), 1);
  mixed.scope = tsr_inspector_ui::edit_scope(*studio(), studio()->selection(), {12, 13});
  ASSERT_TRUE(row(mixed, "el.max-width"));
  defs::promote_set(studio(), mixed);
  EXPECT_TRUE(row(mixed, "el.max-width")->advanced);

  // The slide's Layout tab: an own content scale comes out of the fold.
  auto layout = defs::slide_form_on(studio(), 1);
  layout.scope = tsr_inspector_ui::slide_scope(*studio(), studio()->deck.slides.at(0).key);
  defs::promote_set(studio(), layout);
  EXPECT_FALSE(row(layout, "sl.size")->advanced);
  // Only "size" was stored on the slide, so the neighbouring row without a value of its own stays
  // folded.
  EXPECT_TRUE(row(layout, "sl.autoscale")->advanced);
  // "Regular 1" shows for no template; the catalog's templates are offered.
  const auto* master = row(layout, "sl.master")->control.if_<spec::Control::Picker>();
  ASSERT_TRUE(master);
  EXPECT_EQ(master->placeholder, "Regular 1");
  ASSERT_EQ(master->groups.size(), 1u);
  EXPECT_TRUE(std::ranges::any_of(master->groups[0].choices, [](const auto& c) { return c.value == "regular1"; }));
}

TEST_F(FormsWorld, DepthOnlyForASlideStandingInSpace) {
  // Returns a copy of the row, not the pointer: the form is local to the lambda and is gone once
  // the call ends.
  const auto depth = [&](std::vector<std::uint64_t> elements) {
    const auto form = arrange(std::move(elements));
    const auto* r = row(form, "el.depth");
    return r ? std::optional(*r) : std::nullopt;
  };
  EXPECT_FALSE(depth({14})) << "flat deck";
  props().set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
  // Makes sure the theme value really produces a spatial arrangement, so a missing row below can't
  // be blamed on the setup.
  ASSERT_TRUE(tsr_deck::spatial::arrangement(props()).is_spatial());
  // One paragraph and one picture, because the two get different Arrange forms and both must offer
  // the row.
  for (const std::uint64_t id : {11, 14}) {
    const auto r = depth({id});
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(r->label, "Depth");
    const auto* number = r->control.if_<spec::Control::Number>();
    ASSERT_TRUE(number);
    EXPECT_EQ(number->min, -3840);
    EXPECT_EQ(number->max, 3840);
    EXPECT_EQ(number->step, 10);
    EXPECT_TRUE(r->help.value_or("").starts_with("Moves the element off the slide")) << r->help.value_or("");
    // Right after the position row of "Position & Size".
    const auto form = arrange({id});
    const auto& layout = section(form, "el-layout")->rows;
    ASSERT_GE(layout.size(), 3u);
    EXPECT_EQ(layout[2].key.as_str(), "el.depth");
  }
  // The slide's own flag wins over the deck: the arrangement is still "ribbon", yet the row goes
  // away.
  props().set(first_slide(), "flat", PropValue::boolean(true));
  EXPECT_FALSE(depth({14})) << "flat slide in a spatial deck";
}

TEST_F(FormsWorld, GridPlacementInsideAGridWithNamedAreas) {
  const auto made = tsr_model::groups::group(props(), studio()->slide_elements(), std::vector<std::uint64_t>{11, 14});
  ASSERT_TRUE(made && *made);
  // The layout and the areas are set on the group, while the placement is set on its members 11
  // and 14.
  const Target grid = Target::element(**made);
  struct Case {
    const char* name;
    std::optional<const char*> layout, areas, placement;
    std::vector<std::string> choices;  // empty: no section
  };
  // The section needs a grid layout, named areas and an element that isn't placed freely. For "b a
  // | c c" the choices are the empty value for Automatic, then a, b, c: each name once, in
  // alphabetical order rather than the order b, a, c in which they appear.
  const Case cases[] = {
      {"no layout", std::nullopt, "a a | b c", std::nullopt, {}},
      {"a column", "column", "a a | b c", std::nullopt, {}},
      {"a grid without areas", "grid", std::nullopt, std::nullopt, {}},
      {"named areas", "grid", "b a | c c", std::nullopt, {"", "a", "b", "c"}},
      {"placed freely", "grid", "b a | c c", "free", {}},
  };
  for (const Case& c : cases) {
    // A case without a value passes nullopt, so that what the previous case stored does not stay
    // behind. The grid without areas relies on this, since the case before it had set some.
    props().set(grid, "layout", c.layout ? std::optional(PropValue::text(*c.layout)) : std::nullopt);
    props().set(grid, "grid-template-areas", c.areas ? std::optional(PropValue::text(*c.areas)) : std::nullopt);
    for (const std::uint64_t id : {11, 14}) {
      props().set(Target::element(id), "placement",
                  c.placement ? std::optional(PropValue::text(*c.placement)) : std::nullopt);
      const auto form = arrange({id});
      const auto* s = section(form, "grid-placement");
      EXPECT_EQ(s != nullptr, !c.choices.empty()) << c.name << " " << id;
      if (!s) continue;
      EXPECT_EQ(form.sections.back().key, "grid-placement") << c.name;
      EXPECT_EQ(s->title, "Grid Placement");
      ASSERT_EQ(s->rows.size(), 1u);
      EXPECT_EQ(s->rows[0].label, "Area");
      EXPECT_EQ(s->rows[0].key.as_str(), "el.grid-area");
      const auto* picker = s->rows[0].control.if_<spec::Control::Picker>();
      ASSERT_TRUE(picker);
      EXPECT_EQ(picker->placeholder, "Automatic");
      ASSERT_EQ(picker->groups.size(), 1u);
      std::vector<std::string> values;
      for (const auto& choice : picker->groups[0].choices) values.push_back(choice.value);
      EXPECT_EQ(values, c.choices) << c.name;
      EXPECT_EQ(picker->groups[0].choices[0].label, "Automatic");
    }
  }
}

TEST_F(FormsWorld, FixedRowsAndRepresentablePaddingStayFolded) {
  select({11});
  // A hand-made form with only the rows that matter: a fixed advanced row, an advanced text row
  // for the whole padding, and the two part rows that can stand in for it. It is built anew for
  // each case because promote_set changes the form it is given.
  const auto build = [&] {
    spec::Form form;
    form.sections.push_back(
        spec::SectionSpec::new_("el-box", "Box")
            .row(spec::RowSpec::new_("Opacity", el("opacity"), spec::control::Number{})
                     .with_advanced()
                     .fixed())
            .row(spec::RowSpec::new_("Padding", el("padding"), spec::control::Text{false})
                     .with_advanced())
            .row(spec::RowSpec::new_("Vertical", el("padding.vertical"), spec::control::Number{}))
            .row(spec::RowSpec::new_("Horizontal", el("padding.horizontal"), spec::control::Number{})));
    form.scope = tsr_inspector_ui::edit_scope(*studio(), studio()->selection(), {11});
    return form;
  };
  // The opacity has a value of its own in every case, so only the fixed mark can be keeping its
  // row folded.
  props().set(Target::element(11), "opacity", PropValue::number(0.5));
  struct Case {
    const char* name;
    std::optional<const char*> padding;
    bool promoted;
  };
  // The text row stays folded while the two part rows can show the value: "12" fits both, and "4
  // 8" is vertical 4 and horizontal 8. Four values are promoted even when opposite sides agree, as
  // in "4 8 4 8", and so is text that is no padding, such as "auto".
  const Case cases[] = {
      {"nothing stored", std::nullopt, false},
      {"one side for all", "12", false},
      {"vertical and horizontal", "4 8", false},
      {"four sides the parts cannot show", "4 8 4 8", true},
      {"not a padding the parts can read", "auto", true},
  };
  for (const Case& c : cases) {
    props().set(Target::element(11), "padding", c.padding ? std::optional(PropValue::text(*c.padding)) : std::nullopt);
    auto form = build();
    defs::promote_set(studio(), form);
    EXPECT_TRUE(row(form, "el.opacity")->advanced) << c.name << ": a fixed row is never promoted";
    EXPECT_EQ(!row(form, "el.padding")->advanced, c.promoted) << c.name;
  }
  // The same row unmarked is promoted by its own opacity.
  auto unfixed = build();
  // Row 0 is the opacity row. Setting themed lifts the effect of fixed(), and the stored 0.5 is
  // then enough to promote it.
  unfixed.sections[0].rows[0].themed = true;
  defs::promote_set(studio(), unfixed);
  EXPECT_FALSE(row(unfixed, "el.opacity")->advanced);
  // Without the part rows the text row is the only view: an own value promotes it.
  props().set(Target::element(11), "padding", PropValue::text("4 8"));
  auto alone = build();
  // Keeps Opacity and Padding and drops the two part rows. "4 8" stayed folded in the loop above,
  // so the missing parts alone make the difference here.
  alone.sections[0].rows.resize(2);
  defs::promote_set(studio(), alone);
  EXPECT_FALSE(row(alone, "el.padding")->advanced);
}

}  // namespace
