// Typed readers and value builders for the curve records, shared by the
// curve and the track payload readers of this library.
#pragma once

#include <nlohmann/json.hpp>

#include "json_text/reader.hpp"
#include "tsr_model/keyframes/curve_json.hpp"

namespace json_text {

template <>
struct Read<deck_anim::types::KeyframeInterpolation> {
  static Result<deck_anim::types::KeyframeInterpolation> read(const Reader& r, const Value& v);
};
template <>
struct Read<deck_anim::types::ControlOffset> {
  static Result<deck_anim::types::ControlOffset> read(const Reader& r, const Value& v);
};
template <>
struct Read<deck_anim::handles::CurveHandleMode> {
  static Result<deck_anim::handles::CurveHandleMode> read(const Reader& r, const Value& v);
};
template <>
struct Read<deck_anim::types::EasingFunction> {
  static Result<deck_anim::types::EasingFunction> read(const Reader& r, const Value& v);
};
template <>
struct Read<deck_anim::types::EasingMode> {
  static Result<deck_anim::types::EasingMode> read(const Reader& r, const Value& v);
};

}  // namespace json_text

namespace tsr_model::keyframes::detail {

// How stored data is read: values parsed beforehand, the last of repeated
// members winning, errors without positions.
inline json_text::Reader stored_reader() {
  return json_text::Reader(json_text::ReadOptions{json_text::Duplicates::LastWins, json_text::Positions::Omit});
}

nlohmann::json interpolation_value(const KeyframeInterpolation& interpolation);
nlohmann::json control_offset_value(const ControlOffset& offset);

}  // namespace tsr_model::keyframes::detail
