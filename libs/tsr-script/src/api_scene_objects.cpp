// The bindings of scene objects, lights and slide surfaces.
#include <algorithm>

#include "api_scene_entries.hpp"
#include "api_scene_texts.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::api::scene {

// A SceneObject handle carries only a transaction and an id, so every access looks the record up
// again in the transaction's scene snapshot. The match is on any of the record's parts, not on one
// main id: with parts 4 and 5, a handle with id 5 finds the same object as one with id 4. The
// caller gets a copy, so changing it does not change the scene; changes go through scene_write.
rhai::Result<ObjectInfo> info(const SceneObject& object) {
  for (const auto& o : object.tx->scene.objects)
    if (std::find(o.parts.begin(), o.parts.end(), object.id) != o.parts.end()) return o;
  // Reached when no record lists the id, for example when a script keeps a handle after despawn.
  // The text becomes the script's error.
  return err("scene object " + std::to_string(object.id) + " is gone (despawned)");
}

// Lights have no parts, so the handle's id must equal the record's own id. Like the object lookup,
// it returns a copy and reports an unknown id as an error.
rhai::Result<LightInfo> info(const SceneLight& light) {
  for (const auto& l : light.tx->scene.lights)
    if (l.id == light.id) return l;
  return err("light " + std::to_string(light.id) + " is gone (despawned)");
}

// Finds the surface by its id, which is separate from the slide index held in the record.
rhai::Result<SurfaceInfo> info(const Surface& surface) {
  for (const auto& s : surface.tx->scene.surfaces)
    if (s.id == surface.id) return s;
  return err("surface " + std::to_string(surface.id) + " is not in the scene");
}

// Applies one change to a whole object by writing one operation for each of its parts. Only the
// Transform case reads t and only the Visible case reads visible, so callers may pass placeholders
// for the other. An object with parts 7 and 8 that is moved gives two Transform operations with
// the same pose. If the object is gone, the error returns before anything is written.
rhai::Result<void> write_parts(const SceneObject& object, PartWrite what, const Transform& t,
                               bool visible) {
  auto record = info(object);
  if (!record) return std::unexpected(record.error());
  // Taken before the first operation: removing the object's own id takes
  // the record out of the snapshot, and every part must still be removed.
  const auto parts = record->parts;
  for (const auto id : parts) {
    switch (what) {
      case PartWrite::Transform:
        object.tx->scene_write({SceneOp::Transform{id, t}});
        break;
      case PartWrite::Visible:
        object.tx->scene_write({SceneOp::Visible{id, visible}});
        break;
      case PartWrite::Despawn:
        object.tx->scene_write({SceneOp::Despawn{id}});
        break;
    }
  }
  return {};
}

namespace {

// Objects.

void register_object_id(rhai::Engine& engine) {
  // Reads the handle alone, without a lookup, so it still answers after the object has been
  // despawned, when the other properties give an error.
  engine.register_get("id", [](SceneObject& o) { return static_cast<rhai::INT>(o.id); });
}

void register_object_name(rhai::Engine& engine) {
  engine.register_get("name", [](SceneObject& o) -> rhai::Result<std::string> {
    auto r = info(o);
    if (!r) return std::unexpected(r.error());
    return r->name;
  });
}

void register_object_transform(rhai::Engine& engine) {
  // Gives the script a fresh map, not a view of the object. In o.transform.translation.y += 0.2
  // the map is read, changed and handed to the setter below, which is what moves the object.
  engine.register_get("transform", [](SceneObject& o) -> rhai::Result<rhai::Map> {
    auto r = info(o);
    if (!r) return std::unexpected(r.error());
    return pose_map(r->transform);
  });
  // The current pose is the base, so members missing from the map keep their values: for an object
  // at (0, 1, 0), #{ scale: 2 } writes translation (0, 1, 0) and scale (2, 2, 2). The whole map is
  // converted before the first write, so a bad member leaves the object as it was.
  engine.register_set("transform",
                      [](rhai::CallContext& c, SceneObject& o, rhai::Map m) -> rhai::Result<void> {
                        auto r = info(o);
                        if (!r) return std::unexpected(r.error());
                        auto t = pose_arg(c.engine(), r->transform, m, "transform");
                        if (!t) return std::unexpected(t.error());
                        return write_parts(o, PartWrite::Transform, *t);
                      });
}

void register_object_visible(rhai::Engine& engine) {
  engine.register_get("visible", [](SceneObject& o) -> rhai::Result<bool> {
    auto r = info(o);
    if (!r) return std::unexpected(r.error());
    return r->visible;
  });
  // The empty transform only fills the parameter before visible; the Visible case does not read
  // it. The flag goes to every part, so the object shows or hides as a whole.
  engine.register_set("visible", [](SceneObject& o, bool visible) {
    return write_parts(o, PartWrite::Visible, {}, visible);
  });
}

void register_object_material(rhai::Engine& engine) {
  engine.register_get("material", [](SceneObject& o) -> rhai::Result<Material> {
    auto r = info(o);
    if (!r) return std::unexpected(r.error());
    // The material handle gets the object's own id, not its list of parts. The lookup before it
    // makes a despawned object fail here.
    return Material{o.tx, o.id};
  });
}

void register_object_despawn(rhai::Engine& engine) {
  // Every part is removed. A second call finds no record and returns the error from info instead
  // of writing again.
  engine.register_fn("despawn", [](SceneObject& o) { return write_parts(o, PartWrite::Despawn); });
}

// Lights.

void register_light_id(rhai::Engine& engine) {
  engine.register_get("id", [](SceneLight& l) { return static_cast<rhai::INT>(l.id); });
}

void register_light_name(rhai::Engine& engine) {
  engine.register_get("name", [](SceneLight& l) -> rhai::Result<std::string> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    return r->name;
  });
}

void register_light_kind(rhai::Engine& engine) {
  engine.register_get("kind", [](SceneLight& l) -> rhai::Result<std::string> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    // Here name is a function that turns the light's kind into text, not the record's field; the
    // result is made into a string the script can own.
    return std::string(name(r->kind));
  });
}

void register_light_transform(rhai::Engine& engine) {
  engine.register_get("transform", [](SceneLight& l) -> rhai::Result<rhai::Map> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    return pose_map(r->transform);
  });
  // Merges the map over the current pose as the object setter does, but writes a single operation
  // because a light is one id.
  engine.register_set("transform",
                      [](rhai::CallContext& c, SceneLight& l, rhai::Map m) -> rhai::Result<void> {
                        auto r = info(l);
                        if (!r) return std::unexpected(r.error());
                        auto t = pose_arg(c.engine(), r->transform, m, "transform");
                        if (!t) return std::unexpected(t.error());
                        l.tx->scene_write({SceneOp::Transform{l.id, *t}});
                        return {};
                      });
}

void register_light_intensity(rhai::Engine& engine) {
  engine.register_get("intensity", [](SceneLight& l) -> rhai::Result<rhai::FLOAT> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    return r->intensity;
  });
  engine.register_set(
      "intensity", [](rhai::CallContext& c, SceneLight& l, rhai::Dynamic v) -> rhai::Result<void> {
        auto r = info(l);
        if (!r) return std::unexpected(r.error());
        auto x = num(c.engine(), v, "intensity");
        if (!x) return std::unexpected(x.error());
        // A Light operation carries colour and intensity together, so the current colour is sent
        // along unchanged; leaving it out would alter the colour too. Negative input is raised to
        // 0: setting -2 writes 0.
        l.tx->scene_write({SceneOp::Light{l.id, r->color, std::max(*x, 0.0F)}});
        return {};
      });
}

void register_light_color(rhai::Engine& engine) {
  engine.register_get("color", [](SceneLight& l) -> rhai::Result<std::string> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    return overlay::hex(r->color);
  });
  engine.register_set(
      "color", [](rhai::CallContext& c, SceneLight& l, rhai::Dynamic v) -> rhai::Result<void> {
        auto r = info(l);
        if (!r) return std::unexpected(r.error());
        auto color = color_arg(c.engine(), v, "color");
        if (!color) return std::unexpected(color.error());
        // The counterpart of the intensity setter: the new colour goes out with the intensity just
        // read from the record, so a dimmed light stays dimmed.
        l.tx->scene_write({SceneOp::Light{l.id, *color, r->intensity}});
        return {};
      });
}

void register_light_visible(rhai::Engine& engine) {
  engine.register_get("visible", [](SceneLight& l) -> rhai::Result<bool> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    return r->visible;
  });
  engine.register_set("visible", [](SceneLight& l, bool visible) -> rhai::Result<void> {
    // The record's contents are not needed here. The lookup only makes a stale handle fail with an
    // error before an operation is written for its id.
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    l.tx->scene_write({SceneOp::Visible{l.id, visible}});
    return {};
  });
}

void register_light_despawn(rhai::Engine& engine) {
  engine.register_fn("despawn", [](SceneLight& l) -> rhai::Result<void> {
    auto r = info(l);
    if (!r) return std::unexpected(r.error());
    l.tx->scene_write({SceneOp::Despawn{l.id}});
    return {};
  });
}

// Surfaces.

void register_surface_slide(rhai::Engine& engine) {
  engine.register_get("slide", [](Surface& s) -> rhai::Result<rhai::INT> {
    auto r = info(s);
    if (!r) return std::unexpected(r.error());
    // The index comes from the record, because the handle's id identifies the surface and not the
    // slide.
    return static_cast<rhai::INT>(r->index);
  });
}

void register_surface_transform(rhai::Engine& engine) {
  engine.register_get("transform", [](Surface& s) -> rhai::Result<rhai::Map> {
    auto r = info(s);
    if (!r) return std::unexpected(r.error());
    return pose_map(r->transform);
  });
  // A partial map keeps the plane's other members, and nothing is written unless the whole map
  // converts.
  engine.register_set("transform",
                      [](rhai::CallContext& c, Surface& s, rhai::Map m) -> rhai::Result<void> {
                        auto r = info(s);
                        if (!r) return std::unexpected(r.error());
                        auto t = pose_arg(c.engine(), r->transform, m, "transform");
                        if (!t) return std::unexpected(t.error());
                        s.tx->scene_write({SceneOp::Transform{s.id, *t}});
                        return {};
                      });
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. Functions and texts are paired by position alone: the third function,
// register_object_transform, gets the third row of kObject. Swapping two functions would still
// compile and attach the wrong text, and a list that is too short would leave null functions at
// the end.
std::span<const Entry> object_entries() {
  static const auto table = entries_of<6>(
      texts::kObject, {register_object_id, register_object_name, register_object_transform,
                       register_object_visible, register_object_material, register_object_despawn});
  return table;
}

// Built once like the object table. The 8 must equal the size of kLight or the call does not
// compile, but the order of the functions is not checked and has to follow the rows.
std::span<const Entry> light_entries() {
  static const auto table = entries_of<8>(
      texts::kLight, {register_light_id, register_light_name, register_light_kind,
                      register_light_transform, register_light_intensity, register_light_color,
                      register_light_visible, register_light_despawn});
  return table;
}

// Both functions follow the row order of kSurface, slide before transform.
std::span<const Entry> surface_entries() {
  static const auto table =
      entries_of<2>(texts::kSurface, {register_surface_slide, register_surface_transform});
  return table;
}

}  // namespace tsr_script::api::scene
