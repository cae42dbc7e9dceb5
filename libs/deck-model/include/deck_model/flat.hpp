// The optional flat-3D placement of a layer: rotations about its own x and y
// axes around its anchor, a depth offset towards the viewer and perspective
// settings for itself and its children.
#pragma once

#include <optional>

#include "deck_model/math.hpp"

namespace deck_model {
class JsonWriter;
}

namespace deck_model::flat {

struct FlatTransform {
  Vec2 rotation;                           // radians about x (x) and y (y)
  float depth = 0.0F;                      // positive comes towards the viewer
  std::optional<float> perspective;        // for this layer's own rotation
  std::optional<float> child_perspective;  // for a group's children
  bool preserve_3d = false;                // children share the flat-3D space
  bool hide_backface = false;

  // Every key is written; non-finite numbers and absent values as null.
  void write_json(JsonWriter& w) const;
  friend bool operator==(const FlatTransform&, const FlatTransform&) = default;
};

}  // namespace deck_model::flat
