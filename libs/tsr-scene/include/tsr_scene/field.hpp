// The backdrop field (sky, route, wisps, dust) and the scene's particles.
// Neither is drawn yet: their spawners do nothing and their plugins add no
// systems (see docs/gaps.md).
#pragma once

#include <optional>
#include <span>

#include "ecs/ecs.hpp"
#include "render3d/scene.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_scene/scene.hpp"

namespace tsr_scene::field {

void spawn(ecs::World& world, const tsr_deck::scene::Dressing& dressing, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers);

class FieldPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::field::FieldPlugin"; }
};

}  // namespace tsr_scene::field

namespace tsr_scene::particles {

// Prints that particle emitters are not drawn yet, for a scene with any.
void spawn(ecs::World& world, std::span<const tsr_deck::scene::particles::Emitter> emitters, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers);

class ParticlesPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::particles::ParticlesPlugin"; }
};

}  // namespace tsr_scene::particles
