// The scene in motion: `animate` moves what a dressing sets in motion for
// both owners (floating, revolving and spinning objects, the moon, pulsing
// materials and lights), picks the lights that cast shadows near the slides
// in focus, and removes the presentation's scene once the show has ended;
// `drift` adds the deck's gentle drift to the presentation camera.
//
// Presentation entities run on the engine's real-time clock (0 under reduced
// motion); preview entities on `PreviewClock`, and only in frames in which
// it changed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "render3d/camera.hpp"
#include "render3d/math.hpp"
#include "tsr_scene/scene.hpp"

namespace tsr_scene {

struct ShadowFocus {
  std::optional<std::size_t> current, previous;
  friend bool operator==(const ShadowFocus&, const ShadowFocus&) = default;
};

// What `animate` keeps between frames.
struct AnimateMemory {
  static constexpr const char* ecs_type_name = "tsr_scene::AnimateMemory";
  std::optional<float> last_preview;
  ShadowFocus focus;
};

// Systems (Update, after the presentation's systems).
void animate(ecs::World& world);
void drift(ecs::World& world);

// The cues whose slides are in focus: current - 1, current, current + 1 and
// previous, below count, ascending, without repeats.
std::vector<std::size_t> focus_cues(std::size_t current, std::optional<std::size_t> previous, std::size_t count);
// Where the cue's slide stands, none for a cue or slide the deck lacks.
std::optional<render3d::Vec3> cue_place(const deck_model::Deck& deck, std::size_t index);
// For each plane the nearest light (the first of equals), each light once.
std::vector<render3d::Vec3> focus_planes(std::span<const render3d::Vec3> lights,
                                         std::span<const render3d::Vec3> planes);

// The camera's frusta, for the view test of bounding spheres.
struct CameraView {
  render3d::Vec3 position{};
  render3d::Frustum now{}, last{};
  // Within the first five planes of either frustum, widened by
  // 0.5 + 0.05 x the distance from the camera.
  bool sees(const Sphere& sphere) const;
};

}  // namespace tsr_scene
