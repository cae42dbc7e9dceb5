// Vectors and transforms of the 3D scene as scripts write and read them.
#include <cmath>

#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/values.hpp"

namespace tsr_script::api::scene {

namespace {

// The members of a pose map, in the spelling scripts use. pose_arg hands them to Options::create
// and stops if that fails, before it reads any member; a new member has to be added here and in
// pose_arg.
constexpr std::string_view kPoseKeys[] = {"translation", "rotation", "scale"};

// Hamilton product, with the result in x, y, z, w order. The order of the arguments matters: for
// unit quaternions the result turns by b first and then by a.
deck_model::Quat multiply(const deck_model::Quat& a, const deck_model::Quat& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Reads all four members, each of them required, and scales the result to length 1, so a script
// may pass a quaternion of another length.
rhai::Result<deck_model::Quat> quaternion(const rhai::Engine& engine, const rhai::Map& m,
                                          const std::string& name) {
  std::array<float, 4> q{};
  const char* keys[] = {"x", "y", "z", "w"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto it = m.find(keys[i]);
    if (it == m.end()) return err(name + " needs '" + keys[i] + "'");
    auto n = num(engine, it->second, name);
    if (!n) return std::unexpected(n.error());
    q[i] = *n;
  }
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Written as a negated comparison so that a NaN length, for which every comparison is false, is
  // refused together with a length near 0. It also guards the division below.
  if (!(length > 0.000001F)) return err(name + ": a quaternion of length 0 is not a rotation");
  // A quaternion that is already unit to float precision is kept as it is,
  // so a transform read and written back (a chained assignment) does not
  // drift.
  if (std::abs(length - 1.0F) < 0.000001F) return deck_model::Quat{q[0], q[1], q[2], q[3]};
  // For example, (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1).
  return deck_model::Quat{q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

}  // namespace

// Accepts a map with x, y and z, an array of three numbers, or one number used for all three axes.
// In a map, members other than x, y and z are not looked at.
rhai::Result<deck_model::Vec3> vec3_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                        std::string_view name) {
  if (value.is_map()) {
    const auto& m = value.map();
    std::array<float, 3> v{};
    const char* keys[] = {"x", "y", "z"};
    for (std::size_t i = 0; i < 3; ++i) {
      const auto it = m.find(keys[i]);
      if (it == m.end()) return err(std::string(name) + " needs '" + keys[i] + "'");
      auto n = num(engine, it->second, name);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    return deck_model::Vec3{v[0], v[1], v[2]};
  }
  if (value.is_array()) {
    const auto& a = value.array();
    // Checked before the loop, which reads a[0] to a[2] without testing the size again.
    if (a.size() != 3) return err(std::string(name) + " must have three numbers");
    std::array<float, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto n = num(engine, a[i], name);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    return deck_model::Vec3{v[0], v[1], v[2]};
  }
  // Anything that is neither a map nor an array must be a number. The error from num is replaced
  // by one that lists all the accepted forms and names the type given.
  auto n = num(engine, value, name);
  if (!n)
    return err(std::string(name) + " must be vec3(x, y, z), #{ x, y, z } or a number, not " +
               engine.value_type_name(value));
  return deck_model::Vec3{*n, *n, *n};
}

rhai::Map vec3_map(const deck_model::Vec3& v) {
  return {{"x", rhai::Dynamic(v.x)}, {"y", rhai::Dynamic(v.y)}, {"z", rhai::Dynamic(v.z)}};
}

// Turns angles about x, y and z into one quaternion, using half of each angle. The product x * y *
// z turns a vector about z first, then y, then x, so changing the order changes the result for
// mixed angles. For (0, 90, 0) the half angle is 45 degrees and the result is about (0, 0.707, 0,
// 0.707).
deck_model::Quat euler_degrees(const deck_model::Vec3& degrees) {
  constexpr float kRad = 0.017453292F;
  const auto half = [](float a) { return std::array<float, 2>{std::sin(a / 2), std::cos(a / 2)}; };
  const auto [sx, cx] = half(degrees.x * kRad);
  const auto [sy, cy] = half(degrees.y * kRad);
  const auto [sz, cz] = half(degrees.z * kRad);
  return multiply(multiply({sx, 0, 0, cx}, {0, sy, 0, cy}), {0, 0, sz, cz});
}

// Starts from a copy of base and replaces only the members the map has; an empty rest keeps the
// old pose. An error in a member returns without a pose, so callers never write half of one.
rhai::Result<Transform> pose_arg(const rhai::Engine& engine, const Transform& base,
                                 const rhai::Map& map, std::string_view name) {
  auto options = Options::create(engine, map, name, kPoseKeys);
  if (!options) return std::unexpected(options.error());
  Transform out = base;
  const std::string label(name);
  if (const auto it = map.find("translation"); it != map.end()) {
    auto v = vec3_arg(engine, it->second, label + ".translation");
    if (!v) return std::unexpected(v.error());
    out.translation = *v;
  }
  if (const auto it = map.find("rotation"); it != map.end()) {
    const std::string r = label + ".rotation";
    const auto& member = it->second;
    // The member w decides how a map is read: #{ x: 0, y: 90, z: 0 } is angles in degrees, and the
    // same map with a w is a quaternion. A lone number also counts as angles, so 45 means 45
    // degrees on each axis.
    if (member.is_map() && member.map().contains("w")) {
      auto q = quaternion(engine, member.map(), r);
      if (!q) return std::unexpected(q.error());
      out.rotation = *q;
    } else {
      auto angles = vec3_arg(engine, member, r);
      if (!angles)
        return err(r +
                   " must be a quaternion #{ x, y, z, w } (quat_euler) or angles #{ x, y, z } in "
                   "degrees");
      out.rotation = euler_degrees(*angles);
    }
  }
  // A single number scales evenly: 2 gives (2, 2, 2).
  if (const auto it = map.find("scale"); it != map.end()) {
    auto v = vec3_arg(engine, it->second, label + ".scale");
    if (!v) return std::unexpected(v.error());
    out.scale = *v;
  }
  return out;
}

// The inverse of pose_arg for a full pose. Rotation is written with w, so a map read by a script
// and assigned back is taken as a quaternion and not as degrees.
rhai::Map pose_map(const Transform& t) {
  const auto& q = t.rotation;
  return {{"translation", rhai::Dynamic(vec3_map(t.translation))},
          {"rotation", rhai::Dynamic(rhai::Map{{"x", rhai::Dynamic(q.x)},
                                               {"y", rhai::Dynamic(q.y)},
                                               {"z", rhai::Dynamic(q.z)},
                                               {"w", rhai::Dynamic(q.w)}})},
          {"scale", rhai::Dynamic(vec3_map(t.scale))}};
}

}  // namespace tsr_script::api::scene
