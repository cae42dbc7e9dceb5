// The JSON forms of curves: an interpolation is an object with one selector
// member ("hold", "linear", "bezier", "ease", "spring", "steps",
// "cssBezier") whose value holds that curve's numbers; handle offsets are
// {"dt", "dv"} and handle modes, easing functions and modes are their names.
// Readers take JSON text, read it like an already parsed value (a repeated
// member counts once, the last value winning) and return the reader's error
// text or one of the curve checks' sentences. Writers give the canonical
// compact form with members in byte order.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "deck_anim/handle_mode.hpp"
#include "deck_anim/types.hpp"

namespace tsr_model::keyframes {

using deck_anim::handles::CurveHandleMode;
using deck_anim::types::ControlOffset;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;

std::expected<KeyframeInterpolation, std::string> interpolation_from_json(std::string_view text);
std::expected<ControlOffset, std::string> control_offset_from_json(std::string_view text);
std::expected<CurveHandleMode, std::string> handle_mode_from_json(std::string_view text);
std::expected<EasingFunction, std::string> easing_function_from_json(std::string_view text);
std::expected<EasingMode, std::string> easing_mode_from_json(std::string_view text);

std::string interpolation_to_json(const KeyframeInterpolation& interpolation);
std::string control_offset_to_json(const ControlOffset& offset);
std::string handle_mode_to_json(CurveHandleMode mode);

}  // namespace tsr_model::keyframes
