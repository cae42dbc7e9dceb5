// The editor's script preview: while the live preview plays the current
// slide (its builds, one soloed build, a held build step or the scripts'
// own clock), the slide's scripts run against that one slide with a static
// host, and what they write is drawn onto the preview slide. The script
// editor can queue an unsaved draft of one script, which then runs in place
// of the stored one. `prepare` (re)builds the run whenever anything it
// depends on changed; `run` moves it one frame on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/scripting/host.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_script/events.hpp"
#include "tsr_script/runner.hpp"

namespace tessarine::preview {
struct Playback;
}
namespace tsr_document_session {
struct SessionState;
}

namespace tessarine::scripting::preview {

// The script editor's unsaved version of one script.
struct DraftScript {
  tsr_model::props::Owner owner;
  std::optional<tsr_model::scripts::TriggerSpec> trigger;
  std::string source;
  std::uint64_t item = 0;
  friend bool operator==(const DraftScript&, const DraftScript&) = default;
};

// The document a run was made for: session id and the two revisions.
struct Stamp {
  std::uint64_t session = 0;
  std::uint64_t props = 0;
  std::uint64_t blocks = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Everything a run depends on; any change builds it anew.
struct RunKey {
  std::optional<DraftScript> draft;
  std::optional<std::pair<std::uint64_t, tsr_model::anim::Phase>> build;
  std::uint64_t generation = 0;
  std::uint64_t slide = 0;
  Stamp stamp;
  std::optional<engine::ConversionKey> conversion;
  friend bool operator==(const RunKey&, const RunKey&) = default;
};

struct Run {
  tsr_script::runner::StaticHost host;
  // The slide converted again under the scripts' property overrides.
  std::optional<std::pair<deck_model::Slide, std::vector<tsr_model::anim::Step>>> reconverted;
  tsr_script::overlay::PropOverrides overrides;
  std::optional<tsr_script::events::Moment> last;
  std::vector<host::SceneCommand> commands;
  tsr_script::runner::Runner runner;
  // The preview camera does not look at the current slide: the run leaves
  // the preview alone.
  bool off_view = false;

  // The slide the scripts act on this frame.
  deck_model::Slide posed(const deck_model::Slide& surface, const tessarine::preview::Playback& playback) const;
};

class PreviewScripts {
 public:
  static constexpr const char* ecs_type_name = "tessarine::scripting::preview::PreviewScripts";

  std::optional<Stamp> key;
  std::optional<std::uint64_t> requested;
  // Empty: the preview is off; a key without a run: no enabled scripts.
  std::optional<std::pair<RunKey, std::optional<Run>>> active;
  std::optional<DraftScript> pending;
  std::vector<tsr_script::runner::ScriptError> errors;

  void queue_draft(DraftScript draft, std::uint64_t generation);
  Run* active_mut();
  std::string describe() const;
};

// The steps the preview's timeline is built from: all of them, or, for a
// previewed build, one step holding nothing but that build from its start
// over all of its element's parts.
std::vector<tsr_model::anim::Step> preview_steps(std::span<const tsr_model::anim::Step> steps,
                                                 std::optional<std::uint64_t> build,
                                                 std::optional<tsr_model::anim::Phase> phase);

// The deck warning of a preview error, marked when it comes from the draft.
tsr_deck::Warning preview_warning(const tsr_script::runner::ScriptError& error, std::size_t slide_index,
                                  const std::optional<DraftScript>& draft,
                                  const tsr_document_session::SessionState& state);

// The slide's scripts as the presentation collects them, with the draft
// (when given) in place of the script it edits.
std::vector<tsr_script::runner::ScriptSource> preview_sources(const tsr_document_session::SessionState& state,
                                                              const tsr_model::deck::Slide& slide,
                                                              const std::optional<DraftScript>& draft);

// The systems, in the preview phase: `prepare` after the live preview's
// update, `run` after the scene bridge's preview snapshot.
void prepare(ecs::World& world);
void run(ecs::World& world);

}  // namespace tessarine::scripting::preview
