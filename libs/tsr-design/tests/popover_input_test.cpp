// Popover input: highlight moves, Return and Escape in pickers and menus,
// announcements, and the wheel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "popover_test_app.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/picking.hpp"

namespace {

using namespace tsr_design::popover;
using tsr_design::form::spec::Choice;
using tsr_design::form::spec::FormEdit;
using window::KeyCode;

// Drives pickers, menus and form popovers through the headless app: a test writes open messages
// and key events, advances frames, then reads the popover state and the messages that came out.
// The fixture's cursors remember how far they have read, so a test drains one before a step to see
// just what that step sent. The shortcuts into the open popover hold only while a popover of the
// right kind is open. Chosen is the message the menu actions carry, compared by its text.
struct Chosen {
  static constexpr const char* ecs_type_name = "popover_input_test::Chosen";
  std::string what;
  friend bool operator==(const Chosen&, const Chosen&) = default;
};

class PopoverInput : public ::testing::Test {
 protected:
  // Registers the message type before a menu action sends one. Draining a type that has no queue
  // returns an empty list and reports no error.
  void SetUp() override { world().add_message<Chosen>(); }
  ecs::World& world() { return app.world(); }
  // Needs an open picker: the optional is dereferenced unchecked, and std::get throws on another
  // kind.
  Kind::Picker& picker() { return std::get<Kind::Picker>(app.state().open->kind.v); }
  menu::Tree& tree() { return std::get<Kind::Menu>(app.state().open->kind.v).tree; }
  // A picker of `n` choices for field "f"; the anchor shows `value`.
  void open_picker(std::size_t n, std::optional<std::string> value = std::nullopt) {
    // One group with ids v0, v1, v2 and so on, so that a row number in a test maps straight to an
    // id.
    std::vector<ChoiceGroup> groups(1);
    for (std::size_t i = 0; i < n; ++i)
      groups[0].choices.push_back(Choice::new_("v" + std::to_string(i), "Choice " + std::to_string(i)));
    const ecs::Entity a = app.anchor(10, 10, 80, 30);
    if (value) {
      // The current value sits on the anchor as a component, under the same field id "f" that the
      // open message names.
      tsr_design::form::spec::InstanceValues values;
      values.values.set("f", tsr_design::form::spec::Shown::own(tsr_design::form::spec::Value::Text(*value)));
      world().insert(a, values);
    }
    // The message is only queued here; the popover exists after the next frame.
    world().write_message(OpenPicker{groups, a, "f", false});
    app.frame();
    ASSERT_TRUE(app.state().open);
  }
  // The key presses all go in before one frame, so several moves have to add up within a single
  // pass.
  void keys(std::initializer_list<std::pair<KeyCode, const char*>> ks) {
    for (auto [code, name] : ks) app.key(code, name);
    app.frame();
  }
  std::optional<std::size_t> highlighted() { return picker().highlighted_row; }
  std::vector<bool> selected() {
    std::vector<bool> out;
    // Children without PopRow, such as group titles, are skipped. The result has one flag per
    // choosable row, in display order.
    for (ecs::Entity c : world().children(picker().rows))
      if (world().has<PopRow>(c)) out.push_back(world().get<tsr_design::tokens::Selected>(c)->value);
    return out;
  }

  design_test::PopoverApp app;
  ecs::MessageCursor<ChoicePicked> picked;
  ecs::MessageCursor<ChoiceHighlighted> highlights;
  ecs::MessageCursor<FormEdit> edits;
  ecs::MessageCursor<Chosen> chosen;
};

// Each constant pairs the key code with the logical key's name, because app.key fills both fields
// of the event.
constexpr std::pair<KeyCode, const char*> kDown{KeyCode::ArrowDown, "ArrowDown"};
constexpr std::pair<KeyCode, const char*> kUp{KeyCode::ArrowUp, "ArrowUp"};
constexpr std::pair<KeyCode, const char*> kReturn{KeyCode::Enter, "Enter"};
constexpr std::pair<KeyCode, const char*> kEscape{KeyCode::Escape, "Escape"};
constexpr std::pair<KeyCode, const char*> kRight{KeyCode::ArrowRight, "ArrowRight"};

TEST_F(PopoverInput, ArrowsMoveTheHighlightAndWrap) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::vector<std::pair<KeyCode, const char*>> keys;
    std::size_t want;
  };
  // With no highlight, Down enters at the top and Up at the bottom. Further moves wrap, so three
  // Downs on two rows go 0, 1, 0.
  const Case cases[] = {
      {"Down from no highlight: the first row", 3, {kDown}, 0},
      {"Up from no highlight: the last row", 3, {kUp}, 2},
      {"three Downs on two rows: the first", 2, {kDown, kDown, kDown}, 0},
  };
  for (const Case& c : cases) {
    // The picker of the previous pass is still open and gets replaced, so each case starts without
    // a highlight.
    open_picker(c.rows);
    for (auto k : c.keys) app.key(k.first, k.second);
    app.frame();
    EXPECT_EQ(highlighted(), c.want) << c.name;
    // Exactly one row may look selected, the highlighted one.
    std::vector<bool> want(c.rows, false);
    want[c.want] = true;
    EXPECT_EQ(selected(), want) << c.name;
  }
  // From the field's current value, Down goes to the row after it.
  open_picker(4, "v1");
  keys({kDown});
  EXPECT_EQ(highlighted(), 2u);
  // Nothing was drained before, so the list can also hold announcements from the earlier pickers.
  // Only the last one belongs to this move.
  const auto h = app.drain(highlights);
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.back().choice, "v2") << "the highlight is announced";
}

TEST_F(PopoverInput, ReturnAndEscapeInPickers) {
  open_picker(3, "v1");
  // Moves both cursors past anything sent so far, so the empty checks below speak for Return
  // alone.
  app.drain(picked);
  app.drain(edits);
  keys({kReturn});
  EXPECT_FALSE(app.state().open) << "Return with a value and no highlight closes";
  EXPECT_TRUE(app.drain(picked).empty()) << "without a pick";
  EXPECT_TRUE(app.drain(edits).empty());

  open_picker(3);
  keys({kReturn});
  const auto p = app.drain(picked);
  ASSERT_EQ(p.size(), 1u) << "no value: Return takes the first row";
  EXPECT_EQ(p[0].choice, "v0");
  // A pick has two outputs: the ChoicePicked message and an edit of the field with the chosen id
  // as a text value.
  const auto e = app.drain(edits);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key.as_str(), "f");
  EXPECT_EQ(e[0].value, tsr_model::props::PropValue::text("v0"));

  open_picker(3);
  keys({kDown, kDown});
  // Drops the announcements of the two Downs, which leaves Escape's as the only one to count.
  app.drain(highlights);
  keys({kEscape});
  EXPECT_FALSE(app.state().open);
  const auto h = app.drain(highlights);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_FALSE(h[0].choice) << "Escape on a highlighted picker ends the preview without a choice";
  EXPECT_EQ(h[0].field.as_str(), "f");
  EXPECT_TRUE(app.drain(picked).empty());
}

TEST_F(PopoverInput, MenusNavigateSubmenusAndChoose) {
  using tsr_design::action::Action;
  // Positions count separators too: Cut is 0, the separator 1, Arrange 2.
  const std::vector<MenuItem> items = {
      MenuItem::new_(Action::message(Chosen{"cut"}), "Cut", "Ctrl+X"), MenuItem::separator(),
      MenuItem::submenu("Arrange", {MenuItem::new_(Action::message(Chosen{"front"}), "Front", ""),
                                    MenuItem::new_(Action::message(Chosen{"back"}), "Back", "")})};
  world().write_message(OpenMenu{items, app.anchor(10, 10, 80, 30), true});
  app.frame();
  keys({kUp});
  EXPECT_EQ(tree().levels[0].highlight, 2u) << "Up from nothing: the last choosable item";
  keys({kRight});
  ASSERT_EQ(tree().depth(), 2u) << "Right opens the highlighted submenu";
  EXPECT_EQ(tree().levels[1].highlight, 0u);
  keys({kEscape});
  ASSERT_TRUE(app.state().open) << "Escape in a submenu closes only it";
  EXPECT_EQ(tree().depth(), 1u);
  // The top level still has Arrange highlighted, so the first Down wraps from 2 to 0 and the
  // second passes over the separator back to 2.
  keys({kDown, kDown});
  EXPECT_EQ(tree().levels[0].highlight, 2u) << "separators are skipped";
  keys({kDown});
  EXPECT_EQ(tree().levels[0].highlight, 0u);
  keys({kReturn});
  EXPECT_EQ(app.drain(chosen), std::vector<Chosen>{Chosen{"cut"}}) << "Return sends the item's action";
  EXPECT_FALSE(app.state().open);

  // A click on a submenu row opens it on the next pass.
  world().write_message(OpenMenu{items, app.anchor(10, 10, 80, 30), true});
  app.frame();
  // Puts in the request for level 0, item 2 by hand, without a pointer.
  tree().pending_open = std::pair<std::uint32_t, std::uint32_t>{0, 2};
  app.frame();
  EXPECT_EQ(tree().depth(), 2u);
  const ecs::Entity sub = tree().levels[1].panel;
  // Two presses in two frames: the first leaves the submenu, the second closes the top level.
  keys({kEscape});
  keys({kEscape});
  EXPECT_FALSE(app.state().open) << "Escape at the top closes the menu";
  EXPECT_FALSE(world().is_alive(sub));
}

TEST_F(PopoverInput, HoverTypingAndStalePopovers) {
  // Twelve choices are enough to get a search field, which the typing step below needs.
  open_picker(12);
  app.drain(highlights);
  std::vector<ecs::Entity> rows;
  for (ecs::Entity c : world().children(picker().rows))
    if (world().has<PopRow>(c)) rows.push_back(c);
  ASSERT_EQ(rows.size(), 12u);
  // Hover is set as a component, since no real pointer moves in this app.
  world().insert(rows[3], ui::Hovered{true});
  app.frame();
  auto h = app.drain(highlights);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].choice, "v3") << "the pointer's row is announced";
  world().insert(rows[3], ui::Hovered{false});
  app.frame();
  h = app.drain(highlights);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_FALSE(h[0].choice) << "off the rows again: the keyboard's (none)";

  // Typing and Down in one frame: the rows are refilled first, the move
  // applies to the new rows in the next frame.
  (*world().get_mut<ui::EditableText>(*picker().search_field))->text = "1";
  app.key(KeyCode::ArrowDown, "ArrowDown");
  app.frame();
  EXPECT_FALSE(picker().highlighted_row);
  // The Down is not lost: it waits in the move counter until the refilled rows are there.
  EXPECT_EQ(app.state().moves, 1);
  app.frame();
  EXPECT_EQ(picker().highlighted_row, 0u);
  EXPECT_EQ(picker().highlighted_key, "v1") << "the first of \"Choice 1\", \"Choice 10\", \"Choice 11\"";
  keys({kReturn});
  const auto p = app.drain(picked);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].choice, "v1");

  // A form popover whose row now edits another object closes.
  using namespace tsr_design::form::spec;
  // The host's scope equals that of the default Form, so the popover survives its first frame.
  // Despawning the host then takes that match away.
  const ecs::Entity host = world().spawn(BuiltScope{});
  const ecs::Entity row = world().spawn();
  world().set_parent(row, host);
  Form form;
  world().write_message(OpenForm{"", form, app.anchor(10, 10, 30, 30), row});
  app.frame();
  ASSERT_TRUE(app.state().open);
  world().despawn(host);
  app.frame();
  EXPECT_FALSE(app.state().open) << "stale: the row is in no form now";

  open_picker(3);
  // Only sets a request flag; the closing itself happens in the frame.
  app.state().dismiss();
  app.frame();
  EXPECT_FALSE(app.state().open) << "dismiss closes on the next pass";
}

TEST_F(PopoverInput, WheelScrollsTheSmallestHoveredScrollable) {
  // Sizes are written by hand. The scroll range is content height less node height: 1600 px for
  // the outer node, 50 for the inner.
  const auto scrollable = [&](float w, float h, float content) {
    ui::ComputedNode cn;
    cn.size = {w, h};
    cn.content_size = {w, content};
    ui::Node n;
    n.overflow = ui::Overflow::scroll_y();
    const ecs::Entity e = world().spawn(n, cn, Scrollable{});
    world().insert(e, ui::Hovered{true});
    return e;
  };
  const ecs::Entity outer = scrollable(400, 400, 2000), inner = scrollable(200, 100, 150);
  // A negative wheel step moves the content's offset forward, so -1 line gives +28.
  world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, 0, -1, {}});
  app.frame();
  EXPECT_EQ(world().get<ui::ScrollPosition>(inner)->offset.y, 28) << "a wheel line is 28 px";
  EXPECT_EQ(world().get<ui::ScrollPosition>(outer)->offset.y, 0) << "the smaller node wins";
  // A second line would reach 56, past the inner node's range of 50.
  world().write_message(window::MouseWheel{window::MouseScrollUnit::Line, 0, -1, {}});
  app.frame();
  EXPECT_EQ(world().get<ui::ScrollPosition>(inner)->offset.y, 50) << "clamped at the end";
  // 50 less 80 would be -30, so the offset stops at the start.
  world().write_message(window::MouseWheel{window::MouseScrollUnit::Pixel, 0, 80, {}});
  app.frame();
  EXPECT_EQ(world().get<ui::ScrollPosition>(inner)->offset.y, 0) << "pixels count as they are; clamped at 0";
}

}  // namespace
