// The design tools inspect_design and edit_design: their definitions as the
// model is offered them, and their entry. The design catalogue and its edit
// operations are not part of this build yet, so the entry answers that the
// tool is unavailable.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "json_text/value.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}

namespace tessarine::inspector::design {

// {"function": {"description", "name", "parameters", "strict": true},
// "type": "function"}, the parameters an object schema without additional
// properties.
json_text::Value function(std::string_view name, std::string_view description,
                          json_text::Value properties, const std::string (&required)[3]);
json_text::Value inspect_design_definition();
json_text::Value edit_design_definition();

std::expected<std::string, std::string> run(std::string_view name, const nlohmann::json& arguments,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            engine::Engine* engine,
                                            std::map<std::uint64_t, platform::Picked>* picked);

}  // namespace tessarine::inspector::design
