// The design tools' definitions and entry.
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "tessarine/inspector/design.hpp"

namespace tessarine::inspector::design {

using nlohmann::json;

json_text::Value function(std::string_view name, std::string_view description,
                          json_text::Value properties, const std::string (&required)[3]) {
  json out = {{"function",
               {{"description", description},
                {"name", name},
                {"parameters",
                 {{"additionalProperties", false},
                  {"properties", json_text::to_nlohmann(properties)},
                  {"required", {required[0], required[1], required[2]}},
                  {"type", "object"}}},
                {"strict", true}}},
              {"type", "function"}};
  return json_text::from_nlohmann(out);
}

json_text::Value inspect_design_definition() {
  const json properties = {{"page", {{"type", {"integer", "null"}}}},
                           {"query", {{"type", "string"}}},
                           {"target",
                            {{"description",
                              "deck, slide:ID, element:ID, elements:ID,ID, layers:ID,ID, group:ID, "
                              "image:embedID, or selection"},
                             {"type", "string"}}}};
  return function("inspect_design",
                  "Discover design controls and current values. Use words or a section name, blank "
                  "for sections, "
                  "or 'choices FIELD filter' for picker values. Start each new query at page 0.",
                  json_text::from_nlohmann(properties), {"target", "query", "page"});
}

json_text::Value edit_design_definition() {
  const json edit = {{"additionalProperties", false},
                     {"properties",
                      {{"control", {{"type", "string"}}},
                       {"value", {{"type", {"string", "number", "boolean", "null"}}}}}},
                     {"required", {"control", "value"}},
                     {"type", "object"}};
  const json properties = {{"edits", {{"items", edit}, {"type", "array"}}},
                           {"revision", {{"type", "string"}}},
                           {"target", {{"type", "string"}}}};
  return function("edit_design",
                  "Apply related design controls in order as one undo step. Copy target, revision "
                  "and control IDs "
                  "from inspect_design. Null clears an override or invokes a button.",
                  json_text::from_nlohmann(properties), {"target", "revision", "edits"});
}

std::expected<std::string, std::string> run(std::string_view name, const nlohmann::json& arguments,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            engine::Engine* engine,
                                            std::map<std::uint64_t, platform::Picked>* picked) {
  (void)arguments, (void)studio, (void)editor, (void)engine, (void)picked;
  return std::unexpected(std::string(name) + " is not available in this build");
}

}  // namespace tessarine::inspector::design
