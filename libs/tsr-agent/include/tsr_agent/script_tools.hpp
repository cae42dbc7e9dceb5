// The scripting tools over the scripts of the open deck: list_scripts,
// read_script and edit_script, and the record of an attached script they
// share. Each takes the call's arguments and the document's session and
// answers one line of compact JSON (keys in order) or the sentence the tool
// reports as its error. A failed check changes nothing; an edit is one undo
// step of the property store.
#pragma once

#include <expected>
#include <string>

#include "json_text/value.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/scripts.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tsr_agent::scripting {

// "script", "owner", "description", "trigger", "enabled", "library",
// "library_missing".
json_text::Value script_json(const tsr_model::props::Props& props,
                             const tsr_model::scripts::Script& script);

std::expected<std::string, std::string> list_scripts(
    const json_text::Value& args, const tsr_document_session::SessionState& session);
std::expected<std::string, std::string> read_script(
    const json_text::Value& args, const tsr_document_session::SessionState& session);
std::expected<std::string, std::string> edit_script(const json_text::Value& args,
                                                    tsr_document_session::SessionState& session);

}  // namespace tsr_agent::scripting
