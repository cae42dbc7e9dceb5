// The iris theme: a camera lens seen from the front beside the slide's
// content, turned metal, lacquer and ceramic rings, an engraved aperture
// scale, nine diaphragm leaves and a domed objective, all extruded parts of
// one 3D group placed by the master.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"
#include "tsr_deck/theme_art.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_deck::iris {

// The parts of one slide's lens, in the order added.
struct Assembly {
  std::vector<deck_model::Layer> layers;
  std::uint64_t key = 0;  // the slide id

  // Appends an extruded part; its extrusion is the caller's to change.
  deck_model::Extrusion& add(std::string_view name, deck_model::LayerKind kind,
                             deck_model::Transform2d transform,
                             const deck_model::ExtrusionMaterial& material, float depth,
                             float offset_z);
  // The profile as a revolved geometry's points (radial, axial).
  static std::vector<deck_model::Vec2> turned(std::vector<deck_model::Vec2> profile);
};

// The one group layer of the art.
deck_model::Layer layer(const tsr_model::props::Props& props, std::uint64_t slide_id,
                        std::string_view master, bool still,
                        const theme_art::ImageLookup& image_info);

}  // namespace tsr_deck::iris
