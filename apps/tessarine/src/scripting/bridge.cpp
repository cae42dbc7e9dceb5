// Script writes held on the 3D scene: the journal, re-assertion after the
// theme's animation, rollback to a checkpoint's mark, and the objects, lights
// and models scripts spawn.
#include "tessarine/scripting/bridge.hpp"

// g++ 12 reports the optional inside a moved journal entry as possibly
// uninitialised (a known false positive with variants of optionals); clang
// has no such warning.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_set>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/light.hpp"
#include "tsr_deck/scene_geometry.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_scene/textures.hpp"

namespace tessarine::scripting::bridge {

namespace {

using Materials = render3d::Assets<render3d::StandardMaterial>;
// Scripts give and read the field of view in degrees and the projection holds radians; these two
// factors convert between them.
constexpr float kDegrees = 57.29578F;
constexpr float kRadians = 0.017453292F;

tsr_scene::SceneOwner owner_of(bool preview) {
  return {preview ? tsr_scene::SceneOwner::Preview : tsr_scene::SceneOwner::Presentation};
}

// The low 32 bits become the first part of the entity and the high 32 bits the second:
// 0x0000000200000005 gives 5 and 2. Keys carry entities in this packed form, so the split has to
// match the packing of Entity::bits(), which undo_to compares keys with.
ecs::Entity from_bits(std::uint64_t bits) {
  return ecs::Entity{static_cast<std::uint32_t>(bits & 0xffffffffU), static_cast<std::uint32_t>(bits >> 32)};
}

// The light's colour and intensity (illuminance for a directional light):
// the point light first, then the spot light, then the directional one.
std::optional<std::pair<render3d::Color, float>> light_of(const ecs::World& world, ecs::Entity e) {
  if (const auto* point = world.get<render3d::PointLight>(e)) return std::pair{point->color, point->intensity};
  if (const auto* spot = world.get<render3d::SpotLight>(e)) return std::pair{spot->color, spot->intensity};
  if (const auto* sun = world.get<render3d::DirectionalLight>(e)) return std::pair{sun->color, sun->illuminance};
  return std::nullopt;
}

// Every texture the material names, and the model path, load only from under
// the asset root; without an asset server nothing loads at all.
bool under_root(const ecs::World& world, std::string_view path) {
  const auto* server = world.get_resource<render3d::AssetServer>();
  return server != nullptr && render3d::resolve_asset_path(server->root(), path).has_value();
}
// A material that names no texture passes even without an asset server, because all_of holds for
// an empty list.
bool textures_under_root(const ecs::World& world, const tsr_deck::scene::material::MaterialSpec& spec) {
  return std::ranges::all_of(spec.textures(), [&](std::string_view path) { return under_root(world, path); });
}

tsr_deck::shapes::MeshData revolved(std::span<const tsr_deck::scene::geometry::Row> rows, std::uint32_t segments) {
  tsr_deck::shapes::MeshData mesh;
  mesh.uvs.emplace();
  tsr_deck::scene::geometry::revolve(mesh, rows, segments, false);
  return mesh;
}

// The ring in the XZ plane around Y, like the theme's tori.
tsr_deck::shapes::MeshData torus(float major, float minor) {
  using tsr_deck::scene::geometry::Row;
  // The loop includes both ends, so 24 rings give 25 rows. The last row lies where the first does
  // but carries texture coordinate 1 instead of 0, which lets a texture close at the seam. At i =
  // 6 the angle is a quarter turn, so the row sits at radius major and height minor with its
  // normal pointing up.
  constexpr std::uint32_t rings = 24;
  std::vector<Row> rows;
  for (std::uint32_t i = 0; i <= rings; ++i) {
    const float a = 2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / rings;
    const float c = std::cos(a), s = std::sin(a);
    rows.push_back(Row::make(major + minor * c, minor * s, c, s, static_cast<float>(i) / rings));
  }
  return revolved(rows, 48);
}

// Rows run from the centre of the bottom cap, up the side, to the centre of the top cap. Each rim
// appears twice at the same place, once with the cap's normal and once with the side's, so shading
// keeps a hard edge there.
tsr_deck::shapes::MeshData cylinder(float radius, float half) {
  using tsr_deck::scene::geometry::Row;
  const Row rows[] = {Row::make(0, -half, 0, -1, 0),     Row::make(radius, -half, 0, -1, 0.1F),
                      Row::make(radius, -half, 1, 0, 0.1F), Row::make(radius, half, 1, 0, 0.9F),
                      Row::make(radius, half, 0, 1, 0.9F),  Row::make(0, half, 0, 1, 1)};
  return revolved(rows, 32);
}

// What the three sizes mean depends on the shape. A cuboid uses all three, a sphere takes the
// first as its diameter, a plane takes width and height, and a cylinder takes diameter and height.
// Built geometry is scaled by all three unless it is a path, which ignores the size.
render3d::Mesh spawn_mesh(const scene::Shape& shape, const std::array<float, 3>& size) {
  using Basic = scene::Shape::Basic;
  const float w = size[0], h = size[1], d = size[2];
  if (const auto* basic = std::get_if<Basic>(&shape.value)) {
    switch (*basic) {
      case Basic::Cuboid: return render3d::Mesh::cuboid(w, h, d);
      case Basic::Sphere: return render3d::Mesh::uv_sphere(w * 0.5F, 48, 24);
      case Basic::Plane: return render3d::Mesh::rectangle(w, h);
      case Basic::Torus: {
        // The first size is the outer diameter and the second the thickness of the tube. Sizes 2
        // and 0.25 give outer 1, inner 0.75, a tube radius of 0.125 and a ring radius of 0.875.
        // The floor of 0.001 keeps the hole open when the thickness reaches the outer radius.
        const float outer = w * 0.5F;
        const float inner = std::max(outer - h, 0.001F);
        const float minor = (outer - inner) * 0.5F;
        return tsr_scene::mesh(torus(outer - minor, minor));
      }
      case Basic::Cylinder: return tsr_scene::mesh(cylinder(w * 0.5F, h * 0.5F));
    }
  }
  const auto& geometry = std::get<tsr_deck::scene::geometry::Geometry>(shape.value);
  auto data = tsr_deck::scene::geometry::build(geometry);
  if (!geometry.is_path()) {
    for (auto& p : data.positions) p = {p.x * w, p.y * h, p.z * d};
    // Normals are divided by the size where positions are multiplied, which keeps them
    // perpendicular to a surface stretched unevenly, and are then brought back to unit length. A
    // zero size makes the length infinite or not a number, and the normal becomes zero instead of
    // spreading such values into the mesh.
    for (auto& n : data.normals) {
      deck_model::Vec3 v{n.x / w, n.y / h, n.z / d};
      const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      n = std::isfinite(length) && length > 0.0F ? deck_model::Vec3{v.x / length, v.y / length, v.z / length}
                                                 : deck_model::Vec3{0, 0, 0};
    }
  }
  return tsr_scene::mesh(data);
}

bool same(const render3d::Transform& a, const render3d::Transform& b) { return a == b; }

}  // namespace

// Multiplying by 8 leaves room for the tag, so the keys of one entity spread out: entity 5 with
// tag value 2 hashes 42.
std::size_t KeyHash::operator()(const Key& key) const noexcept {
  return std::hash<std::uint64_t>{}(key.entity * 8 + static_cast<std::uint64_t>(key.tag));
}

render3d::Transform to_engine(const deck_model::Transform3d& t) { return tsr_scene::transform(t); }

deck_model::Transform3d to_script(const render3d::Transform& t) {
  deck_model::Transform3d out;
  out.translation = {t.translation.x, t.translation.y, t.translation.z};
  out.rotation = {t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
  out.scale = {t.scale.x, t.scale.y, t.scale.z};
  return out;
}

// The old value is compared through read(), and get() is called only when it differs, so asserting
// the same value again writes nothing. A dead entity is skipped, and a missing component is
// inserted. The two overloads below keep the same rules.
void set_component(ecs::World& world, ecs::Entity e, const render3d::Transform& value) {
  if (!world.is_alive(e)) return;
  if (auto current = world.get_mut<render3d::Transform>(e)) {
    if (!same(current->read(), value)) current->get() = value;
    return;
  }
  world.insert(e, value);
}

void set_component(ecs::World& world, ecs::Entity e, render3d::Visibility value) {
  if (!world.is_alive(e)) return;
  if (auto current = world.get_mut<render3d::Visibility>(e)) {
    if (current->read() != value) current->get() = value;
    return;
  }
  world.insert(e, value);
}

void set_component(ecs::World& world, ecs::Entity e, const render3d::MeshMaterial3d& value) {
  if (!world.is_alive(e)) return;
  if (auto current = world.get_mut<render3d::MeshMaterial3d>(e)) {
    if (current->read().material != value.material) current->get() = value;
    return;
  }
  world.insert(e, value);
}

// The order of light kinds matches light_of, so a captured base goes back to the component it came
// from. An entity with no light is left alone; unlike set_component, nothing is inserted. For a
// directional light the intensity is its illuminance.
void write_light(ecs::World& world, ecs::Entity e, const render3d::Color& color, float intensity) {
  if (!world.is_alive(e)) return;
  if (auto point = world.get_mut<render3d::PointLight>(e)) {
    if (point->read().color == color && point->read().intensity == intensity) return;
    point->get().color = color;
    point->get().intensity = intensity;
  } else if (auto spot = world.get_mut<render3d::SpotLight>(e)) {
    if (spot->read().color == color && spot->read().intensity == intensity) return;
    spot->get().color = color;
    spot->get().intensity = intensity;
  } else if (auto sun = world.get_mut<render3d::DirectionalLight>(e)) {
    if (sun->read().color == color && sun->read().illuminance == intensity) return;
    sun->get().color = color;
    sun->get().illuminance = intensity;
  }
}

// Returns whether anything changed, which lets reassert try the write on a copy first. Physical
// properties outside these few fields are left to write_physical.
bool write_material(render3d::StandardMaterial& material, const scene::SceneMaterial& m) {
  const render3d::Color base = tsr_scene::colour(m.base_color);
  const render3d::Color emissive = tsr_scene::linear(tsr_scene::colour(m.emissive), m.emissive_strength);
  // Alpha below 1 switches an Opaque material to Blend, since it would otherwise not show through;
  // a material already in another mode keeps it. A second write with the same alpha therefore
  // finds nothing to change.
  const bool blend = base.a < 1.0F && material.alpha_mode.kind == render3d::AlphaModeKind::Opaque;
  if (material.base_color == base && material.emissive == emissive && !blend && material.metallic == m.metallic &&
      material.perceptual_roughness == m.perceptual_roughness)
    return false;
  material.base_color = base;
  material.emissive = emissive;
  if (blend) material.alpha_mode = {render3d::AlphaModeKind::Blend};
  material.metallic = m.metallic;
  material.perceptual_roughness = m.perceptual_roughness;
  return true;
}

// A default spec leaves the material untouched, so a plain colour write keeps the look the theme
// gave it. Otherwise the spec is built on top of the current material, which is why write_material
// has to run before this.
void write_physical(render3d::StandardMaterial& material, const tsr_deck::scene::material::MaterialSpec& spec,
                    const tsr_scene::textures::Textures* textures) {
  if (spec == tsr_deck::scene::material::MaterialSpec{}) return;
  material = tsr_scene::standard_material(spec, material, textures);
}

// Ids below kSpawnedBase are packed entity bits; the rest are script ids looked up in spawned. A
// dead entity gives nullopt in both cases, and apply_op then journals the op as having done
// nothing.
std::optional<ecs::Entity> ScriptScene::resolve(const ecs::World& world, std::uint64_t id) const {
  ecs::Entity e;
  if (id < scene::kSpawnedBase) {
    e = from_bits(id);
  } else {
    const auto it = spawned.find(id);
    if (it == spawned.end()) return std::nullopt;
    e = it->second;
  }
  if (!world.is_alive(e)) return std::nullopt;
  return e;
}

// Records a write and how to undo it; the value itself reaches the world in reassert. The base is
// captured on the first write to a key and carried through later ones. Writing A and then B over P
// leaves P and B held, with the journal holding "no previous" and then "P and A", so undoing one
// step brings back A and undoing both brings back P.
void ScriptScene::hold(ecs::World& world, const Key& key, Value value) {
  std::optional<Held> previous;
  if (const auto it = held.find(key); it != held.end()) previous = it->second;
  Base base;
  if (previous) {
    base = previous->base;
  } else {
    const ecs::Entity e = from_bits(key.entity);
    // The camera key stands for no particular entity, so there is none to test for life.
    const bool alive = key.tag == Key::Tag::Camera || world.is_alive(e);
    std::optional<Base> captured;
    if (alive) switch (key.tag) {
        // The camera's own pose is not captured here; reassert_camera keeps it in camera_base,
        // because the theme may move the camera while a write is held.
        case Key::Tag::Camera: captured = Base{Base::None{}}; break;
        case Key::Tag::Transform:
          if (const auto* t = world.get<render3d::Transform>(e)) captured = Base{Base::Transform{*t}};
          break;
        case Key::Tag::Visibility:
        case Key::Tag::Despawned: {
          const auto* v = world.get<render3d::Visibility>(e);
          // An entity without the component counts as Inherited, so undoing has a definite value
          // to write.
          captured = Base{Base::Visibility{v ? *v : render3d::Visibility::Inherited}};
          break;
        }
        case Key::Tag::Material: {
          auto* materials_assets = world.get_resource<Materials>();
          const auto* handle = world.get<render3d::MeshMaterial3d>(e);
          const auto* asset = handle && materials_assets ? materials_assets->get(handle->material) : nullptr;
          if (asset == nullptr) break;
          // The entity gets its own copy of the material, since other entities may use the same
          // handle and would change with it. The base keeps both handles: shared to go back to,
          // and own to write into and to remove on undo.
          const auto own = materials_assets->add(*asset);
          const auto shared = handle->material;
          world.insert(e, render3d::MeshMaterial3d{own});
          captured = Base{Base::Material{shared, own}};
          break;
        }
        case Key::Tag::Light:
          if (const auto light = light_of(world, e)) captured = Base{Base::Light{light->first, light->second}};
          break;
      }
    // The entity is dead or lacks the component, so there is nothing to put back. The write is
    // dropped and held stays as it was, but the journal still gets an entry.
    if (!captured) {
      journal.push_back({Inverse::Nothing{}});
      return;
    }
    base = std::move(*captured);
  }
  // The base was copied out of previous above, so moving previous into the journal does not lose
  // it.
  journal.push_back({Inverse::Restore{key, std::move(previous)}});
  held.insert_or_assign(key, Held{std::move(base), std::move(value)});
}

// Each branch adds exactly one journal entry, a refused op included. Writes to existing things go
// through hold and wait for reassert, while spawns change the world at once.
void ScriptScene::apply_op(ecs::World& world, const scene::SceneOp& op) {
  using Op = scene::SceneOp;
  const auto nothing = [&] { journal.push_back({Inverse::Nothing{}}); };
  const auto target = [&](std::uint64_t id, Key::Tag tag, Value value) {
    const auto e = resolve(world, id);
    if (!e) return nothing();
    hold(world, Key::of(tag, *e), std::move(value));
  };
  // The journal entry carries both the entity and the script id, because undo has to despawn the
  // one and forget the other.
  const auto spawned_as = [&](std::uint64_t id, ecs::Entity e) {
    spawned.insert_or_assign(id, e);
    journal.push_back({Inverse::Spawned{e, id}});
  };
  const auto common = [&](ecs::Entity e, std::uint64_t id, const std::string& name) {
    world.insert(e, owner_of(preview));
    world.insert(e, ScriptSpawned{id});
    world.insert(e, tsr_scene::Name{name});
    if (preview) world.insert(e, render3d::RenderLayers::layer(7));
  };
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Op::Camera>) {
          hold(world, Key::camera(), Value{Value::Camera{to_engine(v.offset), v.fov}});
        } else if constexpr (std::is_same_v<T, Op::Transform>) {
          target(v.id, Key::Tag::Transform, Value{Value::Transform{to_engine(v.transform)}});
        } else if constexpr (std::is_same_v<T, Op::Visible>) {
          target(v.id, Key::Tag::Visibility, Value{Value::Visible{v.visible}});
        } else if constexpr (std::is_same_v<T, Op::Material>) {
          // One texture outside the root refuses the whole write, colours included, so no
          // half-applied material is left.
          if (!textures_under_root(world, v.material.spec)) return nothing();
          target(v.id, Key::Tag::Material, Value{Value::Material{v.material}});
        } else if constexpr (std::is_same_v<T, Op::Light>) {
          target(v.id, Key::Tag::Light, Value{Value::Light{tsr_scene::colour(v.color), v.intensity}});
        } else if constexpr (std::is_same_v<T, Op::Despawn>) {
          target(v.id, Key::Tag::Despawned, Value{Value::Despawned{}});
        } else if constexpr (std::is_same_v<T, Op::SpawnMesh>) {
          auto* meshes = world.get_resource<render3d::Assets<render3d::Mesh>>();
          auto* materials_assets = world.get_resource<Materials>();
          if (meshes == nullptr || materials_assets == nullptr) {
            std::fputs("tessarine: the scene's mesh and material assets are missing\n", stderr);
            std::abort();
          }
          if (!textures_under_root(world, v.material.spec)) return nothing();
          render3d::Mesh mesh = spawn_mesh(v.shape, v.size);
          tsr_scene::tangents(mesh);
          const auto mesh_handle = meshes->add(std::move(mesh));
          render3d::StandardMaterial material;
          write_material(material, v.material);
          write_physical(material, v.material.spec, world.get_resource<tsr_scene::textures::Textures>());
          const auto material_handle = materials_assets->add(std::move(material));
          const ecs::Entity e = world.spawn(render3d::Mesh3d{mesh_handle}, render3d::MeshMaterial3d{material_handle},
                                            to_engine(v.transform));
          common(e, v.id, v.name);
          // Only an explicit false stops the shadow; an unset value casts as usual.
          if (v.material.spec.cast_shadows == std::optional<bool>(false)) world.insert(e, render3d::NotShadowCaster{});
          spawned_as(v.id, e);
        } else if constexpr (std::is_same_v<T, Op::SpawnLight>) {
          const ecs::Entity e = world.spawn(to_engine(v.transform));
          common(e, v.id, v.name);
          const auto color = tsr_scene::colour(v.color);
          switch (v.kind) {
            // A directional light takes the intensity as illuminance and has no range to set.
            case scene::LightKind::Directional: {
              render3d::DirectionalLight light;
              light.color = color;
              light.illuminance = v.intensity;
              light.shadows_enabled = v.shadows;
              world.insert(e, light);
              break;
            }
            case scene::LightKind::Spot: {
              render3d::SpotLight light;
              light.color = color;
              light.intensity = v.intensity;
              light.range = v.range;
              light.inner_angle = v.inner_angle;
              light.outer_angle = v.outer_angle;
              light.shadows_enabled = v.shadows;
              world.insert(e, light);
              break;
            }
            case scene::LightKind::Point: {
              render3d::PointLight light;
              light.color = color;
              light.intensity = v.intensity;
              light.range = v.range;
              light.shadows_enabled = v.shadows;
              world.insert(e, light);
              break;
            }
          }
          spawned_as(v.id, e);
        } else if constexpr (std::is_same_v<T, Op::SpawnModel>) {
          if (!under_root(world, v.path)) return nothing();
          tsr_scene::models::SceneModel model;
          model.path = v.path;
          if (v.clip) model.animation = tsr_deck::scene::ModelAnimation{v.clip->name, v.clip->speed, v.clip->looped};
          const ecs::Entity e = world.spawn(to_engine(v.transform), render3d::Visibility::Inherited, std::move(model));
          common(e, v.id, v.name);
          spawned_as(v.id, e);
        }
      },
      op.value);
}

// Shrinks the entries after mark to what a rollback to mark needs. Going forward, the first
// Restore of a key holds its state at mark, so later ones for that key are dropped. Spawned
// entries all stay and Nothing entries go. With mark 3 and a tail of Restore T, Nothing, Restore
// T, Spawned, the first Restore and the Spawned remain and the length becomes 5. Marks inside the
// tail lose their meaning, while those up to mark stay valid.
void ScriptScene::compact(std::uint64_t mark) {
  if (mark >= journal.size()) return;
  std::vector<Inverse> tail(std::make_move_iterator(journal.begin() + static_cast<std::ptrdiff_t>(mark)),
                            std::make_move_iterator(journal.end()));
  journal.resize(mark);
  std::unordered_set<Key, KeyHash> seen;
  for (auto& entry : tail) {
    if (auto* restore = std::get_if<Inverse::Restore>(&entry.value)) {
      if (seen.insert(restore->key).second) journal.push_back(std::move(entry));
    } else if (std::holds_alternative<Inverse::Spawned>(entry.value)) {
      journal.push_back(std::move(entry));
    }
  }
}

// Commands run in order, so a Restore undoes ops placed earlier in the same batch too. Compacting
// comes before the length is returned, because that length serves as a mark into the compacted
// journal. The single reassert at the end brings the world in line with whatever is still held.
std::uint64_t ScriptScene::apply_commands(ecs::World& world, std::vector<host::SceneCommand> commands,
                                          std::uint64_t mark) {
  for (auto& command : commands) {
    if (const auto* restore = std::get_if<host::SceneCommand::Restore>(&command.value)) {
      undo_to(world, restore->mark);
    } else {
      for (const auto& op : std::get<host::SceneCommand::Ops>(command.value).ops) apply_op(world, op);
    }
  }
  compact(mark);
  reassert(world);
  return journal.size();
}

// Writes each held value over whatever the world has now, so it can be repeated after the theme's
// animation has run. Values already in place are not written again.
void ScriptScene::reassert(ecs::World& world) {
  const auto entries = held;
  // Despawned entities are gathered and hidden after the loop, since the loop may reach an
  // entity's Despawned key before its Visibility key.
  std::vector<ecs::Entity> despawned;
  for (const auto& [key, entry] : entries) {
    const ecs::Entity e = from_bits(key.entity);
    switch (key.tag) {
      case Key::Tag::Camera: break;
      case Key::Tag::Transform:
        if (const auto* v = std::get_if<Value::Transform>(&entry.value.value)) set_component(world, e, v->pose);
        break;
      case Key::Tag::Visibility:
        if (const auto* v = std::get_if<Value::Visible>(&entry.value.value))
          set_component(world, e, v->visible ? render3d::Visibility::Inherited : render3d::Visibility::Hidden);
        break;
      case Key::Tag::Material: {
        const auto* v = std::get_if<Value::Material>(&entry.value.value);
        const auto* b = std::get_if<Base::Material>(&entry.base.value);
        if (v == nullptr || b == nullptr || !world.is_alive(e)) break;
        // Puts the entity's own handle back in case something swapped it since the last pass.
        set_component(world, e, render3d::MeshMaterial3d{b->own});
        auto* assets = world.get_resource<Materials>();
        if (assets == nullptr) break;
        // The materials map remembers which spec was last built into each own asset. While it is
        // unchanged, only the plain values are compared, on a copy, and the asset is opened for
        // writing only if they differ. A new spec rebuilds the material and stores it under the
        // same handle, so the mesh needs no change.
        const auto baked = materials.find(b->own.id);
        if (baked != materials.end() && baked->second == v->material.spec) {
          const auto* current = assets->get(b->own);
          if (current == nullptr) break;
          auto copy = *current;
          if (write_material(copy, v->material))
            if (auto* target = assets->get_mut(b->own)) write_material(*target, v->material);
        } else {
          if (const auto* current = assets->get(b->own)) {
            auto copy = *current;
            write_material(copy, v->material);
            write_physical(copy, v->material.spec, world.get_resource<tsr_scene::textures::Textures>());
            assets->insert(b->own, std::move(copy));
          }
          materials.insert_or_assign(b->own.id, v->material.spec);
        }
        break;
      }
      case Key::Tag::Light:
        if (const auto* v = std::get_if<Value::Light>(&entry.value.value)) write_light(world, e, v->color, v->intensity);
        break;
      case Key::Tag::Despawned: despawned.push_back(e); break;
    }
  }
  // A despawn wins over a visible write on the same entity.
  for (const ecs::Entity e : despawned) set_component(world, e, render3d::Visibility::Hidden);
  reassert_camera(world);
}

// Lays the held offset over the theme's camera pose without adding it up from pass to pass.
// camera_base is the theme's pose and camera_written the last pose put there. Once the camera
// write is no longer held, the base goes back and the written state is cleared.
void ScriptScene::reassert_camera(ecs::World& world) {
  const auto it = held.find(Key::camera());
  const Value::Camera* write = it == held.end() ? nullptr : std::get_if<Value::Camera>(&it->second.value.value);
  if (write == nullptr && !camera_written) return;
  std::optional<ecs::Entity> camera;
  for (auto [e, _] : world.query<ecs::Entity, const render3d::Projection>()) {
    if (world.get<render3d::Transform>(e) == nullptr) continue;
    const bool presenting = world.has<deck_runtime::present::PresentCamera>(e);
    const bool previewing = world.has<tsr_scene::PreviewCamera>(e);
    if (!presenting && !previewing) continue;
    // An entity with both markers counts as presenting. A preview scene thus takes the first
    // camera that is only previewing, and a presentation scene the first presenting one.
    if (presenting != preview) {
      camera = e;
      break;
    }
  }
  // Without a camera the written state is kept, so a pending return to the base is tried again on
  // the next call.
  if (!camera) return;
  const auto current = *world.get<render3d::Transform>(*camera);
  const auto* projection = world.get<render3d::Projection>(*camera);
  const auto* perspective = std::get_if<render3d::PerspectiveProjection>(&projection->value);
  // A pose other than the last written one came from elsewhere and becomes the new base. With base
  // x 10 and offset 2 the camera goes to 12; the next pass reads 12, recognises it and keeps 10.
  // If the theme then moves it to 20, the base is 20 and the result 22. The field of view follows
  // the same rule below.
  if (!camera_written || !same(*camera_written, current)) camera_base = current;
  if (perspective != nullptr && (!fov_written || *fov_written != perspective->fov)) fov_base = perspective->fov;
  const auto write_fov = [&](float fov) {
    if (perspective == nullptr || perspective->fov == fov) return;
    if (auto p = world.get_mut<render3d::Projection>(*camera))
      std::get<render3d::PerspectiveProjection>(p->get().value).fov = fov;
  };
  if (write != nullptr) {
    render3d::Transform pose;
    // The offset is in the camera's own frame, so its translation is turned by the base rotation
    // first. With a base turned 90 degrees about Y, an offset of 0,0,-1 moves the camera by
    // -1,0,0. The offset's scale is not used.
    pose.rotation = camera_base.rotation * write->offset.rotation;
    pose.translation = camera_base.translation + camera_base.rotation.rotate(write->offset.translation);
    pose.scale = camera_base.scale;
    set_component(world, *camera, pose);
    camera_written = pose;
    if (perspective != nullptr) {
      // A script value is in degrees, so 60 becomes about 1.047 radians. An offset without one
      // keeps the theme's field of view.
      const float fov = write->fov ? *write->fov * kRadians : fov_base;
      write_fov(fov);
      fov_written = fov;
    }
    return;
  }
  set_component(world, *camera, camera_base);
  write_fov(fov_base);
  // Clearing the written values makes the next held write take the pose and field of view it finds
  // as its base.
  camera_written.reset();
  camera_base = render3d::Transform{};
  fov_written.reset();
}

// Works from the newest entry back, so each key passes through its earlier states in reverse. A
// mark at or beyond the journal's length does nothing. The caller has to run reassert afterwards,
// as apply_commands does, for earlier values and the camera to reach the world.
void ScriptScene::undo_to(ecs::World& world, std::uint64_t mark) {
  while (journal.size() > mark) {
    Inverse entry = std::move(journal.back());
    journal.pop_back();
    if (auto* restore = std::get_if<Inverse::Restore>(&entry.value)) {
      if (restore->previous) {
        // Only held changes here; the earlier value is written by the next reassert.
        held.insert_or_assign(restore->key, std::move(*restore->previous));
        continue;
      }
      const auto it = held.find(restore->key);
      if (it == held.end()) continue;
      const Held removed = std::move(it->second);
      held.erase(it);
      const ecs::Entity e = from_bits(restore->key.entity);
      // The key has no earlier write, so its captured base goes straight into the world. A camera
      // base matches none of these branches, and reassert_camera puts the camera back instead.
      if (const auto* t = std::get_if<Base::Transform>(&removed.base.value)) {
        set_component(world, e, t->pose);
      } else if (const auto* v = std::get_if<Base::Visibility>(&removed.base.value)) {
        set_component(world, e, v->visibility);
      } else if (const auto* m = std::get_if<Base::Material>(&removed.base.value)) {
        // The shared handle returns before the own asset is removed, so the mesh is not left
        // pointing at a removed material. The remembered spec goes with the asset.
        set_component(world, e, render3d::MeshMaterial3d{m->shared});
        if (auto* assets = world.get_resource<Materials>()) assets->remove(m->own);
        materials.erase(m->own.id);
      } else if (const auto* l = std::get_if<Base::Light>(&removed.base.value)) {
        write_light(world, e, l->color, l->intensity);
      }
    } else if (const auto* spawn = std::get_if<Inverse::Spawned>(&entry.value)) {
      spawned.erase(spawn->id);
      const std::uint64_t bits = spawn->entity.bits();
      // Held writes on the entity go with it, or reassert would keep looking for something that is
      // gone. The camera key is left out because its entity field names no entity.
      std::erase_if(held, [&](const auto& pair) {
        return pair.first.tag != Key::Tag::Camera && pair.first.entity == bits;
      });
      if (world.is_alive(spawn->entity)) world.despawn(spawn->entity);
    }
  }
}

// Forgets all state except preview and leaves the world as it is: spawned entities and written
// values stay. To put them back, undo_to and then reassert have to run before this.
void ScriptScene::clear() {
  ScriptScene fresh;
  fresh.preview = preview;
  *this = std::move(fresh);
}

std::string ScriptScene::describe() const {
  char buffer[160];
  std::string camera = "camera offset none";
  if (const auto it = held.find(Key::camera()); it != held.end())
    if (const auto* c = std::get_if<Value::Camera>(&it->second.value.value)) {
      // The turn is cut from the pose text between " r " and " s ", the 3 being the length of the
      // first marker. Text with "r 0,90,0 s" gives "0,90,0", and if either marker is absent the
      // turn reads "0,0,0".
      const auto turn = scene::pose_text(to_script(c->offset));
      const auto& t = c->offset.translation;
      // The rotation as the script listing writes it: "r x,y,z".
      const auto r = turn.find(" r ");
      const auto s = turn.find(" s ");
      std::string angles = r != std::string::npos && s != std::string::npos ? turn.substr(r + 3, s - r - 3) : "0,0,0";
      std::snprintf(buffer, sizeof buffer, "camera offset %.2f,%.2f,%.2f turn %s", static_cast<double>(t.x),
                    static_cast<double>(t.y), static_cast<double>(t.z), angles.c_str());
      camera = buffer;
      if (c->fov) {
        std::snprintf(buffer, sizeof buffer, " fov %.1f", static_cast<double>(*c->fov));
        camera += buffer;
      }
    }
  return "script scene journal " + std::to_string(journal.size()) + " \u00b7 held " + std::to_string(held.size()) +
         " \u00b7 spawned " + std::to_string(spawned.size()) + " \u00b7 " + camera;
}

// Reports the theme's pose and the script's offset separately, so a script reading the camera does
// not take its own offset for part of the base. With base x 10 and a written 12, passing in 12
// reports 10; any other pose is reported as it is.
scene::CameraInfo ScriptScene::camera_info(const render3d::Transform& camera, float fov, bool perspective) const {
  scene::CameraInfo info;
  const bool ours = camera_written && same(*camera_written, camera);
  info.pose = to_script(ours ? camera_base : camera);
  // A camera without perspective reports a quarter of pi, which is 45 degrees.
  float shown = std::numbers::pi_v<float> / 4;
  // A field of view equal to the last written one is the script's own, so the theme's value is
  // shown in its place.
  if (perspective) shown = fov_written && *fov_written == fov ? fov_base : fov;
  info.fov = shown * kDegrees;
  if (const auto it = held.find(Key::camera()); it != held.end())
    if (const auto* c = std::get_if<Value::Camera>(&it->second.value.value)) {
      info.offset = to_script(c->offset);
      info.fov_override = c->fov;
    }
  return info;
}

}  // namespace tessarine::scripting::bridge
