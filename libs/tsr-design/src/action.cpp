/*
 * Turns a command into an action by wrapping it as a message.
 */
#include "tsr_design/action.hpp"

#include "tsr_app_commands/command.hpp"

namespace tsr_design::action {

Action Action::from(const tsr_app_commands::command::Command& command) { return Action::message(command); }

}  // namespace tsr_design::action
