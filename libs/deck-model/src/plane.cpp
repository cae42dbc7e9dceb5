/*
 * Projects flat layers through 4x4 matrices and finds which layers lie under a point. A
 * PlaneProjection pairs a matrix with a facing sign; each nesting level multiplies its own
 * transform on the right, so the innermost one acts first on a point. Hit testing walks the tree
 * from the last layer to the first, inverts the projection to get box coordinates, and collects
 * hits in one shared list. Flat-3D groups pass their projection down to their children, while
 * flattened groups restart from the identity in their own box.
 */
#include "deck_model/plane.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "deck_model/layer.hpp"

namespace deck_model::flat {

namespace {

// The sign of a determinant: +1 for +0, -1 for -0, NaN for NaN.
float orientation(float det) {
  // copysign would turn a NaN into plus or minus one, so it is passed on and reaches the facing
  // sign.
  if (std::isnan(det)) return det;
  return std::copysign(1.0F, det);
}

float determinant(const Affine2& a) { return a.x_axis.x * a.y_axis.y - a.x_axis.y * a.y_axis.x; }

// Leaves z and w as they are, so a 2D affine can be multiplied with the 3D steps.
Mat4 affine_matrix(const Affine2& a) {
  Mat4 m;
  m.cols = {{{a.x_axis.x, a.x_axis.y, 0.0F, 0.0F},
             {a.y_axis.x, a.y_axis.y, 0.0F, 0.0F},
             {0.0F, 0.0F, 1.0F, 0.0F},
             {a.translation.x, a.translation.y, 0.0F, 1.0F}}};
  return m;
}

// Only columns 0 and 1 are written; the result is a rotation only if a default Mat4 is the
// identity. The two rotations below depend on the same thing.
Mat4 rotation_z(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Mat4 m;
  m.cols[0] = {c, s, 0.0F, 0.0F};
  m.cols[1] = {-s, c, 0.0F, 0.0F};
  return m;
}

Mat4 rotation_y(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Mat4 m;
  m.cols[0] = {c, 0.0F, -s, 0.0F};
  m.cols[2] = {s, 0.0F, c, 0.0F};
  return m;
}

Mat4 rotation_x(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Mat4 m;
  m.cols[1] = {0.0F, c, s, 0.0F};
  m.cols[2] = {0.0F, -s, c, 0.0F};
  return m;
}

// The plane's homogeneous 2D map: rows x, y, w and columns 0, 1, 3 of the
// matrix, as rows.
using Mat3 = std::array<std::array<float, 3>, 3>;

// Points of the plane have z = 0, so the z column never contributes, and the z row has no effect
// on x, y or w. The indices are swapped because Mat4 stores columns.
Mat3 homogeneous(const Mat4& m) {
  constexpr int pick[3] = {0, 1, 3};
  Mat3 h{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) h[r][c] = m.cols[pick[c]][pick[r]];
  }
  return h;
}

float determinant(const Mat3& h) {
  return h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
         h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
         h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
}

bool finite(float v) { return std::isfinite(v); }

// The centre a of a box's anchor, in its own coordinates.
Vec2 anchor_point(const Transform2d& t) { return {t.anchor.x * t.size.x, t.anchor.y * t.size.y}; }

// Appends hits to out, front layer first. The point is given in the space that parent maps into,
// and path holds the ancestor ids of the current list; each push is matched by a pop, so siblings
// see the same path.
void hit_layers(const std::vector<Layer>& layers, float x, float y, const PlaneProjection& parent,
                std::vector<LayerId>& path, bool nested, float opacity,
                std::vector<PlaneHit>& out) {
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    const Layer& l = *it;
    // Opacity multiplies down the tree: a 0.1 layer in a 0.05 group ends at 0.005 and is skipped,
    // although either value alone would pass.
    const float shown = l.opacity * opacity;
    // Written so that a NaN opacity is never hit.
    if (!(shown > 0.01F) || !l.visible || l.matte ||
        std::holds_alternative<LayerKind::Adjustment>(l.kind.value)) {
      continue;
    }
    const PlaneProjection p = PlaneProjection::layer(parent, l.transform, l.flat);
    // Skipping here also drops the children of a hidden group, since the recursion comes later.
    if (l.flat && l.flat->hide_backface && p.backface()) continue;

    const Vec2 a = anchor_point(l.transform);
    const std::optional<float> child_perspective =
        l.flat ? l.flat->child_perspective : std::nullopt;
    const float child_distance = child_perspective.value_or(0.0F);
    const std::vector<Layer>* children = l.kind.children();

    // The children stay in the parent's 3D space, so the group's own box is not tested and does
    // not clip them. The group adds no hit of its own. Dereferencing children requires that
    // preserves_flat_3d holds only for kinds that have some.
    if (l.preserves_flat_3d()) {
      path.push_back(l.id);
      const std::size_t first = out.size();
      hit_layers(
          *children, x, y,
          PlaneProjection::camera(p, child_perspective.has_value(), a.x, a.y, child_distance), path,
          true, shown, out);
      path.pop_back();
      // The outermost flat-3D group orders the hits of the whole context.
      if (!nested) {
        // Larger depth comes first, and equal depths keep the walk's front-to-back order. Starting
        // at first leaves the hits of layers outside the group alone. Depths are finite here
        // because depth_at refuses other values, which a valid ordering needs.
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                         [](const PlaneHit& m, const PlaneHit& n) { return m.depth > n.depth; });
      }
      continue;
    }

    const std::optional<Vec2> local = p.local_at(x, y);
    if (!local) continue;
    const float u = local->x, v = local->y;
    // Both edges count as inside, and a NaN size fails the test.
    if (!(u >= 0.0F && u <= l.transform.size.x && v >= 0.0F && v <= l.transform.size.y)) continue;
    const float depth = p.depth_at(x, y).value_or(0.0F);

    // Groups with an extrusion or a 3D scene are not entered; they fall through and are reported
    // as a single hit. A flattened group with no child under the point reports nothing.
    if (children && !l.extrusion && !l.scene_3d) {
      // A flattened group is one picture: its children are hit in its own
      // box and all share its depth.
      path.push_back(l.id);
      const std::size_t first = out.size();
      // The point is already in the group's box, so the projection starts again from the identity.
      // Passing false makes flat-3D groups inside sort themselves, before their depths are
      // overwritten below.
      hit_layers(*children, u, v,
                 PlaneProjection::camera(PlaneProjection::identity(), child_perspective.has_value(),
                                         a.x, a.y, child_distance),
                 path, false, shown, out);
      path.pop_back();
      for (std::size_t i = first; i < out.size(); ++i) out[i].depth = depth;
      continue;
    }
    // The hit holds the address of the layer, so the caller's layer list must outlive the hits and
    // stay unchanged.
    out.push_back({path, &l, {u, v}, depth});
  }
}

}  // namespace

// Returns the factor k in w = 1 + k * z, with 0 meaning no perspective. Distances between 0 and 1
// count as 1: 0.5 gives -1, while 800 gives -0.00125.
float perspective_factor(std::optional<float> distance) {
  if (!distance || !finite(*distance) || !(*distance > 0.0F)) return 0.0F;
  return -1.0F / std::max(*distance, 1.0F);
}

// With k = -0.00125 a point at z = 400 gets w = 0.5 and is drawn twice as large.
Mat4 perspective_matrix(float k) {
  Mat4 m;
  m.cols[2] = {0.0F, 0.0F, 1.0F, k};
  return m;
}

PlaneProjection PlaneProjection::affine(const Affine2& a) {
  return {affine_matrix(a), orientation(determinant(a))};
}

// The affine acts before p on a point. Signs multiply, so two mirrorings cancel.
PlaneProjection PlaneProjection::then_affine(const PlaneProjection& p, const Affine2& a) {
  return {p.matrix * affine_matrix(a), p.facing * orientation(determinant(a))};
}

PlaneProjection PlaneProjection::layer(const PlaneProjection& parent, const Transform2d& transform,
                                       const std::optional<FlatTransform>& flat) {
  const Affine2 a = transform.affine();
  const float facing = parent.facing * orientation(determinant(a));
  if (!flat) return {parent.matrix * affine_matrix(a), facing};

  // Size, anchor, scale and skew alone put the anchor point on the origin.
  Transform2d local = transform;
  // Position and rotation are applied further left in the product, so leaving them in would apply
  // them twice.
  local.position = {};
  local.rotation = 0.0F;
  // Read from right to left: the anchor sits on the origin, so the x and y turns pivot about it
  // and the perspective is centred on it. Depth is added after those turns, so it moves along the
  // untilted z axis.
  const Mat4 l = Mat4::translation({transform.position.x, transform.position.y, 0.0F}) *
                 rotation_z(transform.rotation) *
                 perspective_matrix(perspective_factor(flat->perspective)) *
                 Mat4::translation({0.0F, 0.0F, flat->depth}) * rotation_y(flat->rotation.y) *
                 rotation_x(flat->rotation.x) * affine_matrix(local.affine());
  return {parent.matrix * l, facing};
}

// Moves (cx, cy) to the origin, applies the perspective and moves back, so that point is the
// vanishing point. When off, k is 0 and the translations cancel.
PlaneProjection PlaneProjection::camera(const PlaneProjection& p, bool on, float cx, float cy,
                                        float distance) {
  const float k = on ? perspective_factor(distance) : 0.0F;
  return {p.matrix * Mat4::translation({cx, cy, 0.0F}) * perspective_matrix(k) *
              Mat4::translation({-cx, -cy, 0.0F}),
          p.facing};
}

// With a zero z column, the z of whatever is transformed next has no influence; points at z = 0
// map as before.
PlaneProjection PlaneProjection::flatten_depth() const {
  PlaneProjection out = *this;
  out.matrix.cols[2] = {0.0F, 0.0F, 0.0F, 0.0F};
  return out;
}

// Refuses points behind the viewer or so close to its plane that dividing by w would blow up.
std::optional<Vec2> PlaneProjection::point(float x, float y) const {
  const auto c = matrix.transform({x, y, 0.0F, 1.0F});
  if (!std::ranges::all_of(c, finite) || !(c[3] >= 0.001F)) return std::nullopt;
  return Vec2{c[0] / c[3], c[1] / c[3]};
}

// A half turn about y flips the determinant but not facing, so the product is negative. A
// mirroring scale flips both and still counts as the front. Edge-on (zero) and NaN give false.
bool PlaneProjection::backface() const { return facing * determinant(homogeneous(matrix)) < 0.0F; }

std::optional<Vec2> PlaneProjection::local_at(float x, float y) const {
  const Mat3 h = homogeneous(matrix);
  const float det = determinant(h);
  // The inverse by the adjugate; a zero determinant gives infinities, which
  // the finiteness check below refuses.
  const float inv = 1.0F / det;
  // The 2x2 minor of the given rows and columns; the table below applies the signs and the
  // transpose.
  const auto cof = [&](int r0, int r1, int c0, int c1) {
    return h[r0][c0] * h[r1][c1] - h[r0][c1] * h[r1][c0];
  };
  const std::array<std::array<float, 3>, 3> hi = {{
      {cof(1, 2, 1, 2) * inv, -cof(0, 2, 1, 2) * inv, cof(0, 1, 1, 2) * inv},
      {-cof(1, 2, 0, 2) * inv, cof(0, 2, 0, 2) * inv, -cof(0, 1, 0, 2) * inv},
      {cof(1, 2, 0, 1) * inv, -cof(0, 2, 0, 1) * inv, cof(0, 1, 0, 1) * inv},
  }};
  const float u = hi[0][0] * x + hi[0][1] * y + hi[0][2];
  const float v = hi[1][0] * x + hi[1][1] * y + hi[1][2];
  const float w = hi[2][0] * x + hi[2][1] * y + hi[2][2];
  // w' is 1 / w of the plane point: in front of the viewer and not beyond
  // the w of 0.001 that `point` accepts.
  if (!finite(u) || !finite(v) || !finite(w) || !(w > 0.0F) || !(w <= 999.99994F)) {
    return std::nullopt;
  }
  // Dividing by w undoes the perspective: a plane point whose own w is 2 arrives here with w =
  // 0.5.
  return Vec2{u / w, v / w};
}

// Finds the plane point under (x, y) first, then projects it forward again to read z / w.
std::optional<float> PlaneProjection::depth_at(float x, float y) const {
  const std::optional<Vec2> local = local_at(x, y);
  if (!local) return std::nullopt;
  const auto c = matrix.transform({local->x, local->y, 0.0F, 1.0F});
  const float depth = c[2] / c[3];
  if (!finite(depth)) return std::nullopt;
  return depth;
}

std::vector<PlaneHit> plane_hits(const std::vector<Layer>& layers, float x, float y) {
  std::vector<PlaneHit> out;
  std::vector<LayerId> path;
  hit_layers(layers, x, y, PlaneProjection::identity(), path, false, 1.0F, out);
  return out;
}

}  // namespace deck_model::flat
