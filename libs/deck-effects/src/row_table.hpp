// The catalogue's rows as written: each family is one table of lines, an
// effect's line followed by its parameters' lines in the order the kernels
// read them. Each shape of parameter (its kind and the range that kind
// implies) is spelt once, in the helpers below; `Rows` turns a table into the
// family's `EffectInfo` rows at compile time, so the catalogue stays constant
// data that the families' definitions can take at static initialisation.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "deck_effects/catalogue.hpp"

namespace deck_effects::rows {

struct Line {
  bool opens_effect = false;
  EffectInfo effect{};  // when it opens an effect; `params` is left empty
  ParamSpec param{};    // otherwise
};

constexpr Line effect(std::string_view id, std::string_view name, Category category) {
  return Line{true, EffectInfo{id, name, {}, category, false}, {}};
}
// Drawn only where the CPU read-back path exists.
constexpr Line desktop_effect(std::string_view id, std::string_view name, Category category) {
  return Line{true, EffectInfo{id, name, {}, category, true}, {}};
}

constexpr Line param(ParamKind kind, std::string_view name, float value, float min, float max,
                     bool length) {
  return Line{false, {}, ParamSpec{kind, name, value, min, max, length}};
}
constexpr Line number(std::string_view name, float value, float min, float max) {
  return param(ParamKind::of(ParamKind::Number), name, value, min, max, false);
}
// A number in layer units, scaled by the density before the kernel sees it.
constexpr Line length(std::string_view name, float value, float min, float max) {
  return param(ParamKind::of(ParamKind::Number), name, value, min, max, true);
}
constexpr Line fraction(std::string_view name, float value, float min, float max) {
  return param(ParamKind::of(ParamKind::Fraction), name, value, min, max, false);
}
constexpr Line angle(std::string_view name, float value, float min, float max) {
  return param(ParamKind::of(ParamKind::Angle), name, value, min, max, false);
}
constexpr Line toggle(std::string_view name) {
  return param(ParamKind::of(ParamKind::Toggle), name, 0, 0, 1, false);
}
constexpr Line toggle_on(std::string_view name) {
  return param(ParamKind::of(ParamKind::Toggle), name, 1, 0, 1, false);
}
constexpr Line channel(std::string_view name, float value) {
  return param(ParamKind::of(ParamKind::ColorChannel), name, value, 0, 1, false);
}
// The value is an index into the labels, so the range is the labels'.
constexpr Line choice(std::string_view name, std::span<const std::string_view> labels, int index) {
  return param(ParamKind::choice(labels), name, static_cast<float>(index), 0,
               static_cast<float>(labels.size() - 1), false);
}
constexpr Line text(std::string_view name, std::string_view fallback) {
  return param(ParamKind::text(fallback), name, 0, 0, 0, false);
}
constexpr Line image(std::string_view name) {
  return param(ParamKind::of(ParamKind::Image), name, 0, 0, 0, false);
}
constexpr Line data(std::string_view name) {
  return param(ParamKind::of(ParamKind::Data), name, 0, 0, 0, false);
}

template <std::size_t N>
constexpr std::size_t effect_count(const Line (&table)[N]) {
  std::size_t n = 0;
  for (const Line& line : table) n += line.opens_effect ? 1 : 0;
  return n;
}

template <const auto& Table>
struct Rows {
  static_assert(std::empty(Table) || Table[0].opens_effect, "a table opens with an effect's line");
  static constexpr std::size_t kEffects = effect_count(Table);
  static constexpr std::size_t kParams = std::size(Table) - kEffects;

  static constexpr std::array<ParamSpec, kParams> params = [] {
    std::array<ParamSpec, kParams> out{};
    std::size_t at = 0;
    for (const Line& line : Table)
      if (!line.opens_effect) out[at++] = line.param;
    return out;
  }();

  // Each effect's parameters are the lines up to the next effect.
  static constexpr std::array<EffectInfo, kEffects> effects = [] {
    std::array<EffectInfo, kEffects> out{};
    std::size_t e = 0, p = 0;
    for (std::size_t i = 0; i < std::size(Table);) {
      EffectInfo row = Table[i].effect;
      const std::size_t first = p;
      for (++i; i < std::size(Table) && !Table[i].opens_effect; ++i) ++p;
      row.params = std::span<const ParamSpec>(params).subspan(first, p - first);
      out[e++] = row;
    }
    return out;
  }();
};

}  // namespace deck_effects::rows
