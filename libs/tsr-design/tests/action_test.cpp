// Actions: equality through the payload, typed access, and deferred sends.
#include <gtest/gtest.h>

#include <string>

#include "tsr_design/action.hpp"

namespace {

using tsr_design::action::Action;

struct Command {
  std::string id;
  friend bool operator==(const Command&, const Command&) = default;
};
struct Edit {
  int value = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};
// Has no operator==, yet the Equality test expects two of them to match, so Action must accept
// payload types without one.
struct Ping {};
// No world in these tests registers this type as a message, which the last test relies on.
struct Unregistered {};

TEST(Action, Equality) {
  EXPECT_EQ(Action{}, Action{});
  EXPECT_NE(Action{}, Action::message(Command{"undo"}));
  EXPECT_NE(Action::message(Command{"undo"}), Action{});
  EXPECT_EQ(Action::message(Command{"undo"}), Action::message(Command{"undo"}));
  EXPECT_NE(Action::message(Command{"undo"}), Action::message(Command{"redo"}));
  // Payloads of different types must compare unequal rather than fail.
  EXPECT_NE(Action::message(Command{"undo"}), Action::message(Edit{1}));
  EXPECT_EQ(Action::message(Ping{}), Action::message(Ping{}));
  const Action a = Action::message(Edit{3});
  const Action copy = a;
  EXPECT_EQ(copy.payload(), a.payload());  // shared, not copied
}

TEST(Action, GetByType) {
  const Action a = Action::message(Command{"undo"});
  ASSERT_NE(a.get<Command>(), nullptr);
  EXPECT_EQ(a.get<Command>()->id, "undo");
  EXPECT_EQ(a.get<Edit>(), nullptr);
  EXPECT_EQ(Action{}.get<Command>(), nullptr);
}

// Enqueueing only records the send; the message appears once the queue is applied. The same action
// is enqueued twice and must arrive twice, which shows that sending does not use it up.
TEST(Action, EnqueueSendsOnApply) {
  ecs::World world;
  world.add_message<Command>();
  ecs::CommandQueue queue;
  ecs::Commands commands(world, queue);
  Action{}.enqueue(commands);
  EXPECT_TRUE(queue.empty()) << "an empty action queues nothing";
  const Action a = Action::message(Command{"undo"});
  a.enqueue(commands);
  a.enqueue(commands);
  EXPECT_EQ(world.messages<Command>()->size(), 0u) << "nothing is sent before the queue is applied";
  queue.apply(world);
  std::vector<std::string> sent;
  // A new cursor starts with nothing read, so it sees both messages.
  ecs::MessageCursor<Command> cursor;
  cursor.read(*world.messages<Command>(), [&](const Command& c) { sent.push_back(c.id); });
  EXPECT_EQ(sent, (std::vector<std::string>{"undo", "undo"}));
  EXPECT_EQ(a.payload(), Action(a).payload());
}

TEST(Action, UnregisteredTypeSendsNothing) {
  ecs::World world;
  ecs::CommandQueue queue;
  ecs::Commands commands(world, queue);
  std::vector<std::string> errors;
  // The sink must be in place before apply(), because the error is expected when the queue runs.
  // Sending an unregistered type must log exactly one error and must not create a message queue
  // for it.
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
  });
  Action::message(Unregistered{}).enqueue(commands);
  queue.apply(world);
  EXPECT_EQ(world.messages<Unregistered>(), nullptr);
  ASSERT_EQ(errors.size(), 1u);
}

}  // namespace
