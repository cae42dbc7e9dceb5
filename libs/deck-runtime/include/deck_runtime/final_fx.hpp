// Whole-frame final effects: a stack of catalogue effects (a grade, grain,
// a vignette) that a camera entity carries in `FinalEffects` and that the
// render world runs over the camera's tone-mapped picture, before FXAA,
// with the slide compositor's effect path. The stack is one shared array:
// copies (into the render world, into camera effects) share it, and only a
// timeline change of a time-driven stack copies it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "deck_model/effect.hpp"
#include "ecs/ecs.hpp"

namespace deck_runtime::final_fx {

using EffectList = std::vector<deck_model::EffectInstance>;

struct FinalEffects {
  static constexpr const char* ecs_type_name = "deck_runtime::final_fx::FinalEffects";
  std::shared_ptr<const EffectList> effects = std::make_shared<const EffectList>();
  // The frame size in slide pixels that the effects' sizes refer to.
  float width = 1920.0F;
  float height = 1080.0F;

  static FinalEffects new_(EffectList effects, float width, float height);
  // No effect of the stack is enabled (an empty stack included).
  bool is_empty() const;
  // Sets the timeline time of every effect when one of them runs on the
  // timeline, copying the array first if anyone else holds it; otherwise
  // changes nothing and the array stays shared.
  void set_timeline(float time);

  // Effect lists element by element (an array always equals itself), then
  // the sizes.
  friend bool operator==(const FinalEffects& a, const FinalEffects& b);
};

// Render density of the effects on a w x h picture: max(min(w / W, h / H),
// 0.001) against the component's reference size, or 1920 x 1080 when the
// smaller side of that is not positive.
float frame_density(std::uint32_t width, std::uint32_t height, const FinalEffects& effects);

// Render world, Core3d post-processing set, before FXAA: each post-processed
// view whose camera carries enabled final effects goes through
// `Compositor::apply_final` into the slot's other picture.
void apply_final_effects(ecs::World& render);

// Registers the component's copy into the render world (only stacks that
// are not empty are copied), the post-processing slot for cameras that
// carry such a stack, and `apply_final_effects`. The slide plugin calls it.
void add_final_effects(ecs::App& app, ecs::SubApp& render);

}  // namespace deck_runtime::final_fx
