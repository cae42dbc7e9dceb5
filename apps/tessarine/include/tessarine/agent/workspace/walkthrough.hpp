// The agent's code walkthrough tool, code_walkthrough: reads the steps and
// marks of one code element, edits them with the code-steps editor's own
// commands (run on scratch copies of the store and the blocks, so a refused
// edit changes nothing and a successful one commits properties only) and
// previews a state of the walkthrough on the stage.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::agent::workspace::view {
class View;
}

namespace tessarine::agent::workspace::walkthrough {

std::expected<std::string, std::string> run(const nlohmann::json& arguments, state::Studio& studio,
                                            tsr_blocks::Editor& editor, view::View* view);

// The code-steps outcome as an answer: a text without the error flag is
// the answer, with it the error; no outcome is an error of its own.
std::expected<std::string, std::string> status(
    const std::optional<std::pair<std::string, bool>>& said);

}  // namespace tessarine::agent::workspace::walkthrough
