// The text forms the scripting tools read and write: owners ("library",
// "slide:ID", "element:ID"), scripts (an owner, "/", the item id),
// triggers (a name with an optional direction, or an object) and script
// parameters (one JSON object). Every tool reads its arguments here, so all
// of them accept the same grammar and refuse a malformed argument with the
// same sentence. Pure functions; the deck owner stands for the script
// library.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json_text/value.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/scripts.hpp"

namespace tsr_agent::scripting {

using tsr_model::props::Owner;

struct ScriptRef {
  Owner owner;
  std::uint64_t id = 0;
  friend bool operator==(const ScriptRef&, const ScriptRef&) = default;
};

// White space around is ignored, "deck" names the library too, and the id
// may carry one "+".
std::expected<Owner, std::string> parse_owner(std::string_view text);
// The string member key of args, read with parse_owner; "Missing {key}".
std::expected<Owner, std::string> owner_arg(const json_text::Value& args, std::string_view key);
std::string owner_name(const Owner& owner);
std::string script_name(const Owner& owner, std::uint64_t id);
// "Library", "Slide 12", "Element 14" for an owner or script name; empty
// when the text names no owner.
std::string owner_label(std::string_view text);
std::expected<ScriptRef, std::string> script_arg(const json_text::Value& args);
// None when "params" is missing or null; an object as its compact text with
// keys in order; a string holding an object's JSON as it is.
std::expected<std::optional<std::string>, std::string> params_arg(const json_text::Value& args);
// value is the "trigger" argument (null when missing), owner the script's.
std::expected<tsr_model::scripts::TriggerSpec, std::string> trigger_arg(
    const json_text::Value& value, const Owner& owner);

}  // namespace tsr_agent::scripting
