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

inline deck_effects::Params with_strokes(deck_effects::Params p,
                                         deck_model::effect_data::LiquifyStrokes strokes) {
  p.extra.emplace("strokes",
                  deck_model::ParamValue{deck_model::SharedEffectData{{std::move(strokes)}}});
  return p;
}

inline deck_effects::Params with_stops(
    deck_effects::Params p, std::vector<deck_model::effect_data::EffectGradientStop> stops) {
  p.extra.emplace("gradientStops",
                  deck_model::ParamValue{deck_model::SharedEffectData{{std::move(stops)}}});
  return p;
}

inline deck_effects::Params with_curves(deck_effects::Params p,
                                        deck_model::effect_data::EffectCurves curves) {
  p.extra.emplace("controlPoints",
                  deck_model::ParamValue{deck_model::SharedEffectData{{std::move(curves)}}});
  return p;
}

}  // namespace deck_effects_test
