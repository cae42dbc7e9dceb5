// Tab order: which fields are stops, where Tab and Shift-Tab go, what the
// field left and the field reached get, and the focus a rebuilt form gives
// back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"

namespace {

using namespace tsr_design;
using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_design::tab::TabFields;
using window::KeyCode;

// Sends Tab keys to hand-built fields and checks where the focus lands and what the fields get.
// field() makes the stops, and tab() focuses one, triggers the key on it and returns the new focus
// without running a frame. Text edits therefore stay in the TextEdits queue, where queued() reads
// them without removing them; a test that counts edits flushes the queue first. The scrolling test
// calls its system directly, and the rebuild test runs whole frames in an app of its own.
class Tab : public ::testing::Test, public design_test::DesignApp {
 protected:
  Tab() {
    world().insert_resource(window::KeyCodeInput{});
    world().init_resource<ui::InputFocus>();
    form = world().spawn(ui::Node{});
    world().insert(form, Form{});
    // A focused key travels up from the field to its ancestors unless something handles it. The
    // observer on the form thus counts the Tabs that were not used for a move.
    world().observe(form, [this](ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>&) { ++reached_form; });
  }
  ecs::Entity node(ecs::Entity parent) { return world().spawn(ui::Node{}, ecs::ChildOf{parent}); }
  ecs::Entity field(ecs::Entity parent, bool multiline = false) {
    ui::EditableText t;
    t.text = "text";
    t.multiline = multiline;
    const ecs::Entity e = world().spawn(ui::Node{}, ecs::ChildOf{parent});
    world().insert(e, t);
    // The running number gives each field its own key, and the parent is passed as the node the
    // control belongs to. Tests that need another kind or another node insert a second FieldCtl
    // over this one.
    world().insert(e, FieldCtl::new_("f" + std::to_string(++n), FieldKind{FieldKind::Text{}}, parent));
    return e;
  }
  // Tab (with `held` down) on the focused `f`; returns the focus after it.
  std::optional<ecs::Entity> tab(ecs::Entity f, std::initializer_list<KeyCode> held = {}) {
    world().init_resource<ui::InputFocus>().set(f);
    auto& codes = world().init_resource<window::KeyCodeInput>();
    // Modifiers start from nothing and are cleared again after the key, so a Shift or Control held
    // for one call can't affect the next.
    codes = window::KeyCodeInput{};
    for (KeyCode c : held) codes.press(c);
    window::KeyboardInput k;
    k.key_code = KeyCode::Tab;
    k.logical_key = window::Key::named("Tab");
    // The observers run inside this call, which is why the focus can be read right after it.
    world().trigger_targets(ui::FocusedInput<window::KeyboardInput>{k, ecs::Entity::null()}, f);
    codes = window::KeyCodeInput{};
    return world().init_resource<ui::InputFocus>().get();
  }
  std::vector<ui::TextEdit> queued(ecs::Entity f) {
    std::vector<ui::TextEdit> out;
    for (const auto& [e, edit] : world().init_resource<ui::TextEdits>().queue)
      if (e == f) out.push_back(edit);
    return out;
  }
  ecs::Entity form{};
  int reached_form = 0, n = 0;
};

TEST_F(Tab, StopsOfAScope) {
  const ecs::Entity a = field(node(form));
  const ecs::Entity hidden = field(node(form));
  world().insert(hidden, ui::Visibility::Hidden);
  const ecs::Entity gone_box = node(form);
  (*world().get_mut<ui::Node>(gone_box))->display = ui::Display::None;
  const ecs::Entity in_gone = field(gone_box);
  const ecs::Entity disabled = field(node(form));
  // Disabled goes on the parent, not on the field, to show that a disabled ancestor is enough to
  // take a field out of the order.
  world().insert(world().get<ecs::ChildOf>(disabled)->parent, tokens::Disabled{true});
  const ecs::Entity read_only = field(form);
  (*world().get_mut<ui::EditableText>(read_only))->mode = ui::EditMode::ReadOnly;
  const ecs::Entity slider_box = node(form);
  const ecs::Entity slider = field(slider_box);
  // A slider stays a stop although its text entry has display none. The same setting on gone_box,
  // around a plain text field, removes that field, so the exception is for the slider's own entry
  // and not for display none in general.
  world().insert(slider, FieldCtl::new_("s", FieldKind{FieldKind::Slider{}}, slider_box));
  (*world().get_mut<ui::Node>(slider))->display = ui::Display::None;
  const ecs::Entity nested = world().spawn(ui::Node{}, ecs::ChildOf{form});
  world().insert(nested, Form{});
  const ecs::Entity in_nested = field(nested);
  const ecs::Entity indented = field(form, true);
  world().insert(indented, tab::TabIndent{});
  const ecs::Entity b = field(node(node(form)));
  struct Case {
    const char* name;
    ecs::Entity e;
    bool stop;
  };
  // The order may be asked from any field of the scope, here from a. Depth doesn't matter: b lies
  // two nodes down and still comes last, because its branch was added last.
  const TabFields tf{world()};
  const std::vector<ecs::Entity> order = tf.order(a);
  for (const Case& c : {Case{"plain", a, true}, Case{"visibility hidden", hidden, false},
                        Case{"inside display none", in_gone, false}, Case{"inside a disabled node", disabled, false},
                        Case{"read-only", read_only, false}, Case{"a slider's hidden entry", slider, true},
                        Case{"inside a nested form", in_nested, false}, Case{"TabIndent", indented, false},
                        Case{"deeper in the tree", b, true}})
    EXPECT_EQ(std::ranges::find(order, c.e) != order.end(), c.stop) << c.name;
  EXPECT_EQ(order, (std::vector<ecs::Entity>{a, slider, b})) << "tree order";
  // Scopes are separate in both directions: the outer order leaves this field out, and asking from
  // inside lists nothing of the outer form.
  EXPECT_EQ(tf.order(in_nested), std::vector<ecs::Entity>{in_nested}) << "the nested form is its own scope";
}

TEST_F(Tab, MovesWrapAndSelect) {
  const ecs::Entity a = field(form), b = field(form), c = field(form, true);
  struct Case {
    const char* name;
    ecs::Entity from;
    std::initializer_list<KeyCode> held;
    ecs::Entity to;
  };
  for (const Case& k : {Case{"Tab", a, {}, b}, Case{"Tab on the last wraps", c, {}, a},
                        Case{"Shift-Tab on the first wraps", a, {KeyCode::ShiftLeft}, c},
                        Case{"Shift-Tab", c, {KeyCode::ShiftRight}, b}, Case{"Ctrl+Tab is not a move", a, {KeyCode::ControlLeft}, a},
                        Case{"Alt+Tab is not a move", a, {KeyCode::AltLeft}, a}}) {
    // Edits queued by the previous case would otherwise still be there, and the check for exactly
    // one edit would count them.
    world().init_resource<ui::TextEdits>().flush();
    EXPECT_EQ(tab(k.from, k.held), k.to) << k.name;
    if (k.to != k.from) {
      const std::vector<ui::TextEdit> q = queued(k.to);
      ASSERT_EQ(q.size(), 1u) << k.name;
      EXPECT_EQ(q[0], k.to == c ? ui::TextEdit::move(ui::Motion::TextEnd) : ui::TextEdit{ui::TextEdit::Kind::SelectAll})
          << k.name << ": single-line text is selected, multi-line gets the cursor at the end";
      EXPECT_TRUE(world().has<tab::RevealTabField>(k.to)) << k.name;
    }
  }
  // The four moves used up their keys. The Control and Alt cases did not, and they make up the 2.
  EXPECT_EQ(reached_form, 2) << "the unhandled Tabs went on";
  world().init_resource<popover::PopoverState>().hold("popover-key", true);
  EXPECT_EQ(tab(a), a) << "a popover that owns the keys keeps Tab";
  world().init_resource<popover::PopoverState>().holds.clear();
}

TEST_F(Tab, OneFieldPopoversAndIndents) {
  const ecs::Entity only = field(form);
  EXPECT_EQ(tab(only), only);
  // With a single field there is nowhere to move, so the focus stays and the key is passed on
  // instead of being swallowed.
  EXPECT_EQ(reached_form, 1) << "one field: the key goes on";

  // The panel is not inside the form, and TabScope makes it a scope by itself. From p2 the next
  // stop is therefore p1, and not the form's field.
  const ecs::Entity panel = world().spawn(ui::Node{}, tab::TabScope{});
  const ecs::Entity p1 = field(panel), p2 = field(panel);
  EXPECT_EQ(tab(p2), p1) << "the popover's fields wrap among themselves";

  const ecs::Entity indent_box = node(form);
  // Here the marker is on a box around the field, whereas the stop test puts it on the field
  // itself. Both make Tab type a character there.
  world().insert(indent_box, tab::TabIndent{});
  const ecs::Entity code = field(indent_box, true);
  world().init_resource<ui::TextEdits>().flush();
  EXPECT_EQ(tab(code), code);
  EXPECT_EQ(queued(code), std::vector<ui::TextEdit>{ui::TextEdit::insert("\t")}) << "Tab types a tab";
  // Drops the tab character queued just before, so that an empty queue shows Shift-Tab added
  // nothing.
  world().init_resource<ui::TextEdits>().flush();
  EXPECT_EQ(tab(code, {KeyCode::ShiftLeft}), code);
  EXPECT_TRUE(queued(code).empty()) << "Shift-Tab there does nothing";
}

TEST_F(Tab, TypedTextIsInTheFieldBeforeItIsListed) {
  const ecs::Entity a = field(form), b = field(form);
  (*world().get_mut<ui::EditableText>(a))->cursor = 4;
  (*world().get_mut<ui::EditableText>(a))->anchor = 4;
  // This edit is still waiting when Tab arrives. It has to go into the text, "text" with the
  // cursor at 4 becoming "text!", before the field is listed in TabBlurs; otherwise whatever reads
  // the list would find the text without the last character.
  world().init_resource<ui::TextEdits>().push(a, ui::TextEdit::insert("!"));
  EXPECT_EQ(tab(a), b);
  EXPECT_EQ(world().get<ui::EditableText>(a)->text, "text!");
  EXPECT_TRUE(queued(a).empty());
  EXPECT_EQ(world().init_resource<TabBlurs>().fields, std::vector<ecs::Entity>{a});
}

TEST_F(Tab, TheFieldReachedIsScrolledIntoView) {
  struct Case {
    const char* name;
    float field_y, scroll, want;
  };
  // The viewport covers y 0 to 100 and the field is 20 px tall around field_y. At 150 it ends at
  // 160, 60 px too low, so the offset goes from 0 to 60. At -30 it starts at -40, so 50 - 40 = 10.
  // At 50 it spans 40 to 60 and the offset stays 20.
  for (const Case& c : {Case{"below: its end meets the viewport's end", 150, 0, 60},
                        Case{"above: its start meets the viewport's start", -30, 50, 10},
                        Case{"inside: no scroll", 50, 20, 20}}) {
    ui::Node n;
    n.overflow.y = ui::OverflowAxis::Scroll;
    ui::ComputedNode vcn;
    vcn.size = {100, 100};
    const ecs::Entity view = world().spawn(n, vcn, ui::UiGlobalTransform{ui::Affine2::from_translation({50, 50})},
                                           ui::ScrollPosition{{0, c.scroll}}, ecs::ChildOf{form});
    const ecs::Entity f = field(view);
    ui::ComputedNode fcn;
    fcn.size = {20, 20};
    world().insert(f, fcn);
    world().insert(f, ui::UiGlobalTransform{ui::Affine2::from_translation({50, c.field_y})});
    // field() passed the scroll view as the control's node. This replaces it with the field, whose
    // 20 px rect the expected offsets are worked out from.
    world().insert(f, FieldCtl::new_("r", FieldKind{FieldKind::Text{}}, f));
    world().insert(f, tab::RevealTabField{});
    world().init_resource<ui::InputFocus>().set(f);
    tab::reveal_tab_field(world());
    EXPECT_FLOAT_EQ(world().get<ui::ScrollPosition>(view)->offset.y, c.want) << c.name;
    // The marker is a one-time request: it goes even when no scroll was needed, so a later scroll
    // by the user isn't undone.
    EXPECT_FALSE(world().has<tab::RevealTabField>(f)) << c.name;
  }
}

TEST_F(Tab, ARebuiltFormCommitsAndGivesTheFocusBack) {
  // A separate app with a host node and whole frames, since the form has to be built and rebuilt
  // by its own systems. The fixture's world takes no part in this test.
  design_test::ControlApp app;
  ecs::World& w = app.world();
  w.init_resource<ui::InputFocus>();
  Form f;
  f.sections.push_back(SectionSpec::new_("s", "S").row(RowSpec::new_("Name", "name", Control::Text{})));
  const ecs::Entity fe = w.spawn(ui::Node{}, ecs::ChildOf{app.host});
  w.insert(fe, f);
  app.set("name", Shown::own(Value::Text("old")));
  app.frame();
  const ecs::Entity before = app.one<FieldCtl>(fe);
  ASSERT_FALSE(before.is_null());
  w.init_resource<ui::InputFocus>().set(before);
  app.frame();
  (*w.get_mut<ui::EditableText>(before))->text = "typed";
  (*w.get_mut<Form>(fe))->sections[0].title = "Renamed";
  // The new title makes the form rebuild, which destroys the field being typed in. Within this one
  // frame the typed text must be sent as an edit, and the focus must pass to the new field with
  // the key "name".
  app.frame();
  const auto sent = app.drain<FormEdit>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value, tsr_model::props::PropValue::text("typed"));
  const ecs::Entity after = app.one<FieldCtl>(fe);
  EXPECT_FALSE(w.is_alive(before));
  EXPECT_EQ(w.init_resource<ui::InputFocus>().get(), after) << "the new field of the same key has the focus";

  (*w.get_mut<Form>(fe))->scope = FormScope::new_(std::string("other"));
  // Another scope means the form now shows another object. The key "name" exists there as well,
  // but giving it the focus would carry the typing over to that object, so the focus is cleared.
  app.frame();
  EXPECT_EQ(w.init_resource<ui::InputFocus>().get(), std::nullopt) << "no restore for another object";
}

}  // namespace
