// Helpers the effect family tests share: a catalogue row by id, the largest
// channel difference between two images, and parameters carrying the shared
// data (liquify strokes, gradient stops, curves) an effect reads beside its
// numbers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"
#include "deck_effects/params.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/effect_data.hpp"

namespace deck_effects_test {

inline const deck_effects::EffectInfo& row(std::string_view id) { return *deck_effects::find(id); }

inline float max_difference(const deck_effects::cpu::Image& a, const deck_effects::cpu::Image& b) {
  float worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.pixels[i][c] - b.pixels[i][c]));
  return worst;
}

// The parameters with `data` under `key` among their shared data.
template <typename Data>
deck_effects::Params with_shared(deck_effects::Params p, std::string_view key, Data data) {
  p.extra.emplace(key, deck_model::ParamValue{deck_model::SharedEffectData{{std::move(data)}}});
  return p;
}

inline deck_effects::Params with_strokes(deck_effects::Params p,
                                         deck_model::effect_data::LiquifyStrokes strokes) {
  return with_shared(std::move(p), "strokes", std::move(strokes));
}

inline deck_effects::Params with_stops(
    deck_effects::Params p, std::vector<deck_model::effect_data::EffectGradientStop> stops) {
  return with_shared(std::move(p), "gradientStops", std::move(stops));
}

inline deck_effects::Params with_curves(deck_effects::Params p,
                                        deck_model::effect_data::EffectCurves curves) {
  return with_shared(std::move(p), "controlPoints", std::move(curves));
}

}  // namespace deck_effects_test
