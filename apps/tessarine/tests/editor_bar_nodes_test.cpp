// The editor's bars as spawned nodes in a world without a window: their
// order, looks and where their keys and clicks go.

#include <gtest/gtest.h>

#include <vector>

#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace {

namespace link = tessarine::editor::link;
namespace table_controls = tessarine::editor::table_controls;
namespace inline_format = tessarine::editor::inline_format;
namespace stage_text = tessarine::editor::stage_text;
namespace tokens = tsr_design::tokens;
using tsr_design::form::controls::buttons::FormButton;

// The text of a node's first text child, or its own text.
std::string text_of(ecs::World& w, ecs::Entity e) {
  // The node's own text wins; its children are looked at only when it has none, and only one level
  // down. The first child carrying text decides, so a button with several labels answers with the
  // earliest.
  if (const auto* t = w.get<ui::Text>(e)) return t->text;
  for (ecs::Entity c : w.children(e))
    if (const auto* t = w.get<ui::Text>(c)) return t->text;
  // A node without any text gives the same empty string as one whose text is empty, so a missing
  // label shows up as a failed comparison instead of a null dereference.
  return {};
}

// Collects the edits written since the cursor last read and moves the cursor past them. The
// message queue is dereferenced unchecked, so LinkEdit has to be registered in the world before
// the first call.
std::vector<link::LinkEdit> drain(ecs::World& w, ecs::MessageCursor<link::LinkEdit>& cursor) {
  std::vector<link::LinkEdit> out;
  cursor.read(*w.messages<link::LinkEdit>(), [&](const link::LinkEdit& e) { out.push_back(e); });
  return out;
}

// Checks the mounted row first and then sends keys straight to its field. Each key has one of two
// outcomes: it becomes a LinkEdit and stops, or it sends nothing and climbs on to the editor.
TEST(BarNodes, TheLinkBarIsAHiddenRowWhoseFieldKeepsEnterAndEscape) {
  ecs::World w;
  w.add_message<link::LinkEdit>();
  const ecs::Entity editor = w.spawn();
  int reached_editor = 0;
  // Counts the key events that bubble from the field up to the editor. This counter is how the
  // cases below tell a key that was consumed from one that was passed on.
  w.observe(editor,
            [&](ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>&) { ++reached_editor; });
  const ecs::Entity row = link::mount(w, editor);
  EXPECT_EQ(w.get<ui::Node>(row)->display, ui::Display::None);
  EXPECT_EQ(w.get<tokens::Bg>(row)->tok, tokens::Tok(3));
  EXPECT_EQ(w.get<tokens::BorderTok>(row)->tok, tokens::Tok(11));
  // The child order is part of the contract: label, field box, Remove, Cancel, Apply. The size is
  // asserted first because the indexing after it would otherwise run past the end.
  const auto children = w.children(row);
  ASSERT_EQ(children.size(), 5u);
  EXPECT_EQ(text_of(w, children[0]), "URL");
  EXPECT_EQ(text_of(w, children[2]), "Remove");
  EXPECT_EQ(text_of(w, children[3]), "Cancel");
  EXPECT_EQ(text_of(w, children[4]), "Apply");
  EXPECT_EQ(w.get<FormButton>(children[4])->action.debug(), "Apply");
  EXPECT_EQ(w.get<tokens::Bg>(children[4])->tok, tokens::Tok(19)) << "Apply is filled";
  const auto* bar = w.get<link::LinkBar>(row);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->remove, children[2]);
  // The editable entity sits one level below the row, as the only child of the box at index 1.
  // LinkBar::field must name that inner entity, since it is the one receiving keys.
  ASSERT_EQ(w.children(children[1]).size(), 1u);
  EXPECT_EQ(bar->field, w.children(children[1])[0]);
  ASSERT_NE(w.get<ui::EditableText>(bar->field), nullptr);

  // One cursor serves the whole loop, so each drain returns only what the current case has sent.
  ecs::MessageCursor<link::LinkEdit> cursor;
  struct Case {
    const char* name;
    window::Key key;
    bool pressed;
    bool composing;
    std::vector<link::LinkEdit> sent;
    int reaches;
  };
  // The composing case is the subtle one: with "ka" still in preedit, Enter belongs to the input
  // method, so no Apply is sent and the editor's counter goes to 1. A plain Enter sends Apply and
  // leaves the counter at 0.
  const Case cases[] = {
      {"Enter", window::Key::named("Enter"), true, false, {link::LinkEdit::Apply}, 0},
      {"Escape", window::Key::named("Escape"), true, false, {link::LinkEdit::Cancel}, 0},
      {"Enter released", window::Key::named("Enter"), false, false, {}, 1},
      {"Enter composing", window::Key::named("Enter"), true, true, {}, 1},
      {"a", window::Key::character("a"), true, false, {}, 1},
  };
  for (const Case& c : cases) {
    (*w.get_mut<ui::EditableText>(bar->field))->preedit = c.composing ? "ka" : "";
    // Reset for each case, because the expected value is 0 or 1 and not a running total.
    reached_editor = 0;
    window::KeyboardInput key;
    key.logical_key = c.key;
    key.state = c.pressed ? window::ButtonState::Pressed : window::ButtonState::Released;
    // The event is triggered on the field itself, so the test needs neither a focus resource nor a
    // window.
    w.trigger_targets(ui::FocusedInput<window::KeyboardInput>{key, ecs::Entity::null()},
                      bar->field);
    EXPECT_EQ(drain(w, cursor), c.sent) << c.name;
    EXPECT_EQ(reached_editor, c.reaches) << c.name;
  }
}

// A single row is the edge case here: its remove button has to look disabled, ignore clicks and
// let them through to the view, while the other three buttons stay active.
TEST(BarNodes, TheTableBarSitsAboveTheTableAndAOneRowTableCannotOpenRemoveRow) {
  ecs::World w;
  w.add_message<tsr_design::popover::OpenPicker>();
  const ecs::Entity view = w.spawn();
  int reached_view = 0;
  w.observe(view, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++reached_view; });
  table_controls::TableContext table{};
  table.rows = 1;
  table.columns = 2;
  const ecs::Entity bar = table_controls::spawn_bar(w, view, 12, 80, table);
  const auto* node = w.get<ui::Node>(bar);
  EXPECT_EQ(node->position_type, ui::PositionType::Absolute);
  EXPECT_EQ(node->left, ui::Val::px(12));
  // The bar's top is the table's top less 34: 80 - 34 = 46. With a height of 30 it ends at 76,
  // leaving 4 px above the table.
  EXPECT_EQ(node->top, ui::Val::px(46));
  EXPECT_EQ(node->height, ui::Val::px(30));
  EXPECT_EQ(w.get<ui::ZIndex>(bar)->value, 10);
  EXPECT_NE(w.get<table_controls::TableHud>(bar), nullptr);
  const auto buttons = w.children(bar);
  ASSERT_EQ(buttons.size(), 4u);
  const char* labels[] = {"+ Row \u25BE", "\u2212 Row \u25BE", "+ Column \u25BE",
                          "\u2212 Column \u25BE"};
  // Only "remove row" is off, as the table has one row; with two columns a column can still be
  // removed.
  const bool enabled[] = {true, false, true, true};
  for (std::size_t i = 0; i < 4; ++i) {
    const ecs::Entity label = w.children(buttons[i])[0];
    EXPECT_EQ(w.get<ui::Text>(label)->text, labels[i]);
    EXPECT_EQ(w.get<tokens::Fg>(label)->tok, tokens::Tok(enabled[i] ? 14 : 17)) << labels[i];
    // The GridButton component is present only on enabled buttons, so its absence is what marks a
    // button that must not open a picker.
    EXPECT_EQ(w.get<table_controls::GridButton>(buttons[i]) != nullptr, enabled[i]) << labels[i];
    const auto* pick = w.get<ui::Pickable>(buttons[i]);
    // A disabled button needs a Pickable with both flags off, so that it neither blocks what lies
    // below nor takes hover. An enabled one passes with no Pickable at all, or with either flag
    // set.
    EXPECT_EQ(pick && !pick->should_block_lower && !pick->is_hoverable, !enabled[i]) << labels[i];
  }

  ecs::MessageCursor<tsr_design::popover::OpenPicker> cursor;
  // Each call consumes the pending messages, so a result that is checked more than once has to be
  // stored first, as `got` is below.
  const auto opened = [&] {
    std::vector<tsr_design::popover::OpenPicker> out;
    cursor.read(*w.messages<tsr_design::popover::OpenPicker>(),
                [&](const tsr_design::popover::OpenPicker& p) { out.push_back(p); });
    return out;
  };
  ui::Pointer<ui::Click> click{};
  w.trigger_targets(click, buttons[1]);
  EXPECT_TRUE(opened().empty()) << "a disabled remove opens nothing";
  EXPECT_EQ(reached_view, 1) << "and lets the click pass";
  reached_view = 0;
  w.trigger_targets(click, buttons[0]);
  const auto got = opened();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].anchor, buttons[0]);
  EXPECT_TRUE(got[0].field == std::string_view(table_controls::kPickerField));
  ASSERT_EQ(got[0].groups.size(), 1u);
  EXPECT_EQ(got[0].groups[0].title, "");
  // One row offers two places to insert, before it and after it, so the last choice reads "After
  // row 1".
  ASSERT_EQ(got[0].groups[0].choices.size(), 2u);
  EXPECT_EQ(got[0].groups[0].choices[1].label, "After row 1");
  EXPECT_EQ(reached_view, 0) << "an opening click goes no further";
}

TEST(BarNodes, OnStageFormatControlsAreDisabledSquaresWithGlyphsFollowingThem) {
  ecs::World w;
  const ecs::Entity parent = w.spawn();
  // The controls are added straight to the given parent, which is also the return value; there is
  // no wrapper node between them.
  EXPECT_EQ(inline_format::spawn_controls(w, parent, true), parent);
  const auto controls = w.children(parent);
  ASSERT_EQ(controls.size(), 3u);
  struct Want {
    tsr_blocks::InlineProperty property;
    const char* tooltip;
    float size;
    const char* glyph;
  };
  const Want wants[] = {{tsr_blocks::InlineProperty::Foreground, "Text color", 24, "A"},
                        {tsr_blocks::InlineProperty::Background, "Text background color", 24, "A"},
                        {tsr_blocks::InlineProperty::FontSize, "Font size", 28, "Aa"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const ecs::Entity b = controls[i];
    const Want& want = wants[i];
    const auto* control = w.get<inline_format::FormatControl>(b);
    ASSERT_NE(control, nullptr) << want.tooltip;
    EXPECT_TRUE(control->on_stage);
    EXPECT_EQ(control->property, want.property) << want.tooltip;
    EXPECT_TRUE(w.get<tokens::Disabled>(b)->value) << want.tooltip;
    EXPECT_NE(w.get<tsr_design::form::spec::InstanceValues>(b), nullptr);
    EXPECT_EQ(w.get<tsr_design::tooltip::Tooltip>(b)->label, want.tooltip);
    EXPECT_EQ(w.get<ui::Node>(b)->width, ui::Val::px(want.size)) << want.tooltip;
    EXPECT_EQ(w.get<ui::Node>(b)->height, ui::Val::px(want.size)) << want.tooltip;
    // The glyph, on the background control inside its plate.
    ecs::Entity glyph = w.children(b)[0];
    // The background control has a plate between button and glyph, so its glyph is a grandchild;
    // on the other two controls the first child already is the glyph.
    if (i == 1) {
      EXPECT_EQ(w.get<tokens::Bg>(glyph)->tok, tokens::Tok(7));
      glyph = w.children(glyph)[0];
    }
    EXPECT_EQ(w.get<ui::Text>(glyph)->text, want.glyph);
    // The glyph keeps token 15 as its base colour even while its button is disabled. DisabledFg
    // and HoverFg point back at the button, so the button's state decides when another colour
    // replaces the base.
    EXPECT_EQ(w.get<tokens::Fg>(glyph)->tok, tokens::Tok(15));
    EXPECT_EQ(w.get<tokens::DisabledFg>(glyph)->source, b) << want.tooltip;
    EXPECT_EQ(w.get<tokens::HoverFg>(glyph)->source, b) << want.tooltip;
    // Both colour controls show an "A"; the underline on the first is what sets the text colour
    // glyph apart.
    EXPECT_EQ(w.get<ui::Underline>(glyph) != nullptr, i == 0) << want.tooltip;
  }
}

TEST(BarNodes, TheOnStageHeaderHoldsStylesControlsAndFinishButtons) {
  ecs::World w;
  const ecs::Entity panel = w.spawn();
  const ecs::Entity bar = stage_text::spawn_header(w, panel, stage_text::kTextDraft, false);
  ASSERT_EQ(w.children(panel)[0], bar);
  const auto groups = w.children(bar);
  ASSERT_EQ(groups.size(), 2u);
  const auto styles = w.children(groups[0]);
  // Style buttons and format controls are direct siblings in one group: indices 0 to 2 are the
  // styles and 3 to 5 the controls.
  ASSERT_EQ(styles.size(), 6u) << "three style buttons and three format controls";
  const char* shortcuts[] = {"Ctrl+B", "Ctrl+I", "Ctrl+U"};
  const char* debug[] = {"Style(Bold)", "Style(Italic)", "Style(Underline)"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* tip = w.get<tsr_design::tooltip::Tooltip>(styles[i]);
    EXPECT_EQ(tip->label, std::string(stage_text::kStyleButtons[i].name) + " selection");
    EXPECT_EQ(tip->shortcut, shortcuts[i]);
    EXPECT_EQ(w.get<FormButton>(styles[i])->action.debug(), debug[i]);
    EXPECT_TRUE(w.get<tokens::Disabled>(styles[i])->value);
    EXPECT_NE(w.get<stage_text::FormatButton>(styles[i]), nullptr);
  }
  for (std::size_t i = 3; i < 6; ++i)
    EXPECT_NE(w.get<inline_format::FormatControl>(styles[i]), nullptr);
  const auto finish = w.children(groups[1]);
  ASSERT_EQ(finish.size(), 2u);
  EXPECT_EQ(text_of(w, finish[0]), "Cancel");
  EXPECT_EQ(w.get<FormButton>(finish[0])->action.debug(), "Finish(Cancel)");
  EXPECT_EQ(text_of(w, finish[1]), "Apply");
  EXPECT_EQ(w.get<FormButton>(finish[1])->action.debug(), "Finish(Apply)");

  const ecs::Entity comment_panel = w.spawn();
  // With the last argument true the header has another shape: its first part is the title "Add
  // comment", and the second holds the buttons, with "Save" at index 1.
  const ecs::Entity comment = stage_text::spawn_header(w, comment_panel, 0, true);
  const auto parts = w.children(comment);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(text_of(w, parts[0]), "Add comment");
  EXPECT_EQ(text_of(w, w.children(parts[1])[1]), "Save");
}

}  // namespace
