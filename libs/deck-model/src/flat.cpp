#include "deck_model/flat.hpp"

#include "deck_model/coords.hpp"
#include "deck_model/json.hpp"

namespace deck_model::flat {

void FlatTransform::write_json(JsonWriter& w) const {
  w.begin_object();
  w.field("rotation", rotation);
  w.field("depth", depth);
  w.field("perspective", perspective);
  w.field("childPerspective", child_perspective);
  w.field("preserve3d", preserve_3d);
  w.field("hideBackface", hide_backface);
  w.end_object();
}

}  // namespace deck_model::flat

namespace deck_model::coords {

Vec2 plane_size(float slide_width, float slide_height) {
  return {slide_width / points_per_world_unit, slide_height / points_per_world_unit};
}

Mat4 slide_to_plane(float w, float h) {
  Mat4 m;
  m.cols = {{{0.001F, 0.0F, 0.0F, 0.0F},
             {0.0F, -0.001F, 0.0F, 0.0F},
             {0.0F, 0.0F, 1.0F, 0.0F},
             {-w / 2000.0F, h / 2000.0F, 0.0F, 1.0F}}};
  return m;
}

Vec2 plane_point_to_slide(Vec2 p, float w, float h) {
  return {w / 2.0F + points_per_world_unit * p.x, h / 2.0F - points_per_world_unit * p.y};
}

}  // namespace deck_model::coords
