// The resolved parameters of one effect instance: one number per parameter
// of its catalogue row, the texts and effect data the caller copied in by key, and
// the effect time. Built per use; authored values never fail: non-finite
// numbers and unknown keys are skipped, the rest clamped to the parameter's range.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_model/effect.hpp"

namespace deck_effects {

struct Params {
  using Pair = std::pair<std::string_view, float>;

  std::vector<float> values;
  const EffectInfo* info = nullptr;  // never null once built
  std::map<std::string, deck_model::ParamValue, std::less<>> extra;
  float time = 0;

  static Params defaults(const EffectInfo& info);
  // Defaults, then each pair in order; a later pair for a key wins.
  static Params resolve(const EffectInfo& info, std::span<const Pair> pairs);
  static Params resolve(const EffectInfo& info, std::initializer_list<Pair> pairs) {
    return resolve(info, std::span<const Pair>(pairs.begin(), pairs.size()));
  }

  std::string_view id() const { return info->id; }
  float at(std::size_t index) const { return values[index]; }
  // The first spec with that key; 0 when the row has none.
  float get(std::string_view key) const;
  bool has(std::string_view key) const;
  // The extra value under `key` when it is effect data.
  const deck_model::effect_data::EffectData* data(std::string_view key) const;
  // The extra text under `key`, else the default of the text spec with that
  // key, else empty.
  std::string text(std::string_view key) const;
};

}  // namespace deck_effects
