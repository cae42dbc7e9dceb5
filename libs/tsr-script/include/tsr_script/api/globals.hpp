// The script API's global helper functions: vec2, vec3, quat_euler, rgb,
// rgba, hex, lerp, clamp, ease and noise. They are pure: none reads or
// writes the call's transaction.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "rhai/rhai.hpp"
#include "tsr_model/anim/easing.hpp"

namespace tsr_script::api {
struct Entry;
}

namespace tsr_script::api::globals {

using api::Entry;

rhai::Map map(const std::vector<std::pair<const char*, rhai::FLOAT>>& pairs);
// A colour channel given 0 to 255, as 0 to 1.
rhai::Result<rhai::FLOAT> byte(const rhai::Engine& engine, const rhai::Dynamic& value,
                               std::string_view name);
std::optional<tsr_model::anim::Easing> alias(std::string_view normalised);
// Case, "_" and camel case do not matter ("easeOutCubic" is "out-cubic").
rhai::Result<tsr_model::anim::Easing> easing(std::string_view name);
// Smooth value noise in [0, 1) on the integer lattice.
float noise(float x, float y);

// The ten entries of the global functions, in table order.
std::span<const Entry> entries();

}  // namespace tsr_script::api::globals
