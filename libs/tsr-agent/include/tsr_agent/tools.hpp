// The design tool catalogue: the function tools a language model may call
// while it works on the open deck, each a chat-completion tool definition
// ("type": "function", "function" with "name", "description" and the
// "parameters" schema). Building it reads no document and changes nothing;
// executing a call belongs to the agent workspace. Objects keep their
// members in ascending key order, so the same catalogue always writes the
// same bytes.
//
// The tool target pins tool calls to one open document and resolves the
// slide ids the tools take.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/value.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_document_session {
struct SessionState;
}

namespace tsr_agent::tools {

// One function tool with "additionalProperties": false and no "strict"
// member; properties and required are placed as they are.
json_text::Value tool_definition(std::string_view name, std::string_view description,
                                 json_text::Value properties, json_text::Value required);

// The fifteen tools in catalogue order. `inspect_design` and `edit_design`
// are placed at positions 2 and 5 unchanged; `svg_guidance` follows the
// fixed opening of the `write_svg` description.
std::vector<json_text::Value> all_definitions(json_text::Value inspect_design,
                                              json_text::Value edit_design,
                                              std::string_view svg_guidance);
// The catalogue every provider, role and selection gets: all of it.
std::vector<json_text::Value> definitions(json_text::Value inspect_design,
                                          json_text::Value edit_design,
                                          std::string_view svg_guidance);

inline constexpr std::string_view kOtherDeck = "The target belongs to another deck";
inline constexpr std::string_view kSlideRemoved = "The target slide was removed";

struct Target {
  std::uint64_t session = 0;  // the editor session's id
  std::uint64_t slide = 0;    // the slide's separator block id; 0 for none

  // The session's id and its current slide, or 0 without one.
  static Target capture(const tsr_document_session::SessionState& session);
  // The slide of the document with the target's id, by value; refused when
  // the session is another one or no slide has that id.
  std::expected<tsr_model::deck::Slide, std::string> slide_in(
      const tsr_document_session::SessionState& session, const tsr_blocks::Editor& editor) const;

  friend bool operator==(const Target&, const Target&) = default;
};

}  // namespace tsr_agent::tools
