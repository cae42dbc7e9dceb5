// The backdrop field and particles: their plugins and spawners until they
// are built (see docs/gaps.md).
#include <cstdio>

#include "tsr_scene/field.hpp"

namespace tsr_scene::field {

void spawn(ecs::World& /*world*/, const tsr_deck::scene::Dressing& /*dressing*/, SceneOwner /*owner*/,
           std::optional<render3d::RenderLayers> /*layers*/) {}

void FieldPlugin::build(ecs::App& /*app*/) {}

}  // namespace tsr_scene::field

namespace tsr_scene::particles {

void spawn(ecs::World& /*world*/, std::span<const tsr_deck::scene::particles::Emitter> emitters, SceneOwner /*owner*/,
           std::optional<render3d::RenderLayers> /*layers*/) {
  if (emitters.empty()) return;
  std::fputs("scene: particle emitters are not drawn yet\n", stderr);
}

void ParticlesPlugin::build(ecs::App& /*app*/) {}

}  // namespace tsr_scene::particles
