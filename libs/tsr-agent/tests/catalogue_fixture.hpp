// The two design-control definitions the application hands the catalogue,
// built as it builds them, and the SVG guidance it passes.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "json_text/nlohmann.hpp"

namespace tsr_agent_test {

inline constexpr std::string_view kSvgGuidance =
    "Use standalone, script-free SVG with a viewBox. For motion, use SMIL <animate> or "
    "<animateTransform> with dur and either from/to or values.";

inline json_text::Value inspect_design() {
  using nlohmann::json;
  return json_text::from_nlohmann(json{
      {"type", "function"},
      {"function",
       {{"name", "inspect_design"},
        {"description",
         "Discover design controls and current values. Use words or a section name, blank for "
         "sections, or 'choices FIELD filter' for picker values. Start each new query at page 0."},
        {"strict", true},
        {"parameters",
         {{"type", "object"},
          {"additionalProperties", false},
          {"properties",
           {{"target",
             {{"type", "string"},
              {"description",
               "deck, slide:ID, element:ID, elements:ID,ID, layers:ID,ID, group:ID, "
               "image:embedID, or selection"}}},
            {"query", {{"type", "string"}}},
            {"page", {{"type", json::array({"integer", "null"})}}}}},
          {"required", json::array({"target", "query", "page"})}}}}}});
}

inline json_text::Value edit_design() {
  using nlohmann::json;
  const json edit = {
      {"type", "object"},
      {"additionalProperties", false},
      {"properties",
       {{"control", {{"type", "string"}}},
        {"value", {{"type", json::array({"string", "number", "boolean", "null"})}}}}},
      {"required", json::array({"control", "value"})}};
  return json_text::from_nlohmann(
      json{{"type", "function"},
           {"function",
            {{"name", "edit_design"},
             {"description",
              "Apply related design controls in order as one undo step. Copy target, revision and "
              "control IDs from inspect_design. Null clears an override or invokes a button."},
             {"strict", true},
             {"parameters",
              {{"type", "object"},
               {"additionalProperties", false},
               {"properties",
                {{"target", {{"type", "string"}}},
                 {"revision", {{"type", "string"}}},
                 {"edits", {{"type", "array"}, {"items", edit}}}}},
               {"required", json::array({"target", "revision", "edits"})}}}}}});
}

}  // namespace tsr_agent_test
