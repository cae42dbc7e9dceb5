// Commands and comment actions ride in design-system actions: debug text,
// typed access, equality across payload types, and delivery into the
// engine's message queues registered by `add_messages`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/app.hpp"
#include "ecs/log.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/action.hpp"

namespace {

using tsr_app_commands::command::Command;
using tsr_app_commands::payloads::CommentAction;
using tsr_design::action::Action;

// A command wrapped by Action::message keeps its concrete type, so the typed accessor, the text
// and the equality all see the original value.
TEST(CommandAction, DebugTypedAccessAndEquality) {
  const Action goto_action = Action::message(Command::GoTo(3, 5));
  EXPECT_EQ(goto_action.debug(), "GoTo { slide: 3, element: Some(5) }");
  ASSERT_NE(goto_action.get<Command>(), nullptr);
  EXPECT_EQ(*goto_action.get<Command>(), Command::GoTo(3, 5));
  // Asking for a type the action does not hold gives null, not a conversion, so callers must test
  // the pointer before they use it.
  EXPECT_EQ(goto_action.get<CommentAction>(), nullptr);
  EXPECT_EQ(goto_action, Action::message(Command::GoTo(3, 5)));
  EXPECT_NE(goto_action, Action::message(Command::GoTo(3, std::nullopt)));

  // A command and a comment action that print alike are still different.
  const Action command = Action::message(Command::Comment(CommentAction::Open(4)));
  const Action comment = Action::message(CommentAction::Open(4));
  EXPECT_EQ(comment.debug(), "Open(4)");
  EXPECT_EQ(command.debug(), "Comment(Open(4))");
  // Checked from both sides, because each payload compares itself with a payload of another type
  // and both must refuse.
  EXPECT_FALSE(command.payload()->equals(*comment.payload()));
  EXPECT_FALSE(comment.payload()->equals(*command.payload()));
  EXPECT_TRUE(comment.payload()->equals(*Action::message(CommentAction::Open(4)).payload()));
}

TEST(CommandAction, SendWritesIntoTheRegisteredQueues) {
  ecs::App app;
  // Registration has to come before delivery; the next test shows that a send into a world without
  // these queues ends in an error.
  tsr_app_commands::command::add_messages(app);
  ecs::World& world = app.world();
  ecs::CommandQueue queue;
  ecs::Commands commands(world, queue);
  Action::message(Command(Command::Kind::Save)).enqueue(commands);
  Action::message(CommentAction::Resolve(9)).enqueue(commands);
  // Both actions are delivered through the command queue, so the queues are read only after it has
  // been applied to the world.
  queue.apply(world);
  std::vector<Command> sent;
  ecs::MessageCursor<Command> cursor;
  cursor.read(*world.messages<Command>(), [&](const Command& c) { sent.push_back(c); });
  EXPECT_EQ(sent, std::vector<Command>{Command(Command::Kind::Save)});
  std::vector<CommentAction> comments;
  ecs::MessageCursor<CommentAction> comment_cursor;
  comment_cursor.read(*world.messages<CommentAction>(),
                      [&](const CommentAction& c) { comments.push_back(c); });
  EXPECT_EQ(comments, std::vector<CommentAction>{CommentAction::Resolve(9)});
}

TEST(CommandAction, SendWithoutAQueueLogsOneErrorNamingTheType) {
  struct Want {
    Action action;
    std::string type_name;
  };
  const Want cases[] = {
      {Action::message(Command(Command::Kind::Undo)), "tsr_app_commands::command::Command"},
      {Action::message(CommentAction(CommentAction::Kind::Close)),
       "tsr_app_commands::payloads::CommentAction"},
  };
  for (const auto& c : cases) {
    // A fresh world for each case, with add_messages left out on purpose, so neither payload type
    // has a queue to land in.
    ecs::World world;
    std::vector<std::string> errors;
    // The sink must be alive while send runs. It keeps Error records alone, so logging at other
    // levels cannot upset the count of one.
    ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
      if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
    });
    c.action.payload()->send(world);
    // ASSERT stops the test here on a wrong count, which keeps errors[0] below within bounds.
    ASSERT_EQ(errors.size(), 1u) << c.type_name;
    EXPECT_NE(errors[0].find(c.type_name), std::string::npos) << errors[0];
  }
}

}  // namespace
