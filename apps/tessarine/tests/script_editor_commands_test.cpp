// The inspector's script commands on a document in a world: adding from a
// JSON request, opening, removing, saving to the library and detaching,
// with their status lines; the titles and the developer dump's lines.
#include <gtest/gtest.h>

#include "tsr_agent/composer.hpp"
#include "ui/editable.hpp"

#include <string>

#include "presenting_world.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/scripting/inspector.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/scripts.hpp"

namespace {

namespace inspector = tessarine::scripting::inspector;
namespace modal = tessarine::scripting::modal;
namespace scripts = tsr_model::scripts;
using tsr_app_commands::command::Command;
using tsr_app_commands::command::Payload;
using tsr_app_commands::command::ScriptOp;
using tsr_model::props::Owner;

// Deck source for the tests of this file, with two slides split by the "---" line. The tests work
// on the first slide and its first element, and read the keys and ids back from the studio instead
// of writing them down, so a change in how ids are given out does not touch them. Keep at least
// one element on the first slide: element_id(0, 0) throws without it.
constexpr const char* kCommandsDeck = R"md(# Title

Some text here

---

## Second
)md";

// A loaded deck plus the modal resource. The constructor inserts ScriptModal because sheet()
// dereferences the resource pointer unchecked. Commands go through run(), and their outcome is
// read from the studio's status and from the stored scripts.
struct CommandWorld : present_test::DeckWorld {
  CommandWorld() : DeckWorld(kCommandsDeck) { world.insert_resource(modal::ScriptModal{}); }

  std::uint64_t slide_key(std::size_t i) { return studio()->deck.slides.at(i).key; }
  std::uint64_t element_id(std::size_t slide, std::size_t i) { return studio()->deck.slides.at(slide).elements.at(i).id; }
  // Adds a click script straight to the store, past the command path, so the status line is left
  // as it was. A failed add gives 0 instead of stopping the test; the failure then shows at the
  // first lookup with that id.
  std::uint64_t attach(Owner owner, std::string description, std::string source = "fn run(ctx) {}") {
    const scripts::NewScript script{scripts::TriggerSpec(scripts::Trigger::Click), std::move(description),
                                    std::move(source), std::nullopt};
    return scripts::add(studio()->props, owner, script).value_or(0);
  }
  // A true result means that the inspector took the command, not that it succeeded: a missing
  // script is also handled, with an error status. ASSERT_TRUE in this helper leaves run() alone,
  // so the calling test goes on after a failure.
  void run(const Command& c) { ASSERT_TRUE(inspector::handle(world, c)); }
  void add(const std::string& json) { run(Command::ScriptAdd(Payload::new_(json))); }
  const std::string& status() { return studio()->status; }
  bool error() { return studio()->status_error; }
  // Fetched from the world at each call, so a test sees the sheet as the last command left it.
  modal::ScriptModal& sheet() { return *world.get_resource<modal::ScriptModal>(); }
};

TEST(ScriptEditorCommands, TitlesAreTrimmedAndCutAfterThirtyCharacters) {
  struct Case {
    std::string text, want;
  };
  // The limit is 30 characters with the ellipsis included: 31 letters become 29 and the ellipsis,
  // while 30 stay whole. In the mixed cases, 28 c's, a space and three accented letters make 32;
  // the first 29 end in the space, which is trimmed before the ellipsis. 27 d's and three accented
  // letters are 30 characters but 33 bytes in UTF-8, and are kept.
  const Case cases[] = {
      {std::string(31, 'a'), std::string(29, 'a') + "\u2026"},
      {std::string(30, 'b'), std::string(30, 'b')},
      {"  \t ", "Untitled script"},
      {"", "Untitled script"},
      {"  Spin the logo  ", "Spin the logo"},
      // Characters, not bytes, are counted; the cut is trimmed at its end.
      {std::string(28, 'c') + " \u00e9\u00e9\u00e9", std::string(28, 'c') + "\u2026"},
      {std::string(27, 'd') + "\u00e9\u00e9\u00e9", std::string(27, 'd') + "\u00e9\u00e9\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(inspector::title(c.text), c.want) << c.text;
}

TEST(ScriptEditorCommands, TriggerLabels) {
  using T = scripts::Trigger;
  // These are the labels shown to people. Requests spell the same triggers in lower case with a
  // dash, as "build-in" in the next test.
  const std::pair<T, const char*> cases[] = {{T::Enter, "Enter"},       {T::Leave, "Leave"},   {T::BuildIn, "Build In"},
                                             {T::BuildOut, "Build Out"}, {T::Appear, "Appear"}, {T::Disappear, "Disappear"},
                                             {T::Click, "Click"},       {T::Swipe, "Swipe"}};
  for (const auto& [trigger, label] : cases) EXPECT_EQ(inspector::trigger_label(trigger), label);
}

TEST(ScriptEditorCommands, AddRequestsAreReadAndCheckedBeforeAnythingIsAdded) {
  CommandWorld w;
  const auto slide = w.slide_key(0);
  const auto element = w.element_id(0, 0);
  struct Case {
    std::string json;
    std::string status;
    bool error;
  };
  // The ids are known at run time, so they are spliced between raw string pieces in the table
  // below.
  const std::string s = std::to_string(slide), e = std::to_string(element);
  // The first three rows succeed: an owner may use a colon or a dash before its id, an extra field
  // is ignored, and an array gives the fields by position. The others fail for one reason each,
  // such as a trigger that this kind of owner does not take, an id that is not in the deck, an
  // unknown word or a missing field.
  const Case cases[] = {
      {R"({"owner":"slide:)" + s + R"(","description":"On twelve","trigger":"click"})", "Added script \u201cOn twelve\u201d", false},
      {R"({"owner":"slide-)" + s + R"(","description":"Dashed","trigger":"enter","extra":1})", "Added script \u201cDashed\u201d", false},
      {R"(["slide:)" + s + R"(","As array","","click"])", "Added script \u201cAs array\u201d", false},
      {R"({"owner":"element:)" + e + R"(","description":"x","trigger":"enter"})",
       "a element script cannot use the trigger enter", true},
      {R"({"owner":"slide:)" + s + R"(","description":"x","trigger":"build-in"})",
       "a slide script cannot use the trigger build-in", true},
      {R"({"owner":"slide:99999","description":"x","trigger":"click"})", "no slide 99999", true},
      {R"({"owner":"element:99999","description":"x","trigger":"click"})", "no element 99999", true},
      {R"({"owner":"page-3","description":"x","trigger":"click"})", "unknown owner \"page-3\"", true},
      {R"({"owner":"slide:)" + s + R"(","description":"x","trigger":"hover"})", "unknown trigger \"hover\"", true},
      {R"({"owner":"slide:)" + s + R"(","description":"x","trigger":"swipe","direction":"sideways"})",
       "unknown swipe direction \"sideways\"", true},
      {R"({"owner":"slide:)" + s + R"(","trigger":"click"})", "script-add: missing field `description`", true},
  };
  for (const auto& c : cases) {
    // The rows share one world, so the scripts of earlier rows are still there and the count must
    // be taken afresh. It covers the scripts of all owners, so one attached to the wrong owner
    // would be noticed too.
    const auto before = scripts::all_attached(w.studio()->props).size();
    w.add(c.json);
    // Compared by its start, which lets a message go on after the expected text, as a parser's may
    // with a position.
    EXPECT_TRUE(w.status().starts_with(c.status)) << c.json << " gave " << w.status();
    EXPECT_EQ(w.error(), c.error) << c.json;
    // A refused request must leave the count as it was; an accepted one raises it by exactly one.
    EXPECT_EQ(scripts::all_attached(w.studio()->props).size(), before + (c.error ? 0 : 1)) << c.json;
  }
  const auto on_slide = scripts::attached(w.studio()->props, Owner::slide(slide));
  // The three accepted rows, in the order they were added. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(on_slide.size(), 3U);
  EXPECT_EQ(on_slide[0].description, "On twelve");
  EXPECT_EQ(on_slide[0].source, "") << "no source given: an empty one";
}

TEST(ScriptEditorCommands, CurrentOwnersDelaysAndParametersAreStoredAsAsked) {
  CommandWorld w;
  // Nothing is selected in a fresh world, so "current-element" has no owner to resolve to and the
  // request ends in an error.
  w.add(R"({"owner":"current-element","description":"x","trigger":"click"})");
  EXPECT_EQ(w.status(), "no element is selected");
  EXPECT_TRUE(w.error());
  // Selects the element by setting the studio's field. The next request can then resolve the same
  // owner word that failed above.
  w.studio()->element = w.element_id(0, 0);
  w.add(R"({"owner":"current-element","description":"Late","trigger":"appear","target":7,"delay":-2,)"
        R"("params":"{\"speed\": 2}"})");
  EXPECT_EQ(w.status(), "Added script \u201cLate\u201d");
  // "current-slide" needs no such step. Here the parameters are a JSON object, not a string
  // holding JSON, so they are written out again without the spaces of the request.
  w.add(R"({"owner":"current-slide","description":"Swiper","trigger":"swipe","direction":"left","delay":1.5,)"
        R"("params":{"a": [1, 2], "b": "c"}})");
  const auto element = scripts::attached(w.studio()->props, Owner::element(w.element_id(0, 0)));
  ASSERT_EQ(element.size(), 1U);
  ASSERT_TRUE(element[0].trigger.has_value());
  EXPECT_EQ(element[0].trigger->delay, 0.0F) << "a negative delay stores 0";
  EXPECT_EQ(element[0].trigger->target, 7U);
  EXPECT_EQ(element[0].params, "{\"speed\": 2}") << "a string's own text";
  const auto slide = scripts::attached(w.studio()->props, Owner::slide(w.slide_key(0)));
  ASSERT_EQ(slide.size(), 1U);
  EXPECT_EQ(slide[0].trigger->direction, scripts::SwipeDirection::Left);
  // 1.5 has an exact float value, so plain equality holds.
  EXPECT_EQ(slide[0].trigger->delay, 1.5F);
  EXPECT_EQ(slide[0].params, R"({"a":[1,2],"b":"c"})") << "an object's compact JSON";
}

TEST(ScriptEditorCommands, CommandsForMissingScriptsSayWhichIsMissing) {
  CommandWorld w;
  const Owner slide = Owner::slide(w.slide_key(0));
  // The command is still handled, so run() passes, and the failure shows in the status alone.
  w.run(Command::Script(ScriptOp::Open, slide, 5));
  EXPECT_EQ(w.status(), "No script 5 on slide " + std::to_string(slide.id));
  EXPECT_TRUE(w.error());
  w.run(Command::Script(ScriptOp::Remove, Owner::element(42), 3));
  EXPECT_EQ(w.status(), "No script 3 on element 42");
  // The deck as owner means the script library. Its message carries no owner id, as there is one
  // deck.
  w.run(Command::Script(ScriptOp::Open, Owner::deck(), 9));
  EXPECT_EQ(w.status(), "No script 9 on deck");
  // The text ids decode to the same commands.
  EXPECT_EQ(Command::decode("script-open:slide-" + std::to_string(slide.id) + ":5"), Command::Script(ScriptOp::Open, slide, 5));
}

TEST(ScriptEditorCommands, OpenRemoveSaveToLibraryAndDetach) {
  CommandWorld w;
  auto& props = w.studio()->props;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto first = w.attach(owner, "First");
  const auto second = w.attach(owner, "Second");
  // Two library scripts are made first, so that the save further down becomes the third.
  ASSERT_TRUE(scripts::save_to_library(props, owner, first, "Lib one").has_value());
  ASSERT_TRUE(scripts::save_to_library(props, owner, second, "Lib two").has_value());
  const auto plain = w.attach(owner, "   ", "fn run(ctx) { ctx.log(\"x\"); }");

  // The sheet is opened before the save, so the test can see that later commands refresh it.
  w.run(Command::Script(ScriptOp::Open, owner, plain));
  ASSERT_TRUE(w.sheet().is_on(owner, plain));
  w.run(Command::Script(ScriptOp::SaveToLibrary, owner, plain));
  // The description is blank and cannot serve as a name, so a numbered one is used. This script is
  // third both on the slide and in the library, so the 3 fits either count.
  EXPECT_EQ(w.status(), "Saved \u201cScript 3\u201d to the library");
  EXPECT_FALSE(w.error());
  const auto library = scripts::library(props);
  ASSERT_EQ(library.size(), 3U);
  EXPECT_EQ(library[2].name, "Script 3");
  ASSERT_TRUE(w.sheet().open_.has_value());
  EXPECT_TRUE(w.sheet().open_->library.has_value()) << "the open sheet read the script again, now linked";

  // A library script's SaveToLibrary and Detach do nothing.
  const auto props_before = props.revision();
  w.run(Command::Script(ScriptOp::SaveToLibrary, Owner::deck(), library[0].id));
  w.run(Command::Script(ScriptOp::Detach, Owner::deck(), library[0].id));
  // An unchanged revision shows that neither command wrote to the properties, which comparing the
  // scripts alone would not prove.
  EXPECT_EQ(props.revision(), props_before);

  // Detaching cuts the link but keeps the code: the script has its own source afterwards, and the
  // open sheet follows.
  w.run(Command::Script(ScriptOp::Detach, owner, plain));
  EXPECT_FALSE(scripts::get(props, owner, plain)->library.has_value());
  EXPECT_EQ(scripts::get(props, owner, plain)->source, "fn run(ctx) { ctx.log(\"x\"); }");
  EXPECT_FALSE(w.sheet().open_->library.has_value());

  w.run(Command::Script(ScriptOp::Remove, owner, plain));
  EXPECT_FALSE(scripts::get(props, owner, plain).has_value());
  EXPECT_FALSE(w.sheet().open_.has_value()) << "the sheet forgot the removed script";

  w.run(Command::Script(ScriptOp::Open, Owner::deck(), library[1].id));
  ASSERT_TRUE(w.sheet().is_on(Owner::deck(), library[1].id));
  // The slide script "Second" is still linked to this library script, and the removal goes through
  // all the same.
  w.run(Command::Script(ScriptOp::Remove, Owner::deck(), library[1].id));
  EXPECT_EQ(w.status(), "Removed \u201cLib two\u201d from the library");
  EXPECT_FALSE(w.sheet().open_.has_value());
  // Three less the one just removed. "Script 3" is still among them, so removing the slide's
  // script did not take its library entry along.
  EXPECT_EQ(scripts::library(props).size(), 2U);
}

TEST(ScriptEditorCommands, AskingTheAgentShowsTheInspectorAndBeginsThePrompt) {
  CommandWorld w;
  tessarine::layout::Chrome chrome;
  // Hidden and collapsed are separate flags. Both start in the state that would keep the inspector
  // out of sight, so the command has to change both.
  chrome.inspector = false;
  chrome.inspector_collapsed = true;
  w.world.insert_resource(std::move(chrome));
  ui::EditableText old;
  // Earlier text shows that the request replaces the prompt and is not added to it.
  old.text = "an old request";
  const ecs::Entity prompt = w.world.spawn(tsr_agent::ComposerPrompt{}, std::move(old));
  w.run(Command::ScriptAskAgent(Owner::slide(w.slide_key(0))));
  EXPECT_EQ(w.world.get<ui::EditableText>(prompt)->text, "Add a script to this slide that ");
  // The new text is 32 characters long with its last space, so the cursor stands at the end, ready
  // for typing.
  EXPECT_EQ(w.world.get<ui::EditableText>(prompt)->cursor, 32u);
  EXPECT_TRUE(w.world.get_resource<tessarine::layout::Chrome>()->inspector);
  EXPECT_FALSE(w.world.get_resource<tessarine::layout::Chrome>()->inspector_collapsed);
  // Called directly because run() asserts true; here false is the expected answer.
  EXPECT_FALSE(inspector::handle(w.world, Command(Command::Kind::Undo))) << "other commands are not ours";
}

TEST(ScriptEditorCommands, TheDumpListsScriptsLibraryAndProblems) {
  CommandWorld w;
  auto& props = w.studio()->props;
  const Owner owner = Owner::slide(w.slide_key(0));
  // The source has three lines and its second lacks a name after "let". A script with such an
  // error is still added, and the dump reports the line.
  w.add(R"({"owner":"current-slide","description":"Broken","source":"fn run(ctx) {\n let = 2;\n}","trigger":"swipe",)"
        R"("direction":"up","delay":0.25})");
  const auto linked = w.attach(owner, "Shared");
  ASSERT_TRUE(scripts::save_to_library(props, owner, linked, "Shared lib").has_value());
  const auto lines = inspector::describe(w.studio().session());
  // One summary line, two attached scripts and one library script.
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "scripts 2 \u00b7 library 1 \u00b7 errors 1");
  EXPECT_TRUE(lines[1].starts_with("  script ")) << lines[1];
  EXPECT_NE(lines[1].find(" on slide " + std::to_string(owner.id) + " \u00b7 swipe \u00b7 on \u00b7 up \u00b7 delay 0.25 \u00b7 \"Broken\" \u00b7 3 lines \u00b7 error line 2"),
            std::string::npos)
      << lines[1];
  // The search ends before the library id, which the test does not fix.
  EXPECT_NE(lines[2].find(" \u00b7 \"Shared\" \u00b7 library "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("\"Shared lib\" \u00b7 click \u00b7 used by 1"), std::string::npos) << lines[3];
}

}  // namespace
