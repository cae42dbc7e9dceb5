// Shared helpers of sampling an animation: directions, origins and the
// bounce curve. The pose sampler itself is not here yet (see docs/gaps.md).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tsr_model::anim {

struct Anim;
using Vec2 = std::array<float, 2>;

// Half extents from the centre; positive y is downwards.
Vec2 origin_vec(std::string_view origin);
// Named directions, else a vector text; anything unreadable is "left".
Vec2 direction_vector(std::string_view direction);
// "x,y" normalised; nothing without a comma or for a zero or infinite length.
std::optional<Vec2> parse_direction_vector(std::string_view text);
// Progress 0 to 1 within the current run of a non-letter emphasis at local
// time t; nothing when at rest (not started, all runs done, or no duration).
std::optional<float> emphasis_progress(const Anim& anim, float t);
// Ease-out bounce.
float bounce(float x);

}  // namespace tsr_model::anim
