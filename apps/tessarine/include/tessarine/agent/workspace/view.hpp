// The agent's view of a document window for one tool call (control_view):
// the stage aids, the editor preview, a running presentation and the
// commands that must reach the rest of the application afterwards. It owns
// nothing; it refers to the window's state for the length of the call. A
// view without a command buffer belongs to a window that is not the active
// one and runs only what needs no live window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_app_commands/command.hpp"

namespace ecs {
class World;
}
namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::layout {
struct Chrome;
}
namespace tessarine::preview {
struct Playback;
}
namespace tessarine::engine {
struct Presenting;
}
namespace tessarine::keyframes {
struct KeyframeView;
}
namespace tsr_app_commands::walkthrough {
struct CodeCommand;
}

namespace tessarine::agent::workspace::view {

using Commands = std::vector<tsr_app_commands::command::Command>;

class View {
 public:
  View(layout::Chrome& chrome, preview::Playback& playback, engine::Presenting* presenting,
       tessarine::keyframes::KeyframeView* keyframes, Commands* commands)
      : chrome_(chrome),
        playback_(playback),
        presenting_(presenting),
        keyframes_(keyframes),
        commands_(commands) {}

  // One control_view call: the status object or a small request answer as
  // JSON text, or the error sentence.
  std::expected<std::string, std::string> run(const nlohmann::json& arguments,
                                              state::Studio& studio, tsr_blocks::Editor& editor);
  // Previews one walkthrough command of the code element on the slide at
  // that index on the stage: the step's outcome text, or the error.
  std::expected<std::string, std::string> walkthrough(
      std::size_t slide, std::uint64_t element,
      const tsr_app_commands::walkthrough::CodeCommand& command, state::Studio& studio,
      tsr_blocks::Editor& editor);

 private:
  std::string status(const state::Studio& studio) const;
  std::expected<std::string, std::string> select(const nlohmann::json& arguments,
                                                 state::Studio& studio, tsr_blocks::Editor& editor);
  std::expected<std::string, std::string> present(std::string_view action,
                                                  const nlohmann::json& arguments,
                                                  state::Studio& studio);

  layout::Chrome& chrome_;
  preview::Playback& playback_;
  engine::Presenting* presenting_;
  tessarine::keyframes::KeyframeView* keyframes_;
  Commands* commands_;
};

// The view of the active window, over the world's live resources.
class LiveView {
 public:
  // Fails with the name of a required resource that is missing.
  static std::expected<LiveView, std::string> fetch(ecs::World& world);
  // Marks the chrome, the preview, a running presentation and the keyframe
  // timeline changed.
  View view(Commands& buffer);
  // Writes the collected commands in order, as one batch.
  void send(Commands& buffer);

 private:
  explicit LiveView(ecs::World& world) : world_(&world) {}
  ecs::World* world_;
};

// The view of a window that is not the active one, over its saved state.
View kept(layout::Chrome& chrome, preview::Playback& playback, tessarine::keyframes::KeyframeView* keyframes);

// The preview's build steps of the current slide, recomputed.
void refresh_steps(preview::Playback& playback, const state::Studio& studio);
// One guide list: none for no change; "clear_guides" gives an empty one.
std::expected<std::optional<std::vector<float>>, std::string> coordinates(
    const nlohmann::json& arguments, std::string_view key, bool clear, float limit);

}  // namespace tessarine::agent::workspace::view
