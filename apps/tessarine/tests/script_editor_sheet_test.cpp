// The script editor on a document in a world without a window: what the
// sheet is built from, form edits into the draft, saving in one undo step,
// the check 300 ms after the last change, leaving the window, and the
// preview of the draft.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "presenting_world.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/scripting/preview.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/scripts.hpp"

namespace {

namespace modal = tessarine::scripting::modal;
namespace scripts = tsr_model::scripts;
namespace spec = tsr_design::form::spec;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;

// The first slide needs at least two elements, because one test attaches a script to the element
// at index 1. Its heading also comes back in a subtitle the tests expect, On slide 1 “Title”.
constexpr const char* kSheetDeck = R"md(# Title

First paragraph

Second paragraph

---

## Second
)md";

// A world in which the modal's systems are called by hand. The two cursors live as long as the
// world, so a message read in one frame is not read again in the next. The clock moves only when a
// test calls advance, which makes the timing of the check exact.
struct SheetWorld : present_test::DeckWorld {
  ecs::MessageCursor<spec::FormEdit> edit_cursor;
  ecs::MessageCursor<modal::ModalAction> action_cursor;

  SheetWorld() : DeckWorld(kSheetDeck) {
    world.insert_resource(modal::ScriptModal{});
    world.add_message<spec::FormEdit>();
    world.add_message<modal::ModalAction>();
    world.insert_main_thread_resource(tessarine::scripting::preview::PreviewScripts{});
    world.insert_resource(ecs::TimeUpdateStrategy{ecs::TimeUpdateStrategy::Kind::ManualDuration, {}, {}});
    world.insert_resource(ecs::Time());
    // Has to follow the insertion of the Time resource, which advance dereferences without a test
    // for null.
    advance(0);
  }
  std::uint64_t slide_key(std::size_t i) { return studio()->deck.slides.at(i).key; }
  std::uint64_t element_id(std::size_t slide, std::size_t i) { return studio()->deck.slides.at(slide).elements.at(i).id; }
  // Gives 0 when the model returns no id, and records no failure itself, so a test learns of a
  // refused script only where it uses the id.
  std::uint64_t attach(Owner owner, scripts::Trigger trigger, std::string description, std::string source) {
    return scripts::add(studio()->props, owner, {scripts::TriggerSpec(trigger), std::move(description), std::move(source), std::nullopt})
        .value_or(0);
  }
  modal::ScriptModal& sheet() { return *world.get_resource<modal::ScriptModal>(); }
  // Valid only while a sheet is open. After Save or Cancel the tests look at open_ itself instead.
  modal::Open& open() { return *sheet().open_; }
  // Moves the clock and runs no system, so a test calls frame afterwards to let the check see the
  // new time. The milliseconds go through a double, so fractions are allowed until the cast to the
  // clock's own unit.
  void advance(double ms) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double, std::milli>(ms)));
  }
  // Turns the bare field name into the sheet's own key, sends one edit and runs a frame at the
  // present time. A nullopt value is not possible here; the table of field edits covers that case
  // on a bare draft.
  void edit(std::string_view name, PropValue value) {
    spec::FormEdit e;
    e.key = modal::key(name);
    e.value = std::move(value);
    world.write_message(std::move(e));
    frame();
  }
  // Runs the frame at once, so the caller can look at the result of the action directly. A Save or
  // Cancel leaves open_ empty by the time this returns.
  void act(modal::ModalAction::Kind kind) {
    world.write_message(modal::ModalAction{kind});
    frame();
  }
  // The modal's systems without the sheet's nodes.
  void frame() {
    // Edits go before actions, so a Save in the same frame sees a draft that already holds them.
    // The message buffers are updated last, once the systems have had their chance to read.
    modal::edits(world, ecs::Local(edit_cursor));
    modal::actions(world, ecs::Local(action_cursor));
    modal::check(world);
    world.update_messages();
  }
};

// Applies single edits to a bare draft, with no world or sheet. The return value tells whether the
// draft took the edit, which is separate from whether the value was usable: the text “soon” is
// taken as a delay and gives 0, while an unknown trigger such as “hover” is refused and changes
// nothing.
TEST(ScriptEditorSheet, EditsReadTheirFieldsWithinBounds) {
  // A value of nullopt is an edit that carries no value. The predicate is also run for refused
  // edits, where it can show that the draft kept what it had.
  struct Case {
    const char* key;
    std::optional<PropValue> value;
    bool applies;
    std::function<bool(const modal::Draft&)> holds;
  };
  // The delay is held between 0 and 600, so 1000 becomes 600 and -3 becomes 0. A target is read
  // with its outer spaces and a leading plus sign ignored, so “ 42 ” gives 42 and “+7” gives 7,
  // and text that is no number clears it. An unknown direction becomes Any.
  const Case cases[] = {
      {"trigger.delay", PropValue::number(1000), true, [](const modal::Draft& d) { return d.delay == 600; }},
      {"trigger.delay", PropValue::number(-3), true, [](const modal::Draft& d) { return d.delay == 0; }},
      {"trigger.delay", PropValue::text("soon"), true, [](const modal::Draft& d) { return d.delay == 0; }},
      {"trigger.delay", std::nullopt, true, [](const modal::Draft& d) { return d.delay == 0; }},
      {"trigger.target", PropValue::text(" 42 "), true, [](const modal::Draft& d) { return d.target == 42U; }},
      {"trigger.target", PropValue::text("+7"), true, [](const modal::Draft& d) { return d.target == 7U; }},
      {"trigger.target", PropValue::text("abc"), true, [](const modal::Draft& d) { return !d.target; }},
      {"trigger.target", PropValue::text(""), true, [](const modal::Draft& d) { return !d.target; }},
      {"trigger.direction", PropValue::text("left"), true,
       [](const modal::Draft& d) { return d.direction == scripts::SwipeDirection::Left; }},
      {"trigger.direction", PropValue::text("sideways"), true,
       [](const modal::Draft& d) { return d.direction == scripts::SwipeDirection::Any; }},
      {"trigger", PropValue::text("hover"), false, [](const modal::Draft& d) { return d.trigger == "click"; }},
      {"trigger", PropValue::text("swipe"), true, [](const modal::Draft& d) { return d.trigger == "swipe"; }},
      {"description", PropValue::text("New"), true, [](const modal::Draft& d) { return d.description == "New"; }},
      {"elsewhere", PropValue::text("x"), false, [](const modal::Draft&) { return true; }},
  };
  // Each case gets a new draft with a trigger, a target and a direction already set. That makes a
  // fallback visible: “abc” has to clear the 3, and “sideways” has to turn Up into Any.
  for (const auto& c : cases) {
    modal::Draft draft;
    draft.trigger = "click";
    draft.target = 3;
    draft.direction = scripts::SwipeDirection::Up;
    spec::FormEdit e;
    e.key = modal::key(c.key);
    e.value = c.value;
    EXPECT_EQ(draft.edit(e), c.applies) << c.key;
    EXPECT_TRUE(c.holds(draft)) << c.key;
  }
  // A field of the same name outside the sheet is not the sheet's.
  modal::Draft draft;
  spec::FormEdit foreign;
  foreign.key = "sc.description";
  foreign.value = PropValue::text("x");
  EXPECT_FALSE(draft.edit(foreign));
}

// Edits one field of a stored script and follows it through Save and undo. The delay goes from 0
// to 0.5 and a single undo brings back 0, so the save must not be split over several undo steps.
TEST(ScriptEditorSheet, ChangingOnlyTheDelayWritesTheTriggerAsOneUndoStep) {
  SheetWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, scripts::Trigger::Click, "  Clicker  ", "fn run(ctx) {}");
  w.sheet().open(w.studio(), owner, id);
  ASSERT_TRUE(w.sheet().open_.has_value());
  EXPECT_EQ(w.open().draft.trigger, "click");
  w.edit("trigger.delay", PropValue::number(0.5));
  EXPECT_TRUE(w.open().edited());
  // Copied after the edit and before Save, so the comparison below covers what the save itself
  // does to the source.
  const auto source_before = scripts::get(w.studio()->props, owner, id)->source;
  w.act(modal::ModalAction::Save);
  EXPECT_FALSE(w.sheet().open_.has_value());
  // The status shows the name without its outer spaces, while the stored description, which was
  // not edited, has to keep them.
  EXPECT_EQ(w.studio()->status, "Saved script \u201cClicker\u201d");
  const auto saved = scripts::get(w.studio()->props, owner, id);
  EXPECT_FLOAT_EQ(saved->trigger->delay, 0.5F);
  EXPECT_EQ(saved->source, source_before);
  EXPECT_EQ(saved->description, "  Clicker  ");
  // One undo puts the delay back.
  (void)w.studio()->props.undo();
  EXPECT_FLOAT_EQ(scripts::get(w.studio()->props, owner, id)->trigger->delay, 0.0F);
}

// Saving a script to the library leaves the slide's script linked to the new item. The sheet then
// shows the item's source, but a save through the link may change only what belongs to the link,
// here the description.
TEST(ScriptEditorSheet, ALinkedScriptShowsTheLibrarySourceAndNeverWritesIt) {
  SheetWorld w;
  auto& props = w.studio()->props;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, scripts::Trigger::Click, "Shared", "fn run(ctx) { ctx.log(\"lib\"); }");
  const auto library = scripts::save_to_library(props, owner, id, "Lib").value();
  w.sheet().open(w.studio(), owner, id);
  ASSERT_TRUE(w.open().library.has_value());
  EXPECT_EQ(w.open().library->second, "Lib");
  EXPECT_EQ(w.open().draft.source, "fn run(ctx) { ctx.log(\"lib\"); }");
  EXPECT_NE(w.sheet().describe().find(" \u00b7 library " + std::to_string(library) + " \"Lib\" (source read-only)"),
            std::string::npos)
      << w.sheet().describe();
  // Sends a source edit although the source is read-only, together with an edit that is allowed.
  // After Save the library item must still log “lib” while the new description has arrived, so one
  // edit does not hold back the other.
  w.edit("source", PropValue::text("fn run(ctx) { ctx.log(\"mine\"); }"));
  w.edit("description", PropValue::text("Renamed"));
  w.act(modal::ModalAction::Save);
  EXPECT_EQ(scripts::library_item(props, library)->source, "fn run(ctx) { ctx.log(\"lib\"); }");
  EXPECT_EQ(scripts::get(props, owner, id)->description, "Renamed");
}

// With the first change at 0 ms, the check would be due at 300. The second change comes at 200 and
// moves that to 500, so the frame at 400 still shows the old result, and the frame at 550 is the
// first to run the check.
TEST(ScriptEditorSheet, TheCheckWaitsThreeHundredMillisecondsAfterTheLastChange) {
  SheetWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, scripts::Trigger::Click, "Checked", "fn run(ctx) {}");
  w.sheet().open(w.studio(), owner, id);
  // Opening gives a result for the stored source straight away, without any time passing.
  EXPECT_EQ(w.open().diagnostics, "No problems");
  w.edit("source", PropValue::text("fn run(ctx) {\n  let = 2;\n}"));
  EXPECT_EQ(w.open().diagnostics, "No problems") << "not yet";
  EXPECT_NE(w.sheet().describe().find(" (checking)"), std::string::npos);
  w.advance(200);
  w.frame();
  w.edit("source", PropValue::text("fn run(ctx) {\n  let = 3;\n}"));
  w.advance(200);
  w.frame();
  EXPECT_EQ(w.open().diagnostics, "No problems") << "the second change moved the deadline";
  w.advance(150);
  w.frame();
  EXPECT_TRUE(w.open().diagnostics.starts_with("line 2: ")) << w.open().diagnostics;
  // Once the check has run nothing is left waiting, so later frames have no deadline to meet.
  EXPECT_FALSE(w.open().pending.has_value());
  // Warnings alone read as no problems.
  EXPECT_EQ(modal::diagnose("fn run(ctx) {} fn frame(c) { let t = ctx.time; }"), "No problems");
}

// Opens the sheet in turn on a slide's script, an element's script, a linked script and a library
// item, and compares what the sheet is built from. Each call to open replaces the one before, so
// the inputs are taken again after it.
TEST(ScriptEditorSheet, TheSheetsInputsFollowTheOwner) {
  SheetWorld w;
  auto& props = w.studio()->props;
  const Owner slide = Owner::slide(w.slide_key(0));
  const Owner element = Owner::element(w.element_id(0, 1));
  const auto on_slide = w.attach(slide, scripts::Trigger::Enter, "S", "");
  const auto on_element = w.attach(element, scripts::Trigger::Click, "E", "");
  const auto linked = w.attach(slide, scripts::Trigger::Click, "L", "");
  const auto library = scripts::save_to_library(props, slide, linked, "Lib").value();

  // Keeps the stored value of each choice and drops its label, so the trigger lists can be
  // compared without their wording.
  const auto values = [](const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> out;
    for (const auto& [v, l] : pairs) out.push_back(v);
    return out;
  };
  w.sheet().open(w.studio(), slide, on_slide);
  auto in = modal::sheet_inputs(w.studio(), w.open());
  EXPECT_EQ(in.title, "Script");
  EXPECT_EQ(in.subtitle, "On slide 1 \u201cTitle\u201d");
  EXPECT_EQ(values(in.triggers), (std::vector<std::string>{"enter", "leave", "appear", "disappear", "click", "swipe"}));
  EXPECT_EQ(in.targets.front().second, "Any element");
  // One entry for any element and one for each element of the slide.
  EXPECT_EQ(in.targets.size(), 1 + w.studio()->deck.slides[0].elements.size());
  EXPECT_EQ(in.lines, 12);

  w.sheet().open(w.studio(), element, on_element);
  in = modal::sheet_inputs(w.studio(), w.open());
  EXPECT_EQ(values(in.triggers), (std::vector<std::string>{"build-in", "build-out", "appear", "disappear", "click", "swipe"}));
  EXPECT_EQ(in.targets.front(), (std::pair<std::string, std::string>{"", "Itself"}));
  for (const auto& [value, label] : in.targets) EXPECT_NE(value, std::to_string(element.id)) << "never itself";
  // “Itself” takes the place of the owning element, so the count is one less than on a slide: with
  // three elements that is 1 + 2 = 3.
  EXPECT_EQ(in.targets.size(), w.studio()->deck.slides[0].elements.size());
  EXPECT_TRUE(in.subtitle.ends_with("\u201d \u00b7 slide 1")) << in.subtitle;

  w.sheet().open(w.studio(), slide, linked);
  EXPECT_EQ(modal::sheet_inputs(w.studio(), w.open()).lines, 10);

  // A library item has no slide or element, so it is opened with the deck as its owner and the
  // item's id as the script.
  w.sheet().open(w.studio(), Owner::deck(), library);
  in = modal::sheet_inputs(w.studio(), w.open());
  EXPECT_EQ(in.title, "Library Script");
  EXPECT_TRUE(in.library_form);
  // An item can be linked from slides and elements alike, so it offers both sets: enter and leave,
  // build-in and build-out, and the four they share.
  EXPECT_EQ(in.triggers.size(), 8U);
  EXPECT_EQ(in.lines, 16);
  EXPECT_EQ(in.subtitle, "Library: Lib \u00b7 used by 1");

  // A script whose element went away.
  modal::Open gone = w.open();
  // Changes a copy of the open state, not the sheet. No element has this id, so the subtitle falls
  // back to the bare number.
  gone.owner = Owner::element(987654);
  EXPECT_EQ(modal::sheet_inputs(w.studio(), gone).subtitle, "On element 987654");
}

// Leaving takes away the dialog's entity but keeps the open state with its draft, so unsaved text
// survives.
TEST(ScriptEditorSheet, LeavingTheWindowKeepsTheEditsAndBuildsTheSheetAgain) {
  SheetWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, scripts::Trigger::Click, "Kept", "fn run(ctx) {}");
  w.sheet().open(w.studio(), owner, id);
  // No system in this world builds the sheet's nodes, so the flag and the dialog entity are set by
  // hand to look like a sheet that has been built.
  w.open().spawned = true;
  const ecs::Entity root = w.world.spawn();
  w.sheet().dialog = root;
  w.edit("description", PropValue::text("Unsaved"));
  modal::leave(w.world);
  EXPECT_FALSE(w.world.is_alive(root));
  EXPECT_FALSE(w.sheet().dialog.has_value());
  ASSERT_TRUE(w.sheet().open_.has_value());
  EXPECT_FALSE(w.open().spawned) << "built again when the window comes back";
  EXPECT_EQ(w.open().draft.description, "Unsaved");
  EXPECT_EQ(w.sheet().describe_kept(), "script dialog edited");
}

// Follows a draft from the sheet into the preview's queue while the document stays as it was.
TEST(ScriptEditorSheet, PreviewQueuesTheDraftAndWritesNothing) {
  SheetWorld w;
  const Owner owner = Owner::slide(w.slide_key(0));
  const auto id = w.attach(owner, scripts::Trigger::Click, "Previewed", "fn run(ctx) {}");
  w.sheet().open(w.studio(), owner, id);
  w.edit("source", PropValue::text("fn run(ctx) { ctx.log(\"draft\"); }"));
  // Taken after the edit and before Preview, so an equal revision afterwards means that queueing
  // wrote nothing to the document.
  const auto revision = w.studio()->props.revision();
  w.act(modal::ModalAction::Preview);
  // The frame of this world runs the modal's systems only, so the queued draft is still pending
  // and can be read here.
  const auto& queued = w.world.get_resource<tessarine::scripting::preview::PreviewScripts>()->pending;
  ASSERT_TRUE(queued.has_value());
  EXPECT_EQ(queued->source, "fn run(ctx) { ctx.log(\"draft\"); }");
  EXPECT_EQ(queued->item, id);
  ASSERT_TRUE(queued->trigger.has_value());
  EXPECT_TRUE(w.world.get_resource<tessarine::preview::Playback>()->scripts_preview);
  EXPECT_EQ(w.studio()->props.revision(), revision);
  EXPECT_TRUE(w.sheet().open_.has_value()) << "the sheet stays open";
  // Cancel drops the edits.
  w.act(modal::ModalAction::Cancel);
  EXPECT_FALSE(w.sheet().open_.has_value());
  EXPECT_EQ(scripts::get(w.studio()->props, owner, id)->source, "fn run(ctx) {}");
}

}  // namespace
