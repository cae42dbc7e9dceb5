/*
 * Draws extruded meshes in perspective, with optional studio lighting and shadows. Mesh::upload
 * puts the geometry into buffers; Scene::new_ or Scene::studio fixes the eye, the fit, the bounds
 * and the light's projection for a set of draws. Renderer::render then packs each draw with
 * draw_uniform and records a shadow pass if one is needed, followed by a multisampled colour pass.
 * Matrices are stored by columns, m[column][row], and larger z is nearer to the eye. The card
 * helpers work out the pixel size and placement of flat pictures.
 */
#include "deck_comp/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>

namespace deck_comp::mesh {

namespace detail {
std::span<const std::uint32_t> extrusion_vs_spirv();
std::span<const std::uint32_t> extrusion_vs_shadow_spirv();
std::span<const std::uint32_t> extrusion_fs_spirv();
std::span<const std::uint32_t> extrusion_fs_opaque_spirv();
std::span<const std::uint32_t> extrusion_fs_translucent_spirv();
std::span<const std::uint32_t> extrusion_fs_shadow_spirv();
}  // namespace detail

namespace {
std::span<const std::uint8_t> bytes(const void* data, std::size_t size) {
  return {static_cast<const std::uint8_t*>(data), size};
}
}  // namespace

Mat4 identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

// The product applies b first and a second, so a chain of transforms reads from right to left.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0F;
      for (int k = 0; k < 4; ++k) sum += a[k][r] * b[c][k];
      out[c][r] = sum;
    }
  return out;
}

// Computes no w, so it suits affine matrices; perspective is left to Scene::project.
Vec3 transform_point(const Mat4& m, const Vec3& p) {
  Vec3 out{};
  for (int r = 0; r < 3; ++r) out[r] = m[0][r] * p[0] + m[1][r] * p[1] + m[2][r] * p[2] + m[3][r];
  return out;
}

// Measures two boxes in one pass: the whole mesh, and the x and y range of the vertices flagged as
// front. No vertices leaves the default Bounds.
Bounds Bounds::of(const MeshData& data) {
  Bounds b;
  if (data.vertices.empty()) return b;
  b.min = b.max = data.vertices[0].position;
  bool front = false;
  for (const auto& v : data.vertices) {
    for (int a = 0; a < 3; ++a) {
      b.min[a] = std::min(b.min[a], v.position[a]);
      b.max[a] = std::max(b.max[a], v.position[a]);
    }
    if (v.front > 0.5F) {
      // The first front vertex seeds the box. Otherwise the default corner would be counted as
      // part of it.
      if (!front) {
        b.front_min = b.front_max = {v.position[0], v.position[1]};
        front = true;
      }
      for (int a = 0; a < 2; ++a) {
        b.front_min[a] = std::min(b.front_min[a], v.position[a]);
        b.front_max[a] = std::max(b.front_max[a], v.position[a]);
      }
    }
  }
  // A mesh without a front face uses its full outline, so Scene::new_ still has a size to fit to.
  if (!front) {
    b.front_min = {b.min[0], b.min[1]};
    b.front_max = {b.max[0], b.max[1]};
  }
  return b;
}

// Copies the geometry into GPU buffers and records its bounds and letter data. Empty geometry is
// not an error: it returns an empty optional, and the caller has to check for both.
gpu::Result<std::optional<Mesh>> Mesh::upload(const gpu::Device& device, const gpu::Queue& queue,
                                              const MeshData& data) {
  if (data.indices.empty() || data.vertices.empty()) return std::optional<Mesh>{};
  // Renderer::create sets the attribute offsets by hand, the last one starting at byte 44 and
  // taking 16. A changed Vertex needs both places updated.
  static_assert(sizeof(Vertex) == 60, "the vertex layout is fifteen floats");
  Mesh mesh;
  const auto vbytes = static_cast<std::uint64_t>(data.vertices.size() * sizeof(Vertex));
  const auto ibytes = static_cast<std::uint64_t>(data.indices.size() * sizeof(std::uint32_t));
  // Buffer writes go in multiples of four bytes; both sizes already are.
  auto vb = device.create_buffer(
      {"extrusion vertices", vbytes, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  if (!vb) return std::unexpected(vb.error());
  auto ib = device.create_buffer(
      {"extrusion indices", ibytes, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst, false});
  if (!ib) return std::unexpected(ib.error());
  if (auto w = queue.write_buffer(*vb, 0, bytes(data.vertices.data(), vbytes)); !w)
    return std::unexpected(w.error());
  if (auto w = queue.write_buffer(*ib, 0, bytes(data.indices.data(), ibytes)); !w)
    return std::unexpected(w.error());
  mesh.vertices = *vb;
  mesh.indices = *ib;
  mesh.index_count = static_cast<std::uint32_t>(data.indices.size());
  const auto bounds = Bounds::of(data);
  mesh.min = bounds.min;
  mesh.max = bounds.max;
  mesh.front_min = bounds.front_min;
  mesh.front_max = bounds.front_max;
  mesh.letters = data.letters;
  mesh.letter_radius = data.letter_radius;
  // One vertex with alpha below 1 marks the whole mesh, as sorting is done per draw and not per
  // triangle.
  mesh.translucent =
      std::ranges::any_of(data.vertices, [](const Vertex& v) { return v.color[3] < 1.0F; });
  return std::optional<Mesh>(std::move(mesh));
}

// Extra room the moving letters may need beyond the resting bounds, in scene axes. Modes from 4 up
// shift by the amount along y alone. Below that, twice the letter radius is allowed on two axes,
// with x left out in mode 1, y in mode 2 and z in mode 3. Without motion or letters it is zero.
Vec3 Draw::letter_padding() const {
  if (motion.mode == 0 || letters == 0) return {};
  if (motion.mode >= 4) return {0.0F, std::fabs(motion.amount), 0.0F};
  const float s = 2.0F * letter_radius;
  const Vec3 mask = motion.mode == 1   ? Vec3{0, 1, 1}
                    : motion.mode == 2 ? Vec3{1, 0, 1}
                                       : Vec3{1, 1, 0};
  // Absolute matrix entries give the largest reach under any combination of signs. With an
  // identity transform, radius 5 and mode 3, the room is (10, 10, 0).
  Vec3 out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r] += std::fabs(transform[c][r]) * s * mask[c];
  return out;
}

// Decides whether render draws this a second time in the sorted pass. A face picture counts as
// see-through whatever its alpha, since its pixels aren't known here.
bool Draw::translucent() const {
  return opacity < 1.0F || (mesh && mesh->translucent) || face.has_value() || clip_kind == 2;
}

// Unit vector for the light, with the angle in degrees in the slide plane. The fixed z keeps the
// light in front of the slide and the length above zero: angle 0 gives about (0.65, 0, 0.76).
Vec3 key_light_direction(float angle) {
  const float a = angle * std::numbers::pi_v<float> / 180.0F;
  const Vec3 l{std::cos(a), std::sin(a), 1.18F};
  const float n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  return {l[0] / n, l[1] / n, l[2] / n};
}

// Projects onto the slide plane as seen from the eye, then applies the fit. Points at z = 0 keep
// their place before the fit. With distance 1000 and z = 200, k is 1.25, so a point 100 right of
// the eye lands 125 right of it. z must stay below distance.
std::array<float, 2> Scene::project(const Vec3& p) const {
  const float k = distance / (distance - p[2]);
  return {fit_offset[0] + fit_scale[0] * (eye[0] + (p[0] - eye[0]) * k),
          fit_offset[1] + fit_scale[1] * (eye[1] + (p[1] - eye[1]) * k)};
}

// Builds a scene in an order that matters: corners and depth range first, then the eye, the
// projected bounds, the fit, the light's box and last the bounds with letter room. Each step reads
// what the earlier ones stored in s.
Scene Scene::new_(std::vector<Draw> draws, bool fit,
                  const std::optional<deck_model::GroupScene>& settings,
                  const std::optional<Camera>& camera, float width, float height,
                  float fit_rotation) {
  Scene s;
  s.settings = settings;
  std::vector<Vec3> corners;
  Vec3 pad{};
  for (const auto& d : draws) {
    const auto& b = d.bounds;
    // The three bits of i choose the minimum or maximum on each axis, which visits all eight
    // corners of the box.
    for (int i = 0; i < 8; ++i) {
      const Vec3 c{(i & 1) ? b.max[0] : b.min[0], (i & 2) ? b.max[1] : b.min[1],
                   (i & 4) ? b.max[2] : b.min[2]};
      corners.push_back(transform_point(d.transform, c));
    }
    const auto p = d.letter_padding();
    // The largest room over the draws is used for the whole scene.
    for (int a = 0; a < 3; ++a) pad[a] = std::max(pad[a], p[a]);
  }
  float zmin = 0.0F, zmax = 0.0F;  // the slide plane always counts
  for (const auto& c : corners) {
    zmin = std::min(zmin, c[2]);
    zmax = std::max(zmax, c[2]);
  }
  s.near_z = zmin - pad[2];
  s.far_z = zmax + pad[2];
  if (camera) {
    // A given camera is moved back if needed, so that the geometry stays at least 2 units in front
    // of the eye and project never divides by zero.
    s.distance = std::max(camera->distance, s.far_z + 2.0F);
    s.eye = {camera->x, camera->y};
  } else {
    // The default eye sits over the centre at 3.4 times the longer side, 6528 for 1920 x 1080.
    // Deep geometry pushes it further: from far_z = f the other limit is 2 f + 2.
    s.distance = std::max(3.4F * std::max(width, height), 2.0F * s.far_z + 2.0F);
    s.eye = {width / 2.0F, height / 2.0F};
  }
  // Projected bounds of the corners, each widened by grow in all eight sign combinations. It reads
  // the eye and the fit at the time of the call, so it has to be run again after either changes.
  const auto bounds_of = [&](const Vec3& grow) {
    std::array<float, 4> out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(),
                             std::numeric_limits<float>::lowest()};
    for (const auto& c : corners)
      for (int k = 0; k < 8; ++k) {
        const Vec3 q{c[0] + ((k & 1) ? grow[0] : -grow[0]), c[1] + ((k & 2) ? grow[1] : -grow[1]),
                     c[2] + ((k & 4) ? grow[2] : -grow[2])};
        const auto p = s.project(q);
        out = {std::min(out[0], p[0]), std::min(out[1], p[1]), std::max(out[2], p[0]),
               std::max(out[3], p[1])};
      }
    // Without corners the extreme starting values would remain, so an empty box is returned.
    if (corners.empty()) out = {0, 0, 0, 0};
    return out;
  };
  s.bounds = bounds_of(Vec3{});
  // Perspective makes the front of an extrusion look larger or smaller than its flat shape. For a
  // single draw this scales and shifts the projection so that the result takes about the size and
  // centre of the flat front.
  if (fit && draws.size() == 1) {
    const auto& b = draws[0].bounds;
    const float w = b.front_max[0] - b.front_min[0], h = b.front_max[1] - b.front_min[1];
    const float c = std::fabs(std::cos(fit_rotation)), sn = std::fabs(std::sin(fit_rotation));
    // Size of the upright box round the front after rotation: 200 x 100 turned by 90° needs 100 x
    // 200.
    const std::array<float, 2> flat{c * w + sn * h, sn * w + c * h};
    const std::array<float, 2> projected{s.bounds[2] - s.bounds[0], s.bounds[3] - s.bounds[1]};
    for (int a = 0; a < 2; ++a) {
      // The correction stays within 20 percent either way, and the lower limit on the divisor
      // handles a projection with no extent.
      s.fit_scale[a] = std::clamp(flat[a] / std::max(projected[a], 0.01F), 0.8F, 1.2F);
      // Moves the centre of the scaled bounds onto the centre of the front. For a front of 0 to
      // 200 and bounds of -10 to 210, the scale is 200 / 220 = 0.909 and the offset 9.09, which
      // brings -10 to 0 and 210 to 200.
      s.fit_offset[a] =
          ((b.front_min[a] + b.front_max[a]) - (s.bounds[a] + s.bounds[a + 2]) * s.fit_scale[a]) /
          2.0F;
    }
    s.bounds = bounds_of(Vec3{});
  }
  if (settings && !corners.empty()) {
    // The light's frame through the origin: right s = (0, 1, 0) x L, up
    // u = L x s; the box around every corner grown by the letters' room.
    const Vec3 L = key_light_direction(settings->light_angle);
    const auto normalize = [](Vec3 v) {
      const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      return n > 0.0F ? Vec3{v[0] / n, v[1] / n, v[2] / n} : Vec3{1, 0, 0};
    };
    const Vec3 right = normalize({L[2], 0.0F, -L[0]});
    const Vec3 up{L[1] * right[2] - L[2] * right[1], L[2] * right[0] - L[0] * right[2],
                  L[0] * right[1] - L[1] * right[0]};
    const auto dot = [](const Vec3& a, const Vec3& b) {
      return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    Vec3 lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
    Vec3 hi{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
            std::numeric_limits<float>::lowest()};
    for (const auto& c : corners) {
      const Vec3 q{dot(right, c), dot(up, c), dot(L, c)};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], q[a]);
        hi[a] = std::max(hi[a], q[a]);
      }
    }
    // The room may point in any direction once turned into the light's frame, so its full length
    // is added on each side, plus a margin of 4.
    const float r = std::sqrt(dot(pad, pad)) + 4.0F;
    s.light_box = {hi[0] - lo[0] + 2 * r, hi[1] - lo[1] + 2 * r, hi[2] - lo[2] + 2 * r};
    // x' = (2 x - (min + max)) / width, likewise y; depth (max z + r - L.p) / depth.
    Mat4 m{};
    for (int c = 0; c < 3; ++c) {
      m[c][0] = 2.0F * right[c] / s.light_box[0];
      m[c][1] = 2.0F * up[c] / s.light_box[1];
      m[c][2] = -L[c] / s.light_box[2];
    }
    // The margin r keeps the geometry off the edges of the map. With L.p from -50 to 50 and r =
    // 10, the depth is 120, so the point nearest the light gets 10 / 120 = 0.08 and the farthest
    // 110 / 120 = 0.92.
    m[3] = {-(lo[0] + hi[0]) / s.light_box[0], -(lo[1] + hi[1]) / s.light_box[1],
            (hi[2] + r) / s.light_box[2], 1.0F};
    s.light_projection = m;
  }
  if (pad[0] != 0.0F || pad[1] != 0.0F || pad[2] != 0.0F) {
    // Letter room is added to the bounds only now. Counted earlier, it would have changed the fit,
    // and the size would depend on the motion.
    s.bounds = bounds_of(pad);
  }
  // The draws are moved last because the fit above still reads their bounds.
  s.draws = std::move(draws);
  return s;
}

// Turns the whole group about the vertical axis through the centre of the frame, then builds a
// scene without a fit. The settings are copied, so the sweep never alters the caller's values.
Scene Scene::studio(std::vector<Draw> draws, const deck_model::GroupScene& settings_in,
                    const std::optional<Camera>& camera, float width, float height) {
  auto settings = settings_in;
  if (settings.sweep && settings.sweep->period > 0.0F) {
    const auto& sw = *settings.sweep;
    // The sweep swings both ways round the set angle: a quarter period in, the phase is 1 and the
    // full yaw_degrees are added; at half a period it is back to 0. A period of zero or less means
    // no sweep.
    const float phase = std::sin(2.0F * std::numbers::pi_v<float> * sw.time / sw.period);
    settings.yaw += sw.yaw_degrees * phase;
    settings.reflection_rotation += sw.reflection_degrees * phase;
  }
  const float yaw = settings.yaw * std::numbers::pi_v<float> / 180.0F;
  const float c = std::cos(yaw), sn = std::sin(yaw);
  // x' = cos x + sin z, z' = -sin x + cos z about (width / 2, height / 2, 0).
  Mat4 turn = identity();
  // With a width of 200 and a yaw of 90°, the right edge at x = 200 is 100 from the axis and goes
  // to x = 100, z = -100, away from the eye.
  turn[0] = {c, 0, -sn, 0};
  turn[2] = {sn, 0, c, 0};
  Mat4 to = identity(), back = identity();
  to[3] = {width / 2, height / 2, 0, 1};
  back[3] = {-width / 2, -height / 2, 0, 1};
  // Read from the right: move the centre to the origin, turn, move back.
  const Mat4 pose = multiply(to, multiply(turn, back));
  // The pose goes on the left so that it acts after the draw's own transform.
  for (auto& d : draws) d.transform = multiply(pose, d.transform);
  return new_(std::move(draws), false, settings, camera, width, height, 0.0F);
}

// A one by one square in the z = 0 plane, uploaded on first use and then shared. A failed upload
// stores nothing, so the next call tries again.
gpu::Result<std::shared_ptr<const Mesh>> Renderer::unit_card(const gpu::Device& device,
                                                             const gpu::Queue& queue) {
  if (unit_card_) return unit_card_;
  MeshData data;
  for (const auto& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
    Vertex v;
    v.position = p;
    v.normal = {0, 0, 1};
    v.color = {1, 1, 1, 1};
    v.front = 1;
    data.vertices.push_back(v);
  }
  data.indices = {0, 2, 1, 0, 3, 2};
  auto uploaded = Mesh::upload(device, queue, data);
  if (!uploaded) return std::unexpected(uploaded.error());
  // upload gives an empty optional only for empty geometry, which this isn't.
  if (!*uploaded)
    return std::unexpected(gpu::Error{gpu::ErrorType::Internal, "a quad has two triangles"});
  unit_card_ = std::make_shared<const Mesh>(std::move(**uploaded));
  return unit_card_;
}

// How far the bounds reach past the frame on the worst side, plus 2. Bounds from -10 to 1930 on a
// frame 1920 wide give 12; a scene inside the frame gives 2.
float Scene::padding(float width, float height) const {
  return std::max({-bounds[0], -bounds[1], bounds[2] - width, bounds[3] - height, 0.0F}) + 2.0F;
}

// The matrix form of Scene::project for a viewport given as left, top, right, bottom. Its w is D -
// z, so the GPU's division supplies the perspective. If project changes, this must change with it,
// or the drawn mesh will leave the computed bounds. The viewport must have an area.
Mat4 Scene::projection(const std::array<float, 4>& viewport) const {
  const float D = distance;
  const float ex = eye[0], ey = eye[1], sx = fit_scale[0], sy = fit_scale[1], ox = fit_offset[0],
              oy = fit_offset[1];
  const float l = viewport[0], t = viewport[1], r = viewport[2], b = viewport[3];
  // Left maps to -1 and right to 1, while for y the top maps to 1, because y points down on the
  // slide and up in clip space.
  const float ax = 2.0F / (r - l), bx = -2.0F * l / (r - l) - 1.0F;
  const float ay = -2.0F / (b - t), by = 1.0F + 2.0F * t / (b - t);
  // Chosen so that depth is 0 at z = far_z + 1 and 1 at z = near_z - 1. The extra unit at both
  // ends keeps the outermost faces from being clipped.
  const float g = (D - near_z + 1.0F) / (far_z - near_z + 2.0F);
  Mat4 m{};
  // x' (D - z) = sx D x + (-sx ex - ox) z + ox D, likewise y'.
  m[0] = {ax * sx * D, 0.0F, 0.0F, 0.0F};
  m[1] = {0.0F, ay * sy * D, 0.0F, 0.0F};
  m[2] = {ax * (-sx * ex - ox) - bx, ay * (-sy * ey - oy) - by, -g, -1.0F};
  m[3] = {ax * ox * D + bx * D, ay * oy * D + by * D, g * (far_z + 1.0F), D};
  // x' = ox + sx (ex + (x - ex) D / (D - z)) gives x' (D - z) with the eye
  // term sx ex (D - z) - sx ex D = -sx ex z folded in above.
  return m;
}

// Pixel size of a flat card including its margin, and the scale really used. For 300 x 200 with
// margin 10 and s = 2 at scale 1, the result is 640 x 440. A 10000 wide card without margin is
// held to k = 0.8192, which is 8192 pixels.
CardSize card_size(float w, float h, float margin, float s, deck_model::Vec2 scale) {
  const float W = w + 2.0F * margin, H = h + 2.0F * margin;
  float k = s * std::max(std::abs(scale.x), std::abs(scale.y));
  // NaN has to be replaced before the limits, as std::max would pass it on.
  if (std::isnan(k)) k = 0.001F;
  // The cap is applied last, so for extremely large cards it wins over the minimum scale.
  k = std::min(std::max(k, 0.001F), 8192.0F / std::max({W, H, 1.0F}));
  const auto side = [&](float v) {
    const float px = std::ceil(v * k);
    return px >= 1.0F && std::isfinite(px) ? static_cast<std::uint32_t>(px) : 1U;
  };
  return {side(W), side(H), k};
}

// Places a card on the slide. Its extent comes from the pixel size divided by density, so the
// rounding up in card_size is included and the picture isn't stretched. The origin moves back by
// the margin along both axes.
CardPlacement card_placement(const deck_model::Affine2& A, float margin, std::uint32_t width,
                             std::uint32_t height, float density) {
  const float ex = static_cast<float>(width) / density, ey = static_cast<float>(height) / density;
  CardPlacement out;
  out.x_axis = {A.x_axis.x * ex, A.x_axis.y * ex};
  out.y_axis = {A.y_axis.x * ey, A.y_axis.y * ey};
  out.origin = {-margin * (A.x_axis.x + A.y_axis.x) + A.translation.x,
                -margin * (A.x_axis.y + A.y_axis.y) + A.translation.y};
  // A negative determinant means the card is mirrored. The x axis is then reversed from its other
  // end and u runs from 1 to 0, which shows the same picture with a positive determinant. With x
  // axis (-1, 0), y axis (0, 1), extent 100, no margin and translation (300, 0), the origin
  // becomes (200, 0) and the axis (100, 0).
  if (A.x_axis.x * A.y_axis.y - A.x_axis.y * A.y_axis.x < 0.0F) {
    out.origin = {out.origin.x + out.x_axis.x, out.origin.y + out.x_axis.y};
    out.x_axis = {-out.x_axis.x, -out.x_axis.y};
    out.uv = {1, 0, 0, 1};
  }
  return out;
}

// The smallest power of two that covers the longer side, kept between 256 and 2048: 1000 gives
// 1024, while 3000 stops at 2048.
std::uint32_t shadow_map_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t larger = std::max(width, height);
  if (larger < 2) return 256;
  std::uint32_t size = 1;
  while (size < larger && size < 2048) size <<= 1;
  return std::clamp<std::uint32_t>(size, 256, 2048);
}

// The uniform buffer's binding size is taken from this struct, so a change in its layout has to be
// made in the shaders as well.
static_assert(sizeof(DrawUniform) == 544);

namespace {

// The transpose of the inverse of the upper 3 x 3, for normals.
Mat4 normal_matrix(const Mat4& m) {
  const float a = m[0][0], b = m[1][0], c = m[2][0];
  const float d = m[0][1], e = m[1][1], f = m[2][1];
  const float g = m[0][2], h = m[1][2], i = m[2][2];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  Mat4 out = identity();
  // A flattened transform has no inverse, so the normals are left as they are. The negated test
  // catches a NaN determinant too.
  if (!(std::fabs(det) > 1e-20F)) return out;
  // Dividing by the scale keeps normals perpendicular when the axes are scaled differently:
  // doubling x halves the normal's x.
  const float k = 1.0F / det;
  // inverse rows; the transpose puts them as columns
  const float inv[3][3] = {{(e * i - f * h) * k, (c * h - b * i) * k, (b * f - c * e) * k},
                           {(f * g - d * i) * k, (a * i - c * g) * k, (c * d - a * f) * k},
                           {(d * h - e * g) * k, (b * g - a * h) * k, (a * e - b * d) * k}};
  for (int r = 0; r < 3; ++r)
    for (int c2 = 0; c2 < 3; ++c2)
      out[r][c2] = inv[r][c2];  // out[col=r][row=c2] = inv[r][c2] = transpose
  return out;
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

std::array<float, 4> linear(const deck_model::Color& c) { return c.to_linear_premul(); }

}  // namespace

// Packs one draw and the scene's lighting into the uniform block. Many of the settings are
// replaced when not finite and then clamped, so that one bad value can't spread NaN through the
// shading. The fields without a value of their own stay zero from the initialisation.
DrawUniform draw_uniform(const Draw& draw, const Scene& scene, const Mat4& projection,
                         const deck_model::GroupScene& settings, bool slide_has_settings) {
  constexpr float degrees = std::numbers::pi_v<float> / 180.0F;
  DrawUniform u{};
  u.transform = draw.transform;
  u.normals = normal_matrix(draw.transform);
  u.projection = projection;
  u.camera = {scene.eye[0], scene.eye[1], scene.distance, draw.opacity};
  const auto& material = draw.material;
  u.material = {material.roughness, material.highlights, material.metallic, material.grain};
  const auto& m = draw.motion;
  u.motion = {m.time, m.period, m.repeat, static_cast<float>(m.mode)};
  u.letter_delay = {m.delay, m.per_letter, m.amount, 0.0F};
  u.face_rect = draw.face_rect;
  u.face_uv = draw.face_uv;
  // The last value is 0 without a face picture, 1 for one with straight alpha and 2 for one that
  // is premultiplied.
  u.modes = {draw.clip_centre[0], draw.clip_centre[1], static_cast<float>(draw.clip_kind),
             draw.face ? (draw.face_premultiplied ? 2.0F : 1.0F) : 0.0F};
  u.clip = draw.clip;
  u.environment = {material.environment ? 1.0F : 0.0F, scene.settings ? 1.0F : 0.0F,
                   draw.flat_effects ? 1.0F : 0.0F, 0.0F};
  u.light_projection = scene.light_projection;
  const Vec3 L = key_light_direction(finite_or(settings.light_angle, -125.0F));
  // Only a scene's own settings cast shadows: the map is drawn for it alone.
  const float shadows = scene.settings && std::isfinite(settings.shadows)
                            ? std::clamp(settings.shadows, 0.0F, 1.0F)
                            : 0.0F;
  u.key_light = {L[0], L[1], L[2], shadows};
  // The limit of 24° keeps the tangent stored below at no more than about 0.45.
  const float radius = std::clamp(finite_or(settings.light_radius, 0.0F), 0.0F, 24.0F);
  u.shadow_extent = {scene.light_box[0], scene.light_box[1], scene.light_box[2],
                     std::tan(radius * degrees)};
  u.key_color = linear(settings.key_color);
  u.fill_color = linear(settings.fill_color);
  const auto& f = material.finish;
  u.finish = {std::clamp(finite_or(f.anisotropy, 0.0F), 0.0F, 0.95F),
              finite_or(f.grain_angle, 0.0F) * degrees,
              std::clamp(finite_or(f.clearcoat, 0.0F), 0.0F, 1.0F),
              std::clamp(finite_or(f.coat_roughness, 0.12F), 0.02F, 1.0F)};
  // A missing colour is sent as four zeros, which is also what a fully transparent one gives.
  u.tint = f.base_color ? linear(*f.base_color) : std::array<float, 4>{};
  u.reverse_tint = f.reverse_color ? linear(*f.reverse_color) : std::array<float, 4>{};
  u.maps = {draw.normal_map ? 1.0F : 0.0F, draw.roughness_map ? 1.0F : 0.0F,
            std::max(finite_or(f.tile_size, 1.0F), 1.0F), finite_or(f.normal_strength, 1.0F)};
  const float yaw = finite_or(settings.reflection_rotation, 0.0F) * degrees;
  // Sine and cosine are computed once here instead of for each pixel. The third value is set if
  // the finish is active or the slide has settings of its own.
  u.probe_rotation = {std::sin(yaw), std::cos(yaw), f.active() || slide_has_settings ? 1.0F : 0.0F,
                      0.0F};
  return u;
}

// The texture is both drawn to in the shadow pass and sampled in the colour pass, hence the two
// usages.
gpu::Result<gpu::TextureView> shadow_texture(const gpu::Device& device, std::uint32_t size) {
  gpu::TextureDescriptor t;
  t.label = "studio shadow map";
  t.size = {size, size, 1};
  t.format = gpu::TextureFormat::Depth32Float;
  t.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
  auto texture = device.create_texture(t);
  if (!texture) return std::unexpected(texture.error());
  return texture->create_view();
}

// Creates shaders, layouts, pipelines and samplers as locals and fills the renderer at the end, so
// an error never returns a partly built one.
gpu::Result<Renderer> Renderer::create(const gpu::Device& device) {
  Renderer out;
  const auto module = [&](std::span<const std::uint32_t> spirv) {
    return device.create_shader_module({"extrusion", spirv});
  };
  auto vs = module(detail::extrusion_vs_spirv());
  if (!vs) return std::unexpected(vs.error());
  auto vs_shadow = module(detail::extrusion_vs_shadow_spirv());
  if (!vs_shadow) return std::unexpected(vs_shadow.error());
  auto fs = module(detail::extrusion_fs_spirv());
  if (!fs) return std::unexpected(fs.error());
  auto fs_opaque = module(detail::extrusion_fs_opaque_spirv());
  if (!fs_opaque) return std::unexpected(fs_opaque.error());
  auto fs_translucent = module(detail::extrusion_fs_translucent_spirv());
  if (!fs_translucent) return std::unexpected(fs_translucent.error());
  auto fs_shadow = module(detail::extrusion_fs_shadow_spirv());
  if (!fs_shadow) return std::unexpected(fs_shadow.error());

  const auto texture = [](std::uint32_t binding, gpu::TextureSampleType type) {
    return gpu::BindGroupLayoutEntry{binding,      gpu::ShaderStage::Fragment,      std::nullopt,
                                     std::nullopt, gpu::TextureBindingLayout{type}, std::nullopt};
  };
  const auto sampler = [](std::uint32_t binding, gpu::SamplerBindingType type) {
    return gpu::BindGroupLayoutEntry{binding,      gpu::ShaderStage::Fragment,
                                     std::nullopt, gpu::SamplerBindingLayout{type},
                                     std::nullopt, std::nullopt};
  };
  gpu::BindGroupLayoutDescriptor d;
  d.label = "mesh object";
  // Bindings of one draw: 0 uniform, 1 and 2 the face and its sampler, 3 and 4 the probe, 5 and 6
  // the normal and roughness maps, 7 the sampler they share. render fills its bind groups by the
  // same numbers.
  d.entries.push_back(
      {0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
       gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, sizeof(DrawUniform)},
       std::nullopt, std::nullopt, std::nullopt});
  d.entries.push_back(texture(1, gpu::TextureSampleType::Float));
  d.entries.push_back(sampler(2, gpu::SamplerBindingType::Filtering));
  d.entries.push_back(texture(3, gpu::TextureSampleType::Float));
  d.entries.push_back(sampler(4, gpu::SamplerBindingType::Filtering));
  d.entries.push_back(texture(5, gpu::TextureSampleType::Float));
  d.entries.push_back(texture(6, gpu::TextureSampleType::Float));
  d.entries.push_back(sampler(7, gpu::SamplerBindingType::Filtering));
  auto layout = device.create_bind_group_layout(d);
  if (!layout) return std::unexpected(layout.error());
  gpu::BindGroupLayoutDescriptor sd;
  sd.label = "studio shadow sampling";
  sd.entries.push_back(texture(0, gpu::TextureSampleType::Depth));
  sd.entries.push_back(sampler(1, gpu::SamplerBindingType::Comparison));
  auto shadow_layout = device.create_bind_group_layout(sd);
  if (!shadow_layout) return std::unexpected(shadow_layout.error());
  auto pipeline_layout = device.create_pipeline_layout({"extrusion", {*layout, *shadow_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  // The shadow pass gets a layout without group 1, because the shadow map can't be sampled while
  // it is being drawn to.
  auto shadow_pipeline_layout = device.create_pipeline_layout({"extrusion", {*layout}});
  if (!shadow_pipeline_layout) return std::unexpected(shadow_pipeline_layout.error());

  gpu::VertexBufferLayout vl;
  vl.array_stride = sizeof(Vertex);
  // Byte offsets follow the fields of Vertex: 12 + 12 + 16 + 4 + 16 = 60, the size checked in
  // Mesh::upload.
  vl.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                   {gpu::VertexFormat::Float32x3, 12, 1},
                   {gpu::VertexFormat::Float32x4, 24, 2},
                   {gpu::VertexFormat::Float32, 40, 3},
                   {gpu::VertexFormat::Float32x4, 44, 4}};
  // The colour pipelines differ only in fragment shader, depth comparison and depth writing. Four
  // samples, the depth format and the colour format must match the attachments made in render.
  // Culling is off, so the winding of the triangles doesn't matter.
  const auto colour_pipeline = [&](const gpu::ShaderModule& fragment, gpu::CompareFunction compare,
                                   bool write) {
    gpu::RenderPipelineDescriptor p;
    p.label = "extrusion";
    p.layout = *pipeline_layout;
    p.vertex = {*vs, "main", {vl}};
    p.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    p.primitive.cull_mode = gpu::CullMode::None;
    p.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth24Plus, write, compare};
    p.multisample.count = 4;
    p.fragment = gpu::FragmentState{
        fragment,
        "main",
        {{gpu::TextureFormat::Rgba16Float, gpu::BlendState::premultiplied_alpha_blending(),
          gpu::ColorWrite::All}}};
    return device.create_render_pipeline(p);
  };
  auto plain = colour_pipeline(*fs, gpu::CompareFunction::Less, true);
  if (!plain) return std::unexpected(plain.error());
  auto opaque = colour_pipeline(*fs_opaque, gpu::CompareFunction::LessEqual, true);
  if (!opaque) return std::unexpected(opaque.error());
  // Tests depth without writing it, so one see-through surface doesn't hide another. LessEqual
  // accepts a surface whose own depth the opaque pass has already written.
  auto translucent = colour_pipeline(*fs_translucent, gpu::CompareFunction::LessEqual, false);
  if (!translucent) return std::unexpected(translucent.error());
  gpu::RenderPipelineDescriptor p;
  p.label = "studio shadow casters";
  p.layout = *shadow_pipeline_layout;
  p.vertex = {*vs_shadow, "main", {vl}};
  p.primitive.topology = gpu::PrimitiveTopology::TriangleList;
  p.primitive.cull_mode = gpu::CullMode::None;
  p.depth_stencil = gpu::DepthStencilState{gpu::TextureFormat::Depth32Float, true,
                                           gpu::CompareFunction::LessEqual, 2, 1.5F};
  // No colour targets: the pass leaves depth alone.
  p.fragment = gpu::FragmentState{*fs_shadow, "main", {}};
  auto shadow = device.create_render_pipeline(p);
  if (!shadow) return std::unexpected(shadow.error());

  const auto linear_sampler = [&](const char* label, gpu::AddressMode u_mode, gpu::FilterMode mip) {
    gpu::SamplerDescriptor s;
    s.label = label;
    s.address_mode_u = u_mode;
    s.mag_filter = gpu::FilterMode::Linear;
    s.min_filter = gpu::FilterMode::Linear;
    s.mipmap_filter = mip;
    return device.create_sampler(s);
  };
  // Clamping keeps the filter from mixing in the opposite edge of the picture.
  auto face =
      linear_sampler("extrusion face", gpu::AddressMode::ClampToEdge, gpu::FilterMode::Nearest);
  if (!face) return std::unexpected(face.error());
  // The probe wraps round the viewer.
  auto probe = linear_sampler("studio probe", gpu::AddressMode::Repeat, gpu::FilterMode::Linear);
  if (!probe) return std::unexpected(probe.error());
  gpu::SamplerDescriptor detail_d;
  detail_d.label = "studio surface detail";
  // Surface maps are tiled, so they repeat in both directions.
  detail_d.address_mode_u = gpu::AddressMode::Repeat;
  detail_d.address_mode_v = gpu::AddressMode::Repeat;
  detail_d.mag_filter = gpu::FilterMode::Linear;
  detail_d.min_filter = gpu::FilterMode::Linear;
  detail_d.mipmap_filter = gpu::FilterMode::Linear;
  auto detail_sampler = device.create_sampler(detail_d);
  if (!detail_sampler) return std::unexpected(detail_sampler.error());
  gpu::SamplerDescriptor cd;
  cd.label = "studio shadow comparison";
  cd.mag_filter = gpu::FilterMode::Linear;
  cd.min_filter = gpu::FilterMode::Linear;
  // Passes where the compared depth is no greater than the stored one, meaning nothing nearer to
  // the light. Linear filtering blends neighbouring results and softens the edge.
  cd.compare = gpu::CompareFunction::LessEqual;
  auto comparison = device.create_sampler(cd);
  if (!comparison) return std::unexpected(comparison.error());

  out.object_layout_ = *layout;
  out.shadow_layout_ = *shadow_layout;
  out.layout_ = *pipeline_layout;
  out.shadow_pipeline_layout_ = *shadow_pipeline_layout;
  out.plain_ = *plain;
  out.opaque_ = *opaque;
  out.translucent_ = *translucent;
  out.shadow_ = *shadow;
  out.sampler_ = *face;
  out.probe_sampler_ = *probe;
  out.detail_sampler_ = *detail_sampler;
  out.comparison_ = *comparison;
  return out;
}

// A mid grey probe (the default studio sky) stands in for a missing
// environment; a 1 x 1 depth map is bound where no shadow is cast.
gpu::Result<void> Renderer::ensure_neutral(const gpu::Device& device, const gpu::Queue& queue) {
  if (!neutral_probe_) {
    gpu::TextureDescriptor t;
    t.label = "studio neutral probe";
    t.format = gpu::TextureFormat::Rgba8Unorm;
    t.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
    auto texture = device.create_texture(t);
    if (!texture) return std::unexpected(texture.error());
    const std::array<std::uint8_t, 4> grey{26, 26, 26, 255};  // linear 0.1, #595959
    if (auto w = queue.write_texture({*texture}, grey, {0, 4, 1}, {1, 1, 1}); !w)
      return std::unexpected(w.error());
    auto view = texture->create_view();
    if (!view) return std::unexpected(view.error());
    neutral_probe_ = *view;
  }
  if (!no_shadow_) {
    auto view = shadow_texture(device, 1);
    if (!view) return std::unexpected(view.error());
    no_shadow_ = *view;
  }
  return {};
}

// Records the passes for a scene; the caller submits the encoder afterwards. The target must be a
// single-sample Rgba16Float view of width x height, because the four-sample colour is resolved
// into it.
gpu::Result<void> Renderer::render(const gpu::Device& device, const gpu::Queue& queue,
                                   gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                                   std::uint32_t width, std::uint32_t height,
                                   const std::array<float, 4>& viewport, const Scene& scene,
                                   const RenderContext& context) {
  // Must come first: the probe and shadow views are dereferenced further down without another
  // check.
  if (auto made = ensure_neutral(device, queue); !made) return made;
  const auto attachment = [&](const char* label, gpu::TextureFormat format) {
    gpu::TextureDescriptor t;
    t.label = label;
    t.size = {width, height, 1};
    t.sample_count = 4;
    t.format = format;
    t.usage = gpu::TextureUsage::RenderAttachment;
    return device.create_texture(t);
  };
  auto colour = attachment("extrusion color", gpu::TextureFormat::Rgba16Float);
  if (!colour) return std::unexpected(colour.error());
  auto depth = attachment("extrusion depth", gpu::TextureFormat::Depth24Plus);
  if (!depth) return std::unexpected(depth.error());
  auto colour_view = colour->create_view();
  if (!colour_view) return std::unexpected(colour_view.error());
  auto depth_view = depth->create_view();
  if (!depth_view) return std::unexpected(depth_view.error());
  const Mat4 projection = scene.projection(viewport);
  const deck_model::GroupScene defaults{};
  // The scene's own settings win over the slide's, and the defaults apply when neither exists.
  const deck_model::GroupScene& settings = scene.settings           ? *scene.settings
                                           : context.slide_settings ? *context.slide_settings
                                                                    : defaults;
  gpu::TextureView probe = *neutral_probe_;
  // A probe that can't be baked leaves the neutral one in place, so the mesh is still drawn.
  if (context.probe)
    if (auto baked = context.probe(settings.reflections)) probe = *baked;
  // Holds one group per draw, including draws without a mesh, because draw_one uses the same index
  // for both lists.
  std::vector<gpu::BindGroup> groups;
  for (const auto& draw : scene.draws) {
    const DrawUniform u =
        draw_uniform(draw, scene, projection, settings, context.slide_settings != nullptr);
    // Each draw needs its own buffer. Queue writes take effect before the encoder's commands run,
    // so a shared one would give them all the last draw's values.
    auto buffer =
        device.create_buffer({"extrusion uniform", sizeof(DrawUniform),
                              gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
    if (!buffer) return std::unexpected(buffer.error());
    if (auto w = queue.write_buffer(*buffer, 0, bytes(&u, sizeof u)); !w)
      return std::unexpected(w.error());
    gpu::BindGroupDescriptor bd;
    bd.label = "extrusion bindings";
    bd.layout = object_layout_;
    const auto view = [](std::uint32_t binding, const gpu::TextureView& v) {
      return gpu::BindGroupEntry{binding, std::nullopt, std::nullopt, v};
    };
    const auto with = [](std::uint32_t binding, const gpu::Sampler& s) {
      return gpu::BindGroupEntry{binding, std::nullopt, s, std::nullopt};
    };
    bd.entries.push_back(
        {0, gpu::BufferBinding{*buffer, 0, sizeof(DrawUniform)}, std::nullopt, std::nullopt});
    // The layout requires a texture at each of these bindings. The flags in the uniform tell the
    // shader whether it is a real one or the placeholder.
    bd.entries.push_back(view(1, draw.face.value_or(context.placeholder)));
    bd.entries.push_back(with(2, sampler_));
    bd.entries.push_back(view(3, probe));
    bd.entries.push_back(with(4, probe_sampler_));
    bd.entries.push_back(view(5, draw.normal_map.value_or(context.placeholder)));
    bd.entries.push_back(view(6, draw.roughness_map.value_or(context.placeholder)));
    bd.entries.push_back(with(7, detail_sampler_));
    auto group = device.create_bind_group(bd);
    if (!group) return std::unexpected(group.error());
    groups.push_back(*group);
  }
  const auto draw_one = [&](gpu::RenderPassEncoder& pass, std::size_t i) {
    const auto& draw = scene.draws[i];
    if (!draw.mesh) return;
    pass.set_bind_group(0, groups[i]);
    pass.set_vertex_buffer(0, draw.mesh->vertices);
    pass.set_index_buffer(draw.mesh->indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed(draw.mesh->index_count);
  };
  gpu::TextureView shadow_view = *no_shadow_;
  if (scene.casts_shadows()) {
    const std::uint32_t size = shadow_map_size(width, height);
    // The map is kept between calls and made anew only when its size changes. Sizes are powers of
    // two, so small changes of the target usually reuse it.
    if (!shadow_map_ || shadow_size_ != size) {
      auto made = shadow_texture(device, size);
      if (!made) return std::unexpected(made.error());
      shadow_map_ = *made;
      shadow_size_ = size;
    }
    gpu::RenderPassDescriptor sp;
    sp.label = "studio shadow casters";
    sp.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{*shadow_map_};
    auto pass = encoder.begin_render_pass(sp);
    pass.set_pipeline(shadow_);
    for (std::size_t i = 0; i < scene.draws.size(); ++i) draw_one(pass, i);
    // The pass has to end before the colour pass may sample the map.
    pass.end();
    shadow_view = *shadow_map_;
  }
  gpu::BindGroupDescriptor ld;
  ld.label = "studio lighting";
  ld.layout = shadow_layout_;
  ld.entries.push_back({0, std::nullopt, std::nullopt, shadow_view});
  ld.entries.push_back({1, std::nullopt, comparison_, std::nullopt});
  auto lighting = device.create_bind_group(ld);
  if (!lighting) return std::unexpected(lighting.error());

  gpu::RenderPassDescriptor rp;
  rp.label = "extrusion";
  // The multisampled colour is resolved into the target when the pass ends.
  rp.color_attachments.push_back(
      {*colour_view, target, gpu::LoadOp::Clear, gpu::StoreOp::Store, gpu::Color{}});
  rp.depth_stencil_attachment = gpu::RenderPassDepthStencilAttachment{*depth_view};
  auto pass = encoder.begin_render_pass(rp);
  pass.set_bind_group(1, *lighting);
  // Without scene settings one pipeline draws everything in list order. With them, all draws go
  // through the opaque pipeline first, and the see-through ones are then drawn again on top.
  if (!scene.settings) {
    pass.set_pipeline(plain_);
    for (std::size_t i = 0; i < scene.draws.size(); ++i) draw_one(pass, i);
  } else {
    pass.set_pipeline(opaque_);
    for (std::size_t i = 0; i < scene.draws.size(); ++i) draw_one(pass, i);
    // See-through draws back to front over everything opaque.
    std::vector<std::pair<float, std::size_t>> order;
    for (std::size_t i = 0; i < scene.draws.size(); ++i) {
      const auto& d = scene.draws[i];
      if (!d.translucent()) continue;
      const Vec3 centre{(d.bounds.min[0] + d.bounds.max[0]) / 2,
                        (d.bounds.min[1] + d.bounds.max[1]) / 2,
                        (d.bounds.min[2] + d.bounds.max[2]) / 2};
      // Sorts by the z of the transformed centre of the box. Larger z is nearer to the eye, so
      // ascending order is back to front.
      order.emplace_back(transform_point(d.transform, centre)[2], i);
    }
    // std::strong_order also ranks NaN, which keeps the comparison valid for the sort. Draws at
    // equal depth stay in scene order.
    std::ranges::stable_sort(order, [](const auto& a, const auto& b) {
      return std::strong_order(a.first, b.first) < 0;
    });
    if (!order.empty()) pass.set_pipeline(translucent_);
    for (const auto& [z, i] : order) draw_one(pass, i);
  }
  pass.end();
  return {};
}

}  // namespace deck_comp::mesh
