// The tool list offered to the model and the transcript row of a call.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "tessarine/agent/workspace.hpp"
#include "tessarine/inspector/design.hpp"
#include "tessarine/state.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tessarine::agent::workspace {

using nlohmann::json;

// Hands the caller the agent's tool definitions and, separately, sums up a single tool call as a
// title, a mutating flag and a short detail. The summary is built in stages: a fixed table gives
// the title, the arguments then decide the flag, and the session and editor, both read-only here,
// turn a slide id into a position.
std::vector<json_text::Value> definitions() {
  return tsr_agent::tools::definitions(inspector::design::inspect_design_definition(),
                                       inspector::design::edit_design_definition(), kSvgGuidance);
}

ToolDescription describe(const tsr_cloud_client::cloud::ToolCall& call, std::uint64_t deck,
                         std::uint64_t slide, const state::Studio& studio,
                         const tsr_blocks::Editor& editor) {
  const std::string& name = call.function.name;
  json arguments = json::parse(call.function.arguments, nullptr, false);
  // The parse is told not to throw, so malformed text comes back as a discarded value; as null it
  // takes the same path as absent arguments.
  if (arguments.is_discarded()) arguments = nullptr;
  const json& action = member(arguments, "action");
  struct Row {
    std::string_view name;
    std::string_view title;
  };
  static constexpr Row kRows[] = {
      {"read_slides", "Read slides"},
      {"read_svg", "Read SVG"},
      {"edit_text", "Edit text"},
      {"set_text_link", "Edit text link"},
      {"write_slide", "Add slide"},
      {"write_svg", "Write SVG"},
      {"edit_content", "Edit content"},
      {"edit_keyframes", "Keyframes"},
      {"code_walkthrough", "Code walkthrough"},
      {"control_view", "Control view"},
      {"inspect_design", "Inspect design"},
      {"edit_design", "Edit design"},
      {"render_slide", "Look at slide"},
      {"generate_art", "Request artwork"},
  };
  const auto row = std::ranges::find(kRows, std::string_view(name), &Row::name);
  ToolDescription out;
  // A tool missing from the table gets its own name with spaces, so "foo_bar" shows as "foo bar",
  // and returns with the flag and detail at their defaults.
  if (row == std::end(kRows)) {
    out.title = name;
    std::ranges::replace(out.title, '_', ' ');
    return out;
  }
  out.title = row->title;
  if (name == "edit_keyframes") {
    // Only the exact string "read" counts as non-mutating; a missing or non-string action is
    // flagged as mutating.
    out.mutating = !(action.is_string() && action.get_ref<const std::string&>() == "read");
  } else {
    out.mutating = mutates(name, arguments);
  }
  const json& slide_arg = member(arguments, "slide_id");
  if (name == "read_slides" && slide_arg.is_null()) {
    out.detail = "Outline";
    return out;
  }
  std::uint64_t wanted = slide;
  if (slide_arg.is_number_unsigned()) wanted = slide_arg.get<std::uint64_t>();
  // If the slide can't be found the detail stays unset; otherwise the zero-based index 0 reads as
  // "Slide 1".
  if (const auto found = Target{deck, wanted}.slide_in(studio.session(), editor)) {
    out.detail = "Slide " + std::to_string(found->index + 1);
  }
  return out;
}

}  // namespace tessarine::agent::workspace
