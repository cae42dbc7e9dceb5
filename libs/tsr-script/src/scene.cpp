// The scene snapshot of a script call and how scene operations change it.
#include "tsr_script/api/scene.hpp"

#include <algorithm>
#include <array>

namespace tsr_script::api::scene {

namespace {

deck_model::Quat multiply(const deck_model::Quat& a, const deck_model::Quat& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

bool has_part(const ObjectInfo& object, std::uint64_t id) {
  return std::find(object.parts.begin(), object.parts.end(), id) != object.parts.end();
}

template <class List, class Pred>
auto* first(List& list, Pred&& pred) {
  const auto it = std::find_if(list.begin(), list.end(), pred);
  return it == list.end() ? nullptr : &*it;
}

}  // namespace

Transform CameraInfo::world() const {
  Transform out;
  out.translation = pose.translation + pose.rotation.rotate(offset.translation);
  out.rotation = multiply(pose.rotation, offset.rotation);
  out.scale = pose.scale;
  return out;
}

std::string_view name(LightKind kind) {
  constexpr std::array<std::string_view, 3> names = {"point", "spot", "directional"};
  return names[static_cast<std::size_t>(kind)];
}

std::string_view Shape::name() const {
  constexpr std::array<std::string_view, 5> basic = {"cuboid", "sphere", "plane", "torus",
                                                     "cylinder"};
  if (const auto* b = std::get_if<Basic>(&value)) return basic[static_cast<std::size_t>(*b)];
  return tsr_deck::scene::geometry::kKindNames[std::get<tsr_deck::scene::geometry::Geometry>(value)
                                                   .kind.index()];
}

bool Shape::scaled_by_size() const {
  const auto* g = std::get_if<tsr_deck::scene::geometry::Geometry>(&value);
  return !g || !g->is_path();
}

void SceneSnapshot::apply(const SceneOp& op) {
  const auto object_with_part = [&](std::uint64_t id) {
    return first(objects, [&](const ObjectInfo& o) { return has_part(o, id); });
  };
  const auto light_with_id = [&](std::uint64_t id) {
    return first(lights, [&](const LightInfo& l) { return l.id == id; });
  };
  if (const auto* c = std::get_if<SceneOp::Camera>(&op.value)) {
    camera.offset = c->offset;
    camera.fov_override = c->fov;
  } else if (const auto* t = std::get_if<SceneOp::Transform>(&op.value)) {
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
    if (auto* o = first(objects, [&](const ObjectInfo& o) { return o.id == m->id; }))
      o->material = m->material;
  } else if (const auto* l = std::get_if<SceneOp::Light>(&op.value)) {
    if (auto* light = light_with_id(l->id)) {
      light->color = l->color;
      light->intensity = l->intensity;
    }
  } else if (const auto* s = std::get_if<SceneOp::SpawnMesh>(&op.value)) {
    objects.push_back({s->transform, s->material, s->id, {s->id}, s->name, true, true});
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

}  // namespace tsr_script::api::scene
