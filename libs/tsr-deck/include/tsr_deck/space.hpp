// A spatial deck's space: each slide placed on its plane with the camera
// that frames it, flat slides put on screen in front of a neighbour's
// camera, and the scene dressing around them. `space` computes the whole
// space of a deck without laying a slide out, for the 3D preview and the
// document dump.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/spatial.hpp"

namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Deck;
struct Slide;
}  // namespace tsr_model::deck

namespace tsr_deck {

// One slide on its plane: the layout's placement lifted along the plane's
// normal, the framing camera focused for depth of field, then the plane's
// tilt (the camera frames the untilted plane).
std::pair<deck_model::Transform3d, deck_model::CameraSpec> place(const tsr_model::props::Props& props,
                                                                 spatial::Arrangement arrangement,
                                                                 const deck_model::Slide& slide, std::uint64_t id,
                                                                 std::size_t plane, std::string_view master);
// Every flat slide takes its anchor's camera (an earlier flat anchor's
// camera already replaced) and is shown on screen in front of it.
void place_flat(const tsr_model::props::Props& props, std::span<const tsr_model::deck::Slide> deck,
                const std::vector<bool>& flats, std::vector<deck_model::Slide>& slides,
                std::vector<deck_model::CameraSpec>& cameras);
// The scene around the slides that are not flat: their stops (plane
// numbers), cameras and masters go to the dressing builder.
scene::Dressing dress(const tsr_model::props::Props& props, std::span<const tsr_model::deck::Slide> deck,
                      const std::vector<bool>& flats, std::span<const deck_model::Slide> slides,
                      std::span<const std::size_t> planes, std::span<const deck_model::CameraSpec> cameras);

// One entry per authored slide, skipped ones included.
struct Space {
  std::vector<deck_model::Transform3d> transforms;
  std::vector<deck_model::CameraSpec> cameras;
  std::vector<std::size_t> planes;
  std::vector<std::optional<deck_model::SlideEdge>> edges;
  std::vector<std::optional<deck_model::SlideFade>> fades;  // none for flat slides
  std::vector<bool> flats;
  scene::Dressing dressing;
  float plane_shadows = 0.0F;
  friend bool operator==(const Space&, const Space&) = default;
};
// None for a deck that is not spatial.
std::optional<Space> space(const tsr_model::deck::Deck& deck, const tsr_model::props::Props& props);

}  // namespace tsr_deck
