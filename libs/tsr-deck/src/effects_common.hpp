// Helpers shared by the effect readers: numbers of authored values and
// parameter maps built from resolved catalogue values.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "deck_effects/params.hpp"
#include "tsr_deck/effects.hpp"

namespace tsr_deck::effects::detail {

inline std::optional<double> number(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  return value->as_f64();
}

// The kinds a parameter map holds as numbers.
inline bool is_numeric(deck_effects::ParamKind::Tag tag) {
  using deck_effects::ParamKind;
  return tag == ParamKind::Number || tag == ParamKind::Toggle || tag == ParamKind::Angle ||
         tag == ParamKind::Fraction || tag == ParamKind::ColorChannel || tag == ParamKind::Choice;
}

inline const deck_effects::ParamSpec* spec_of(const deck_effects::EffectInfo& info,
                                              std::string_view key) {
  const auto found = std::ranges::find(info.params, key, &deck_effects::ParamSpec::name);
  return found == info.params.end() ? nullptr : &*found;
}

// Sets the first parameter of that key, clamped to its range; a value that
// is not finite leaves the default.
inline void set_clamped(deck_effects::Params& params, std::string_view key, double v) {
  if (!std::isfinite(v)) return;
  const auto& specs = params.info->params;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].name != key) continue;
    params.values[i] = std::clamp(static_cast<float>(v), specs[i].min, specs[i].max);
    return;
  }
}

inline ParamMap numeric_map(const deck_effects::Params& params) {
  ParamMap out;
  const auto& specs = params.info->params;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (!is_numeric(specs[i].kind.tag)) continue;
    out.try_emplace(std::string(specs[i].name), deck_model::ParamValue::number(params.values[i]));
  }
  return out;
}

inline std::string as_text(std::string_view s) { return std::string(s); }
template <class T>
requires std::is_integral_v<T> std::string as_text(T v) { return std::to_string(v); }

// The pattern with each "{}" replaced by the next argument.
template <class... Args>
std::string fill(std::string_view pattern, const Args&... args) {
  const std::string texts[] = {as_text(args)..., std::string()};
  std::string out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    if (pattern[at] == '{' && at + 1 < pattern.size() && pattern[at + 1] == '}' &&
        next < sizeof...(Args)) {
      out += texts[next++];
      ++at;
    } else {
      out += pattern[at];
    }
  }
  return out;
}

// Numbers written with at most two decimals, without trailing zeros.
std::string short_number(double v);

}  // namespace tsr_deck::effects::detail
