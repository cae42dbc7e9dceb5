// The scene pieces built in code: gate rings along the camera's flights and
// a spine of rings through the stops, scatters of theme shape copies, the
// orbiting planet and the star groups.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "../quat.hpp"
#include "build.hpp"

namespace tsr_deck::scene::build {
namespace {

constexpr float kTau = 6.2831855F;

deck_model::ObjectKind body() {
  return deck_model::ObjectKind{deck_model::ObjectKind::Cube{kBody}};
}

deck_model::Transform3d pose(Vec3 at, Quat rotation, float scale) {
  return {at, rotation, {scale, scale, scale}};
}

// A mesh with no entry gets 0.9, and the clamp keeps an entry within 0 to 1, so 1.4 counts as 1.
float inner_of(const recipe::GateProfile& g, std::string_view mesh) {
  const auto it = g.inner_radius.find(mesh);
  const float v = it == g.inner_radius.end() ? 0.9F : it->second;
  return std::clamp(v, 0.0F, 1.0F);
}

// Enters every third rim point in clearance.kept as a sphere of radius 2t, so a rim of 12 points
// gives four spheres, at 0, 3, 6 and 9.
void keep_ring(Build& b, const std::vector<Vec3>& ring, float t) {
  for (std::size_t i = 0; i < ring.size(); i += 3) b.clearance.kept.emplace_back(ring[i], 2.0F * t);
}

// A gate ring stays out of every view and clear of panes, eyes and the
// camera path; kept spheres are not its concern.
bool ring_passes(const Build& b, const std::vector<Vec3>& ring, float t) {
  // One failing rim point rejects the whole ring. Each margin is added to the ring's own
  // thickness: with t at 0.05 a rim point must keep 0.17 from panes, 0.5 from eyes and 0.35 from
  // the camera path.
  const auto& c = b.clearance;
  for (const Vec3& p : ring) {
    for (const auto& s : c.sights) {
      if (in_view(p, s.camera, s.pane, t)) return false;
    }
    for (const auto& pane : c.panes) {
      if (pane_distance(p, pane) < t + 0.12F) return false;
    }
    for (const Vec3& e : c.eyes) {
      if ((p - e).length() < t + 0.45F) return false;
    }
    for (std::size_t i = 1; i < c.path.size(); ++i) {
      if (path_distance(c.path[i - 1], c.path[i], p) < t + 0.3F) return false;
    }
  }
  return true;
}

ObjectLook ring_look(const std::string& model, const std::string& mesh, Pulse pulse,
                     deck_model::Color colour, float speed, float emissive, float metallic,
                     float roughness) {
  ObjectLook look;
  look.shape.value = ObjectShape::Shape{model, mesh};
  look.pulse = pulse;
  look.color = colour;
  look.motion.value = Spin{{0.0F, 1.0F, 0.0F}, speed};
  look.emissive = emissive;
  look.metallic = metallic;
  look.roughness = roughness;
  return look;
}

// Dereferences effect.model without a test, so it relies on gates having returned already when the
// model is unset.
void spine(Build& b, const recipe::Effect& effect) {
  const auto& g = effect.gates;
  if (g.spine_meshes.empty()) return;
  const Quat rotation = from_up(b.view);
  float extension = effect.parameter("spine_extension", 0.0F);
  // std::clamp passes NaN through, so NaN has to be caught first or it would reach the ring count
  // and every position.
  extension = std::isnan(extension) ? 0.0F : std::clamp(extension, 0.0F, 100.0F);
  // std::fmax returns the other argument when one is NaN, so a NaN, zero or negative spacing
  // becomes 0.1 and the division below stays defined.
  const float spacing = std::fmax(effect.parameter("spine_spacing", 2.4F), 0.1F);
  // Rounding up makes the last ring reach or pass the far end. With depth 10, no extension and
  // spacing 2.4, 20 / 2.4 gives 9, so ten positions run from -10 to 11.6 along the view.
  const float k = std::ceil((2.0F * extension + 2.0F * b.depth) / spacing);
  const auto last = static_cast<std::uint64_t>(std::clamp(k, 0.0F, 100000.0F));
  for (std::uint64_t u = 0; u <= last; ++u) {
    const Vec3 c = b.centroid + b.view * (static_cast<float>(u) * spacing - b.depth - extension);
    const std::string& mesh = g.spine_meshes[u % g.spine_meshes.size()];
    const float inner = inner_of(g, mesh);
    // Radii are tried in the recipe's order and the first that fits wins, so the order is the
    // preference. If none fits, the position stays empty and its number u is skipped in the ids
    // and names.
    for (const float r : g.spine_radii) {
      auto [ring, t] = rim_points(c, rotation, r, inner);
      // Here taken means that this radius is accepted: every rim point passed both clearance
      // tests.
      const bool taken = std::ranges::all_of(
          ring, [&](Vec3 p) { return b.clearance.clear(p, t, 0.6F) && b.clearance.apart(p, t); });
      if (!taken) continue;
      b.dressing.objects.push_back(object("spine-ring:" + std::to_string(u),
                                          "Spine ring " + std::to_string(u + 1), body(),
                                          pose(c, rotation, r)));
      b.dressing.looks.push_back(ring_look(*effect.model, mesh,
                                           {0.25F, 4.2F, 1.3F * static_cast<float>(u)}, b.colour(u),
                                           0.05F * rand("spine", u, 0) + 0.06F, 2.6F, 0.9F, 0.3F));
      keep_ring(b, ring, t);
      break;
    }
  }
}

}  // namespace

// Testing the reciprocal covers the bad cases at once: a zero length gives infinity, an infinite
// length gives 0 and NaN is not finite, and all of these return nullopt.
std::optional<Vec3> unit(Vec3 v) {
  const float r = 1.0F / v.length();
  if (!(std::isfinite(r) && r > 0.0F)) return std::nullopt;
  return v * r;
}

// Expects a unit vector, because the dot product is used as the cosine of the turn. The cross
// product with 1 + d is the unnormalised quaternion: for +X it is (0, 0, -1, 1), which becomes (0,
// 0, -0.707, 0.707), a quarter turn about -Z. Near straight down all four parts approach zero and
// cannot be normalised, hence the early return.
deck_model::Quat from_up(Vec3 to) {
  const Vec3 up{0.0F, 1.0F, 0.0F};
  const float d = up.dot(to);
  if (d < -0.999999F) return {1.0F, 0.0F, 0.0F, 0.0F};  // half a turn about X
  const Vec3 axis = up.cross(to);
  Quat q{axis.x, axis.y, axis.z, 1.0F + d};
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// Equal geometries share one mesh. The index is a position in dressing.meshes, so entries there
// must not be removed or reordered once handed out.
std::uint32_t Build::mesh(const geometry::Geometry& g) {
  for (const auto& [known, index] : geometries) {
    if (known == g) return index;
  }
  dressing.meshes.push_back(geometry::build(g));
  const auto index = static_cast<std::uint32_t>(dressing.meshes.size() - 1);
  geometries.emplace_back(g, index);
  return index;
}

void gates(Build& b, const recipe::Effect& effect) {
  if (!effect.model) return;
  const auto& g = effect.gates;
  const std::size_t per_leg = effect.count.value_or(3);
  const auto& sights = b.clearance.sights;
  std::size_t number = 0;
  // A leg joins two neighbouring sights. Writing the bound as s + 1 keeps the unsigned size from
  // wrapping when there are no sights.
  for (std::size_t s = 0; s + 1 < sights.size(); ++s) {
    const auto& a = sights[s].camera.transform;
    const auto& c2 = sights[s + 1].camera.transform;
    Vec3 f = unit(c2.translation - a.translation).value_or(Vec3{0, 0, -1});
    const Vec3 v = unit(a.rotation.rotate({0, 0, -1}) + c2.rotation.rotate({0, 0, -1}))
                       .value_or(Vec3{0, 0, -1});
    // Turns the flight direction to the side the cameras look to, so that the sums below do not
    // cancel. A camera looking along -Z while backing along +Z gets f = -Z, and all three axes
    // become -Z.
    if (f.dot(v) < 0.0F) f = f * -1.0F;
    // Candidate axes in order of preference: halfway between view and flight, nearer to the
    // flight, then the flight itself.
    const Vec3 axes[] = {unit(v + f).value_or(f), unit(v + f * 2.0F).value_or(f), f};
    std::vector<float> used;
    for (const float x : g.positions) {
      if (used.size() >= per_leg) break;
      // Positions are fractions of the leg. With 0.5 already used, 0.45 is too close and is
      // skipped, while 0.3 is tried. Only positions that got a gate count, so a blocked one does
      // not hold back its neighbours.
      if (std::ranges::any_of(used, [&](float y) { return std::fabs(x - y) < 0.11F; })) continue;
      const Vec3 centre = a.translation * (1.0F - x) + c2.translation * x;
      struct Choice {
        Quat rotation;
        std::string mesh;
        float radius;
        std::vector<Vec3> ring;
        float thickness;
      };
      std::optional<Choice> choice;
      for (const Vec3& axis : axes) {
        const Quat rotation = from_up(axis);
        for (const std::string& m : effect.meshes) {
          const float inner = inner_of(g, m);
          for (const float r : g.radii) {
            auto [ring, t] = rim_points(centre, rotation, r, inner);
            if (!ring_passes(b, ring, t)) continue;
            // The largest radius that passes wins. The 0.001 margin lets the first find stand
            // among equal radii, which favours earlier axes and then earlier meshes.
            if (!choice || r > choice->radius + 0.001F)
              choice = Choice{rotation, m, r, std::move(ring), t};
          }
        }
      }
      if (!choice) continue;
      used.push_back(x);
      // number runs on through all legs for the name and the pulse, while on_leg restarts on each
      // leg for the id and the odd or even spin.
      ++number;
      const std::size_t on_leg = used.size();
      b.dressing.objects.push_back(
          object("gate:" + std::to_string(s) + ":" + std::to_string(on_leg),
                 "Gate " + std::to_string(number), body(),
                 pose(centre, choice->rotation, choice->radius)));
      const float speed = effect.parameter(on_leg % 2 == 1 ? "spin_odd" : "spin_even", 0.0F);
      b.dressing.looks.push_back(ring_look(
          *effect.model, choice->mesh, {0.35F, 2.6F, 0.9F * static_cast<float>(number - 1)},
          b.colour(on_leg + s), speed, effect.parameter("emissive", 4.0F),
          effect.parameter("metallic", 0.9F), effect.parameter("roughness", 0.28F)));
      keep_ring(b, choice->ring, choice->thickness);
    }
  }
  // Comes after the gates, so their rim spheres are already in clearance.kept when the spine rings
  // are tested.
  spine(b, effect);
}

void scatter(Build& b, const recipe::Part& part, const recipe::Scatter& sc) {
  if (sc.meshes.empty()) return;
  const bool gltf = sc.materials && *sc.materials == "gltf";
  std::optional<std::uint32_t> material;
  if (sc.material) material = b.dressing.material(*sc.material);
  const double wanted = std::round(static_cast<double>(sc.count) * b.density * b.spread);
  // The range is limited while the value is still a double, since casting a negative or too large
  // one to an integer is undefined.
  const auto n = static_cast<std::uint64_t>(std::clamp(wanted, 0.0, 10000.0));
  const std::string& seed = part.id();
  std::uint64_t placed = 0;
  // At most 40 tries per wanted copy, so a crowded scene ends with fewer copies instead of looping
  // on: 90 wanted copies allow 3600 tries.
  for (std::uint64_t j = 0; j < 40 * n && placed < n; ++j) {
    // Each draw is told apart by its salt, so a new draw needs a number not yet used in this loop,
    // or it would repeat another value.
    const auto r = [&](std::uint32_t salt) { return rand(seed, j, salt); };
    const float d = sc.distance.first + (sc.distance.second - sc.distance.first) * r(0);
    Vec3 position;
    if (!b.segments.empty() && r(20) >= 0.25F) {
      const auto count = b.segments.size();
      // The upper limit matters when the draw, or its rounding, reaches 1 and the floor would give
      // count.
      const auto i = std::min(
          static_cast<std::size_t>(std::floor(static_cast<float>(count) * r(24))), count - 1);
      const auto [a, e] = b.segments[i];
      const Vec3 u = unit(e - a).value_or(Vec3{0, 0, 1});
      // An even height with an even angle spreads directions evenly over the sphere. The max keeps
      // rounding from putting a negative number under the root.
      const float y = 2.0F * r(25) - 1.0F;
      const float rho = std::sqrt(std::max(1.0F - y * y, 0.0F));
      const float angle = r(26) * kTau;
      const Vec3 w0{rho * std::cos(angle), y, rho * std::sin(angle)};
      // Removing the part along the segment leaves a perpendicular direction, so d is the distance
      // from the segment's line. A draw parallel to the segment leaves nothing and falls back to
      // +Y.
      const Vec3 w = unit(w0 - u * w0.dot(u)).value_or(Vec3{0, 1, 0});
      // For draws from 0 to 1 this runs from -0.1 to 1.1, so copies may lie a tenth of the segment
      // beyond either end.
      const float t = 1.2F * r(27) - 0.1F;
      position = a + (e - a) * t + w * d;
    } else {
      // The box grows by d + 1 on every side; with d at 3 it reaches 4 beyond the stops' bounds.
      const Vec3 grow{d + 1.0F, d + 1.0F, d + 1.0F};
      const Vec3 lo = b.lower - grow;
      const Vec3 size = b.upper + grow - lo;
      position = lo + Vec3{size.x * r(21), size.y * r(22), size.z * r(23)};
    }
    const float z = sc.size.first + (sc.size.second - sc.size.first) * r(1);
    // z serves both as the clearance radius and as the drawn scale. A copy is entered in kept at
    // once, so that later tries are tested with it present.
    if (!b.clearance.clear(position, z, 0.6F) || !b.clearance.apart(position, z)) continue;
    b.clearance.kept.emplace_back(position, z);
    ++placed;
    const Quat rotation =
        quat::mul(quat::mul(quat::about_x(6.3F * r(5)), quat::about_y(6.3F * r(6))),
                  quat::about_z(6.3F * r(7)));
    const auto meshes = sc.meshes.size();
    const std::string& mesh =
        sc.meshes[static_cast<std::size_t>(std::floor(r(2) * static_cast<float>(meshes))) % meshes];
    // The id uses the try number j and may have gaps; the name uses placed and counts on without
    // them. The look pushed below keeps objects and looks in step, one for one.
    b.dressing.objects.push_back(object(seed + ":" + std::to_string(j),
                                        sc.label + " " + std::to_string(placed), body(),
                                        pose(position, rotation, z)));
    ObjectLook look;
    look.material = material;
    if (gltf) {
      look.shape.value = ObjectShape::Gltf{sc.model, mesh};
    } else {
      look.shape.value = ObjectShape::Shape{sc.model, mesh};
    }
    look.color = b.colour(j);
    const float y = 2.0F * r(30) - 1.0F;
    const float rho = std::sqrt(std::max(1.0F - y * y, 0.0F));
    const float phi = r(31) * kTau;
    look.motion.value = Spin{{rho * std::cos(phi), y, rho * std::sin(phi)},
                             sc.spin.first + (sc.spin.second - sc.spin.first) * r(32)};
    look.emissive = sc.emissive;
    look.metallic = sc.metallic;
    look.roughness = sc.roughness;
    b.dressing.looks.push_back(std::move(look));
  }
}

// One length s sets position and sizes together, so the group keeps its proportions. A width of 30
// gives s = 84, while a width of 20 gives 56 and is raised to the default 68. stars reads
// dressing.orbit, so this has to run before it for the stars to allow for the orbit.
void orbit(Build& b, const recipe::Effect& effect) {
  const float s =
      std::fmax(2.8F * (b.upper.x - b.lower.x), effect.parameter("min_distance", 68.0F));
  Orbit o;
  o.center = {b.centroid.x + 0.15F * s, b.upper.y + 0.181F * s, b.lower.z - s};
  o.planet_radius = s * effect.parameter("planet_fraction", 0.061F);
  o.moon_radius = s * effect.parameter("moon_fraction", 0.022F);
  o.radius = s * effect.parameter("orbit_fraction", 0.134F);
  b.dressing.orbit = o;
}

void stars(Build& b, const recipe::Effect& effect, float twinkle) {
  const double base =
      static_cast<double>(std::min<std::size_t>(effect.count.value_or(2600), 100000));
  const auto n = static_cast<std::uint64_t>(std::max(std::round(base * b.density), 0.0));
  const float w = std::isnan(twinkle) ? 0.0F : std::clamp(twinkle, 0.0F, 1.0F);
  // Without twinkle one group is enough; with it the stars are split in five so that each group
  // can have its own pulse.
  const std::uint64_t groups = w > 0.0F ? 5 : 1;
  // The field planet, when the backdrop field has one, sets the distance too.
  const float distance = b.dressing.orbit
                             ? (b.centroid - b.dressing.orbit->center).length() +
                                   b.dressing.orbit->radius + b.dressing.orbit->moon_radius
                         : b.dressing.planet ? (b.centroid - b.dressing.planet->position).length() +
                                                   1.6F * b.dressing.planet->radius
                                             : 45.0F;
  // Half the bounds' diagonal is added to the distance: a diagonal of 40 with neither orbit nor
  // planet gives 20 + 45 = 65.
  const float radius = 0.5F * (b.upper - b.lower).length() + distance;
  // With fewer stars than groups only n groups are made, and none when n is 0.
  for (std::uint64_t k = 0; k < std::min(n, groups); ++k) {
    StarGroup group;
    group.mesh = star_field({k, n, groups}, b.centroid, b.palette, radius);
    if (w > 0.0F) {
      // The last value spaces the groups a fifth of a turn apart, so they do not pulse together.
      group.twinkle =
          Pulse{w, 3.2F + 3.0F * rand("twinkle", k, 0), static_cast<float>(k) * kTau / 5.0F};
    }
    b.dressing.stars.push_back(std::move(group));
  }
}

}  // namespace tsr_deck::scene::build
