#pragma once

#include "deck_comp/mesh.hpp"

namespace deck_comp_test {

// A draw whose bounds are the box from `min` to `max`.
inline deck_comp::mesh::Draw box_draw(deck_comp::mesh::Vec3 min, deck_comp::mesh::Vec3 max) {
  deck_comp::mesh::Draw d;
  d.bounds = {min, max, {min[0], min[1]}, {max[0], max[1]}};
  return d;
}

}  // namespace deck_comp_test
