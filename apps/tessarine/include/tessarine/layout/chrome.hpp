// Chrome updates: the one place that turns the front document's session,
// the chrome record and the stage into the texts of every label, the
// selected and disabled states of every stateful button, the visibility of
// conditionally shown nodes and the colours of the status text. Nodes are
// found by their markers; every write compares first, so an idle frame
// marks nothing changed. A plain status message expires 4 s after it was
// set; an error stays.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::layout::chrome {

// At most n characters: longer texts keep n − 1, lose trailing whitespace
// and end in "…".
std::string truncate(std::string_view text, std::size_t n);

// The number of element builds of a slide.
std::size_t build_count(const state::Studio& studio, const tsr_model::deck::Slide& slide);

// A plain status set at `set_at` has expired at `now`: more than 4 s old.
bool status_expired(std::chrono::steady_clock::time_point set_at,
                    std::chrono::steady_clock::time_point now);

// What the texts of one frame are made from.
struct Ctx {
  const state::Studio* studio = nullptr;
  const tsr_blocks::Editor* editor = nullptr;
  const Chrome* chrome = nullptr;
  std::string_view status;
  // The active editor view's vim switch and mode label, and whether it
  // takes keyboard input now.
  bool vim = false;
  std::string vim_mode;
  bool takes_input = false;
  std::size_t issues = 0;
  float zoom = 1;
  bool fit = true;  // the stage fits the slide (no zoom asked for)
  bool build_controls = false;  // the preview shows build controls for the slide's steps
  bool spatial_view = false;    // the preview's 3D view flag
  bool animate_background = false;  // the preview's animate-background flag
  bool procedural = false;  // the converted current slide has a procedural background
  bool cropping = false;    // an on-stage crop is under way
  bool keyframes = false;   // the keyframe dock is open

  // Worked out once a frame by `prepare` (and by it alone).
  bool has_steps = false;  // the current slide has build steps
  bool spatial = false;    // the deck is arranged in space
  bool view_3d = false;    // spatial, and the preview shows it in 3D
  bool dirty = false;      // the document has unsaved changes
  void prepare();

  // The display text of a label kind with its flag.
  std::string text(LblKind kind, bool flag) const;
  // The rule of a visibility kind.
  bool visible(VisKind kind, bool flag) const;
  // (selected, disabled) of a button.
  std::pair<bool, bool> button(const Btn& btn) const;
};

// Chrome phase, every frame (exclusive): see the top of this file.
struct ChromeMemory {
  std::optional<std::size_t> issues;
  // The plain status being timed (by when it was set) and the app time it
  // was first seen at: it ages in app time, so a status set while the first
  // frames are still being prepared is not gone before it is shown, and a
  // fixed-step run sees it for its four seconds of frames.
  std::optional<std::chrono::steady_clock::time_point> status_set_at;
  double status_seen_at = 0.0;
};
void update_chrome(ecs::World& world, ecs::Local<ChromeMemory> memory);

// Chrome phase: the context icon ("layers" in a group, the current
// element's kind, else "cursor") in every `ContextIcon` holder.
struct IconMemory {
  std::optional<std::string> icon;
};
void update_context_icon(ecs::World& world, ecs::Local<IconMemory> memory);

}  // namespace tessarine::layout::chrome
