// The script API search: one call looks through the members of the script
// API, the global functions, the trigger events, the example scripts, the
// Rhai primer or the 3D scene's members for the words of a query, ranks the
// hits and answers one page of eight as compact JSON. It reads no document
// and never fails: unknown kinds search every member, malformed arguments
// count as absent.
#pragma once

#include <string>
#include <string_view>

#include "json_text/value.hpp"

namespace tsr_script::api {
struct ApiDoc;
}

namespace tsr_agent::scripting {

// "query", "kind" and "page" of the call's arguments.
std::string script_api(const json_text::Value& args);
// "path", "signature", "summary", "example".
json_text::Value doc_json(const tsr_script::api::ApiDoc& doc);
// The primer's text, titled "Rhai for JavaScript and Rust writers".
std::string_view rhai_primer();

}  // namespace tsr_agent::scripting
