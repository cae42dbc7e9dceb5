// The projection a layer's 2D box and optional flat-3D placement induce on
// the slide, and hit testing of a slide point against a slide's layers in
// that projection. A projection maps a layer's local points (x, y, 0, 1) to
// the slide's output (x, y, z, w); larger z / w is nearer the viewer. The
// deck converter and the compositor use the projections, the stage the hits.
#pragma once

#include <optional>
#include <vector>

#include "deck_model/flat.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/math.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {
struct Layer;
}

namespace deck_model::flat {

// The perspective factor of a distance: -1 / max(d, 1) when the distance is
// present, finite and above 0; else 0 (no perspective).
float perspective_factor(std::optional<float> distance);
// The identity with its third column (0, 0, 1, k): depth z gets w = 1 + k z.
Mat4 perspective_matrix(float k);

struct PlaneProjection {
  Mat4 matrix;
  // +1 or -1: the product of the orientation signs of the 2D maps the
  // projection was built from; NaN when a determinant was NaN.
  float facing = 1.0F;

  static PlaneProjection identity() { return {}; }
  // The 4x4 form of a 2D affine map, facing with the sign of its determinant.
  static PlaneProjection affine(const Affine2& a);
  static PlaneProjection then_affine(const PlaneProjection& p, const Affine2& a);
  // A layer's projection inside its parent's: its 2D transform, and its flat
  // placement (rotated about x, then y, pushed along z, put in perspective
  // around the anchor, rotated in the plane and moved to its position).
  static PlaneProjection layer(const PlaneProjection& parent, const Transform2d& transform,
                               const std::optional<FlatTransform>& flat);
  // Perspective of `distance` around the centre (cx, cy) when `on`.
  static PlaneProjection camera(const PlaneProjection& p, bool on, float cx, float cy,
                                float distance);

  // The same projection with the matrix's third column zeroed.
  PlaneProjection flatten_depth() const;
  // The output point of local (x, y); none when not finite or w < 0.001.
  std::optional<Vec2> point(float x, float y) const;
  // The plane is seen from behind.
  bool backface() const;
  // The local point under output (x, y); none when the plane does not reach
  // it (behind the viewer, too far off, degenerate).
  std::optional<Vec2> local_at(float x, float y) const;
  // z / w of the plane under output (x, y).
  std::optional<float> depth_at(float x, float y) const;

  friend bool operator==(const PlaneProjection&, const PlaneProjection&) = default;
};

struct PlaneHit {
  std::vector<LayerId> path;  // the groups entered on the way, outermost first
  // Points into the list the hits were taken from; valid while it lives.
  const Layer* layer = nullptr;
  Vec2 point;          // in the hit layer's box, points
  float depth = 0.0F;  // z / w; larger is nearer
};

// Every layer of a slide's list under slide point (x, y), topmost first; the
// children of a flat-3D group are sorted by depth in its place, nearest
// first. Hidden, matte, adjustment and (nearly) transparent layers are never
// hit, nor back faces that hide themselves.
std::vector<PlaneHit> plane_hits(const std::vector<Layer>& layers, float x, float y);
// The hits point into the list, so a temporary one would leave them dangling.
std::vector<PlaneHit> plane_hits(std::vector<Layer>&& layers, float x, float y) = delete;

}  // namespace deck_model::flat
