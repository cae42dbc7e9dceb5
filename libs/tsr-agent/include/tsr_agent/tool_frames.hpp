// A tool's answer with pictures, in the chat-completions message form: the
// role "tool", the call's id and a content list of the text followed by
// each picture as a PNG data URL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"

namespace tsr_agent::scripting {

json_text::Value tool_frames(std::string_view call_id, std::string_view text,
                             const std::vector<std::vector<std::uint8_t>>& pictures);

}  // namespace tsr_agent::scripting
