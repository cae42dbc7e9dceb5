/*
 * Supplies the maths and lookup steps behind the 3D surroundings of a slide deck: repeatable
 * random numbers, motion as a function of time, tests that keep pieces out of the viewer's way,
 * and a mesh of stars. Nothing here keeps a clock or a random state, so the same inputs give the
 * same scene and a motion can be evaluated at whatever time is asked for. A Clearance starts from
 * the camera and pane pairs, may have its flight path bent, and is then queried with candidate
 * spheres; callers append accepted spheres to its kept list themselves. A Dressing collects the
 * results, and its index tables are referred to by position.
 */
#include "tsr_deck/scene.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

#include "common/number.hpp"
#include "deck_model/coords.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/placement.hpp"
#include "quat.hpp"

namespace tsr_deck::scene {
namespace {

constexpr float kTau = 6.2831855F;

// Keeps the divisor in the phase formulas at 0.1 or more, so zero and negative periods become 0.1.
// NaN needs its own test because std::max(NaN, 0.1F) returns NaN.
float cycle(float period) { return std::isnan(period) ? 0.1F : std::max(period, 0.1F); }

// Testing the reciprocal covers each bad input at once: a zero vector gives infinity, an infinite
// length gives 0 and NaN fails isfinite. Callers then pick their own fallback axis.
std::optional<Vec3> unit(Vec3 v) {
  const float r = 1.0F / v.length();
  if (!(std::isfinite(r) && r > 0.0F)) return std::nullopt;
  return v * r;
}

}  // namespace

// Hashes seed, index and salt into a number in [0, 1), so a value depends on its own three inputs
// and not on how many were drawn before it. The colons keep index 1 with salt 23 apart from index
// 12 with salt 3. Changing the text format rearranges whatever is placed with it.
float rand(std::string_view seed, std::uint64_t index, std::uint32_t salt) {
  const std::string text =
      "tsr-scene:" + std::string(seed) + ":" + std::to_string(index) + ":" + std::to_string(salt);
  const deck_model::u128 id = deck_model::hash::stable_id(text);
  // Folds the two halves of the 128-bit hash together so that both affect the result.
  auto x = static_cast<std::uint64_t>(id >> 64) ^ static_cast<std::uint64_t>(id);
  // The splitmix64 finaliser without its last shift.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  // 24 bits fit a float exactly, so the result never rounds up to 1.
  return static_cast<float>(x >> 40) / 16777216.0F;
}

// Consumes salt and salt + 1, so a caller drawing more numbers for the same index must continue
// from salt + 2. Taking the height y evenly from [-1, 1) and the angle evenly round the axis
// spreads directions evenly over the sphere, without crowding at the poles.
Vec3 direction(std::string_view seed, std::uint64_t index, std::uint32_t salt) {
  const float u = rand(seed, index, salt), v = rand(seed, index, salt + 1);
  const float y = 2.0F * u - 1.0F;
  // Rounding could push 1 - y * y slightly below zero near the poles, and the square root would
  // then be NaN.
  const float r = std::sqrt(std::max(1.0F - y * y, 0.0F));
  const float angle = v * kTau;
  return {r * std::cos(angle), y, r * std::sin(angle)};
}

// Swings between 1 - amount and 1 + amount, so an amount of 0 gives a steady 1.
float Pulse::factor(float t) const {
  return 1.0F + amount * std::sin(t * kTau / cycle(period) + phase);
}

std::string debug(const Pulse& p) {
  return "Pulse { amount: " + common::format_f32(p.amount) +
         ", period: " + common::format_f32(p.period) + ", phase: " + common::format_f32(p.phase) +
         " }";
}

// The sideways axes run at 0.63 and 0.41 of the vertical rate, which keeps the path from closing
// after one period. The offset is not zero at the start: with amplitude 1 and phase 0, t = 0 gives
// about (0.40, 0, -0.23).
Vec3 Float::offset(float t) const {
  const float a = phase + t * kTau / cycle(period);
  return {amplitude * 0.45F * std::sin(0.63F * a + 1.1F), amplitude * std::sin(a),
          amplitude * 0.35F * std::cos(0.41F * a + 2.3F)};
}

Quat Motion::rotation(float t) const {
  // Spin grows without limit as speed * t, in radians, while sway swings about Y between plus and
  // minus its amplitude. An axis that can't be normalised falls back to +Y.
  if (const auto* spin = std::get_if<Spin>(&value)) {
    return Quat::from_axis_angle(unit(spin->axis).value_or(Vec3{0, 1, 0}), spin->speed * t);
  }
  if (const auto* sway = std::get_if<Sway>(&value)) {
    return quat::about_y(sway->amplitude * std::sin(sway->phase + t * kTau / cycle(sway->period)));
  }
  return Quat::identity();
}

Vec3 Revolve::position(Vec3 point, float t) const {
  float p = period;
  // The sign of the period sets the direction of travel, so the minimum size is applied with
  // copysign: -0.05 becomes -0.1 and still runs backwards. A zero period would otherwise divide by
  // zero.
  if (std::fabs(p) < 0.1F) p = std::copysign(0.1F, p);
  const float angle = phase + t * kTau / p;
  const auto q = Quat::from_axis_angle(unit(axis).value_or(Vec3{0, 1, 0}), angle);
  return center + q.rotate(point - center);
}

Vec3 Orbit::moon_at(float t) const {
  float f = std::fmod(t / 96.0F, 1.0F);
  // fmod keeps the sign of t, so negative times need wrapping: t = -24 gives -0.25, which becomes
  // 0.75 of a lap. One lap takes 96 units of t.
  if (f < 0.0F) f += 1.0F;
  const float theta = f * kTau;
  const Vec3 c{std::cos(theta), std::sin(theta), 0.0F};
  const Quat q = quat::mul(quat::about_z(0.33F), quat::about_x(-1.28F));
  return center + q.rotate(c) * radius;
}

// Looks, meshes, materials and models are not tested, because they only describe or serve the
// pieces that are.
bool Dressing::is_empty() const {
  return objects.empty() && lights.empty() && stars.empty() && wisps.empty() && particles.empty() && !orbit &&
         !planet && !sky && !route && !dust;
}

// Returns the index of an equal material if there is one, so pieces with the same look share an
// entry. Objects store these indices, so entries must not be removed or reordered later.
std::uint32_t Dressing::material(material::MaterialSpec spec) {
  for (std::size_t i = 0; i < materials.size(); ++i) {
    if (materials[i] == spec) return static_cast<std::uint32_t>(i);
  }
  materials.push_back(std::move(spec));
  return static_cast<std::uint32_t>(materials.size() - 1);
}

// Objects, lights and star groups are listed even when zero; the other entries appear only when
// present.
std::string Dressing::describe(std::span<const std::string> parts) const {
  constexpr std::string_view sep = " · ";
  std::string out = "scene parts [";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? ", " : "") + parts[i];
  out += "]";
  out += std::string(sep) + std::to_string(objects.size()) + " objects" + std::string(sep) +
         std::to_string(lights.size()) + " lights" + std::string(sep) +
         std::to_string(stars.size()) + " star groups";
  if (orbit) out += std::string(sep) + "orbit";
  if (planet) {
    char text[160];
    // snprintf cuts the text to the buffer, so huge coordinates shorten the line instead of
    // overrunning it.
    std::snprintf(text, sizeof text, "planet r %.1f at %.1f,%.1f,%.1f", static_cast<double>(planet->radius),
                  static_cast<double>(planet->position.x), static_cast<double>(planet->position.y),
                  static_cast<double>(planet->position.z));
    out += std::string(sep) + text;
  }
  if (sky) out += std::string(sep) + "sky";
  if (!wisps.empty()) out += std::string(sep) + std::to_string(wisps.size()) + " wisps";
  if (route) out += std::string(sep) + "route " + std::to_string(route->stations.size()) + " stations";
  if (dust) out += std::string(sep) + "dust " + std::to_string(dust->motes.size()) + " motes";
  if (!meshes.empty()) out += std::string(sep) + std::to_string(meshes.size()) + " geometries";
  if (!materials.empty()) out += std::string(sep) + std::to_string(materials.size()) + " materials";
  if (!models.empty()) {
    out += std::string(sep) + "models [";
    for (std::size_t i = 0; i < models.size(); ++i) {
      const auto& m = models[i];
      out += i > 0 ? ", " : "";
      out += m.path;
      if (m.animation) out += " ▶ " + m.animation->clip.value_or("first clip");
    }
    out += "]";
  }
  if (!particles.empty()) {
    out += std::string(sep) + "particles [";
    for (std::size_t i = 0; i < particles.size(); ++i) {
      out += (i > 0 ? ", " : "") + particles[i].name + " " + std::to_string(particles[i].count);
    }
    out += "]";
  }
  std::size_t shadowed = 0;
  for (const auto& l : lights) shadowed += l.shadows ? 1 : 0;
  if (shadowed > 0) {
    out += std::string(sep) + std::to_string(shadowed) + " shadowed lights" +
           (shadows ? "" : " (shadows off)");
  }
  return out;
}

// ---- Placement helpers

deck_model::Object3d object(std::string_view key, std::string name, deck_model::ObjectKind kind,
                            const deck_model::Transform3d& transform) {
  deck_model::Object3d o;
  // The id is a hash of the key alone, so rebuilding with the same key gives the same id, and two
  // objects with one key would share it. The name plays no part.
  o.id =
      deck_model::ObjectId::from_u128(deck_model::hash::stable_id("tsr-scene:" + std::string(key)));
  o.name = std::move(name);
  o.kind = std::move(kind);
  o.transform = transform;
  return o;
}

Pane Pane::of(const deck_model::Slide& slide) {
  return {slide.placement, slide.size, slide.background.a, slide.edge.has_value()};
}

Clearance Clearance::new_(std::vector<Sight> sights) {
  Clearance c;
  for (const auto& s : sights) {
    c.panes.push_back(s.pane);
    c.eyes.push_back(s.camera.transform.translation);
  }
  // Until arced() bends it, the path is the straight line from eye to eye in the order of the
  // sights.
  c.path = c.eyes;
  c.sights = std::move(sights);
  return c;
}

// Replaces each straight leg with 16 sampled points on the curve the camera flies. With arc and
// lift both zero the straight path from new_() is kept.
Clearance Clearance::arced(Clearance c, float arc, float lift) {
  if (arc == 0.0F && lift == 0.0F) return c;
  c.path.clear();
  if (!c.eyes.empty()) c.path.push_back(c.eyes.front());
  for (std::size_t i = 1; i < c.sights.size(); ++i) {
    const auto& a = c.sights[i - 1].camera.transform;
    const auto& b = c.sights[i].camera.transform;
    const auto bend = deck_model::flight_bend(a.rotation, b.rotation, arc, lift);
    // Starts at 1 because the last point of the previous leg already stands for k = 0. Three
    // sights therefore give 1 + 2 * 16 = 33 points.
    for (int k = 1; k <= 16; ++k) {
      c.path.push_back(deck_model::flight_point(a.translation, b.translation, bend.direction,
                                                bend.length, static_cast<float>(k) / 16.0F));
    }
  }
  return c;
}

// Tells whether a sphere of radius a at p reaches into what the camera sees, up to just behind its
// pane. A pane with alpha below 1 lets the view continue, so its depth limit is infinite.
bool in_view(Vec3 p, const deck_model::CameraSpec& camera, const Pane& pane, float a) {
  const float h = camera.fov_degrees * 0.017453292F * 0.5F;
  const Vec3 eye = camera.transform.translation;
  const float d = pane.alpha < 1.0F ? std::numeric_limits<float>::infinity()
                                    : (eye - pane.placement.translation).length() + 0.15F;
  const Vec3 q = quat::conjugate(camera.transform.rotation).rotate(p - eye);
  const float z = q.z;
  // The camera looks along -z, so -z is the distance ahead. The sphere counts only if part of it
  // is in front of the eye and nearer than d.
  if (!(a >= z && a >= -z - d)) return false;
  // Widens the view by a fifth. With a 60 degree field of view t is about 0.69, so on a square
  // pane a point 10 units ahead counts as seen up to about 7.03 from the axis, including the 0.1
  // margin below.
  const float t = std::tan(h) * 1.2F;
  const float w = t * (pane.size.x / pane.size.y);
  // Each side is a slanted plane; dividing by the length of its normal turns the offset into a
  // true distance that can be compared with the radius.
  return a >= (std::fabs(q.x) + z * w - 0.1F) / std::sqrt(w * w + 1.0F) &&
         a >= (std::fabs(q.y) + z * t - 0.1F) / std::sqrt(t * t + 1.0F);
}

// Works in the pane's own frame, where it is a flat rectangle at z = 0 grown by 0.05 on each side.
// Over the rectangle ox and oy are zero and only the height |z| counts.
float pane_distance(Vec3 p, const Pane& pane) {
  const Vec3 q = quat::conjugate(pane.placement.rotation).rotate(p - pane.placement.translation);
  const auto size = deck_model::coords::plane_size(pane.size.x, pane.size.y);
  const float ox = std::max(std::fabs(q.x) - size.x * 0.5F - 0.05F, 0.0F);
  const float oy = std::max(std::fabs(q.y) - size.y * 0.5F - 0.05F, 0.0F);
  return std::sqrt(ox * ox + oy * oy + q.z * q.z);
}

float path_distance(Vec3 u, Vec3 v, Vec3 p) {
  const Vec3 s = v - u;
  const float l = s.dot(s);
  // Clamping t measures to the nearer end when p lies beyond the segment. Points that nearly
  // coincide would divide by almost zero, so they count as the single point u.
  const float t = l < 1e-6F ? 0.0F : std::clamp((p - u).dot(s) / l, 0.0F, 1.0F);
  return (p - (u + s * t)).length();
}

bool Clearance::clear(Vec3 p, float a, float b) const {
  for (const auto& s : sights) {
    if (in_view(p, s.camera, s.pane, a)) return false;
  }
  for (const auto& pane : panes) {
    if (a + 0.12F > pane_distance(p, pane)) return false;
  }
  for (const auto& e : eyes) {
    if (a + 0.7F > (p - e).length()) return false;
  }
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (a + b > path_distance(path[i - 1], path[i], p)) return false;
  }
  return true;
}

bool Clearance::apart(Vec3 p, float a) const {
  for (const auto& [centre, r] : kept) {
    // Spheres that just touch are allowed, since only a distance below the sum of the radii fails.
    if ((p - centre).length() < a + r) return false;
  }
  return true;
}

// Samples a flat ring, lying in the local XZ plane, as 32 pairs of points on its inner edge f * r
// and outer edge r. The returned radius is close to half the gap of about 0.196 r between outer
// neighbours, so spheres of that size roughly cover the rim in a clearance test.
std::pair<std::vector<Vec3>, float> rim_points(Vec3 centre, Quat rotation, float r, float f) {
  std::vector<Vec3> out;
  out.reserve(64);
  for (int k = 0; k < 32; ++k) {
    const float angle = static_cast<float>(k) * kTau * 0.03125F;
    const Vec3 w = rotation.rotate({std::cos(angle), 0.0F, std::sin(angle)});
    out.push_back(centre + w * (f * r));
    out.push_back(centre + w * r);
  }
  return {std::move(out), r * 0.09F + 0.02F};
}

shapes::MeshData star_field(StarRange indices, Vec3 centre,
                            std::span<const deck_model::Color> palette, float radius) {
  shapes::MeshData mesh;
  // Creates the optional colour list up front, since the loop writes through it and an empty range
  // still returns one.
  mesh.colors.emplace();
  const auto linear = [](float c) {
    return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
  };
  for (std::uint64_t i = indices.first; i < indices.end;
       i += std::max<std::uint64_t>(indices.step, 1)) {
    // Salts 0 and 1 go to direction(), and 2 to 7 each feed one property. Reusing a salt would tie
    // two properties together.
    const auto r = [&](std::uint32_t salt) { return rand("star", i, salt); };
    const Vec3 dir = direction("star", i, 0);
    const float distance = radius * (r(2) + 1.0F);
    const Vec3 position = centre + dir * distance;
    const float c = r(3);
    float size = 0.0F, brightness = 0.0F;
    // About 84% of stars are small, 13% medium and 3% large and bright.
    if (c < 0.84F) {
      size = 2.0F + 1.8F * r(4);
      brightness = 3.0F + 4.0F * r(5);
    } else if (c < 0.97F) {
      size = 4.5F + 2.5F * r(4);
      brightness = 6.0F + 5.0F * r(5);
    } else {
      size = 8.0F + 4.0F * r(4);
      brightness = 10.0F + 6.0F * r(5);
    }
    std::array<float, 3> rgb{0.92F, 0.9F, 1.0F};
    // Roughly 22% of stars take a palette colour, converted from sRGB to linear before the
    // brightness is applied.
    if (!palette.empty() && r(6) >= 0.78F) {
      const auto& p = palette[i % palette.size()];
      rgb = {linear(p.r), linear(p.g), linear(p.b)};
    }
    const std::array<float, 4> colour{rgb[0] * brightness, rgb[1] * brightness, rgb[2] * brightness,
                                      1.0F};
    // Scaling the arm with distance cancels perspective, so a star's apparent size from the centre
    // depends on size and not on how far out it lies.
    const float arm = distance * size * 0.0004962022F * 0.5F;
    const Vec3 reference = std::fabs(dir.y) < 0.9F ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 a1 = unit(reference.cross(dir)).value_or(Vec3{1, 0, 0});
    Vec3 a2 = dir.cross(a1);
    // Rolls each star about its line of sight so that the spikes of neighbours don't line up.
    const float turn = r(7) * kTau;
    const Vec3 t1 = a1 * std::cos(turn) + a2 * std::sin(turn);
    const Vec3 t2 = a2 * std::cos(turn) - a1 * std::sin(turn);
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    const Vec3 normal = dir * -1.0F;
    mesh.positions.push_back(position);
    for (int k = 0; k < 8; ++k) {
      const float angle = static_cast<float>(k) * kTau / 8.0F;
      // Alternating long and short corners make a four-pointed star.
      const float length = (k % 2 == 0 ? 1.6F : 0.42F) * arm;
      mesh.positions.push_back(position + (t1 * std::cos(angle) + t2 * std::sin(angle)) * length);
    }
    // One normal and colour for each of the nine vertices, the middle and eight corners; the lists
    // must stay as long as positions.
    for (int k = 0; k < 9; ++k) {
      mesh.normals.push_back(normal);
      mesh.colors->push_back(colour);
    }
    // Counter-clockwise seen from the centre, as the normals face, so the
    // sprites are front faces to a camera among the slides.
    for (std::uint32_t k = 0; k < 8; ++k) {
      mesh.indices.push_back(base);
      mesh.indices.push_back(base + 1 + (k + 1) % 8);
      mesh.indices.push_back(base + 1 + k);
    }
  }
  return mesh;
}

}  // namespace tsr_deck::scene
