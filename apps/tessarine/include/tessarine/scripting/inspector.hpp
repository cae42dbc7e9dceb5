// The scripts of slides and elements and the deck's script library in the
// inspector: the "Scripts" and "Script Library" form sections, the commands
// their rows send ("script-open:…", "script-remove:…", "script-add:" with a
// JSON request, asking the agent), and the small texts the sections and the
// developer dump use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/scripts.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tessarine::scripting::inspector {

// What "script-add:" asks for, read from its JSON payload.
struct AddRequest {
  std::string owner;
  std::string description;
  std::string source;
  std::string trigger;
  std::optional<std::uint64_t> target;
  std::optional<std::string> direction;
  std::optional<double> delay;
  std::optional<std::string> params;  // the parameters' text as stored
};
// An object with the keys above (unknown keys ignored) or an array of the
// values in their order; the error is the reader's message.
std::optional<AddRequest> parse_request(std::string_view json, std::string* error);

// The text trimmed, "Untitled script" when empty, cut after 29 characters
// with "…" when longer than 30.
std::string title(std::string_view text);
// "Enter", "Leave", "Build In", "Build Out", "Appear", "Disappear",
// "Click" or "Swipe".
std::string trigger_label(tsr_model::scripts::Trigger trigger);
// "its library script is gone", the source's first error, or none.
std::optional<std::string> problem(const tsr_document_session::SessionState& state,
                                   const tsr_model::scripts::Script& script);
// The developer dump's lines.
std::vector<std::string> describe(const tsr_document_session::SessionState& state);

// The sections. `prefix` is the owner's scope prefix ("sl", "el"); the
// stacks are keyed by the session and the owner.
tsr_design::form::spec::SectionSpec script_section(const tsr_document_session::SessionState& state,
                                                   tsr_model::props::Owner owner, std::string_view prefix);
tsr_design::form::spec::SectionSpec script_library_section(const tsr_document_session::SessionState& state);

// One command on the active document; false when it is no script
// command.
bool handle(ecs::World& world, const tsr_app_commands::command::Command& command);
// The system: the frame's script commands, in order, on the active
// document; other commands are ignored.
void run_commands(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);

}  // namespace tessarine::scripting::inspector
