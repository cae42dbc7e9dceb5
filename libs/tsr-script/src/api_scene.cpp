// The scene's lookups and the camera bindings.
#include <cmath>

#include "api_scene_entries.hpp"
#include "api_scene_texts.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::scene {

using deck_model::Quat;
using deck_model::Vec3;

// Makes a handle from the scene's transaction and an id. The id is not checked here; the callers
// below pass ids they have just read from the scene.
SceneObject object(const Scene& scene, std::uint64_t id) { return {scene.tx, id}; }
SceneLight light(const Scene& scene, std::uint64_t id) { return {scene.tx, id}; }

// Returns a copy, so a record taken before a write keeps the old offset and field of view.
CameraInfo info(const Camera& camera) { return camera.tx->scene.camera; }

// The op carries the offset and the fov together. A caller that changes one must pass the current
// value of the other, as the transform and fov setters do, or that other value is lost.
void write(const Camera& camera, const Transform& offset, std::optional<float> fov) {
  camera.tx->scene_write({SceneOp::Camera{offset, fov}});
}

namespace {

// Equals the inverse for a unit quaternion only, which look_at relies on to undo the camera pose's
// rotation.
Quat conjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

// The product a * b turns by b first and then by a, so swapping the arguments gives a different
// rotation.
Quat multiply(const Quat& a, const Quat& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// The unit quaternion of the rotation whose matrix has these columns.
Quat from_basis(const Vec3& c0, const Vec3& c1, const Vec3& c2) {
  // The names read row, then column: m10 is row 1 of column 0. The columns must be perpendicular
  // unit vectors in right-handed order, or the result is not a rotation.
  const float m00 = c0.x, m10 = c0.y, m20 = c0.z;
  const float m01 = c1.x, m11 = c1.y, m21 = c1.z;
  const float m02 = c2.x, m12 = c2.y, m22 = c2.z;
  const float trace = m00 + m11 + m22;
  // Here s is four times w, so w is large enough to divide by. For the identity the trace is 3, s
  // is 4 and the result is (0, 0, 0, 1).
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    return {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25F * s};
  }
  // With a trace of 0 or less, w may be 0, so the largest diagonal entry picks the component to
  // divide by. A half turn about x has the diagonal 1, -1, -1: s is 4 and the result is (1, 0, 0,
  // 0).
  if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
    return {0.25F * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  }
  if (m11 > m22) {
    const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
    return {(m01 + m10) / s, 0.25F * s, (m12 + m21) / s, (m02 - m20) / s};
  }
  // Reached when z is the largest, and also on ties the tests above did not take. A half turn
  // about z gives s = 4 and (0, 0, 1, 0).
  const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
  return {(m02 + m20) / s, (m12 + m21) / s, 0.25F * s, (m10 - m01) / s};
}

}  // namespace

// Turns the camera towards a world point by changing just the rotation of its offset. It builds
// the wanted world rotation from three axes and then takes out the rotation of the camera's pose,
// on which the offset sits. The offset's translation and the fov override are written back as they
// were.
rhai::Result<void> look_at(const rhai::Engine& engine, const Camera& camera,
                           const rhai::Dynamic& target) {
  auto t = vec3_arg(engine, target, "look_at");
  if (!t) return std::unexpected(t.error());
  const auto record = info(camera);
  const auto& pose = record.pose;
  // The offset is expressed in the pose's axes, so it is rotated before it is added. With an
  // unrotated pose at (0, 0, 5) and an offset of (1, 0, 0), the camera is at (1, 0, 5).
  const Vec3 at = pose.translation + pose.rotation.rotate(record.offset.translation);
  const Vec3 d = *t - at;
  const float length = d.length();
  // At this distance there is no usable direction, and the division below could be by zero.
  if (length < 0.000001F) return err("look_at: the camera is at that point");
  // The camera looks along its negative z axis, so its z axis points away from the target. From
  // (0, 0, 5) towards the origin, back is (0, 0, 1), right becomes (1, 0, 0) and true_up (0, 1,
  // 0), which is no rotation at all.
  const Vec3 back = d * (-1.0F / length);
  Vec3 up{0, 1, 0};
  // Looking straight up or down, back is parallel to the y axis and the cross product vanishes, so
  // z stands in as the up direction. Without this, normalising right would divide by zero.
  if (back.cross(up).length() < 0.000001F) up = {0, 0, 1};
  Vec3 right = up.cross(back);
  // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, so it
  // has to be scaled.
  right = right * (1.0F / right.length());
  // Needs no scaling, as back and right are already perpendicular unit vectors.
  const Vec3 true_up = back.cross(right);
  Transform offset = record.offset;
  // The world rotation is pose times offset, so the offset is the inverse of the pose times the
  // world rotation, in that order.
  offset.rotation = multiply(conjugate(pose.rotation), from_basis(right, true_up, back));
  write(camera, offset, record.fov_override);
  return {};
}

namespace {

rhai::Dynamic handle(auto value) { return rhai::Dynamic::host(std::move(value)); }

// Scene.

void register_camera(rhai::Engine& engine) {
  engine.register_get("camera", [](Scene& s) { return Camera{s.tx}; });
}

void register_objects(rhai::Engine& engine) {
  engine.register_get("objects", [](Scene& s) {
    // The ids are collected first and the handles made afterwards, so the walk over the scene's
    // list is over by then. Each read returns a new array in scene order.
    std::vector<std::uint64_t> ids;
    for (const auto& o : s.tx->scene.objects) ids.push_back(o.id);
    rhai::Array out;
    for (const auto id : ids) out.push_back(handle(object(s, id)));
    return out;
  });
}

void register_object(rhai::Engine& engine) {
  // If several objects share a name, the first in scene order is returned. An unknown name gives
  // an empty Dynamic, not an error.
  engine.register_fn("object", [](Scene& s, std::string name) {
    for (const auto& o : s.tx->scene.objects)
      if (o.name == name) return handle(object(s, o.id));
    return rhai::Dynamic{};
  });
}

void register_lights(rhai::Engine& engine) {
  engine.register_get("lights", [](Scene& s) {
    std::vector<std::uint64_t> ids;
    for (const auto& l : s.tx->scene.lights) ids.push_back(l.id);
    rhai::Array out;
    for (const auto id : ids) out.push_back(handle(light(s, id)));
    return out;
  });
}

void register_light(rhai::Engine& engine) {
  // Follows the same rules as object: first match by name, empty Dynamic if there is none.
  engine.register_fn("light", [](Scene& s, std::string name) {
    for (const auto& l : s.tx->scene.lights)
      if (l.name == name) return handle(light(s, l.id));
    return rhai::Dynamic{};
  });
}

// Two overloads that the argument type tells apart: a slide handle is matched against slide_id, a
// number against the surface's own index field and not its place in the list.
void register_surface(rhai::Engine& engine) {
  engine.register_fn("surface", [](Scene& s, Slide& slide) {
    for (const auto& surface : s.tx->scene.surfaces)
      if (surface.slide_id == slide.slide) return handle(Surface{s.tx, surface.id});
    return rhai::Dynamic{};
  });
  engine.register_fn("surface", [](Scene& s, rhai::INT index) {
    // Must come before the cast, which would turn -1 into 18446744073709551615.
    if (index < 0) return rhai::Dynamic{};
    for (const auto& surface : s.tx->scene.surfaces)
      if (surface.index == static_cast<std::uint64_t>(index))
        return handle(Surface{s.tx, surface.id});
    return rhai::Dynamic{};
  });
}

void register_spawn_mesh(rhai::Engine& engine) {
  engine.register_fn("spawn_mesh", [](rhai::CallContext& c, Scene& s, rhai::Map options) {
    return spawn_mesh(c.engine(), s, options);
  });
}

void register_spawn_light(rhai::Engine& engine) {
  engine.register_fn("spawn_light", [](rhai::CallContext& c, Scene& s, rhai::Map options) {
    return spawn_light(c.engine(), s, options);
  });
}

void register_spawn_model(rhai::Engine& engine) {
  engine.register_fn("spawn_model", [](rhai::CallContext& c, Scene& s, rhai::Map options) {
    return spawn_model(c.engine(), s, options);
  });
}

// Camera.

void register_transform(rhai::Engine& engine) {
  // This is the offset from the camera's pose, not its place in the world; world_transform gives
  // that.
  engine.register_get("transform", [](Camera& c) { return pose_map(info(c).offset); });
  engine.register_set("transform",
                      [](rhai::CallContext& call, Camera& c, rhai::Map m) -> rhai::Result<void> {
                        const auto record = info(c);
                        // The current offset is passed in as the base for the map, and an error
                        // returns before the write.
                        auto offset = pose_arg(call.engine(), record.offset, m, "camera.transform");
                        if (!offset) return std::unexpected(offset.error());
                        write(c, *offset, record.fov_override);
                        return {};
                      });
}

// Has no setter: scripts move the camera through transform or look_at, which change the offset.
void register_world_transform(rhai::Engine& engine) {
  engine.register_get("world_transform", [](Camera& c) { return pose_map(info(c).world()); });
}

void register_fov(rhai::Engine& engine) {
  engine.register_get("fov", [](Camera& c) { return info(c).shown_fov(); });
  engine.register_set(
      "fov", [](rhai::CallContext& call, Camera& c, rhai::Dynamic value) -> rhai::Result<void> {
        auto x = num(call.engine(), value, "fov");
        if (!x) return std::unexpected(x.error());
        // Both ends are allowed: 1 and 170 pass, 0.5 and 171 are errors. The value is refused
        // rather than clamped.
        if (*x < 1.0F || *x > 170.0F)
          return err("fov must be between 1 and 170 degrees, not " + overlay::plain_number(*x));
        // Stores the number as the override and hands the offset back unchanged.
        write(c, info(c).offset, *x);
        return {};
      });
}

void register_look_at(rhai::Engine& engine) {
  engine.register_fn("look_at", [](rhai::CallContext& call, Camera& c, rhai::Dynamic target) {
    return look_at(call.engine(), c, target);
  });
}

void register_reset(rhai::Engine& engine) {
  // A default offset and an empty override in one write, which undoes what transform, look_at and
  // fov have set.
  engine.register_fn("reset", [](Camera& c) { write(c, Transform{}, std::nullopt); });
}

}  // namespace

std::span<const Entry> scene_entries() {
  // The table is made on the first call and lives as long as the program. The 9 counts the
  // registers listed; both overloads of surface belong to one of them.
  static const auto table = entries_of<9>(
      texts::kScene,
      {register_camera, register_objects, register_object, register_lights, register_light,
       register_surface, register_spawn_mesh, register_spawn_light, register_spawn_model});
  return table;
}

std::span<const Entry> camera_entries() {
  static const auto table =
      entries_of<5>(texts::kCamera, {register_transform, register_world_transform, register_fov,
                                     register_look_at, register_reset});
  return table;
}

}  // namespace tsr_script::api::scene
