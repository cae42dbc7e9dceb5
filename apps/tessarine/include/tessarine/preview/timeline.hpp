// The timeline row under the live preview: a "Start" chip for nothing
// built, then per build step a connector and one chip per thing the step
// does (its video, its code cues, its builds), numbered by step. A click on
// a chip shows that step's builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/code_strip.hpp"

namespace tessarine::preview {

struct Playback;

// What the row was last built from.
struct TimelineKey {
  std::uint64_t session = 0;
  std::optional<std::uint64_t> slide;
  std::vector<std::vector<std::string>> labels;  // one list per step
  std::uint32_t step = 0;
  friend bool operator==(const TimelineKey&, const TimelineKey&) = default;
};
struct TimelineMemo {
  std::optional<TimelineKey> key;
  // While the Code Animations sheet is open: the strip shown and its cache.
  std::optional<code_strip::Strip> strip;
  bool strip_mode = false;
  code_strip::StripCache cache;
};

// A chip: which build step it shows.
struct TimelineChip {
  static constexpr const char* ecs_type_name = "tessarine::preview::TimelineChip";
  std::uint32_t step = 0;
};

// Per step, in order: "Play Video" when it starts a video, each code cue's
// label, each build's effect title.
std::vector<std::vector<std::string>> step_labels(const Playback& playback);
// "Nothing built yet" for step 0, else "Show build {n}".
std::string chip_tooltip(std::uint32_t step);
// One chip under `parent`, with an optional badge (the step number, or "+"
// for a further part of the same step).
ecs::Entity chip(ecs::World& world, ecs::Entity parent, std::optional<std::string> badge,
                 std::string label, bool current, bool past, std::uint32_t step);
// Chrome phase: rebuilds the row when the session, the slide, the labels or
// the step changed; empties it while the slide shows no build controls.
// While the Code Animations sheet is open the row holds the code step strip
// instead (rebuilt when its value changes), or nothing without one.
void update_timeline(ecs::World& world, ecs::Local<TimelineMemo> memory);

// The preview's playback (one for the application until windows keep their
// own) and the timeline row.
class PreviewPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::preview::PreviewPlugin"; }
};

}  // namespace tessarine::preview
