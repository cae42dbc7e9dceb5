// The Bézier handle editor: what a handle mode, or a handle dragged on one
// side of a key, does to the segments on either side of it. The result is a
// list of (key time, new interpolation) pairs; applying them is the caller's
// business (AnimationChannel::set_handle_mode does it for a channel).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "deck_anim/handle_mode.hpp"
#include "deck_anim/types.hpp"

namespace deck_anim::handles {

using Edit = std::pair<double, types::KeyframeInterpolation>;

// For the key at index: outgoing picks its outgoing handle, else its
// incoming one; requested is the handle asked for on that side. Edited
// segments become Bézier segments with explicit handles.
std::vector<Edit> edits(std::span<const types::Keyframe> keys, std::size_t index, CurveHandleMode mode,
                        bool outgoing, std::optional<types::ControlOffset> requested);

}  // namespace deck_anim::handles
