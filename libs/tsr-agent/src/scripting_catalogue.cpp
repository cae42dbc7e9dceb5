/*
 * Assembles the list of tools offered while scripting, and reads values from the comment lines at
 * the top of a script. definitions takes the design tools, keeps the few that scripting also needs
 * and places the scripting tools among them, each built by entry from small JSON schema fragments.
 * header works apart from that: it walks the leading // lines of a source until one has the wanted
 * key.
 */
#include <nlohmann/json.hpp>
#include <utility>

#include "json_text/nlohmann.hpp"
#include "support.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_agent/tools.hpp"

namespace tsr_agent::scripting {

using nlohmann::json;

namespace {

// The double braces matter: they make an object with one pair, while single braces would make the
// array ["type", name].
json type(std::string_view name) { return json{{"type", name}}; }
json described(std::string_view name, std::string_view description) {
  return json{{"type", name}, {"description", description}};
}
// Starts from an explicit array, so the result is an array for a list of any length, even an empty
// one.
json names(std::initializer_list<std::string_view> list) {
  json out = json::array();
  for (const auto n : list) out.push_back(n);
  return out;
}

json_text::Value entry(std::string_view name, std::string_view description, const json& properties,
                       const json& required) {
  return tools::tool_definition(name, description, json_text::from_nlohmann(properties),
                                json_text::from_nlohmann(required));
}

// The string at "function" → "name", or none.
std::optional<std::string_view> tool_name(const json_text::Value& definition) {
  // Each level is checked for its kind before the next lookup, so a malformed definition yields
  // none. The view returned points into the definition and lasts no longer than it does.
  const auto* function = definition.is_object() ? definition.find("function") : nullptr;
  const auto* name = function && function->is_object() ? function->find("name") : nullptr;
  if (!name || !name->is_string()) return std::nullopt;
  return name->as_string();
}

// The fragments for target, script, trigger and params are built once and copied into several
// tools, which keeps their wording the same everywhere.
void added(std::vector<json_text::Value>& out) {
  const json target = described("string", "slide:ID or element:ID (IDs from read_slides).");
  const json script =
      described("string", "A script from list_scripts: slide:KEY/ID, element:ID/ID or library/ID.");
  // No "type": the trigger is a name or an object.
  const json trigger = json{
      {"description",
       "enter, leave, build-in, build-out, appear, disappear, click or swipe; or {kind, target "
       "(element ID for appear/disappear), direction (swipe: left, right, up, down), delay "
       "(seconds)}."}};
  const json params = described("object", "A JSON object the script reads as ctx.params.");

  json kind = type("string");
  // The description below explains these kinds one by one, so a kind added here needs its words
  // there too.
  kind["enum"] = names({"type", "function", "event", "example", "rhai", kSceneKind});
  out.push_back(entry(
      "script_api",
      std::string("Search the scripting API: members with signature, summary and example. kind: "
                  "type (members of a type: Ctx, Slide, Element, Part, Effect, Layer, Globals), "
                  "function (globals), event (triggers and ctx.event), example (cookbook scripts), "
                  "rhai (the language primer), ") +
          std::string(kSceneKind) + " (the 3D scene).",
      json{{"query", type("string")}, {"kind", kind}, {"page", type("integer")}},
      names({"query"})));
  out.push_back(entry("list_scripts",
                      "List the scripts attached to the deck (or to one target) and the deck's "
                      "library.",
                      json{{"target", target}}, json::array()));
  out.push_back(entry("read_script", "Read a script: source, trigger, params, description.",
                      json{{"script", script}}, names({"script"})));
  out.push_back(entry(
      "check_script",
      "Compile, lint and dry-run a script on its target without saving it. "
      "Returns ok, diagnostics and a trace of what each call changed.",
      json{
          {"source", type("string")}, {"target", target}, {"trigger", trigger}, {"params", params}},
      names({"source", "target", "trigger"})));
  // Neither source nor library_id is required, because a call gives one in place of the other.
  out.push_back(entry(
      "write_script",
      "Check and save a script as one undo step: attach it to slide:ID or element:ID, or put it "
      "in the library (target library, with name). With library_id, attach that library script "
      "instead of source. replace: a script of the same target to overwrite.",
      json{{"target", described("string", "slide:ID, element:ID or library")},
           {"trigger", trigger},
           {"description", type("string")},
           {"source", type("string")},
           {"library_id", type("integer")},
           {"params", params},
           {"replace", script},
           {"name", type("string")}},
      names({"target", "trigger", "description"})));
  // The property names are the keys that edit_script looks up, so a rename has to happen in both
  // places. A field left out stays as it is.
  out.push_back(entry("edit_script",
                      "Change a script as one undo step: switch it on or off, its description, "
                      "trigger or params, remove it, or move its source to the library "
                      "(save_to_library: the library name).",
                      json{{"script", script},
                           {"enabled", type("boolean")},
                           {"description", type("string")},
                           {"trigger", trigger},
                           {"params", params},
                           {"remove", type("boolean")},
                           {"save_to_library", type("string")}},
                      names({"script"})));
  // Nothing is required, since a call names either a saved script or a source with its target.
  out.push_back(entry(
      "test_script",
      "Run a saved script (or source on a target) headlessly: fire its trigger, then per time "
      "(seconds, up to 4) the trace, the log and a picture of the slide (the next slide for "
      "leave). then_back: also check that going back restores the slide.",
      json{{"script", script},
           {"source", type("string")},
           {"target", target},
           {"trigger", trigger},
           {"params", params},
           {"times", json{{"type", "array"}, {"items", type("number")}}},
           {"event", described("object", "{x, y} of a click or swipe, direction of a swipe")},
           {"then_back", type("boolean")}},
      json::array()));
}

}  // namespace

// The order of the result is fixed: the two reading tools, the scripting tools, render_slide, then
// finish_scripting. Other design tools, and definitions without a readable name, are dropped.
std::vector<json_text::Value> definitions(std::vector<json_text::Value> design) {
  std::vector<json_text::Value> out;
  for (const auto& d : design) {
    const auto name = tool_name(d);
    // Copied, not moved, because the second loop goes through design again.
    if (name && (*name == "read_slides" || *name == "inspect_design")) out.push_back(d);
  }
  added(out);
  for (auto& d : design) {
    const auto name = tool_name(d);
    // The name is a view into d, so it is compared before d is moved away.
    if (name && *name == "render_slide") out.push_back(std::move(d));
  }
  out.push_back(entry("finish_scripting", "Leave scripting and return to design work.",
                      json{{"summary", type("string")}}, names({"summary"})));
  return out;
}

// With key "name", the source "// name: Fade\nlet a = 1;" gives "Fade". The first match wins, and
// a key with nothing after its colon gives an empty string, not none. The search ends at the first
// line that does not start with //, be it blank or indented.
std::optional<std::string> header(std::string_view source, std::string_view key) {
  while (!source.empty()) {
    const auto end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // On the last line end is npos, and npos + 1 wraps to 0; without this test the same text would
    // be read again forever.
    source = end == std::string_view::npos ? std::string_view{} : source.substr(end + 1);
    if (!line.starts_with("//")) return std::nullopt;
    line = detail::trim(line.substr(2));
    // The colon must follow the key at once, so "name" does not match a line "names: x".
    if (line.starts_with(key) && line.substr(key.size()).starts_with(":"))
      return std::string(detail::trim(line.substr(key.size() + 1)));
  }
  return std::nullopt;
}

}  // namespace tsr_agent::scripting
