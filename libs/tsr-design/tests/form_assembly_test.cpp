// Form assembly without a window: when forms rebuild, what a section and
// its rows are made of, fold keys written by heading clicks, clear and
// remove buttons, info buttons by typography, row details and project info.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "design_app.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/form/details.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace {

using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_design::tooltip::Tooltip;

// Stands for a selection in `FormScope`. Equality by value lets the tests compare a whole
// `FormEdit` or detail form, scope included, with one they build themselves.
struct Sel {
  int id = 0;
  friend bool operator==(const Sel&, const Sel&) = default;
};

// A message whose number tells which of several actions sent it.
struct Ping {
  int n = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};

RowSpec text_row(std::string label, std::string_view key) { return RowSpec::new_(std::move(label), key, Control::Text{}); }

// Runs forms in an app without a window. The helpers find entities by anchor key, text or
// component rather than by handles, because a rebuild replaces the entities below a form.
class Forms : public ::testing::Test {
 protected:
  ecs::World& w() { return d.world(); }
  // Builds the form in a step during which no time passes, so a test can look at the fresh state
  // before any animation has moved.
  ecs::Entity spawn(Form form) {
    const ecs::Entity e = w().spawn(std::move(form));
    d.step(std::chrono::milliseconds(0));
    return e;
  }
  void frame() { d.step(std::chrono::milliseconds(16)); }

  // The entities carrying an anchor with that key, in no particular order.
  std::vector<ecs::Entity> anchored(std::string_view key) {
    std::vector<ecs::Entity> out;
    for (auto [e, a] : w().query<ecs::Entity, const FormAnchor>())
      if (a.key == key) out.push_back(e);
    return out;
  }
  // Expects exactly one match in the whole world, not just in one form. Tests that loop over
  // several forms must therefore despawn each before the next. With no match it records the
  // failure and returns the null entity.
  ecs::Entity anchor(std::string_view key) {
    const auto found = anchored(key);
    EXPECT_EQ(found.size(), 1u) << key;
    return found.empty() ? ecs::Entity::null() : found[0];
  }
  bool has_anchor(std::string_view key) { return !anchored(key).empty(); }
  // Every text under an entity, depth first.
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    if (const auto* t = w().get<ui::Text>(e)) out.push_back(t->text);
    for (ecs::Entity c : w().children(e))
      for (std::string& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  // Depth first with the root included, so a component on the row or heading itself counts as well
  // as one further down.
  template <class C>
  std::vector<ecs::Entity> under(ecs::Entity root) {
    std::vector<ecs::Entity> out;
    if (w().has<C>(root)) out.push_back(root);
    for (ecs::Entity c : w().children(root))
      for (ecs::Entity e : under<C>(c)) out.push_back(e);
    return out;
  }
  // Sends the click straight to the entity's observers, without picking. Hidden nodes can
  // therefore be clicked, which the clear-button and remove-button tests can do without first
  // giving the form any values.
  void click(ecs::Entity e, ui::PointerButton button = ui::PointerButton::Primary) {
    w().trigger_targets(ui::Pointer<ui::Click>{.hit = e, .event = {button}}, e);
  }
  // Returns the messages not read before. Tests call it once before an action to discard older
  // ones, then again to see what the action sent.
  template <class M>
  std::vector<M> drain() {
    std::vector<M> out;
    cursor_of<M>().read(*w().messages<M>(), [&](const M& m) { out.push_back(m); });
    return out;
  }
  template <class M>
  ecs::MessageCursor<M>& cursor_of() {
    // One cursor for each message type, static so that it keeps its place between calls. A new
    // cursor on each call could return messages that were already read.
    static ecs::MessageCursor<M> c;
    return c;
  }

  design_test::DesignApp d;
};

// The text of an empty state is a small format: an optional `icon:` name, then the title, then the
// body after a line break. A form with neither sections nor such text gets no children but is
// still marked as built.
TEST_F(Forms, EmptyFormsAndEmptyStates) {
  const ecs::Entity bare = spawn(Form{});
  EXPECT_TRUE(w().children(bare).empty());
  EXPECT_TRUE(w().has<BuiltScope>(bare));
  Form f;
  f.empty = "icon:info Nothing selected\nSelect a slide to edit it";
  const ecs::Entity e = spawn(f);
  ASSERT_EQ(w().children(e).size(), 1u);
  const ecs::Entity state = w().children(e)[0];
  EXPECT_EQ(texts(state), (std::vector<std::string>{"Nothing selected", "Select a slide to edit it"}));
  EXPECT_EQ(w().children(state).size(), 3u) << "icon holder, title, body";
  EXPECT_EQ(w().get<ui::Node>(state)->padding.top, ui::Val::px(48));

  const ecs::Entity no_body = w().spawn(ui::Node{});
  // Called directly, without a form. The unknown icon name is still cut from the title, so the
  // state holds one child, the title alone.
  spawn_empty_with_typography(w(), no_body, "icon:nosuchicon Just a title", FormTypography::Standard);
  EXPECT_EQ(texts(no_body), (std::vector<std::string>{"Just a title"}));
  EXPECT_EQ(w().children(w().children(no_body)[0]).size(), 1u) << "an unknown icon name gives no icon";
}

// The rebuild rule: a changed declaration or fold state replaces the form's children, a changed
// value leaves them alone. Rebuilding on values would destroy a control while it is being edited.
TEST_F(Forms, RebuildsOnDeclarationAndFoldsButNotOnValues) {
  Form f;
  f.sections.push_back(SectionSpec::new_("text", "Text").row(text_row("Font", "font")));
  const ecs::Entity e = spawn(f);
  // Copied into a vector because the list of children may change with the next frame, and the old
  // entities are needed for the comparison.
  const std::vector<ecs::Entity> first(w().children(e).begin(), w().children(e).end());
  ASSERT_EQ(first.size(), 1u);

  (*w().get_mut<InstanceValues>(e))->values.set("font", Shown::own(Value::Text("Inter")));
  frame();
  EXPECT_EQ(std::vector<ecs::Entity>(w().children(e).begin(), w().children(e).end()), first)
      << "values alone rebuild nothing";
  // One frame more, to catch a rebuild that would come a frame late.
  frame();
  EXPECT_TRUE(w().is_alive(first[0]));

  (*w().get_mut<FoldState>(e))->open["other"] = true;
  frame();
  // No section is called "other". The rebuild follows from the fold state having changed at all,
  // not from whether the key concerns this form.
  EXPECT_FALSE(w().is_alive(first[0])) << "a fold change rebuilds the whole form";

  const ecs::Entity second = w().children(e)[0];
  f.sections[0].title = "Type";
  *(*w().get_mut<Form>(e)) = f;
  frame();
  EXPECT_FALSE(w().is_alive(second));
  EXPECT_EQ(texts(w().children(e)[0])[0], "Type");
}

// Covers three sections in one form: one under a group title, one closed from the start and one
// without a title. The group adds a divider as a child of the form before its section, with the
// title in capitals.
TEST_F(Forms, SectionHeadingAndClosedSection) {
  Form f;
  SectionSpec text = SectionSpec::new_("text", "Text").row(text_row("Font", "font"));
  text.group = "Typography";
  f.sections.push_back(std::move(text));
  f.sections.push_back(SectionSpec::new_("layout", "Layout").row(text_row("Gap", "gap")).closed());
  f.sections.push_back(SectionSpec::new_("plain", "").row(text_row("Note", "note")));
  const ecs::Entity e = spawn(f);
  const auto kids = w().children(e);
  ASSERT_EQ(kids.size(), 4u) << "divider, three sections";
  EXPECT_TRUE(w().has<SectionDivider>(kids[0]));
  EXPECT_EQ(texts(kids[0]), (std::vector<std::string>{"TYPOGRAPHY"}));

  const ecs::Entity text_section = anchor("text");
  const ecs::Entity heading = w().children(text_section)[0];
  EXPECT_EQ(w().get<ui::Node>(heading)->height, ui::Val::px(32));
  EXPECT_EQ(texts(heading), (std::vector<std::string>{"Text", ""})) << "title, then the empty summary";
  const auto dots = under<ModifiedDot>(heading);
  ASSERT_EQ(dots.size(), 1u);
  // The dot in the heading watches the keys of the section's rows, so a folded section can still
  // show that something in it was modified. It stays hidden until a value says so.
  EXPECT_EQ(w().get<ModifiedDot>(dots[0])->keys, (std::vector<field::FieldId>{"font"}));
  EXPECT_EQ(w().get<ui::Node>(dots[0])->display, ui::Display::None);
  const auto labels = under<LabelCtl>(heading);
  ASSERT_EQ(labels.size(), 1u);
  // The summary beside the title is an ordinary label bound to the key `summary:` plus the
  // section's key, so it is filled in through the form's values. With no value there it is the
  // empty string seen above.
  EXPECT_EQ(w().get<LabelCtl>(labels[0])->key, field::FieldId("summary:text"));
  // Row anchors are built as `row:`, the field key, a colon and the label, so changing a label
  // changes the anchor too.
  EXPECT_TRUE(has_anchor("row:font:Font"));

  const ecs::Entity layout = anchor("layout");
  ASSERT_EQ(w().children(layout).size(), 1u) << "a closed section shows only its heading";
  const auto rotations = under<tsr_design::tooltip::RotateTo>(layout);
  ASSERT_EQ(rotations.size(), 1u);
  EXPECT_EQ(w().get<tsr_design::tooltip::RotateTo>(rotations[0])->to, -90.0f);
  // −90 degrees in radians. A chevron that belongs to a section closed from the start must already
  // be turned when it is built.
  EXPECT_NEAR(w().get<ui::UiTransform>(rotations[0])->rotation, -1.5707963f, 1e-5f) << "placed, not turning";
  EXPECT_FALSE(has_anchor("row:gap:Gap"));

  const ecs::Entity plain = anchor("plain");
  // An empty title drops the heading row, so the body is child 0 here, while it is child 1 in open
  // sections that have a heading.
  ASSERT_EQ(w().children(plain).size(), 1u) << "no heading row, only the body";
  EXPECT_EQ(w().get<ui::Node>(w().children(plain)[0])->padding.top, ui::Val::px(6));
}

// Builds the same one-row form in each typography and compares measures and colours. Heights such
// as 39 / 20 rem equal 39 px at a root size of 20 and grow with it, while the 32 px headings do
// not.
TEST_F(Forms, SectionLookByTypography) {
  struct Case {
    const char* name;
    FormTypography ty;
    ui::Val heading_height;
    std::uint8_t heading_bg, section_bg;
    float inset, inset_right, body_top;
    ui::GridTrack label;
    bool card;
  };
  const Case cases[] = {
      {"standard", FormTypography::Standard, ui::Val::px(32), 63, 63, 16, 12, 0, ui::GridTrack::px(80), false},
      {"compact", FormTypography::Compact, ui::Val::px(32), 63, 63, 16, 12, 0, ui::GridTrack::px(80), false},
      {"spacious", FormTypography::Spacious, ui::Val::rem(39.0f / 20), 2, 63, 18, 18, 6, ui::GridTrack::percent(30), false},
      {"cards", FormTypography::Cards, ui::Val::rem(39.0f / 20), 2, 3, 16, 12, 6, ui::GridTrack::percent(40), true},
  };
  for (const Case& c : cases) {
    Form f;
    f.typography = c.ty;
    f.sections.push_back(SectionSpec::new_("s", "S").row(text_row("Name", "name")));
    const ecs::Entity e = spawn(f);
    const ecs::Entity section = anchor("s");
    const auto& sn = *w().get<ui::Node>(section);
    EXPECT_EQ(w().get<tsr_design::tokens::Bg>(section)->tok.id, c.section_bg) << c.name;
    EXPECT_EQ(sn.border.left, ui::Val::px(c.card ? 1 : 0)) << c.name;
    EXPECT_EQ(sn.border.bottom, ui::Val::px(1)) << c.name;
    EXPECT_EQ(sn.margin.left, ui::Val::px(c.card ? 12 : 0)) << c.name;
    const ecs::Entity heading = w().children(section)[0];
    const auto& hn = *w().get<ui::Node>(heading);
    EXPECT_EQ(hn.height, c.heading_height) << c.name;
    EXPECT_EQ(hn.padding.left, ui::Val::px(c.inset)) << c.name;
    EXPECT_EQ(hn.padding.right, ui::Val::px(c.inset_right)) << c.name;
    EXPECT_EQ(hn.border.bottom, ui::Val::px(c.card ? 1 : 0)) << c.name << ": a card's open heading has a rule";
    EXPECT_EQ(w().get<tsr_design::tokens::Bg>(heading)->tok.id, c.heading_bg) << c.name;
    const auto& title_font = *w().get<ui::TextFont>(w().children(heading)[0]);
    // The title starts from the `strong` role and goes through the same `resize_body` as the form
    // does, so the check holds for each typography without a table of font sizes.
    EXPECT_EQ(title_font, resize_body(c.ty, tsr_design::tokens::ty::strong())) << c.name;
    const ecs::Entity body = w().children(section)[1];
    EXPECT_EQ(w().get<ui::Node>(body)->padding.top, ui::Val::px(c.body_top)) << c.name;
    const ecs::Entity row = anchor("row:name:Name");
    const auto& columns = w().get<ui::Node>(row)->grid_template_columns;
    // The row's three columns are label, control and trailing cell. Only the label column and the
    // trailing width depend on the typography; the control column is not checked here.
    ASSERT_EQ(columns.size(), 3u) << c.name;
    EXPECT_EQ(columns[0], c.label) << c.name;
    EXPECT_EQ(columns[2], ui::GridTrack::px(c.ty == FormTypography::Spacious ? 20 : 16)) << c.name;
    // The next round uses the same keys, and `anchor` accepts only one match, so this form has to
    // go first.
    w().despawn(e);
  }
}

// Rows with a collection are built differently from plain ones. A stack has no labelled row at
// all, and its items are anchored by the row's key and their own, as in `effects/a`; list and
// curve keep the row and fill its control cell, child 1.
TEST_F(Forms, CurveListAndStackRowsHoldTheirCollections) {
  Form f;
  StackSpec stack;
  stack.items.push_back(StackItem::new_("a", "First"));
  f.sections.push_back(SectionSpec::new_("s", "S")
                           .row(text_row("Name", "name"))
                           .row(RowSpec::new_("Ease", "ease", Control::Curve{{0.2f, 0.8f, 0.2f, 1}}))
                           .row(RowSpec::new_("Items", "items", Control::List{{ListItem{"1", "Fade", "On click", {}, false, false}}, 4}))
                           .row(RowSpec::new_("Effects", "effects", Control::Stack{stack})));
  spawn(f);
  EXPECT_FALSE(has_anchor("row:effects:Effects")) << "a stack takes the whole row";
  EXPECT_TRUE(has_anchor("effects/a")) << "its item card is anchored by its fold key";
  const auto cells = w().children(anchor("row:name:Name"));
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(under<FieldCtl>(cells[1]).size(), 1u) << "a text row's control cell holds its field";
  const ecs::Entity items = w().children(anchor("row:items:Items"))[1];
  EXPECT_EQ(under<tsr_design::reorder::Reorderable>(items).size(), 1u) << "the list's row reorders";
  const ecs::Entity ease = w().children(anchor("row:ease:Ease"))[1];
  EXPECT_GT(w().children(ease).size(), 1u) << "the curve's graph beside the accessory";
}

// Opens a closed section and closes an open one. The click writes the fold key at once, while the
// rows appear or vanish with the rebuild in the next frame.
TEST_F(Forms, SectionHeadingClicksToggleAndTurnTheChevron) {
  Form f;
  f.sections.push_back(SectionSpec::new_("text", "Text").row(text_row("Font", "font")));
  f.sections.push_back(SectionSpec::new_("layout", "Layout").row(text_row("Gap", "gap")).closed());
  const ecs::Entity e = spawn(f);
  int outside = 0;
  // Counts the clicks that reach the form itself. A heading that let its click go on up the tree
  // would raise the count.
  w().observe(e, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++outside; });
  click(w().children(anchor("layout"))[0], ui::PointerButton::Secondary);
  EXPECT_EQ(outside, 0) << "the click stops at the heading";
  EXPECT_TRUE(w().get<FoldState>(e)->open.at("layout")) << "any button opens a closed section";
  frame();
  EXPECT_TRUE(has_anchor("row:gap:Gap"));
  const auto turning = under<tsr_design::tooltip::RotateTo>(anchor("layout"));
  ASSERT_EQ(turning.size(), 1u);
  // The rebuilt chevron is a new entity, so it gets its start angle of −90 along with the target
  // of 0. After one 16 ms frame it has to be still on its way.
  const auto& r = *w().get<tsr_design::tooltip::RotateTo>(turning[0]);
  EXPECT_EQ(r.from, -90.0f);
  EXPECT_EQ(r.to, 0.0f);
  EXPECT_LT(r.t, 1.0f) << "a toggled section's chevron turns into place";

  click(w().children(anchor("text"))[0]);
  EXPECT_FALSE(w().get<FoldState>(e)->open.at("text"));
  frame();
  EXPECT_EQ(w().children(anchor("text")).size(), 1u);
}

// Neighbouring rows share one group heading when their titles are equal, and neighbouring
// half-width rows share one grid. The rows here are indexed 0 to 7 from font to radius, which the
// two assignments below rely on.
TEST_F(Forms, GroupRunsAndHalfWidthLines) {
  static constexpr std::string_view shadow = "Shadow", glow = "Glow";
  Form f;
  SectionSpec s = SectionSpec::new_("text", "Text")
                      .row(text_row("Font", "font"))
                      .row(text_row("X", "x").half_width())
                      .row(text_row("Y", "y").half_width())
                      .row(text_row("Z", "z").half_width())
                      .row(text_row("Size", "size"))
                      .row(text_row("Blur", "shadow.blur"))
                      .row(text_row("Offset", "shadow.offset"))
                      .row(text_row("Radius", "glow.radius"))
                      .group_from("shadow.blur", shadow, 0);
  // Gives radius its own title and kind 1. A kind 1 group starts open, a kind 0 group closed.
  s.rows[7].group = RowGroup{glow, 1};
  s.rows[6].group = RowGroup{shadow, 1};  // another kind, same title: one run
  f.sections.push_back(std::move(s));
  const ecs::Entity e = spawn(f);
  const ecs::Entity body = w().children(anchor("text"))[1];
  const auto kids = w().children(body);
  // The count follows from the folds: Shadow is closed and adds only its heading, while Glow is
  // open and adds its heading and the radius row.
  ASSERT_EQ(kids.size(), 6u) << "font, the half-width grid, size, SHADOW, GLOW, radius";
  const auto* grid = w().get<ui::Node>(kids[1]);
  EXPECT_EQ(grid->display, ui::Display::Grid);
  EXPECT_EQ(grid->grid_template_columns.size(), 2u);
  EXPECT_EQ(w().children(kids[1]).size(), 3u) << "three half rows share one two-column grid";
  EXPECT_EQ(w().get<FormAnchor>(kids[3])->key, "text/group/Shadow");
  EXPECT_EQ(texts(kids[3]), (std::vector<std::string>{"SHADOW"}));
  // The run takes its starting state from its first row, blur, of kind 0. Offset has kind 1, which
  // would start open, yet it is hidden as well.
  EXPECT_FALSE(has_anchor("row:shadow.blur:Blur")) << "a kind 0 group starts closed";
  EXPECT_FALSE(has_anchor("row:shadow.offset:Offset"));
  EXPECT_EQ(w().get<FormAnchor>(kids[4])->key, "text/group/Glow");
  EXPECT_TRUE(has_anchor("row:glow.radius:Radius"));

  // Unlike section headings, which any button toggles, group headings react to the primary button
  // alone.
  click(kids[3], ui::PointerButton::Secondary);
  EXPECT_FALSE(w().get<FoldState>(e)->open.contains("text/group/Shadow")) << "secondary clicks change nothing";
  // `kids` was read before these clicks and is still good, because the rebuild waits for the next
  // frame. After `frame()` the old entities must not be used.
  click(kids[3]);
  EXPECT_TRUE(w().get<FoldState>(e)->open.at("text/group/Shadow"));
  frame();
  EXPECT_TRUE(has_anchor("row:shadow.blur:Blur"));
  EXPECT_TRUE(has_anchor("row:shadow.offset:Offset"));
}

// Advanced rows move into a MORE area at the end of the section, which is folded under the
// section's key plus `/more` and starts closed. Groups inside it keep their headings but cannot be
// folded.
TEST_F(Forms, MoreAreaHeadingAndItsGroups) {
  static constexpr std::string_view a = "Edges", b = "Corners";
  Form f;
  SectionSpec s = SectionSpec::new_("box", "Box")
                      .row(text_row("Fill", "fill"))
                      .row(text_row("Edge", "edge").with_advanced())
                      .row(text_row("Corner", "corner").with_advanced().fixed());
  s.rows[1].group = RowGroup{a, 0};
  s.rows[2].group = RowGroup{b, 0};
  f.sections.push_back(std::move(s));
  const ecs::Entity e = spawn(f);
  const ecs::Entity more = anchor("box/more");
  EXPECT_EQ(w().get<MoreRow>(more)->section, "box");
  EXPECT_EQ(w().get<Tooltip>(more)->label, "Show less common settings");
  EXPECT_EQ(w().get<ui::Node>(more)->border.top, ui::Val::px(1)) << "ordinary rows precede it";
  const auto dots = under<ModifiedDot>(more);
  ASSERT_EQ(dots.size(), 1u);
  // The corner row is fixed, meaning it has no theme value to differ from, so its key is left out
  // of the dot's list.
  EXPECT_EQ(w().get<ModifiedDot>(dots[0])->keys, (std::vector<field::FieldId>{"edge"})) << "themed rows only";
  EXPECT_FALSE(has_anchor("row:edge:Edge"));

  click(more);
  EXPECT_TRUE(w().get<FoldState>(e)->open.at("box/more"));
  frame();
  // The tooltip is looked up again through the anchor, because `more` belonged to the build that
  // the fold change replaced.
  EXPECT_EQ(w().get<Tooltip>(anchor("box/more"))->label, "Hide less common settings");
  EXPECT_TRUE(has_anchor("row:edge:Edge"));
  EXPECT_TRUE(has_anchor("row:corner:Corner")) << "groups inside MORE cannot be closed";
  // Kind 0 would start these groups closed in the ordinary part of a section. Their rows show here
  // all the same, so the kind has no effect inside MORE.
  const ecs::Entity edges = anchor("box/group/Edges"), corners = anchor("box/group/Corners");
  for (ecs::Entity h : {edges, corners}) {
    EXPECT_FALSE(w().has<tsr_design::tokens::HoverBg>(h)) << "not clickable";
    EXPECT_EQ(w().children(h).size(), 1u) << "no chevron";
  }
  const auto siblings = w().children(*w().parent(corners));
  // Finds the heading's place among its siblings, since the divider has no anchor of its own and
  // is known only as the 1 px node just before the heading. The check that follows keeps `at - 1`
  // from going below zero.
  const auto at = std::ranges::find(siblings, corners) - siblings.begin();
  ASSERT_GT(at, 0);
  EXPECT_EQ(w().get<ui::Node>(siblings[at - 1])->height, ui::Val::px(1)) << "a divider before the second heading";
  EXPECT_NE(w().get<ui::Node>(siblings[std::ranges::find(siblings, edges) - siblings.begin() - 1])->height,
            ui::Val::px(1))
      << "none before the first";
}

// One section with each kind of row that matters to the clear button. The button sits in the row,
// is hidden until values ask for it, and sends an edit without a value, which means going back to
// the theme's value.
TEST_F(Forms, ClearButtonsByRow) {
  Form f;
  f.scope = FormScope::new_(Sel{4});
  SectionSpec s = SectionSpec::new_("fx", "Effect")
                      .row(text_row("Name", "name"))
                      .row(text_row("Fixed", "fixed").fixed())
                      .row(RowSpec::new_("Look", "look", Control::Picker{{}, "None"}))
                      .row(RowSpec::new_("Pad", "pad", Control::Sides{{{"Top", "pad.top"}, {"Left", "pad.left"}}, "pad.same", 0, 10, 1}))
                      .row(text_row("Enabled", "enabled"));
  s.remove_key = FieldId("enabled");
  f.sections.push_back(std::move(s));
  spawn(f);
  // Gives the first clear button under a row, or the null entity when the row has none, so that
  // both outcomes can be tested with `is_null`.
  const auto clear_of = [&](std::string_view anchor_key) {
    const auto found = under<ClearCtl>(anchor(anchor_key));
    return found.empty() ? ecs::Entity::null() : found[0];
  };
  const ecs::Entity name = clear_of("row:name:Name");
  ASSERT_FALSE(name.is_null());
  EXPECT_EQ(w().get<Tooltip>(name)->label, "Use theme value");
  EXPECT_EQ(w().get<ui::Node>(name)->display, ui::Display::None) << "hidden until values show it";
  EXPECT_EQ(w().get<Bound>(name)->key, FieldId("name"));
  EXPECT_TRUE(clear_of("row:fixed:Fixed").is_null()) << "fixed rows keep no clear button";
  EXPECT_TRUE(clear_of("row:enabled:Enabled").is_null()) << "the section's remove key has its own button";
  const ecs::Entity look = clear_of("row:look:Look");
  ASSERT_FALSE(look.is_null());
  // A picker's value is something that was added, so its button offers to remove it instead of
  // returning to the theme.
  EXPECT_EQ(w().get<Tooltip>(look)->label, "Remove");
  const ecs::Entity pad = clear_of("row:pad:Pad");
  ASSERT_FALSE(pad.is_null());
  // The sides control edits `pad.top` and `pad.left` as well, but its clear button names only the
  // row's key.
  EXPECT_EQ(w().get<ClearCtl>(pad)->keys, (std::vector<FieldId>{"pad"}));

  drain<FormEdit>();
  click(name, ui::PointerButton::Secondary);
  const auto edits = drain<FormEdit>();
  ASSERT_EQ(edits.size(), 1u) << "any button clears";
  // Compares the whole edit: the key, no value, and the scope of the form, by which the receiver
  // knows what the edit applies to.
  EXPECT_EQ(edits[0], (FormEdit{"name", std::nullopt, FormScope::new_(Sel{4})}));
}

// The section's remove button sits in its heading and clears the key given as `remove_key`. No row
// has to hold that key: the only row here is the colour.
TEST_F(Forms, RemoveButtonSendsTheFormScope) {
  Form f;
  f.scope = FormScope::new_(Sel{9});
  SectionSpec s = SectionSpec::new_("shadow", "Shadow").row(text_row("Color", "shadow.color"));
  s.remove_key = FieldId("shadow.enabled");
  f.sections.push_back(std::move(s));
  spawn(f);
  const ecs::Entity heading = w().children(anchor("shadow"))[0];
  std::vector<ecs::Entity> buttons = under<tsr_design::form::controls::buttons::FormButton>(heading);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(w().get<Tooltip>(buttons[0])->label, "Remove Shadow");
  EXPECT_EQ(w().get<ui::Node>(buttons[0])->width, ui::Val::px(24));
  drain<FormEdit>();
  click(buttons[0]);
  frame();
  const auto edits = drain<FormEdit>();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], (FormEdit{"shadow.enabled", std::nullopt, FormScope::new_(Sel{9})}));
  // The button lies inside the heading, whose own click would have written the fold key "shadow".
  // An empty fold state shows that the click did not get that far.
  EXPECT_TRUE(w().get<FoldState>(form_of(w(), heading))->open.empty()) << "the button does not fold the section";
}

// Each case fixes which cell holds the row's single info button and what a click does. Wide rows
// have it in the control cell. Otherwise the spacious and card forms move it to the label, and a
// fixed row in a spacious form has it in the trailing cell.
TEST_F(Forms, InfoButtonsByTypography) {
  struct Case {
    const char* name;
    FormTypography ty;
    bool themed, wide;
    int label_info, control_info, trailing_info;
    bool help_block;
  };
  const Case cases[] = {
      {"standard", FormTypography::Standard, true, false, 0, 1, 0, true},
      {"compact wide", FormTypography::Compact, true, true, 0, 1, 0, true},
      {"spacious themed", FormTypography::Spacious, true, false, 1, 0, 0, true},
      {"spacious fixed", FormTypography::Spacious, false, false, 0, 0, 1, true},
      {"spacious wide themed", FormTypography::Spacious, true, true, 0, 1, 0, true},
      {"cards", FormTypography::Cards, true, false, 1, 0, 0, false},
      {"cards wide", FormTypography::Cards, true, true, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    Form f;
    f.typography = c.ty;
    RowSpec row = text_row("Blend", "blend").with_help("How layers mix").with_explain();
    if (!c.themed) row = std::move(row).fixed();
    if (c.wide) row = std::move(row).with_wide();
    f.sections.push_back(SectionSpec::new_("s", "S").row(std::move(row)));
    const ecs::Entity e = spawn(f);
    const ecs::Entity r = anchor("row:blend:Blend");
    const auto cells = w().children(r);
    // Walks through the cells in order. A wide row has no label cell, so its control is cell 0 and
    // the trailing cell is 1; otherwise they are 1 and 2.
    std::size_t at = 0;
    const auto count = [&](ecs::Entity cell) { return int(under<FieldInfo>(cell).size()); };
    const int label = c.wide ? 0 : count(cells[at++]);
    const int control = count(cells[at++]);
    const int trailing = count(cells[at++]);
    EXPECT_EQ(label, c.label_info) << c.name;
    EXPECT_EQ(control, c.control_info) << c.name;
    EXPECT_EQ(trailing, c.trailing_info) << c.name;
    // Any cell left over is the help text. A normal row with one has 4 cells and `at` is 3; a wide
    // one has 3 and `at` is 2. In card forms nothing is left over.
    const bool block = at < cells.size();
    EXPECT_EQ(block, c.help_block) << c.name;
    const auto infos = under<FieldInfo>(r);
    ASSERT_EQ(infos.size(), 1u) << c.name;
    EXPECT_TRUE(w().get<Tooltip>(infos[0])->immediate) << c.name;
    EXPECT_EQ(w().get<Tooltip>(infos[0])->label, "How layers mix") << c.name;
    if (block) {
      const ecs::Entity help = cells[at];
      // The help block is part of the row from the start and clicks only switch its display, so
      // showing it needs no rebuild and no fold key.
      EXPECT_EQ(w().get<ui::Node>(help)->display, ui::Display::None) << c.name;
      click(infos[0], ui::PointerButton::Secondary);
      EXPECT_EQ(w().get<ui::Node>(help)->display, ui::Display::Flex) << c.name << ": any button shows the help";
      click(infos[0]);
      EXPECT_EQ(w().get<ui::Node>(help)->display, ui::Display::None) << c.name;
    } else {
      // Card forms have no block to unfold, so the help opens as a list popover: the row's label
      // is the title, the help text is the detail of its one row, and it is anchored at the info
      // button.
      drain<tsr_design::popover::OpenList>();
      click(infos[0], ui::PointerButton::Secondary);
      const auto lists = drain<tsr_design::popover::OpenList>();
      ASSERT_EQ(lists.size(), 1u) << c.name;
      EXPECT_EQ(lists[0].title, "Blend") << c.name;
      ASSERT_EQ(lists[0].rows.size(), 1u) << c.name;
      EXPECT_EQ(lists[0].rows[0].detail, "How layers mix") << c.name;
      EXPECT_EQ(lists[0].anchor, infos[0]) << c.name;
    }
    w().despawn(e);
  }
}

// The three actions send 1, 2 and 3, so a received number shows which one fired. The message type
// is registered before anything can send or read it.
TEST_F(Forms, CaptionsEmptyActionsAndLabelActions) {
  w().add_message<Ping>();
  Form f;
  RowSpec labelled = text_row("Link", "link");
  labelled.label_action = tsr_design::action::Action::message(Ping{3});
  f.sections.push_back(SectionSpec::new_("s", "S")
                           .row(text_row("Files", "files").with_caption("No files yet").with_empty_action(
                               tsr_design::action::Action::message(Ping{1}), "Add file", false))
                           .row(text_row("Bare", "bare").with_empty_action(tsr_design::action::Action::message(Ping{2}),
                                                                           "Add", true))
                           .row(std::move(labelled)));
  spawn(f);
  const auto buttons = under<EmptyActionButton>(anchor("row:files:Files"));
  ASSERT_EQ(buttons.size(), 1u);
  // The last argument of `with_empty_action` is false here, which leaves the button visible but
  // disabled.
  EXPECT_TRUE(w().get<tsr_design::tokens::Disabled>(buttons[0])->value);
  // "Multi" is the text field's hidden mixed-value label.
  EXPECT_EQ(texts(anchor("row:files:Files")),
            (std::vector<std::string>{"Files", "Multi", "No files yet", "Add file"}));
  EXPECT_TRUE(under<EmptyActionButton>(anchor("row:bare:Bare")).empty()) << "no caption, no empty-action button";

  const ecs::Entity label = w().children(anchor("row:link:Link"))[0];
  EXPECT_TRUE(w().has<tsr_design::tooltip::HoverCursor>(label));
  click(label, ui::PointerButton::Secondary);
  frame();
  // The frame before this check gives a deferred action time to arrive, so an empty result means
  // that nothing was sent and not that it was read too early.
  EXPECT_TRUE(drain<Ping>().empty()) << "only the primary button acts";
  click(label);
  frame();
  EXPECT_EQ(drain<Ping>(), (std::vector<Ping>{Ping{3}}));
}

// Rows marked with `popup_for` leave the section and are reached through a button on the row they
// name. The test follows them from the host form to the detail form and on to the message that
// opens it.
TEST_F(Forms, RowDetailsOpenTheirRowsAsACompactForm) {
  static constexpr std::string_view more = "More shadow", other = "Other";
  Form f;
  f.scope = FormScope::new_(Sel{2});
  f.typography = FormTypography::Spacious;
  SectionSpec s = SectionSpec::new_("shadow", "Shadow")
                      .row(text_row("Color", "shadow.color"))
                      .row(text_row("Blur", "shadow.blur").popup_for("shadow.color", more))
                      .row(text_row("Spread", "shadow.spread").popup_for("shadow.color", other).with_advanced())
                      .row(text_row("Angle", "shadow.angle"));
  s.details = true;
  // Blur gets a group and spread is advanced, so the loop below can show that the detail form
  // strips such marks. A row that kept its popup mark would be hidden in the popover too.
  s.rows[1].group = RowGroup{more, 1};
  f.sections.push_back(std::move(s));
  const ecs::Entity e = spawn(f);
  EXPECT_FALSE(has_anchor("row:shadow.blur:Blur")) << "detail rows live in the popover only";
  EXPECT_FALSE(has_anchor("shadow/more")) << "an advanced detail row makes no MORE area";

  const auto details = under<RowDetails>(anchor("row:shadow.color:Color"));
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(w().get<Tooltip>(details[0])->label, "More shadow");
  EXPECT_TRUE(under<RowDetails>(anchor("row:shadow.angle:Angle")).empty()) << "a spacer instead";

  // The detail form is derived from the host's declaration when asked for. It keeps the host's
  // scope, so edits in the popover reach the same selection, but is always compact, even for a
  // spacious host.
  const auto detail_form = w().get<RowDetails>(details[0])->form(*w().get<Form>(e));
  ASSERT_TRUE(detail_form);
  EXPECT_EQ(detail_form->typography, FormTypography::Compact);
  EXPECT_EQ(detail_form->scope, FormScope::new_(Sel{2}));
  ASSERT_EQ(detail_form->sections.size(), 1u);
  const SectionSpec& popover = detail_form->sections[0];
  // The popover's section takes the key of the row that opens it, not that of the host's section.
  EXPECT_EQ(popover.key, "shadow.color");
  EXPECT_EQ(popover.title, "More shadow") << "the first detail row's title";
  ASSERT_EQ(popover.rows.size(), 2u);
  for (const RowSpec& r : popover.rows) {
    EXPECT_FALSE(r.popup) << r.label;
    EXPECT_FALSE(r.group) << r.label;
    EXPECT_FALSE(r.advanced) << r.label;
  }

  drain<tsr_design::popover::OpenForm>();
  click(details[0], ui::PointerButton::Secondary);
  EXPECT_TRUE(drain<tsr_design::popover::OpenForm>().empty());
  click(details[0]);
  auto opened = drain<tsr_design::popover::OpenForm>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].title, "More shadow");
  EXPECT_EQ(opened[0].anchor, details[0]);
  // `row` holds the host form's entity, not the entity of the colour row.
  EXPECT_EQ(opened[0].row, e);
  EXPECT_EQ(opened[0].form, *detail_form);

  // The host form changed under the button: nothing opens.
  (*w().get_mut<Form>(e))->sections[0].key = "renamed";
  // No frame runs after the rename, so this is the button from the old build clicked against the
  // new declaration. Its section can no longer be found by key, and the click has to end without a
  // message.
  click(details[0]);
  EXPECT_TRUE(drain<tsr_design::popover::OpenForm>().empty());
}

}  // namespace
