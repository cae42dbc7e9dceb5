// Lists, stacks, add buttons and the curve preview as a form builds them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/form/assembly.hpp"
#include "tsr_design/form/controls/collections.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"

namespace {

using namespace tsr_design;
using namespace tsr_design::form;
using namespace tsr_design::form::spec;
namespace coll = tsr_design::form::controls::collections;

// Equality lets a test compare the drained messages with an expected vector, which checks their
// number, order and content at once.
struct Ping {
  static constexpr std::string_view ecs_type_name = "form_collections_test::Ping";
  int n = 0;
  friend bool operator==(const Ping&, const Ping&) = default;
};

class Collections : public ::testing::Test, public design_test::ControlApp {
 protected:
  Collections() { app.add_message<Ping>(); }
  // A form of one stack row under the value holder.
  ecs::Entity stack_form(StackSpec stack, FormTypography ty = FormTypography::Standard) {
    Form f;
    f.typography = ty;
    f.sections.push_back(SectionSpec::new_("s", "S").row(RowSpec::new_("Effects", "fx", Control::Stack{std::move(stack)})));
    const ecs::Entity e = world().spawn(ui::Node{}, ecs::ChildOf{host});
    world().insert(e, std::move(f));
    frame();
    return e;
  }
  // Finds cards by their anchor key. The prefix "fx/" includes the slash, so an anchor keyed just
  // "fx", the row's own key, is not taken for a card.
  std::vector<ecs::Entity> cards(ecs::Entity form) {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : under<FormAnchor>(form))
      if (world().get<FormAnchor>(e)->key.starts_with("fx/")) out.push_back(e);
    return out;
  }
  // Relies on the header being the first child. The index is unchecked, so the card must have been
  // built already.
  ecs::Entity header(ecs::Entity card) { return world().children(card)[0]; }
  // A closed card holds its header alone, so a second child means that the body is there.
  bool has_body(ecs::Entity card) { return world().children(card).size() > 1; }
};

// Three items cover the two kinds of header: the first sends its action when clicked, the other
// two fold. The second and third share the id "same", which shows that the fold state is kept by
// id and not by position.
TEST_F(Collections, StackItemsFoldActAndOfferMenus) {
  StackSpec stack;
  stack.reorder = 9;
  StackItem acting = StackItem::new_("act", "Acts");
  acting.action = action::Action::message(Ping{1});
  StackItem a1 = StackItem::new_("same", "One");
  a1.rows.push_back(RowSpec::new_("Amount", "amount", Control::Number{"", 0, 10, 1, 0}));
  a1.menu.push_back(popover::MenuItem::new_(action::Action::message(Ping{2}), "Duplicate", ""));
  // The copy keeps the id, rows and menu of `a1`; only the label changes. That shared id is what
  // makes one click open both cards further down.
  StackItem a2 = a1;
  a2.label = "Two";
  stack.items = {acting, a1, a2};
  const ecs::Entity form = stack_form(stack);
  auto c = cards(form);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_TRUE(under<tooltip::RotateTo>(header(c[0])).empty()) << "an item with an action has no chevron";
  EXPECT_FALSE(under<tooltip::RotateTo>(header(c[1])).empty());
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(has_body(c[i])) << "closed at first";
    // The index follows the item's place in the stack, 0 to 2, even for the two items with equal
    // ids.
    EXPECT_EQ(world().get<reorder::Reorderable>(c[i])->index, i);
  }
  EXPECT_EQ(world().get<tsr_design::context::ContextMenu>(header(c[1]))->items, a1.menu) << "the header's context menu";

  click(header(c[0]));
  frame();
  EXPECT_EQ(drain<Ping>(), std::vector<Ping>{Ping{1}});
  EXPECT_TRUE(world().get<FoldState>(form)->open.empty()) << "the action leaves the fold state alone";

  click(header(c[1]));
  frame();
  // The cards are collected again because the click changes what the form shows, and the handles
  // from before need not be the current ones.
  c = cards(form);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_FALSE(has_body(c[0])) << "an item with an action never has a body";
  EXPECT_TRUE(has_body(c[1])) << "a first click opens an item never stored";
  EXPECT_TRUE(has_body(c[2])) << "two items of one id fold together";
  EXPECT_EQ(under<FieldCtl>(c[1]).size(), 1u) << "the open body holds the item's rows";
}

// The menu's single entry carries the same action as `remove`, so a "More" button would offer
// nothing new. Spacious then leaves it out, while Standard shows it for the same item.
TEST_F(Collections, SpaciousMoreButtonIsLeftOutWhenItRepeatsRemove) {
  const action::Action remove = action::Action::message(Ping{3});
  StackItem item = StackItem::new_("x", "X");
  item.remove = remove;
  item.menu.push_back(popover::MenuItem::new_(remove, "Remove", ""));
  StackSpec stack;
  stack.items = {item};
  struct Case {
    FormTypography ty;
    bool more;
  };
  for (const Case k : {Case{FormTypography::Spacious, false}, Case{FormTypography::Standard, true}}) {
    const ecs::Entity form = stack_form(stack, k.ty);
    std::size_t more = 0;
    // Buttons are counted by their tooltip label, so the count does not depend on where in the
    // card the button sits.
    for (ecs::Entity e : under<tooltip::Tooltip>(form))
      if (world().get<tooltip::Tooltip>(e)->label == "More") ++more;
    EXPECT_EQ(more, k.more ? 1u : 0u) << static_cast<int>(k.ty);
  }
}

// An empty list is not left blank: it shows two lines of text. A filled one gives each row a
// `Reorderable` with the list's number, here 5, and the row's index.
TEST_F(Collections, ListRowsAndEmptyStates) {
  const ecs::Entity cell = world().spawn(ui::Node{}, ecs::ChildOf{host});
  const std::vector<ListItem> items{{"1", "Fade", "On click", {}, false, false}, {"2", "Rise", "After", {}, true, true}};
  coll::spawn_list(world(), cell, 5, items, FormTypography::Standard, std::nullopt);
  const auto rows = under<reorder::Reorderable>(cell);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(*world().get<reorder::Reorderable>(rows[1]), (reorder::Reorderable{5, 1}));
  EXPECT_EQ(world().get<tokens::Bg>(rows[1])->tok, tokens::Tok(24)) << "a selected row is tinted";
  const ecs::Entity empty = world().spawn(ui::Node{}, ecs::ChildOf{host});
  coll::spawn_list(world(), empty, 5, {}, FormTypography::Standard, std::nullopt);
  EXPECT_EQ(texts(empty), (std::vector<std::string>{"Nothing builds on this slide yet.", "Add a Build In in the Element pane."}));
}

// The picker is opened with the secondary button to show that the primary one isn't required. The
// message names the button as its anchor and passes on the key "fx.add".
TEST_F(Collections, AddPickerOpensWithAnyButton) {
  const ecs::Entity cell = world().spawn(ui::Node{}, ecs::ChildOf{host});
  const AddPicker add{"Add effect", {ChoiceGroup{"", {Choice::new_("blur", "Blur")}}}, "fx.add"};
  const ecs::Entity b = coll::spawn_add_picker(world(), cell, add, FormTypography::Standard);
  click(b, ui::PointerButton::Secondary);
  const auto opened = drain<popover::OpenPicker>();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, b);
  EXPECT_EQ(opened[0].field.as_str(), "fx.add");
}

// The section has no rows, so the one `PickerCtl` found below the form can only come from the
// heading.
TEST_F(Collections, ASectionHeadingCarriesItsAddPicker) {
  Form f;
  f.sections.push_back(SectionSpec::new_("s", "S").with_add(AddPicker{"Add", {}, "s.add"}));
  const ecs::Entity e = world().spawn(ui::Node{}, ecs::ChildOf{host});
  world().insert(e, std::move(f));
  frame();
  const auto pickers = under<PickerCtl>(e);
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(world().get<PickerCtl>(pickers[0])->field.as_str(), "s.add");
}

// The graph maps -0.25 to 1.3 onto 56 px, with larger values higher up. For 1 that is 56 * (1.3 -
// 1) / 1.55 = 10.84, and for 0 it is 56 * 1.3 / 1.55 = 46.97.
TEST_F(Collections, CurveGuidesDiagonalAndClampedSamples) {
  EXPECT_NEAR(coll::curve_y(1), 10.84f, 0.01f);
  EXPECT_NEAR(coll::curve_y(0), 46.97f, 0.01f);
  EXPECT_FLOAT_EQ(coll::curve_y(2), 0) << "clamped to 1.3: the top edge";
  EXPECT_FLOAT_EQ(coll::curve_y(-1), 56) << "clamped to -0.25: the bottom edge";
  struct Case {
    const char* name;
    std::vector<float> points;
    std::size_t children;  // 2 guides + diagonal + segments + dots
  };
  // Three samples give 3 fixed children, 2 segments and 2 dots, which makes 7. One sample has no
  // segment but still gets 2 dots, which makes 5.
  for (const Case& c : {Case{"no samples", {}, 3}, Case{"one sample", {2}, 5}, Case{"three", {0, 0.5f, 1}, 7}}) {
    const ecs::Entity cell = world().spawn(ui::Node{}, ecs::ChildOf{host});
    coll::spawn_curve(world(), cell, c.points);
    const ecs::Entity graph = world().children(cell)[0];
    const auto kids = world().children(graph);
    ASSERT_EQ(kids.size(), c.children) << c.name;
    if (c.points.size() == 1) {
      // With one sample there are no segments, so index 3, right after the guides and the
      // diagonal, is already a dot. Its offsets subtract 2.5 px to centre it on x 6 and on the
      // clamped y of 0.
      const ui::Node& dot = *world().get<ui::Node>(kids[3]);
      EXPECT_EQ(dot.left, ui::Val::px(6 - 2.5f)) << c.name;
      EXPECT_EQ(dot.top, ui::Val::px(-2.5f)) << "a sample of 2 sits at the top";
    }
  }
  const ecs::Entity cell = world().spawn(ui::Node{}, ecs::ChildOf{host});
  coll::spawn_curve(world(), cell, std::vector<float>{0, 1});
  const auto kids = world().children(world().children(cell)[0]);
  const ui::Node& diagonal = *world().get<ui::Node>(kids[2]);
  const ui::Node& curve = *world().get<ui::Node>(kids[3]);
  EXPECT_EQ(world().get<ui::UiTransform>(kids[2])->rotation, world().get<ui::UiTransform>(kids[3])->rotation)
      << "samples 0 and 1 lie over the diagonal";
  // The midpoint is (46.97 + 10.84) / 2, about 28.90. Half of each line's thickness is subtracted,
  // so the tops differ (28.40 and 28.03) although both lines share one centre.
  const float mid = (coll::curve_y(0) + coll::curve_y(1)) / 2;
  EXPECT_EQ(diagonal.top, ui::Val::px(mid - 0.5f)) << "1 px thick, centred on the midpoint";
  EXPECT_EQ(curve.top, ui::Val::px(mid - 0.875f)) << "1.75 px thick, centred on the same midpoint";
  EXPECT_EQ(world().get<tokens::Bg>(kids[3])->tok, tokens::Tok(19));
}

}  // namespace
