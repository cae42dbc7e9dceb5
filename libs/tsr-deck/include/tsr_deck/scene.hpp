// The 3D scene around a spatial deck's slides: its one deterministic random
// source, the pulse of a glowing decoration, and the dressing record the
// converter hands on. Building a dressing from the theme's recipes comes with
// the scene dressing; until then every dressing is empty.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "deck_model/scene.hpp"

namespace tsr_deck::scene {

// A number in [0, 1) with 24 bits of resolution from a seed text and two
// integers; equal arguments give equal numbers on every machine.
float rand(std::string_view seed, std::uint64_t index, std::uint32_t salt);

// Glow and light intensity times 1 + amount x sin(2 pi t / max(period, 0.1)
// + phase).
struct Pulse {
  float amount = 0.0F, period = 0.0F, phase = 0.0F;
  float factor(float t) const;
  friend bool operator==(const Pulse&, const Pulse&) = default;
};

// What the converter adds around a spatial deck's slides.
struct Dressing {
  std::vector<deck_model::Object3d> objects;
  std::vector<deck_model::Light> lights;
  bool reflections = false;  // screen-space reflections

  bool empty() const { return objects.empty() && lights.empty(); }
  friend bool operator==(const Dressing&, const Dressing&) = default;
};

}  // namespace tsr_deck::scene
