// Particle emitters a layout script puts into the scene: where particles
// appear, how they start moving, how long they live and how they look, read
// from the script's option map, and the seeded start state of each particle.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/math.hpp"
#include "rhai/value.hpp"

namespace tsr_deck::scene::particles {

struct Particle {
  deck_model::Vec3 position, velocity;
  float phase = 0.0F;  // in [0, 1)
  friend bool operator==(const Particle&, const Particle&) = default;
};

struct Emitter {
  deck_model::Quat rotation;  // of the emission box
  std::string name;           // also the seed of the particles' draws
  std::vector<deck_model::Color> colors;
  std::uint32_t count = 500;  // 1..20000
  deck_model::Vec3 centre;
  deck_model::Vec3 extent{1.0F, 1.0F, 1.0F};  // half sizes
  deck_model::Vec3 velocity{0.0F, 0.2F, 0.0F};
  float spread = 0.1F;
  deck_model::Vec3 gravity;
  float lifetime = 5.0F;  // 0.05..600
  float size = 0.02F;
  float emissive = 2.0F;
  bool fade = true;
  bool additive = true;

  // Only the thirteen option keys; out-of-range numbers are clamped, wrong
  // kinds and non-finite numbers refused ("particles: …").
  static std::expected<Emitter, std::string> from_rhai(std::string name, const rhai::Map& options);
  Particle particle(std::uint32_t index) const;
  friend bool operator==(const Emitter&, const Emitter&) = default;
};

}  // namespace tsr_deck::scene::particles
