// Form messages: edit equality, sending as action payloads, the command
// conversion and the picker requests that wait for their control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design_app.hpp"
#include "ecs/ecs.hpp"
#include "ecs/log.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/wake.hpp"
#include "ui/node.hpp"

namespace {

using namespace tsr_design::form;
using spec::FormEdit;
using spec::OpenPickerFor;
using tsr_app_commands::command::Command;
using tsr_design::action::Action;
using tsr_model::props::PropValue;

// A small comparable payload for bindings and scopes. Two of them are equal exactly when their ids
// are, which lets a case differ in nothing but the id.
struct Sel {
  int id = 0;
  friend bool operator==(const Sel&, const Sel&) = default;
};

// Each pair is compared twice, directly and wrapped in an Action, because an action must find its
// payload equal by the same rule.
TEST(FormEdit, Equality) {
  const auto scope = [](int id) { return context::FormScope::new_(Sel{id}); };
  struct Case {
    const char* name;
    FormEdit a, b;
    bool equal;
  };
  // The members are key, value and scope. Sel{1} and Sel{2} as bindings do not matter, since a key
  // is compared by name, but the same ids as scopes do. An absent value or scope differs from an
  // empty one, and NaN differs even from itself, as in any floating point comparison.
  const Case cases[] = {
      {"binding ignored", {field::FieldId::bound("k", Sel{1}), PropValue::number(1), scope(1)},
       {field::FieldId::bound("k", Sel{2}), PropValue::number(1), scope(1)}, true},
      {"scope compared", {"k", PropValue::number(1), scope(1)}, {"k", PropValue::number(1), scope(2)}, false},
      {"absent scope vs empty scope", {"k", std::nullopt, std::nullopt}, {"k", std::nullopt, context::FormScope{}}, false},
      {"absent value is not empty text", {"k", std::nullopt, std::nullopt}, {"k", PropValue::text(""), std::nullopt}, false},
      {"both absent", {"k", std::nullopt, std::nullopt}, {"k", std::nullopt, std::nullopt}, true},
      {"number vs text", {"k", PropValue::number(1), std::nullopt}, {"k", PropValue::text("1"), std::nullopt}, false},
      {"nan never equal", {"k", PropValue::number(std::nan("")), std::nullopt},
       {"k", PropValue::number(std::nan("")), std::nullopt}, false},
      {"other key", {"k", PropValue::boolean(true), std::nullopt}, {"j", PropValue::boolean(true), std::nullopt}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(Action::message(c.a) == Action::message(c.b), c.equal) << c.name << " (as actions)";
  }
  // Both carry the key "k", yet actions with different payload types are never equal.
  EXPECT_NE(Action::message(FormEdit{"k"}), Action::message(OpenPickerFor{"k"}));
  EXPECT_EQ(Action::message(OpenPickerFor{field::FieldId::bound("k", Sel{1})}), Action::message(OpenPickerFor{"k"}));
  // The debug text gives the type name without its namespace, followed by the field as a nested
  // record.
  EXPECT_EQ(Action::message(OpenPickerFor{"k"}).debug(), "OpenPickerFor(FieldId { name: \"k\", binding: None })");
}

// Sending needs the message type to be registered in the world. Without that the send logs an
// error and the test goes on, and with it the message is queued.
TEST(FormEdit, SendBeforeRegistrationLogsTheTypeName) {
  struct Case {
    Action action;
    const char* type;
  };
  const Case cases[] = {{Action::message(FormEdit{"k", PropValue::number(2)}), "tsr_design::form::spec::FormEdit"},
                        {Action::message(OpenPickerFor{"k"}), "tsr_design::form::spec::OpenPickerFor"}};
  for (const Case& c : cases) {
    // A fresh world for each case, with no add_message call, so the type is unknown to it.
    ecs::World world;
    std::vector<std::string> errors;
    // Collects errors only, for as long as the sink is in scope.
    ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
      if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
    });
    // Sent twice on purpose: the second failure must be logged like the first, not suppressed as a
    // repeat.
    c.action.payload()->send(world);
    c.action.payload()->send(world);
    ASSERT_EQ(errors.size(), 2u) << c.type << ": once per call";
    EXPECT_NE(errors[0].find(c.type), std::string::npos) << errors[0];
  }
  ecs::World world;
  world.add_message<FormEdit>();
  // Sending does not use the action up. The same one is sent twice, and both messages are in the
  // queue.
  const Action a = Action::message(FormEdit{"k", PropValue::number(2)});
  a.payload()->send(world);
  a.payload()->send(world);
  EXPECT_EQ(world.messages<FormEdit>()->size(), 2u) << "one action sends many times";
}

TEST(ActionFromCommand, WritesTheCommand) {
  const Action a = Action::from(Command(Command::Kind::Save));
  // get returns a null pointer when the payload has another type, so this must hold before the
  // pointer is followed.
  ASSERT_NE(a.get<Command>(), nullptr);
  EXPECT_EQ(*a.get<Command>(), Command(Command::Kind::Save));
  EXPECT_EQ(a, Action::message(Command(Command::Kind::Save)));
  EXPECT_NE(a, Action::from(Command(Command::Kind::Undo)));
  EXPECT_NE(a, Action::message(FormEdit{"k"}));
  ecs::World world;
  world.add_message<Command>();
  a.payload()->send(world);
  EXPECT_EQ(world.messages<Command>()->size(), 1u);
}

// Runs open_picker_for by hand, without an app. The harness owns the pending list and the input
// cursor that the system sees as its locals, so waiting requests and the reading position survive
// from one run to the next.
struct PickerHarness {
  ecs::World world;
  std::vector<spec::PendingPicker> pending;
  ecs::MessageCursor<OpenPickerFor> in;
  ecs::MessageCursor<tsr_design::popover::OpenPicker> out;
  // Both message types are registered up front, because run() follows the queue pointer without a
  // check and the tests write requests directly.
  PickerHarness() {
    world.add_message<OpenPickerFor>();
    world.add_message<tsr_design::popover::OpenPicker>();
  }
  // One frame; the pickers opened in it.
  std::vector<tsr_design::popover::OpenPicker> run() {
    spec::open_picker_for(world, ecs::Local(pending), ecs::Local(in));
    std::vector<tsr_design::popover::OpenPicker> got;
    // The out cursor lives as long as the harness, so a run returns only the pickers opened since
    // the previous one.
    out.read(*world.messages<tsr_design::popover::OpenPicker>(),
             [&](const tsr_design::popover::OpenPicker& m) { got.push_back(m); });
    return got;
  }
  // The single group is what the test later counts in the message, which shows that the control's
  // own choices are passed on.
  ecs::Entity spawn_picker(const char* key) {
    return world.spawn(PickerCtl{key, {spec::ChoiceGroup{"G", {spec::Choice::new_("a", "A")}}}});
  }
};

TEST(OpenPickerFor, WaitsForTheControl) {
  struct Case {
    const char* name;
    int spawn_before_run;  // -1: never
    int opens_at_run;      // -1: never
  };
  // A request is tried in runs 0 to 10, eleven times in all. A control spawned before run 10 is
  // found on the last try, and one spawned before run 11 comes too late because the request is
  // already gone.
  const Case cases[] = {{"spawned three frames later", 3, 3},
                        {"spawned before the eleventh try", 10, 10},
                        {"spawned after the eleventh try", 11, -1},
                        {"never spawned", -1, -1}};
  for (const Case& c : cases) {
    PickerHarness h;
    std::vector<std::string> errors;
    // Takes records of every level, unlike the sink above, so that even a warning about a dropped
    // request would fail the test.
    ecs::log::ScopedSink sink([&](const ecs::log::Record& r) { errors.emplace_back(r.message); });
    h.world.write_message(OpenPickerFor{"font"});
    // A control with another key is there from the start and must not be opened in place of the
    // wanted one.
    h.spawn_picker("other");
    ecs::Entity picker;
    int opened_at = -1;
    // Fourteen runs go three past the last try, which would reveal a late or repeated opening. The
    // control is spawned before the run of the same number, so it can be found in that very run.
    for (int run = 0; run < 14; ++run) {
      if (run == c.spawn_before_run) picker = h.spawn_picker("font");
      const auto got = h.run();
      if (got.empty()) continue;
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(opened_at, -1) << c.name << ": opened twice";
      opened_at = run;
      EXPECT_EQ(got[0].anchor, picker) << c.name;
      EXPECT_EQ(got[0].field, field::FieldId("font")) << c.name;
      EXPECT_FALSE(got[0].rank) << c.name;
      ASSERT_EQ(got[0].groups.size(), 1u) << c.name;
    }
    EXPECT_EQ(opened_at, c.opens_at_run) << c.name;
    // The request must leave the list either way, whether it was served or given up.
    EXPECT_TRUE(h.pending.empty()) << c.name;
    EXPECT_TRUE(errors.empty()) << c.name << ": dropped silently";
  }
}

// Requests for the same key are not merged, and the binding on the second one does not stop it
// from matching. The second run finds nothing because both were used up in the first.
TEST(OpenPickerFor, TwoRequestsOpenTwice) {
  PickerHarness h;
  h.spawn_picker("font");
  h.world.write_message(OpenPickerFor{"font"});
  h.world.write_message(OpenPickerFor{field::FieldId::bound("font", Sel{4})});
  EXPECT_EQ(h.run().size(), 2u);
  EXPECT_TRUE(h.run().empty());
}

}  // namespace

namespace {

// The same path as above, but through the plugin's own schedule: the messages and resources must
// exist once the app is built, and a single step must carry a request through to its picker.
TEST(DesignPluginForms, RegistersMessagesAndOpensPickersInTheFrame) {
  design_test::DesignApp app;
  ecs::World& w = app.world();
  EXPECT_TRUE(w.get_resource<tsr_design::popover::PopoverState>());
  EXPECT_TRUE(w.get_resource<tsr_design::popover::PickerChoices>());
  EXPECT_TRUE(w.messages<FormEdit>() && w.messages<spec::FormStep>() && w.messages<spec::FormUndo>());
  EXPECT_TRUE(w.messages<tsr_design::popover::OpenForm>() && w.messages<tsr_design::popover::ChoiceHighlighted>());
  ecs::MessageCursor<tsr_design::popover::OpenPicker> out;
  // Moves the cursor past anything sent while the app started, so that only pickers from the step
  // below are collected.
  out.read(*w.messages<tsr_design::popover::OpenPicker>(), [](const auto&) {});
  const ecs::Entity picker = w.spawn(PickerCtl{"font", {}});
  w.write_message(OpenPickerFor{"font"});
  app.step(std::chrono::milliseconds(16));
  std::vector<ecs::Entity> anchors;
  out.read(*w.messages<tsr_design::popover::OpenPicker>(),
           [&](const tsr_design::popover::OpenPicker& m) { anchors.push_back(m.anchor); });
  EXPECT_EQ(anchors, std::vector<ecs::Entity>{picker});
  // A request may have to wait several frames for its control. The frame count keeps them coming
  // even when there is no input to cause them.
  EXPECT_GE(w.get_resource<tsr_design::wake::Wake>()->frames_left, 5u) << "a picker request keeps frames coming";

  // The values are spawned first and the form is inserted afterwards. The insert adds the node and
  // the fold state that are missing but must not replace values already on the entity with
  // defaults.
  spec::InstanceValues kept;
  kept.values.set("k", spec::Shown::own(spec::Value::Num(1)));
  const ecs::Entity form = w.spawn(kept);
  w.insert(form, spec::Form{});
  EXPECT_TRUE(w.get<ui::Node>(form)) << "a form is a UI node";
  EXPECT_TRUE(w.get<spec::FoldState>(form));
  EXPECT_EQ(w.get<spec::InstanceValues>(form)->values.get("k"), spec::Shown::own(spec::Value::Num(1)))
      << "values already there are kept";
}

}  // namespace
