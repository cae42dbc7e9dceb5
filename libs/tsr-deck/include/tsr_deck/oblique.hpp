// The oblique theme: a studio set of extruded brushed steel, dark lacquer
// and green enamel objects posed along the slide's right-hand side in front
// of a back wall, and the brushed-metal extrusion of its slides' primary
// title (which `theme_art::mount_title` later moves onto the stage).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"

namespace tsr_deck::theme_art {
struct Art;
}

namespace tsr_deck::oblique {

// One object's placement: centre (slide pixels), depth offset, rotations in
// degrees about x, y and z.
struct Pose {
  float x = 0.0F, y = 0.0F, z = 0.0F, rx = 0.0F, ry = 0.0F, rz = 0.0F;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// The five object poses of a slide: the master's base poses moved by the
// slide index's row of offsets.
std::array<Pose, 5> poses(std::string_view master, std::size_t slide_index);

// Exactly one layer, the stage group; the same ids on every slide.
std::vector<deck_model::Layer> layers(const theme_art::Art& art);
deck_model::LayerId scene_id();

// The primary title's extrusion: dark metal on "title2" slides, light metal
// on the others. Its brushed normal map is the caller's to look up.
deck_model::Extrusion title_extrusion(bool title2);

// A white-filled shape layer over `rect` carrying `extrusion`.
deck_model::Layer piece(std::string_view name, const deck_model::ShapeGeometry& geometry,
                        std::array<float, 4> rect, deck_model::Extrusion extrusion);
deck_model::ShapeGeometry polygon(std::initializer_list<deck_model::Vec2> points);
// A w x h group centred on the pose, tilted and rolled by it.
deck_model::Layer assemble(std::string_view name, float w, float h, const Pose& pose,
                           std::vector<deck_model::Layer> children);

}  // namespace tsr_deck::oblique
