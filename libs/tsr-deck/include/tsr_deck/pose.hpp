// Playing a slide's builds: the clock that counts click steps during
// playback, the snapshot of it that posing reads, the pose of one element
// part at that snapshot, and applying those poses to a converted slide.
// Everything is a plain value on times the caller passes.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/layer.hpp"
#include "tsr_deck/code_motion.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/pose.hpp"

namespace tsr_deck::pose {

inline constexpr float kFinished = std::numeric_limits<float>::infinity();

struct BuildState;

struct Preview {
  std::uint64_t element = 0;
  tsr_model::anim::Phase phase = tsr_model::anim::Phase::In;
  float time = 0;
  friend bool operator==(const Preview&, const Preview&) = default;
};

struct BuildClock {
  // How long before the current step's start each earlier step started;
  // missing entries are infinitely old.
  std::vector<float> ages;
  std::uint32_t step = 0;    // steps started; 0: none
  float time = kFinished;    // seconds since the current step started
  bool backward_ = false;    // right after a retreat

  void hold(std::uint32_t step_count);
  void advance();
  void retreat();
  bool backward() const { return backward_; }
  // The clock standing at `t` on a slide whose steps start at `starts`
  // (ascending); a start equal to `t` has started.
  static BuildClock seek(std::span<const float> starts, float t);
  BuildState state(std::span<const tsr_model::anim::Step> steps, std::optional<Preview> preview) const;
  friend bool operator==(const BuildClock&, const BuildClock&) = default;
};

// A short-lived snapshot that borrows the slide's steps and the clock's ages.
struct BuildState {
  std::uint32_t direction = 0;  // 0 forward, 1 backward
  float reverse = 0;            // seconds since the retreat, when backward
  std::optional<Preview> preview;
  std::span<const tsr_model::anim::Step> steps;
  std::span<const float> ages;
  std::uint32_t step = 0;
  float time = kFinished;

  static BuildState at(std::span<const tsr_model::anim::Step> steps, std::uint32_t step, float time);
  // Where code walkthroughs stand: every step's walkthrough cues as
  // builds, with the steps started, the time and the ages as they are.
  code_motion::BuildPosition position() const;
  // Some started step still runs a build that repeats forever.
  bool looping() const;
};

struct PartPose {
  std::vector<tsr_model::anim::Pose> emphasis;  // running emphasis, identity left out
  tsr_model::anim::Pose pose;                   // from build-in and build-out
  // The main pose first, then the emphasis poses.
  std::vector<tsr_model::anim::Pose> poses() const;
};

// Every component at rest: opacity 1, no offset, unit scales, no rotation,
// glow, origin, scramble, caret, look or letter motion.
bool is_identity(const tsr_model::anim::Pose& pose);

// Part 0 is the element as a whole.
PartPose build_pose(const BuildState& state, std::uint64_t element, std::uint32_t part);

// The effects a build look draws with, as (effect, parameters); `tint` is
// the colour of the tint look.
std::vector<std::pair<std::string, deck_model::EffectInstance::Params>> look_effects(
    const tsr_model::anim::Look& look, deck_model::Color tint);

// Letters and digits replaced by glyphs picked from `seed` and the position;
// the same seed and text always give the same result.
std::string scrambled(std::string_view text, deck_model::u128 seed);

// The layer with `id` anywhere under `layers`, and `frame` expressed in
// that layer's parent space.
std::optional<std::pair<const deck_model::Layer*, deck_model::Transform2d>> find_layer(
    const std::vector<deck_model::Layer>& layers, deck_model::LayerId id, deck_model::Transform2d frame);
// Inserts `layer`, placed in slide space, just under `target`, mapped into
// the target's parent space; false when the target is nowhere.
bool insert_before(std::vector<deck_model::Layer>& layers, deck_model::LayerId target, deck_model::Layer layer,
                   const deck_model::Transform2d& frame);

// Build poses, looks, glows and carets applied to a copy of the slide.
deck_model::Slide pose_slide(const deck_model::Slide& slide, const SlideMap& map, const BuildState& state);
// Every code walkthrough of the slide shown at its last moment, all of
// `steps` done, with that state's camera.
void apply_walkthroughs(deck_model::Slide& slide, const SlideMap& map,
                        std::span<const tsr_model::anim::Step> steps);
// `pose_slide`, then the code walkthroughs at the state, then what playback
// adds on top of it.
deck_model::Slide pose_builds(const deck_model::Slide& slide, const SlideMap& map, const BuildState& state,
                              bool still);

}  // namespace tsr_deck::pose
