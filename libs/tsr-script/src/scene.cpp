// The scene snapshot of a script call and how scene operations change it.
#include "tsr_script/api/scene.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "common/quote.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::api::scene {

namespace {

// Hamilton product with the parts in x, y, z, w order: turning by the result turns by b first and
// then by a, so swapping the arguments changes the outcome.
deck_model::Quat multiply(const deck_model::Quat& a, const deck_model::Quat& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

bool has_part(const ObjectInfo& object, std::uint64_t id) {
  return std::find(object.parts.begin(), object.parts.end(), id) != object.parts.end();
}

// The pointer reaches into the list itself, so a write through it changes the entry. It is null
// when nothing matches and goes stale once the list grows or shrinks.
template <class List, class Pred>
auto* first(List& list, Pred&& pred) {
  const auto it = std::find_if(list.begin(), list.end(), pred);
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

// The offset is read in the pose's own axes, hence the rotation before the sum. With the pose at
// (1,0,0) turned 90 degrees about y, an offset of (0,0,-1) becomes (-1,0,0) and the camera stands
// at the origin. The offset's scale is not used.
Transform CameraInfo::world() const {
  Transform out;
  out.translation = pose.translation + pose.rotation.rotate(offset.translation);
  out.rotation = multiply(pose.rotation, offset.rotation);
  out.scale = pose.scale;
  return out;
}

std::string_view name(LightKind kind) {
  constexpr std::array<std::string_view, 3> names = {"point", "spot", "directional"};
  // The enumerator's number is the index and nothing checks its range, so the table must keep the
  // enum's order and grow with it.
  return names[static_cast<std::size_t>(kind)];
}

std::string_view Shape::name() const {
  constexpr std::array<std::string_view, 5> basic = {"cuboid", "sphere", "plane", "torus",
                                                     "cylinder"};
  if (const auto* b = std::get_if<Basic>(&value)) return basic[static_cast<std::size_t>(*b)];
  // The variant's alternative index picks the name, which ties the order of kKindNames to the
  // order of the geometry alternatives.
  return tsr_deck::scene::geometry::kKindNames[std::get<tsr_deck::scene::geometry::Geometry>(value)
                                                   .kind.index()];
}

bool Shape::scaled_by_size() const {
  const auto* g = std::get_if<tsr_deck::scene::geometry::Geometry>(&value);
  return !g || !g->is_path();
}

// Brings the snapshot in line with one operation, so that later reads of it see the change. An id
// that matches nothing leaves the snapshot as it was.
void SceneSnapshot::apply(const SceneOp& op) {
  // Transform and Visible accept the id of any part, and the change then lands on the whole
  // object.
  const auto object_with_part = [&](std::uint64_t id) {
    return first(objects, [&](const ObjectInfo& o) { return has_part(o, id); });
  };
  const auto light_with_id = [&](std::uint64_t id) {
    return first(lights, [&](const LightInfo& l) { return l.id == id; });
  };
  if (const auto* c = std::get_if<SceneOp::Camera>(&op.value)) {
    // The new offset replaces the old one instead of adding to it, and an operation without a fov
    // clears an earlier override.
    camera.offset = c->offset;
    camera.fov_override = c->fov;
  } else if (const auto* t = std::get_if<SceneOp::Transform>(&op.value)) {
    // Objects are tried first, then lights, then surfaces, and only the first match is moved.
    if (auto* o = object_with_part(t->id))
      o->transform = t->transform;
    else if (auto* l = light_with_id(t->id))
      l->transform = t->transform;
    else if (auto* s = first(surfaces, [&](const SurfaceInfo& s) { return s.id == t->id; }))
      s->transform = t->transform;
  } else if (const auto* v = std::get_if<SceneOp::Visible>(&op.value)) {
    if (auto* o = object_with_part(v->id))
      o->visible = v->visible;
    else if (auto* l = light_with_id(v->id))
      l->visible = v->visible;
  } else if (const auto* m = std::get_if<SceneOp::Material>(&op.value)) {
    // Material compares the object's own id, not the ids of its parts.
    if (auto* o = first(objects, [&](const ObjectInfo& o) { return o.id == m->id; }))
      o->material = m->material;
  } else if (const auto* l = std::get_if<SceneOp::Light>(&op.value)) {
    if (auto* light = light_with_id(l->id)) {
      light->color = l->color;
      light->intensity = l->intensity;
    }
  } else if (const auto* s = std::get_if<SceneOp::SpawnMesh>(&op.value)) {
    // The object lists its own id as its single part; without that, has_part would not find it for
    // a later Transform or Visible.
    objects.push_back({s->transform, s->material, s->id, {s->id}, s->name, true, true});
    // Despawn does not lower this count, so the limit in Transaction::alloc_spawn_id covers all
    // spawns applied, not just those still present.
    ++spawned;
  } else if (const auto* s = std::get_if<SceneOp::SpawnLight>(&op.value)) {
    lights.push_back(
        {s->transform, s->color, s->id, s->name, s->intensity, s->range, s->kind, true, true});
    ++spawned;
  } else if (const auto* s = std::get_if<SceneOp::SpawnModel>(&op.value)) {
    objects.push_back({s->transform, std::nullopt, s->id, {s->id}, s->name, true, true});
    ++spawned;
  } else if (const auto* d = std::get_if<SceneOp::Despawn>(&op.value)) {
    std::erase_if(objects, [&](const ObjectInfo& o) { return o.id == d->id; });
    std::erase_if(lights, [&](const LightInfo& l) { return l.id == d->id; });
  }
}

std::string fixed(float value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::array<char, 64> buffer{};
  // to_chars ignores the locale, so the decimal point is the same on every machine. The longest
  // float has 39 digits before the point; with sign and point that leaves room for 23 decimals,
  // and the calls in this file ask for at most 3.
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

// Expects a unit quaternion and prints its turn as x, y, z angles in degrees. For 90 degrees about
// x, x and w are both about 0.7071, so minus_m12 is 1 and m22 is 0, and atan2 gives "r
// 90.0,0.0,0.0".
std::string pose_text(const Transform& t) {
  const auto& q = t.rotation;
  // The rotation matrix's entries that the x, y, z decomposition needs.
  const float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  // Angles of no turn print as 0.0 whatever the zeros' signs in the
  // quaternion (adding +0 turns -0 into +0).
  const float minus_m01 = 2 * (q.w * q.z - q.x * q.y);
  const float m02 = 2 * (q.x * q.z + q.w * q.y);
  const float minus_m12 = 2 * (q.w * q.x - q.y * q.z);
  const float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  // Rounding can push m02 slightly past 1, where asin would return NaN; the clamp prevents that.
  const float y = std::asin(std::clamp(m02, -1.0F, 1.0F)) + 0.0F;
  const float x = std::atan2(minus_m12, m22) + 0.0F;
  const float z = std::atan2(minus_m01, m00) + 0.0F;
  constexpr float kDeg = 57.29578F;
  const auto three = [](float a, float b, float c, int d) {
    return fixed(a, d) + "," + fixed(b, d) + "," + fixed(c, d);
  };
  return "t " + three(t.translation.x, t.translation.y, t.translation.z, 3) + " r " +
         three(x * kDeg, y * kDeg, z * kDeg, 1) + " s " + three(t.scale.x, t.scale.y, t.scale.z, 2);
}

namespace {

std::string quoted(std::string_view text) { return common::debug_quoted(text); }

// The two overloads keep ids as exact integers while intensities go through plain_number. An int
// argument would be ambiguous between them.
std::string n(float value) { return overlay::plain_number(value); }
std::string n(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::string SceneOp::display() const {
  using overlay::hex;
  if (const auto* o = std::get_if<Camera>(&value))
    return "scene camera offset " + pose_text(o->offset) +
           (o->fov ? " fov " + fixed(*o->fov, 1) : "");
  if (const auto* o = std::get_if<Transform>(&value))
    return "scene " + n(o->id) + " transform " + pose_text(o->transform);
  if (const auto* o = std::get_if<Visible>(&value))
    return "scene " + n(o->id) + " visible " + (o->visible ? "true" : "false");
  if (const auto* o = std::get_if<Light>(&value))
    return "scene " + n(o->id) + " light " + n(o->intensity) + " " + hex(o->color);
  if (const auto* o = std::get_if<Material>(&value)) {
    const auto& m = o->material;
    // The trailing word appears only when spec differs from a default-constructed one.
    return "scene " + n(o->id) + " material " + hex(m.base_color) + " emissive " + hex(m.emissive) +
           "×" + fixed(m.emissive_strength, 2) + " metallic " + fixed(m.metallic, 2) +
           " roughness " + fixed(m.perceptual_roughness, 2) +
           (m.spec == tsr_deck::scene::material::MaterialSpec{} ? "" : " physical");
  }
  if (const auto* o = std::get_if<SpawnMesh>(&value))
    return "scene spawn " + std::string(o->shape.name()) + " " + n(o->id) + " " + quoted(o->name) +
           " size " + fixed(o->size[0], 3) + "," + fixed(o->size[1], 3) + "," +
           fixed(o->size[2], 3) + " " + pose_text(o->transform);
  if (const auto* o = std::get_if<SpawnLight>(&value))
    return "scene spawn " + std::string(name(o->kind)) + " light " + n(o->id) + " " +
           quoted(o->name) + " " + n(o->intensity) + (o->shadows ? " shadows" : "");
  if (const auto* o = std::get_if<SpawnModel>(&value))
    return "scene spawn model " + n(o->id) + " " + quoted(o->name) + " " + o->path + " " +
           pose_text(o->transform);
  // Despawn is the one alternative left here; a newly added one without its own branch would make
  // std::get throw.
  return "scene despawn " + n(std::get<Despawn>(value).id);
}

}  // namespace tsr_script::api::scene
