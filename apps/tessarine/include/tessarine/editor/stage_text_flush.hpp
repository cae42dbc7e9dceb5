#pragma once
// An open on-stage draft is applied before the commands of a frame that
// read or change the document text, so that they see the edited text in
// that same frame.

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/reorder.hpp"

namespace tessarine::editor::stage_text {

// Whether the command needs an open draft applied before it runs: those
// that flush the editor, open a mode, sheet or presentation, or edit the
// content (but Cut, Copy, Paste, Bold and Italic, which act on the draft's
// own text, and Undo and Redo, which the draft keeps).
bool needs_flush(const tsr_app_commands::command::Command& command);

struct FlushState {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  ecs::MessageCursor<tsr_design::reorder::Reordered> reorders;
};
// Between the shortcut matcher and the dispatcher: applies the one open
// draft when a command of this frame needs it or the slide list is
// reordered.
void flush_commands(ecs::World& world, ecs::Local<FlushState> state);

}  // namespace tessarine::editor::stage_text
