// The "Scripts" and "Script Library" sections as form specs: their ids,
// stack items, menus, the library picker and the agent row.
#include <gtest/gtest.h>

#include <string>

#include "presenting_world.hpp"
#include "tessarine/scripting/inspector.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/scripts.hpp"

namespace {

namespace inspector = tessarine::scripting::inspector;
namespace scripts = tsr_model::scripts;
namespace spec = tsr_design::form::spec;
using tsr_model::props::Owner;

// One slide with a title and a text. The tests need its key as a slide owner and its first element
// as an element owner.
constexpr const char* kSectionsDeck = R"md(# Title

Some text here
)md";

// Gives the stack in a section's first row. EXPECT_NE does not stop the test, so a row of another
// kind yields the static empty spec in place of a null dereference. Otherwise the reference points
// into the section, which must outlive it.
const spec::StackSpec& stack_of(const spec::SectionSpec& section) {
  const auto* stack = section.rows.at(0).control.if_<spec::Control::Stack>();
  EXPECT_NE(stack, nullptr);
  static const spec::StackSpec none;
  return stack != nullptr ? stack->spec : none;
}

// Labels in menu order. A "-" entry is a separator and is kept, so comparisons also fix where the
// groups divide.
std::vector<std::string> menu_labels(const spec::StackItem& item) {
  std::vector<std::string> out;
  for (const auto& m : item.menu) out.push_back(m.label);
  return out;
}

TEST(ScriptEditorSections, AnEmptySlideOffersTheAgentOnly) {
  present_test::DeckWorld w(kSectionsDeck);
  const auto& state = w.studio().session();
  const Owner slide = Owner::slide(state.deck.slides[0].key);
  // The last argument is a prefix that the section builds its ids from: "sl" gives "sl-scripts"
  // for the section, "sl.scripts" for the stack and "ui.sl-sc-agent" for the button.
  const auto section = inspector::script_section(state, slide, "sl");
  EXPECT_EQ(section.key, "sl-scripts");
  EXPECT_EQ(section.title, "Scripts");
  // The stack row comes first and the agent row second. stack_of() and the row checks rely on this
  // order.
  ASSERT_EQ(section.rows.size(), 2U);
  EXPECT_EQ(section.rows[0].key.as_str(), "sl.scripts");
  EXPECT_TRUE(section.rows[0].wide);
  const auto& stack = stack_of(section);
  EXPECT_TRUE(stack.items.empty());
  EXPECT_EQ(stack.empty, "No scripts. The agent can write one.");
  EXPECT_FALSE(stack.add.has_value()) << "no library: no picker";
  // The section has a picker slot of its own, used for elements; it must be empty here as well.
  EXPECT_FALSE(section.add.has_value());
  EXPECT_EQ(section.rows[1].key.as_str(), "ui.sl-sc-agent");
  const auto* ask = section.rows[1].control.if_<spec::Control::Button>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->label, "Ask Agent\u2026");
  EXPECT_EQ(section.rows[1].caption, "The agent writes scripts: say what this slide should do.");
}

TEST(ScriptEditorSections, ScriptsListWithTheirTriggersMenusAndTheLibraryPicker) {
  present_test::DeckWorld w(kSectionsDeck);
  auto& props = w.studio()->props;
  // A reference to the live session, not a copy, so scripts added through props show up when a
  // section is built later.
  const auto& state = w.studio().session();
  const Owner slide = Owner::slide(state.deck.slides[0].key);
  const Owner element = Owner::element(state.deck.slides[0].elements.at(0).id);
  // value() throws if the add fails, which ends the test at once and keeps a bad id out of the
  // checks.
  const auto add = [&](Owner owner, scripts::Trigger trigger, std::string name) {
    return scripts::add(props, owner, {scripts::TriggerSpec(trigger), std::move(name), "fn run(ctx) {}", std::nullopt}).value();
  };
  const auto enter = add(slide, scripts::Trigger::Enter, "A description that runs on far too long");
  const auto shared = add(slide, scripts::Trigger::Click, "Shared");
  const auto library = scripts::save_to_library(props, slide, shared, "Lib").value();
  // Attached to the element, so it must not appear in the slide's stack, which is expected to hold
  // two items.
  add(element, scripts::Trigger::Swipe, "Swipe me");

  const auto section = inspector::script_section(state, slide, "sl");
  const auto& stack = stack_of(section);
  ASSERT_EQ(stack.items.size(), 2U);
  EXPECT_EQ(stack.items[0].id, std::to_string(enter));
  // Cut like any script title: 29 characters, the last of them "fa", and the ellipsis.
  EXPECT_EQ(stack.items[0].label, "A description that runs on fa\u2026");
  EXPECT_EQ(stack.items[0].tag, "Enter");
  EXPECT_EQ(stack.items[0].remove_label, "Remove Script");
  // Built from the stack's row key and the script's id, so changing either changes this id as
  // well.
  EXPECT_EQ(stack.items[0].summary.as_str(), "summary:sl.scripts/" + std::to_string(enter));
  EXPECT_EQ(menu_labels(stack.items[0]),
            (std::vector<std::string>{"Edit Script\u2026", "-", "Remove Script", "Save to Library"}));
  // The script runs on a click, but being linked takes the place of the trigger in its tag. The
  // trigger shows in the picker's subtitle instead.
  EXPECT_EQ(stack.items[1].tag, "Library");
  // A linked script offers to detach where an unlinked one offers to save.
  EXPECT_EQ(menu_labels(stack.items[1]).back(), "Detach from Library");
  ASSERT_TRUE(stack.add.has_value()) << "a slide's picker belongs to its stack";
  EXPECT_EQ(stack.add->label, "Add from Library");
  ASSERT_EQ(stack.add->groups.at(0).choices.size(), 1U);
  // The choice carries the library script's id as text, not the id of the slide script it was
  // saved from.
  EXPECT_EQ(stack.add->groups[0].choices[0].value, std::to_string(library));
  EXPECT_EQ(stack.add->groups[0].choices[0].label, "Lib");
  EXPECT_EQ(stack.add->groups[0].choices[0].subtitle, "Click");
  // The switch and the picker are the inspector's script fields of the slide.
  using tsr_inspector_ui::bindings::Binding;
  using tsr_inspector_ui::bindings::Scope;
  EXPECT_EQ(stack.items[0].switch_.as_str(), "slsc." + std::to_string(enter) + ".on");
  // The field id has to decode back to the slide's scope, this script and its "on" property, or
  // the switch would edit something else.
  EXPECT_EQ(Binding::from_field(stack.items[0].switch_), Binding(Binding::Script{Scope::Slide, enter, "on"}));
  EXPECT_EQ(stack.add->key.as_str(), "sl.sc-add");
  EXPECT_EQ(Binding::from_field(stack.add->key), Binding(Binding::AddScript{Scope::Slide}));

  // The same function with an element as owner and another prefix. The picker moves from the stack
  // to the section, and the caption names an element.
  const auto on_element = inspector::script_section(state, element, "el");
  EXPECT_EQ(on_element.key, "el-scripts");
  EXPECT_FALSE(stack_of(on_element).add.has_value());
  ASSERT_TRUE(on_element.add.has_value()) << "an element's picker belongs to the section";
  EXPECT_EQ(Binding::from_field(on_element.add->key), Binding(Binding::AddScript{Scope::Element}));
  EXPECT_EQ(stack_of(on_element).items.at(0).tag, "Swipe");
  EXPECT_EQ(on_element.rows.at(1).caption, "The agent writes scripts: say what this element should do.");
}

TEST(ScriptEditorSections, TheLibrarySectionNamesItsScriptsAndTheirUses) {
  present_test::DeckWorld w(kSectionsDeck);
  auto& props = w.studio()->props;
  const auto& state = w.studio().session();
  // Built before anything is saved, to get the empty text. A section is a snapshot, so it is built
  // again below after the save.
  const auto empty = inspector::script_library_section(state);
  EXPECT_EQ(empty.key, "dk-scripts");
  EXPECT_EQ(empty.title, "Script Library");
  EXPECT_TRUE(stack_of(empty).empty.starts_with("No library scripts. Save a script to the library from its \u22ef menu"));

  const Owner slide = Owner::slide(state.deck.slides[0].key);
  const auto id = scripts::add(props, slide, {scripts::TriggerSpec(scripts::Trigger::Click), "x", "", std::nullopt}).value();
  // The name is blank, and the label falls back to "Untitled" instead of taking the description
  // "x".
  const auto library = scripts::save_to_library(props, slide, id, "  ").value();
  const auto section = inspector::script_library_section(state);
  const auto& items = stack_of(section).items;
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].id, std::to_string(library));
  EXPECT_EQ(items[0].label, "Untitled");
  // Saving also links the script it was saved from, which makes the one use counted here.
  EXPECT_EQ(items[0].tag, "used by 1");
  ASSERT_EQ(items[0].rows.size(), 2U);
  EXPECT_EQ(items[0].rows[0].label, "Name");
  // The name edits the library script, an item of the deck's scripts.
  const auto name = tsr_inspector_ui::bindings::Binding::from_field(items[0].rows[0].key);
  // Decoding gives an optional, so it is checked before resolve() is called through it.
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(items[0].rows[0].key.as_str(), "dksc." + std::to_string(library) + ".name");
  // Resolving turns the field id into the place an edit goes to: an item in the deck's script
  // collection and the property "name". The slide that uses the script is not the target.
  const auto resolved = name->resolve(state, state.selection());
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->target,
            tsr_model::props::Target::item_of(Owner::deck(), tsr_model::props::Collection::Scripts, library));
  EXPECT_EQ(resolved->key, "name");
  EXPECT_EQ(items[0].rows[1].key.as_str(), "ui.dk-sc-edit." + std::to_string(library));
  // A library entry has nothing to save or detach, so its menu ends with the removal, worded
  // differently from "Remove Script" on a slide.
  EXPECT_EQ(menu_labels(items[0]), (std::vector<std::string>{"Edit Script\u2026", "-", "Remove from Library"}));
}

}  // namespace
