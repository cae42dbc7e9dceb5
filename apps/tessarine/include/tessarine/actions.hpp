// The command plugin: the shortcut matcher and the central dispatcher that
// applies the application's `Command` messages to the document in front,
// the window chrome and the stage. Menus, the palette, shortcuts, toolbar
// buttons and automation steps only write `Command` messages; this is
// where most of them take effect.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/reorder.hpp"

namespace tessarine::actions {

using tsr_app_commands::command::Command;

// What one arm reports on the status line.
struct Status {
  std::string text;
  bool error = false;
};

// What one dispatcher run has done so far: the focused inspector field is
// committed at most once per run, whatever number of commands and list
// drags ask for it.
struct Run {
  bool field_committed = false;
};

// Applies one command to the world (the preamble's skips included); the
// status the arm reported, if any. `handle_actions` writes it to the front
// document's status line. The first form runs the command on its own.
std::optional<Status> perform(ecs::World& world, const Command& command);
std::optional<Status> perform(ecs::World& world, const Command& command, Run& run);

// Deletes these elements of the front document as one edit; the status
// when something was deleted.
std::optional<Status> delete_elements(ecs::World& world, std::span<const std::uint64_t> ids);

// The dispatcher's cursors over commands and list reorders.
struct HandleState {
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<tsr_design::reorder::Reordered> reorders;
};

// The dispatcher system of the Commands phase: the frame's list reorders,
// then its commands.
void handle_actions(ecs::World& world, ecs::Local<HandleState> state);

// Registers the command messages and chains, in the Commands phase, the
// shortcut matcher and then the dispatcher.
class CommandPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::actions::CommandPlugin"; }
};

}  // namespace tessarine::actions
