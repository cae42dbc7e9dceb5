// The scripting tool catalogue and the example script library. In scripting
// mode the model keeps three design tools (read_slides and inspect_design
// to look at the deck, render_slide to see a slide), gains seven tools over
// the deck's Rhai scripts and the script API, and leaves with
// finish_scripting. The examples are short, complete scripts the model
// finds through script_api; each opens with a header of comment lines
// saying what it is ("// title: "), when it runs ("// when: ") and the
// parameters it takes ("// params: ").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"

namespace tsr_agent::scripting {

// The word of the script API's sixth kind, the 3D scene's members; the same
// in script_api's enum and description.
inline constexpr std::string_view kSceneKind = "scene";

// read_slides and inspect_design from the design catalogue, the seven
// scripting tools, every render_slide of the design catalogue, then
// finish_scripting. Entries are recognised only by "function" → "name".
std::vector<json_text::Value> definitions(std::vector<json_text::Value> design);

struct Example {
  std::string_view key;
  std::string_view source;
};
std::span<const Example> examples();

// The value of the first line of the source's leading comment lines that
// reads "// key: value" (spaces around allowed, the key exact); none past
// the first line that is not a comment.
std::optional<std::string> header(std::string_view source, std::string_view key);

}  // namespace tsr_agent::scripting
