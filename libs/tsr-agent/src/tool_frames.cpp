/*
 * Builds the message that answers a tool call: role "tool", the call's id, and a content array
 * with the text part first and then one image part per picture, inlined as a base64 data URL
 * labelled PNG.
 */
#include "tsr_agent/tool_frames.hpp"

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "json_text/nlohmann.hpp"

namespace tsr_agent::scripting {

json_text::Value tool_frames(std::string_view call_id, std::string_view text,
                             const std::vector<std::vector<std::uint8_t>>& pictures) {
  using nlohmann::json;
  json content = json::array();
  content.push_back(json{{"type", "text"}, {"text", text}});
  for (const auto& png : pictures)
    content.push_back(
        json{{"type", "image_url"},
             {"image_url", json{{"url", "data:image/png;base64," + common::base64_encode(png)}}}});
  return json_text::from_nlohmann(
      json{{"role", "tool"}, {"tool_call_id", call_id}, {"content", std::move(content)}});
}

}  // namespace tsr_agent::scripting
