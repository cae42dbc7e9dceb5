// The agent's scripting tools: in scripting mode the agent searches the
// script API, lists, reads, checks, writes, edits and test-runs the deck's
// presentation scripts. `run` is their one entry: it routes each call,
// guards writes against a deck that changed and runs check_script,
// write_script and test_script itself (the others are the scripting
// catalogue's). Checks and test runs work on a `Converted`: a small copy of
// the owner's slide and its neighbours as the presentation would show them,
// so nothing of the document changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "json_text/value.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props/target.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_script/check.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/runner.hpp"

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

namespace tessarine::agent::scripting {

using tsr_model::props::Owner;

// A scripting tool's answer: a text, with the slides to render as frames
// for test_script, or a design tool's receipt handed through.
struct Answer {
  std::string text;
  std::vector<deck_model::Slide> frames;
  std::optional<workspace::ToolResult> design;
};

std::expected<Answer, std::string> run(const tsr_cloud_client::cloud::ToolCall& call,
                                       workspace::Target target, workspace::Rev expected,
                                       std::uint64_t current_slide, state::Studio& studio,
                                       tsr_blocks::Editor& editor, engine::Engine* engine,
                                       workspace::Tools& tools, workspace::Context& context);

// The scripting-mode tool list, over the workspace's own definitions.
std::vector<json_text::Value> definitions();
// The panel's step for a call; never fails.
workspace::ToolDescription describe(const tsr_cloud_client::cloud::ToolCall& call,
                                    std::uint64_t deck, std::uint64_t slide,
                                    const state::Studio& studio, const tsr_blocks::Editor& editor);

// The scripting snapshot of one call.
class Converted {
 public:
  static std::expected<Converted, std::string> create(const Owner& owner,
                                                      std::uint64_t current_slide,
                                                      const state::Studio& studio,
                                                      const tsr_blocks::Editor& editor,
                                                      engine::Engine& engine);

  // The owner a script is checked against.
  Owner owner(const Owner& target, const tsr_model::scripts::TriggerSpec& trigger,
              std::string_view source) const;
  tsr_script::check::Report check(std::string_view source, const Owner& owner,
                                  const tsr_model::scripts::TriggerSpec& trigger,
                                  std::string_view params);
  // Converts the static slides again whose script property overrides
  // changed since the last call with the same memo.
  void refresh(const tsr_script::overlay::Overlay& overlay, tsr_script::runner::StaticHost& host,
               std::map<std::uint64_t, tsr_script::overlay::PropOverrides>& memo);

  std::optional<std::uint64_t> default_element;
  tsr_script::runner::StaticHost host;
  tsr_model::deck::Deck deck;
  // The owner's slide, by id.
  std::uint64_t slide = 0;

 private:
  Converted(const state::Studio& studio, const tsr_blocks::Editor& editor, engine::Engine& engine)
      : studio_(&studio), editor_(&editor), engine_(&engine) {}
  // The slide posed for its place: earlier slides with every build done.
  void place(tsr_script::runner::StaticSlide& shown, const tsr_model::deck::Slide& slide,
             const tsr_model::props::Props& props, bool earlier);

  const state::Studio* studio_;
  const tsr_blocks::Editor* editor_;
  engine::Engine* engine_;
  // The deck slide of each static slide, in host order.
  std::vector<std::size_t> slides_;
};

// An object with ok, diagnostics, trace, operations and log.
nlohmann::json report_json(const tsr_script::check::Report& report);
// The first 40 lines and "… N more lines" for the rest.
std::vector<std::string> clip(std::span<const std::string> lines);

std::expected<Answer, std::string> test_script(const json_text::Value& args,
                                               const nlohmann::json& arguments,
                                               std::uint64_t current_slide, state::Studio& studio,
                                               tsr_blocks::Editor& editor, engine::Engine& engine);
// The event a test fires and its target.
std::pair<tsr_script::events::Event, std::optional<std::uint64_t>> test_event(
    const Owner& owner, const tsr_model::scripts::TriggerSpec& trigger,
    const tsr_deck::SlideMap& map, const nlohmann::json& arguments);
// The slide as shown at that time, with the script writes applied.
deck_model::Slide shown(const tsr_script::runner::StaticSlide& slide,
                        const tsr_script::runner::Runner& runner, double time);

}  // namespace tessarine::agent::scripting
