// Readers of a slide's effective settings, shared by the slide layout's
// stages. A value of the wrong type counts as unset.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout::slide_values {

inline std::optional<tsr_model::props::PropValue> value(const tsr_model::props::Props& props, std::uint64_t slide,
                                                        std::string_view key) {
  return tsr_model::resolve::effective(props, tsr_model::props::Target::slide(slide), key, "slide").value;
}

inline std::optional<std::string> text(const std::optional<tsr_model::props::PropValue>& v) {
  if (!v) return std::nullopt;
  const auto s = v->as_str();
  return s ? std::optional(std::string(*s)) : std::nullopt;
}

inline std::optional<double> number(const std::optional<tsr_model::props::PropValue>& v) {
  if (!v) return std::nullopt;
  const auto n = v->as_f64();
  return n && std::isfinite(*n) ? n : std::nullopt;
}

inline std::optional<bool> flag(const std::optional<tsr_model::props::PropValue>& v) {
  return v ? v->as_bool() : std::nullopt;
}

}  // namespace tsr_deck::layout::slide_values
