#pragma once
// Shape layers as vector paths: the outline of a shape's geometry, the
// draw-on cut of a path, and the fill and stroke of a shape into a scene.

#include "deck_model/shape.hpp"
#include "deck_text/scene.hpp"
#include "geometry/affine.hpp"
#include "geometry/path.hpp"

namespace deck_text {

// Curve approximation tolerance and arc-length accuracy of shape drawing.
inline constexpr double kShapeTolerance = 0.1;
inline constexpr double kArcAccuracy = 0.05;

// The outline of `geometry` on a w x h layer, in layer space (y down).
// Styled geometries are unwrapped; their style belongs to `draw_shape`.
geometry::BezPath shape_path(const deck_model::ShapeGeometry& geometry, float w, float h);

// The first `fraction` of the path by arc length.
geometry::BezPath path_prefix(const geometry::BezPath& path, double fraction);

// The stroke style a shape is drawn with: round joins and caps without
// dashes unless the geometry is styled; unusable dash patterns are ignored.
StrokeStyle stroke_style(const deck_model::Shape& shape);

// Fills, then strokes, the shape into `scene` under `transform`.
void draw_shape(Scene& scene, const deck_model::Shape& shape, const geometry::Affine& transform, float w,
                float h);

}  // namespace deck_text
