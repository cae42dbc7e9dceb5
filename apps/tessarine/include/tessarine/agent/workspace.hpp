// The agent's tool workspace: the one door through which design-mode tool
// calls read and change the open deck. It parses a call's arguments, guards
// changing calls (the deck, editing access, the revision the agent last
// read, an open gesture), dispatches by tool name, answers with sorted
// compact JSON receipts and keeps the agent's own undo steps. It renders,
// generates and shows nothing itself: those requests go back to the agent
// session as `ToolResult` forms.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "tessarine/agent/workspace/content.hpp"
#include "tessarine/agent/workspace/history.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/tools.hpp"
#include "tsr_cloud_client/effort.hpp"
#include "tsr_model/deck.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tsr_cloud_client::cloud {
struct ToolCall;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}

namespace tessarine::agent::workspace::view {
class View;
}

namespace tessarine::agent::workspace {

using tsr_agent::tools::Target;

// A text for the agent: usually a compact JSON receipt.
struct Text {
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
// Show the open dialog, then run the call again with the file under `index`.
struct Pick {
  std::uint64_t index = 0;
  platform::Ask ask = platform::Ask::Image;
  friend bool operator==(const Pick&, const Pick&) = default;
};
// Look at the slide.
struct Render {
  std::uint64_t deck = 0;
  std::uint64_t slide = 0;
  friend bool operator==(const Render&, const Render&) = default;
};
// Generate artwork: 1 picture, 2 video, 3 vector, 4 animated vector.
struct Artwork {
  std::string prompt;
  std::uint64_t deck = 0;
  std::uint64_t slide = 0;
  std::uint8_t output = 1;
  friend bool operator==(const Artwork&, const Artwork&) = default;
};

struct ToolResult {
  std::variant<Text, Pick, Render, Artwork> value;
  const Text* text() const { return std::get_if<Text>(&value); }
  friend bool operator==(const ToolResult&, const ToolResult&) = default;
};

// A result or the error sentence the agent is shown.
using Outcome = std::expected<ToolResult, std::string>;

using PickedFiles = std::map<std::uint64_t, platform::Picked>;

// What a call hands through to the tools that need it. The scripting runner
// hands empty picked files and no engine.
struct Context {
  PickedFiles* picked = nullptr;
  engine::Engine* engine = nullptr;
  // The document window's view; none for the scripting runner.
  view::View* view = nullptr;
};

// The deck revision pair: (block editor revision, property revision).
using Rev = std::pair<std::uint64_t, std::uint64_t>;
Rev rev(const state::Studio& studio, const tsr_blocks::Editor& editor);

class Tools {
 public:
  history::History history;
  content::Clipboard clipboard;

  Outcome run(const tsr_cloud_client::cloud::ToolCall& call, Target target, Rev expected,
              state::Studio& studio, tsr_blocks::Editor& editor, Context& context);
  // The dispatcher behind `run`; applies no guard of its own.
  Outcome execute(std::string_view name, const nlohmann::json& arguments, std::uint64_t deck,
                  std::uint64_t slide, state::Studio& studio, tsr_blocks::Editor& editor,
                  Context& context);
  // Records what a changing call did since `before` as one agent step.
  void record_edit(const history::Mark& before, state::Studio& studio, tsr_blocks::Editor& editor);
};

// A fresh workspace and no picked files for one call, then dropped.
Outcome run(const tsr_cloud_client::cloud::ToolCall& call, Target target, Rev expected,
            state::Studio& studio, tsr_blocks::Editor& editor, engine::Engine* engine);

// The guard of changing calls; on success the user's typing step is closed.
std::expected<void, std::string> check_edit(state::Studio& studio, tsr_blocks::Editor& editor,
                                            Rev expected);
void close_typing_step(tsr_blocks::Editor& editor);
bool mutates(std::string_view name, const nlohmann::json& arguments);

// --- Argument readers. A missing key, or any key of arguments that are not
// an object, reads as null.
std::expected<std::string, std::string> required_text(const nlohmann::json& arguments,
                                                      std::string_view key);
std::expected<std::uint64_t, std::string> id(const nlohmann::json& arguments, std::string_view key);
std::expected<std::optional<std::uint64_t>, std::string> optional_id(
    const nlohmann::json& arguments, std::string_view key);
std::optional<std::uint64_t> parse_id(const nlohmann::json& value);
std::expected<tsr_model::deck::Slide, std::string> slide_id(const nlohmann::json& arguments,
                                                            std::string_view key,
                                                            std::uint64_t deck,
                                                            const state::Studio& studio,
                                                            const tsr_blocks::Editor& editor);
std::expected<std::string, std::string> line(std::string_view text);
std::string clip_receipt_text(std::string_view text);
std::expected<std::string, std::string> svg_path(const tsr_blocks::Editor& editor,
                                                 std::uint64_t block);
// The member, or null.
const nlohmann::json& member(const nlohmann::json& arguments, std::string_view key);

// --- Reading
std::string outline(const state::Studio& studio, const tsr_blocks::Editor& editor);
std::expected<std::string, std::string> read_slide(std::uint64_t deck, std::uint64_t slide,
                                                   const state::Studio& studio,
                                                   const tsr_blocks::Editor& editor);
std::expected<std::string, std::string> selected_context(const state::Studio& studio,
                                                         const tsr_blocks::Editor& editor);

// --- Artwork
struct Art {
  std::vector<std::uint8_t> bytes;
  std::string extension;  // "mp4" for a video; a picture extension otherwise
};
// A new block at the end of the slide: a Paragraph with a video embed for
// "mp4", else an Image block.
std::expected<void, std::string> insert_art(std::uint64_t deck, std::uint64_t slide,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            const Art& art);
// The saved effort of the mode when offered, else the lowest offered one.
std::optional<tsr_cloud_client::Effort> generation_effort(
    const tsr_agent::Preferences& preferences, tsr_agent::Mode mode,
    std::span<const tsr_cloud_client::Effort> offered);

// --- Tool list and transcript
inline constexpr std::string_view kSvgGuidance =
    "Use standalone, script-free SVG with a viewBox. For motion, use SMIL <animate> or "
    "<animateTransform> "
    "with dur and either from/to or values.";
std::vector<json_text::Value> definitions();

struct ToolDescription {
  std::string title;
  std::string detail;
  bool mutating = false;
  friend bool operator==(const ToolDescription&, const ToolDescription&) = default;
};
// Never fails: argument text that is not JSON reads as null arguments.
ToolDescription describe(const tsr_cloud_client::cloud::ToolCall& call, std::uint64_t deck,
                         std::uint64_t slide, const state::Studio& studio,
                         const tsr_blocks::Editor& editor);

}  // namespace tessarine::agent::workspace
