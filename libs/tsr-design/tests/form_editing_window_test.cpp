// Editing a form in a real window under Xvfb: typing and Return in a
// number field, Tab to the next field, dragging a list row with its
// insertion line, and a right click that opens a context menu at the
// pointer. Input goes through the real pointer and keyboard (xdotool); the
// test is the form's owner and applies each edit to the values.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "design_window.hpp"
#include "window_app.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/ui.hpp"
#include "window/screenshot.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tsr_design;
using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_model::props::PropValue;

// This fixture logs two kinds of message, form edits and row reorders, each through its own
// cursor. Edits are also written back to the form. Unlike the controls test it never freezes time,
// so waits here are real ones.
class EditingWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    if (!open("form editing", 480, 420, [](ecs::App& a) {
          a.add_plugins(ui::InputFocusPlugin{});
          a.add_plugins(ui::EditableTextPlugin{});
          // Focused keys as the application dispatches them.
          a.add_systems(ecs::PreUpdate, ecs::system("tsr_design::keyboard::dispatch_keyboard_input",
                                                    &keyboard::dispatch_keyboard_input)
                                            .in_set(ui::InputFocusSystems::dispatch()));
        }))
      return;
    build();
    frames(4);
    // find_window must succeed first, because the xdotool calls name the window through wid. The
    // window then takes the X focus, which the typed keys depend on.
    if (!find_window()) return;
    (void)xdo("windowfocus --sync " + wid);
    frames(3);
  }

  void build() {
    ecs::World& w = app->world();
    const ecs::Entity panel = design_test::spawn_form_panel(w, 340);
    // The stack's only item carries a menu of two entries, and the right click test counts them.
    // Their actions are empty because no test chooses an entry.
    StackItem item = StackItem::new_("blur", "Blur");
    item.menu.push_back(popover::MenuItem::new_(action::Action{}, "Duplicate", ""));
    item.menu.push_back(popover::MenuItem::new_(action::Action{}, "Delete", ""));
    StackSpec stack;
    stack.items = {item};
    // Count accepts 0 to 10, and the typing test enters 12 to go past that. The 1 that closes the
    // list row is the number by which the drag test recognises its rows.
    Form f;
    f.sections.push_back(
        SectionSpec::new_("main", "Main")
            .row(RowSpec::new_("Name", "name", Control::Text{}))
            .row(RowSpec::new_("Count", "count", Control::Number{"", 0, 10, 1, 0}))
            .row(RowSpec::new_("Builds", "builds",
                               Control::List{{ListItem{"1", "Fade", "On click", {}, false, false},
                                              ListItem{"2", "Rise", "After", {}, false, false},
                                              ListItem{"3", "Spin", "With", {}, false, false}},
                                             1}))
            .row(RowSpec::new_("Effects", "fx", Control::Stack{stack})));
    ui::Node form_node;
    form_node.flex_direction = ui::FlexDirection::Column;
    form = w.spawn(std::move(f), form_node, ecs::ChildOf{panel});
    InstanceValues values;
    values.values.set("name", Shown::own(Value::Text("Title")));
    values.values.set("count", Shown::own(Value::Num(4)));
    w.insert(form, std::move(values));
  }

  // The owner's part after every frame.
  void after_frame() override {
    ecs::World& w = app->world();
    // Copied out before the values are touched, so the message queue is not being read while the
    // world changes.
    std::vector<FormEdit> out;
    if (auto* q = w.messages<FormEdit>()) edits_cursor.read(*q, [&](const FormEdit& e) { out.push_back(e); });
    for (const FormEdit& e : out) {
      if (!e.value) continue;
      auto values = w.get_mut<InstanceValues>(form);
      // Numbers go back as Num and text as Text. This is how the clamped 10 returns to the count
      // field after Return.
      if (const auto n = e.value->as_f64()) (*values)->values.set(e.key, Shown::own(Value::Num(*n)));
      else if (const auto t = e.value->as_str()) (*values)->values.set(e.key, Shown::own(Value::Text(std::string(*t))));
    }
    edits.insert(edits.end(), out.begin(), out.end());
    // A reorder is only logged. The list in the form is not rearranged, so the rows keep their
    // declared order after a drop.
    if (auto* q = w.messages<reorder::Reordered>())
      reorder_cursor.read(*q, [&](const reorder::Reordered& r) { reorders.push_back(r); });
  }
  // Cuts the fractions off, as xdotool gets whole pixels: (12.7, 8.2) becomes "12 8". Checks of a
  // position at the pointer must cut in the same way.
  std::string at(ui::Vec2 p) { return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)); }
  // An empty answer from xdo counts as a failure. The assertion leaves only this helper, so a test
  // that calls it carries on with its next statement.
  void keys(const std::string& names) {
    ASSERT_NE(xdo("key --window " + wid + " " + names), "");
    frames(3);
  }
  // Finds a field by its key, or gives the null entity, which callers must check before they ask
  // for its box.
  ecs::Entity field(std::string_view key) {
    for (auto [e, f] : app->world().query<ecs::Entity, const FieldCtl>())
      if (f.key.as_str() == key) return e;
    return ecs::Entity::null();
  }
  // Empty when nothing has the focus, so comparing the result with an entity fails in that case
  // too.
  std::optional<ecs::Entity> focused() { return app->world().init_resource<ui::InputFocus>().get(); }
  test_support::Picture shot(const std::string& name) {
    window::Image image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "form_editing_window_" + name + ".png");
    return {image.width, image.height, image.rgba};
  }

  ecs::Entity form{};
  ecs::MessageCursor<FormEdit> edits_cursor;
  ecs::MessageCursor<reorder::Reordered> reorder_cursor;
  std::vector<FormEdit> edits;
  std::vector<reorder::Reordered> reorders;
};

// The second half depends on the first: it expects the count field to hold "10", the value left by
// the clamped entry.
TEST_F(EditingWindow, TypingReturnAndTab) {
  const ecs::Entity count = field("count"), name = field("name");
  ASSERT_FALSE(count.is_null());
  ASSERT_FALSE(name.is_null());
  click_at(box(count).center());
  ASSERT_EQ(focused(), count) << "the click focuses the number field";
  // Selects the old "4" so that the typed 12 replaces it instead of being added to it.
  keys("ctrl+a");
  ASSERT_NE(xdo("type --window " + wid + " --delay 40 12"), "");
  frames(3);
  // Cleared after typing and before Return, so the single edit counted below is the one that
  // Return sends.
  edits.clear();
  keys("Return");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].key.as_str(), "count");
  EXPECT_EQ(edits[0].value, PropValue::number(10)) << "12 is clamped to the field's maximum";
  EXPECT_EQ(focused(), count) << "Return keeps the focus";
  // The edit reaches the owner in one frame and its stored value reaches the field in a later one,
  // hence the extra frames before the text is read.
  frames(3);
  EXPECT_EQ(app->world().get<ui::EditableText>(count)->text, "10") << "the owner's value shows";

  click_at(box(name).center());
  ASSERT_EQ(focused(), name);
  edits.clear();
  keys("Tab");
  EXPECT_EQ(focused(), count) << "Tab goes to the next field";
  // The reference is used at once, with no frame in between that could move the component. The
  // selection from 0 to 2 spans both characters of "10".
  const ui::EditableText& t = *app->world().get<ui::EditableText>(count);
  EXPECT_EQ(t.selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 2})) << "with its text selected";
  EXPECT_TRUE(edits.empty()) << "the name was not changed";
  (void)shot("tab");
}

TEST_F(EditingWindow, DraggingARowShowsTheLineAndReorders) {
  // Rows are placed by their own index, so query order does not matter. A slot that was not filled
  // stays null and fails the check below. The list must have no index above 2.
  std::vector<ecs::Entity> rows(3);
  for (auto [e, r] : app->world().query<ecs::Entity, const reorder::Reorderable>())
    if (r.list == 1) rows[r.index] = e;
  for (ecs::Entity r : rows) ASSERT_FALSE(r.is_null());
  const ui::Vec2 from = box(rows[0]).center();
  const ui::Rect last = box(rows[2]);
  // The target is 3 px above the bottom edge of the last row, well below its centre, and x stays
  // the same, so the drag is purely vertical.
  const ui::Vec2 to{from.x, last.max.y - 3};
  // Presses without releasing. The frames that follow let the application see the press before the
  // pointer moves.
  ASSERT_NE(xdo("mousemove --window " + wid + " " + at(from) + " mousedown 1"), "");
  frames(3);
  // The way is split into six moves, each seen by the application, rather than one jump. Over 60
  // px the pointer would move 10 px at a time, and with i = 6 it stands on the target.
  for (int i = 1; i <= 6; ++i) {
    const ui::Vec2 p{from.x, from.y + (to.y - from.y) * float(i) / 6};
    ASSERT_NE(xdo("mousemove --window " + wid + " " + at(p)), "");
    frames(2);
  }
  frames(3);
  ecs::Entity line;
  for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<reorder::ReorderLine>>()) line = e;
  ASSERT_FALSE(line.is_null()) << "the insertion line shows while the row is held below row 2's centre";
  const ui::Rect l = box(line);
  EXPECT_NEAR(l.height(), 2, 0.5f);
  EXPECT_NEAR(l.center().y, last.max.y + 5, 1.0f) << "5 px below the last row";
  const auto pic = shot("drag");
  // Leaves out 4 px at both ends of the line. The wide tolerance of 24 allows for a line that does
  // not sit exactly on whole pixels.
  const auto stats = test_support::region(pic, int(l.min.x) + 4, int(l.min.y), int(l.max.x) - 4, int(l.max.y));
  EXPECT_TRUE(stats.all_near({0x25, 0x63, 0xEB, 255}, 24)) << "token 19: " << stats.describe();
  // One row of pixels just above the line. If it had the line's colour as well, the line would be
  // drawn thicker than its box says.
  const auto above = test_support::region(pic, int(l.min.x) + 4, int(l.min.y) - 3, int(l.max.x) - 4, int(l.min.y) - 2);
  EXPECT_FALSE(above.all_near({0x25, 0x63, 0xEB, 255}, 60)) << "the line is 2 px: " << above.describe();
  ASSERT_NE(xdo("mouseup --window " + wid + " 1"), "");
  frames(4);
  ASSERT_EQ(reorders.size(), 1u);
  // The row indexes are 0 to 2, so 3 can only be the gap after the last row. The target is thus
  // counted with the dragged row still in its old place.
  EXPECT_EQ(reorders[0].from, 0u);
  EXPECT_EQ(reorders[0].to, 3u);
  // Stays true when the query finds nothing, while a line entity that still exists turns it false.
  bool gone = true;
  for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<reorder::ReorderLine>>()) gone = gone && e.is_null();
  EXPECT_TRUE(gone) << "the line goes after the drop";
}

TEST_F(EditingWindow, RightClickOpensTheRowsMenuAtThePointer) {
  // The anchor key joins the row's key and the item's key with a slash. The header is the anchor's
  // first child, so the anchor must have at least one.
  ecs::Entity header;
  for (auto [e, a] : app->world().query<ecs::Entity, const FormAnchor>())
    if (a.key == "fx/blur") header = app->world().children(e)[0];
  ASSERT_FALSE(header.is_null());
  const ui::Vec2 p = box(header).center();
  // The cursor is read after each single frame, so a click is counted no matter how briefly the
  // queue keeps it, and a second one in a later frame would show as well.
  ecs::MessageCursor<tsr_design::context::ContextClick> clicks;
  std::size_t n = 0;
  ASSERT_NE(xdo("mousemove --window " + wid + " " + at(p) + " click 3"), "");
  for (int i = 0; i < 4; ++i) {
    frames(1);
    if (auto* q = app->world().messages<tsr_design::context::ContextClick>()) clicks.read(*q, [&](const tsr_design::context::ContextClick&) { ++n; });
  }
  EXPECT_EQ(n, 1u) << "one context click";
  // FoldState holds entries only for folds that were set. An empty map shows that the header did
  // not toggle.
  EXPECT_TRUE(app->world().get<FoldState>(form)->open.empty()) << "the right click was no click on the header";
  // Real time has to pass here, as the clock of this fixture is not driven by hand. The frames
  // afterwards let the popover appear and get its layout.
  std::this_thread::sleep_for(150ms);
  frames(4);
  const auto& state = app->world().init_resource<popover::PopoverState>();
  ASSERT_TRUE(state.open) << "the context menu opened";
  ASSERT_TRUE(std::holds_alternative<popover::Kind::Menu>(state.open->kind.v));
  const ui::Rect panel = box(state.open->panel);
  // Compared with the truncated coordinate because at() sent the pointer there and not to the
  // exact centre.
  EXPECT_NEAR(panel.min.x, int(p.x), 1.5f) << "at the pointer";
  EXPECT_NEAR(panel.min.y, int(p.y), 1.5f) << "at the pointer";
  EXPECT_EQ(std::get<popover::Kind::Menu>(state.open->kind.v).tree.items().size(), 2u);
  (void)shot("context");
}

}  // namespace
