// The slide to draw while a content transition runs: dissolves, catalogue
// transition effects, screen slides entering and leaving against nothing,
// and magic move, each an ordinary render slide the compositor draws.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/shared_text.hpp"

namespace deck_runtime::player {

struct SlideEffect;

// Copies get ids of their own, the same in every frame; applying it twice
// gives the ids back.
void derive_ids(std::vector<deck_model::Layer>& layers);
deck_model::LayerId dissolve_group(deck_model::SlideId slide);
deck_model::LayerId transition_group(deck_model::SlideId slide);

deck_model::Slide transition_frame(const deck_model::Transition& transition, const deck_model::Slide& from,
                                   const deck_model::Slide& to, float progress, float linear, float elapsed);
// Both slides with the procedural backgrounds they share blended, when any.
std::optional<std::pair<deck_model::Slide, deck_model::Slide>> continued_backgrounds(const deck_model::Slide& from,
                                                                                    const deck_model::Slide& to,
                                                                                    float amount);
deck_model::Slide dissolve(const deck_model::Slide& from, const deck_model::Slide& to, float amount);
deck_model::Slide transition_over(std::string_view name, const std::optional<deck_model::SharedText>& program,
                                  deck_model::Vec2 direction, float progress, float linear, float elapsed,
                                  const deck_model::Slide& from, const deck_model::Slide& to, bool open);
deck_model::Slide screen_frame(const deck_model::Transition& transition, const deck_model::Slide& slide,
                               bool leaving, float progress, float linear, float elapsed);

struct MorphTiming {
  deck_model::EasingName easing;
  float linear = 0;
  float duration = 1;
};

enum class MorphContext { Plain, Masked, Scene };

deck_model::Slide morph_on(const deck_model::Slide& from, const deck_model::Slide& to, const MorphTiming& timing,
                           float progress);
std::vector<deck_model::Layer> morph_layers(const std::vector<deck_model::Layer>& from,
                                            const std::vector<deck_model::Layer>& to, float t, float stagger,
                                            MorphContext context, const MorphTiming& timing);

}  // namespace deck_runtime::player
