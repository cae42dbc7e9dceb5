// Rehearsal of the slide's click timing: with the dock's "Build Preview" on,
// the preview's build clock follows the dock's playhead over the click
// schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tsr_deck/pose.hpp"

namespace tessarine::state {
class Studio;
}
namespace tessarine::keyframes {
struct KeyframeView;
}
namespace tessarine::preview {
struct Playback;
}

namespace tessarine::keyframes::rehearsal {

// Each click's start in seconds.
std::vector<float> click_seconds(std::span<const dock::clips::Click> clicks);
// The build clock standing at the frame over the first `steps` clicks.
tsr_deck::pose::BuildClock clock_at(const state::Studio& studio, std::size_t steps, double frame);
// Where the last click ends; none without clicks.
std::optional<std::uint32_t> end_frame(const state::Studio& studio);
// The dump's rehearsal line.
std::string describe(const state::Studio& studio, const KeyframeView& view);
// Drives or releases the preview's build clock.
void apply_to(const KeyframeView& view, const state::Studio& studio, preview::Playback& playback);
void apply(ecs::World& world);

}  // namespace tessarine::keyframes::rehearsal
