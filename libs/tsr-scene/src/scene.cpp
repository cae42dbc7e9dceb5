// Spawning a scene dressing as entities and removing it again, with the
// plugin and the small helpers the spawner uses.
#include "tsr_scene/scene.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <variant>

#include "ecs/time.hpp"
#include "render3d/light.hpp"
#include "tsr_deck/shapes.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/field.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/textures.hpp"

namespace tsr_scene {

using render3d::Handle;
using render3d::Mesh;
using render3d::StandardMaterial;
using render3d::Vec3;

void ScenePlugin::build(ecs::App& app) {
  app.world().init_resource<PreviewClock>();
  app.add_plugins(field::FieldPlugin{});
  app.add_plugins(models::ModelsPlugin{});
  app.add_plugins(particles::ParticlesPlugin{});
  app.add_plugins(textures::TexturesPlugin{});
}

// ---- helpers

std::optional<Sphere> reach(const render3d::Transform& t, const std::optional<scene::Float>& float_,
                            const std::optional<scene::Revolve>& revolve, float extent) {
  // An infinite extent marks an object of unknown size, which gets no sphere.
  if (!std::isfinite(extent)) return std::nullopt;
  const Vec3 s = t.scale.abs();
  // The largest scale axis bounds the object however it is rotated: a unit cube of extent 0.866
  // scaled by (1, 2, 1) gets a radius of 1.732.
  float radius = extent * std::max({s.x, s.y, s.z});
  // Room for the floating movement, with a margin of a fifth: an amplitude of 0.5 adds 0.6.
  if (float_) radius += 1.2F * std::abs(float_->amplitude);
  if (revolve) {
    const Vec3 centre = vec3(revolve->center);
    // The sphere is centred on the point of revolution and covers the whole path. An object of
    // radius 1 that starts 3 units from the centre gets a radius of 4.
    return Sphere{centre, radius + (t.translation - centre).length()};
  }
  return Sphere{t.translation, radius};
}

// Measures from the local origin, not from the middle of the mesh, because reach() places its
// sphere at the object's translation. An empty mesh gives 0.
float farthest(std::span<const Vec3> positions) {
  float best = 0.0F;
  for (const Vec3& p : positions) {
    const float l = p.length();
    if (l > best) best = l;  // a NaN compares false and never wins
  }
  return best;
}

std::optional<float> glow_rate(const scene::Pulse& pulse) {
  // Amount times 2 pi over period is the steepest slope of a sine of that size; dividing by 0.02
  // gives how many steps of 0.02 it crosses in a second. Amount 0.1 with period 2 gives about
  // 15.7. The floor on the period prevents a division by zero.
  float r = std::abs(pulse.amount) * 2.0F * std::numbers::pi_v<float> / std::max(pulse.period, 0.1F) / 0.02F;
  // NaN is tested first because std::max would return it unchanged when it is the first argument.
  r = std::isnan(r) ? 10.0F : std::max(r, 10.0F);
  // Rates from 10 up to just under 30 are returned. Amount 0.5 with period 2 gives about 78.5, so
  // the result is empty.
  if (r < 30.0F) return r;
  return std::nullopt;
}

// Bakes the shading into vertex colours, so the sphere looks lit from one side while using an
// unlit material. The radius is 1 and the entity's scale sets the real size.
Mesh orbital_sphere(std::uint32_t dark, std::uint32_t light) {
  Mesh m = Mesh::uv_sphere(1.0F, 64, 32);
  // Has unit length, so its dot product with a unit normal stays between -1 and 1.
  const Vec3 direction{-0.48F, 0.64F, 0.6F};
  const auto d = deck_model::Color::hex(dark), l = deck_model::Color::hex(light);
  m.colors.clear();
  m.colors.reserve(m.normals.size());
  for (const Vec3& n : m.normals) {
    // Normals facing away are clamped to 0 and take the dark colour; raising a negative number to
    // the power 1.45 would give NaN.
    const float e = std::pow(std::max(n.dot(direction), 0.0F), 1.45F);
    // The two colours are mixed first and converted to linear afterwards; swapping those steps
    // would change the gradient.
    const auto c = deck_model::Color::rgba(l.r * e + d.r * (1 - e), l.g * e + d.g * (1 - e), l.b * e + d.b * (1 - e), 1)
                       .to_linear_premul();
    m.colors.push_back({c[0], c[1], c[2], c[3]});
  }
  return m;
}

render3d::Image halo_image() {
  constexpr std::uint32_t kSide = 192;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{kSide} * kSide * 4);
  for (std::uint32_t j = 0; j < kSide; ++j)
    for (std::uint32_t i = 0; i < kSide; ++i) {
      // Samples at pixel centres, so the range runs from about -0.995 to 0.995 and the picture is
      // symmetric.
      const float u = (static_cast<float>(j) + 0.5F) * 2.0F / kSide - 1.0F;
      const float v = (static_cast<float>(i) + 0.5F) * 2.0F / kSide - 1.0F;
      // Falls from about 1 in the middle to 0 on the unit circle; the clamp keeps the corners
      // fully transparent.
      const float d = std::max(1.0F - (u * u + v * v), 0.0F);
      // The cube softens the edge and 45 is the peak alpha. Half way out, d is 0.75 and the alpha
      // is 19.
      const auto alpha = static_cast<std::uint8_t>(std::min(std::lround(d * d * d * 45.0F), 255L));
      rgba.insert(rgba.end(), {255, 255, 255, alpha});
    }
  return render3d::Image::from_rgba8(kSide, kSide, std::move(rgba), true);
}

// ---- spawning

namespace {

struct Spawned {
  struct MeshDraw {
    Handle<Mesh> mesh;
    Handle<StandardMaterial> material;
    bool shadows = true;
  };
  std::variant<MeshDraw, models::SceneModel, models::SceneGltfMesh> value;
};

// One drawable waiting to become an entity. Entries are gathered before anything is spawned from
// them because the glow spots and each object's reach depend on the finished list. The extent is
// the unscaled radius around the local origin, or infinity when it is unknown.
struct Entry {
  SceneObject object;
  Spawned spawned;
  render3d::Transform transform;
  std::string name;
  float extent = 0.0F;
};

// Cube, own-mesh cache and the assets a walk adds to.
struct Walk {
  ecs::World& world;
  const scene::Dressing& dressing;
  MaterialCache materials;
  // Keyed by index into the dressing's meshes; the float is the extent, so a mesh shared by
  // several objects is converted and measured once.
  std::map<std::uint32_t, std::pair<Handle<Mesh>, float>> own_meshes;
  Handle<Mesh> cube;
  std::vector<Entry> entries;

  // Dereferences without a check, so the asset stores must exist before a Walk is used; spawn()
  // creates them first.
  render3d::Assets<Mesh>& meshes() { return *world.get_resource<render3d::Assets<Mesh>>(); }
  render3d::Assets<StandardMaterial>& mats() { return *world.get_resource<render3d::Assets<StandardMaterial>>(); }
};

constexpr float kInfinite = std::numeric_limits<float>::infinity();
// Half the diagonal of a unit cube, the square root of 3 divided by 2.
constexpr float kCubeExtent = 0.8660254F;

bool unlit(const scene::material::MaterialSpec* spec) { return spec && spec->unlit; }

// Turns objects into entries and adds their meshes and materials to the asset stores, but spawns
// nothing. It moves meshes out of text_meshes, so that list cannot be walked a second time.
void walk_objects(Walk& w, TextMeshes& text_meshes, ShapeMeshes& shape_meshes) {
  const auto& d = w.dressing;
  // The three lists run in parallel by index; an object without a matching look and text slot is
  // left out.
  const std::size_t n = std::min({d.objects.size(), d.looks.size(), text_meshes.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const auto& object = d.objects[i];
    const auto& look = d.looks[i];
    std::string name = object.name.empty() ? "object " + std::to_string(i) : object.name;
    deck_model::Color color{};
    if (std::holds_alternative<deck_model::ObjectKind::Model>(object.kind.value)) continue;
    if (const auto* cube = std::get_if<deck_model::ObjectKind::Cube>(&object.kind.value)) color = cube->color;
    if (const auto* text = std::get_if<deck_model::ObjectKind::Text3d>(&object.kind.value))
      color = text->text.runs.empty() ? deck_model::Color{} : text->text.runs.front().style.color;
    const render3d::Transform t = transform(object.transform);
    // An index past the end of the materials counts as having no material. The index passed on
    // below is cleared in the same case, so the two agree.
    const scene::material::MaterialSpec* spec =
        look.material && *look.material < d.materials.size() ? &d.materials[*look.material] : nullptr;
    const std::optional<std::uint32_t> spec_index = spec ? look.material : std::nullopt;
    // The empty last field is the reach, which spawn() fills in once the lights and extents are
    // known.
    const SceneObject base{t, look.float_, look.revolve, look.motion, std::nullopt};

    enum class Kind { Own, Body, Glow };
    // Adds one entry and picks its material by kind. Own uses the whole look, Body drops the
    // emission and the pulse, and Glow takes the look's own colour and ignores the material spec.
    // A shape with several parts calls this once per part.
    const auto make_mesh_entry = [&](Handle<Mesh> mesh, Kind kind, float extent) {
      Handle<StandardMaterial> material;
      if (kind == Kind::Own)
        material = w.materials.get(w.mats(), {MaterialKind::Own, color, look.emissive, look.metallic, look.roughness},
                                   spec, spec_index, look.pulse);
      else if (kind == Kind::Body)
        material = w.materials.get(w.mats(), {MaterialKind::Body, color, 0, look.metallic, look.roughness}, spec,
                                   spec_index, std::nullopt);
      else
        material = w.materials.get(w.mats(), {MaterialKind::Glow, look.color, look.emissive, 0, 0}, nullptr,
                                   std::nullopt, look.pulse);
      bool shadows = false;
      // An explicit setting on the material wins. Otherwise an own mesh casts a shadow when it is
      // lit and its emission is below 1, a body when it is lit, and a glow part not at all.
      if (spec && spec->cast_shadows) shadows = *spec->cast_shadows;
      else if (kind == Kind::Own) shadows = look.emissive < 1.0F && !unlit(spec);
      else if (kind == Kind::Body) shadows = !unlit(spec);
      w.entries.push_back({base, Spawned{Spawned::MeshDraw{mesh, material, shadows}}, t, name, extent});
    };

    const auto& shape = look.shape.value;
    if (std::holds_alternative<scene::ObjectShape::Own>(shape)) {
      // A filled text slot supplies the mesh, which is moved out; an object without one is drawn
      // as the shared cube.
      if (text_meshes[i]) {
        Mesh m = std::move(*text_meshes[i]);
        const float extent = farthest(m.positions);
        make_mesh_entry(w.meshes().add(std::move(m)), Kind::Own, extent);
      } else {
        make_mesh_entry(w.cube, Kind::Own, kCubeExtent);
      }
    } else if (const auto* own = std::get_if<scene::ObjectShape::Mesh>(&shape)) {
      if (own->index >= d.meshes.size()) continue;
      auto it = w.own_meshes.find(own->index);
      if (it == w.own_meshes.end()) {
        Mesh m = mesh(d.meshes[own->index]);
        const float extent = farthest(m.positions);
        it = w.own_meshes.emplace(own->index, std::pair{w.meshes().add(std::move(m)), extent}).first;
      }
      make_mesh_entry(it->second.first, Kind::Own, it->second.second);
    } else if (const auto* built = std::get_if<scene::ObjectShape::Shape>(&shape)) {
      const auto found = tsr_deck::shapes::shape(built->path, built->name);
      if (!found) continue;
      for (std::size_t p = 0; p < found->parts.size(); ++p) {
        // The part number belongs to the key because one shape can have several meshes. This cache
        // lives in the world, so later scenes reuse the handles.
        const auto key = std::make_tuple(built->path, built->name, p);
        auto it = shape_meshes.meshes.find(key);
        if (it == shape_meshes.meshes.end())
          it = shape_meshes.meshes.emplace(key, w.meshes().add(mesh(found->parts[p].mesh))).first;
        // Each part gets the radius of the whole shape as its extent.
        make_mesh_entry(it->second, found->parts[p].glow ? Kind::Glow : Kind::Body, found->radius);
      }
    } else if (const auto* gltf = std::get_if<scene::ObjectShape::Gltf>(&shape)) {
      const auto found = tsr_deck::shapes::shape(gltf->path, gltf->name);
      if (!found) continue;
      // The scale brings the shape to unit radius: a radius of 4 gives 0.25. The floor prevents a
      // division by zero, and the infinite extent keeps the object out of the reach calculation.
      w.entries.push_back({base,
                           Spawned{models::SceneGltfMesh{gltf->path, gltf->name, 1.0F / std::max(found->radius, 0.000001F)}},
                           t, name, kInfinite});
    } else if (const auto* model = std::get_if<scene::ObjectShape::Model>(&shape)) {
      if (model->index >= d.models.size()) continue;
      const auto& m = d.models[model->index];
      models::SceneModel sm{m.path, m.animation, spec ? std::optional(*spec) : std::nullopt, m.scene, d.reflections};
      w.entries.push_back({base, Spawned{std::move(sm)}, t, name, kInfinite});
    }
  }
}

template <class... C>
ecs::Entity spawn_with(ecs::World& world, SceneOwner owner, const std::optional<render3d::RenderLayers>& layers,
                       C... components) {
  const ecs::Entity e = world.spawn(owner, std::move(components)...);
  if (layers) world.insert(e, *layers);
  return e;
}

}  // namespace

// Works in stages whose order matters: asset stores, object entries, glow spots, reach, then the
// entities. Each entity made here carries the owner, which is what despawn() matches on.
void spawn(ecs::World& world, const scene::Dressing& dressing, TextMeshes text_meshes, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers) {
  if (!world.contains_resource<ShapeMeshes>()) world.insert_resource(ShapeMeshes{});
  if (!world.contains_resource<render3d::Assets<Mesh>>()) world.init_resource<render3d::Assets<Mesh>>();
  if (!world.contains_resource<render3d::Assets<StandardMaterial>>())
    world.init_resource<render3d::Assets<StandardMaterial>>();
  if (!world.contains_resource<render3d::Assets<render3d::Image>>())
    world.init_resource<render3d::Assets<render3d::Image>>();
  // A local copy that the material cache points to, so it must stay alive as long as w is used.
  std::optional<textures::Textures> store;
  if (const auto* t = world.get_resource<textures::Textures>()) store = *t;

  Walk w{world, dressing, {}, {}, {}, {}};
  w.materials.store = store ? &*store : nullptr;
  {
    Mesh cube = Mesh::cuboid(1, 1, 1);
    tangents(cube);
    w.cube = w.meshes().add(std::move(cube));
  }
  // Taken out of the world so the walk can change it while also using the world. It has to be put
  // back afterwards, or the next spawn would start with an empty cache.
  auto shape_meshes = world.remove_resource<ShapeMeshes>().value_or(ShapeMeshes{});
  walk_objects(w, text_meshes, shape_meshes);
  world.insert_resource(std::move(shape_meshes));

  // True when the dressing has a shadow distance and at least one of its lights casts shadows.
  bool shadow_light = false;
  if (dressing.shadows)
    for (const auto& light : dressing.lights) shadow_light = shadow_light || light.shadows;

  // Collects a sphere for each mesh drawn with this glow's material. If one of them has no sphere
  // the spots stay unset, since a partial list would miss a place where the glow shows; a glow
  // without meshes also stays unset.
  for (auto& glow : w.materials.glows) {
    std::vector<Sphere> spots;
    bool all = true, any = false;
    for (const auto& e : w.entries) {
      const auto* draw = std::get_if<Spawned::MeshDraw>(&e.spawned.value);
      if (!draw || draw->material != glow.material) continue;
      any = true;
      const auto sphere = reach(e.transform, e.object.float_, e.object.revolve, e.extent);
      if (sphere) spots.push_back(*sphere);
      else all = false;
    }
    if (any && all) glow.spots = std::move(spots);
  }
  for (auto& e : w.entries) {
    const auto* draw = std::get_if<Spawned::MeshDraw>(&e.spawned.value);
    // No reach is set for a mesh that casts a shadow under a shadow light, because the shadow can
    // fall outside the object's own sphere. Objects of unknown size are skipped too.
    if ((draw && draw->shadows && shadow_light) || !std::isfinite(e.extent)) continue;
    e.object.reach = reach(e.transform, e.object.float_, e.object.revolve, e.extent);
  }
  for (auto& e : w.entries) {
    const ecs::Entity id = spawn_with(world, owner, layers, e.object, e.transform, Name{e.name});
    if (auto* draw = std::get_if<Spawned::MeshDraw>(&e.spawned.value)) {
      world.insert(id, render3d::Mesh3d{draw->mesh});
      world.insert(id, render3d::MeshMaterial3d{draw->material});
      if (!draw->shadows) world.insert(id, render3d::NotShadowCaster{});
    } else if (auto* model = std::get_if<models::SceneModel>(&e.spawned.value)) {
      world.insert(id, std::move(*model));
      world.insert(id, render3d::InheritedVisibility{});
    } else if (auto* gltf = std::get_if<models::SceneGltfMesh>(&e.spawned.value)) {
      world.insert(id, std::move(*gltf));
      world.insert(id, render3d::InheritedVisibility{});
    }
  }

  const auto* time = world.get_resource<ecs::Time>();
  const float elapsed = time ? static_cast<float>(time->elapsed_secs()) : 0.0F;
  const auto* clock = world.get_resource<PreviewClock>();
  const float preview = clock ? clock->seconds : 0.0F;
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  // A preview follows its own clock. A presentation follows the elapsed time, or stays at 0 when
  // reduced motion is on.
  float t = preview;
  if (owner.kind == SceneOwner::Presentation) t = motion && motion->reduced() ? 0.0F : elapsed;

  for (const auto& stars : dressing.stars) {
    const auto mesh_handle = w.meshes().add(mesh(stars.mesh));
    // Twinkling stars start at the brightness of the current time, so a factor of 1 gives 0.42;
    // steady stars use 1.
    const float g = stars.twinkle ? stars.twinkle->factor(t) * 0.42F : 1.0F;
    StandardMaterial m;
    m.base_color = render3d::Color::linear(g, g, g, 1);
    m.unlit = true;
    const auto material = w.mats().add(m);
    // Added after the spots were worked out, so star glows keep empty spots, and before the loop
    // below that spawns the glows.
    if (stars.twinkle)
      w.materials.glows.push_back(SceneGlow{material, *stars.twinkle, Tint{Tint::Kind::Grey, {}, false},
                                            glow_rate(*stars.twinkle), std::nullopt});
    (void)spawn_with(world, owner, layers, render3d::Mesh3d{mesh_handle}, render3d::MeshMaterial3d{material},
                     render3d::Transform{});
  }

  if (const auto& orbit = dressing.orbit) {
    auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
    const auto halo_texture = images.add(halo_image());
    StandardMaterial halo;
    halo.base_color = render3d::Color::srgb(0.4588235F, 0.25882354F, 0.8588235F, 1);
    halo.base_color_texture = halo_texture;
    halo.emissive = render3d::Color::linear(0, 0, 0, 1);
    halo.unlit = true;
    halo.alpha_mode = {render3d::AlphaModeKind::Add};
    StandardMaterial body;
    body.base_color = render3d::Color::linear(1, 1, 1, 1);
    body.unlit = true;
    const auto halo_material = w.mats().add(halo);
    const auto body_material = w.mats().add(body);
    // The halo is a square sized from the orbit: a radius of 2 gives sides of 9.3.
    const float side = orbit->radius * 4.65F;
    const auto halo_mesh = w.meshes().add(Mesh::rectangle(side, side));
    // The halo is moved back along z by the orbit radius plus the moon radius, as far as a moon
    // circling at that radius can extend. With 2 and 0.5 that is 2.5, which keeps the halo behind
    // both bodies.
    const Vec3 centre = vec3(orbit->center);
    (void)spawn_with(world, owner, layers, render3d::Mesh3d{halo_mesh}, render3d::MeshMaterial3d{halo_material},
                     render3d::Transform::from_xyz(centre.x, centre.y, centre.z - (orbit->moon_radius + orbit->radius)));
    // Both spheres share the white unlit material, so their vertex colours show unchanged.
    const auto planet = w.meshes().add(orbital_sphere(0x29174B, 0xDCC6FF));
    const auto moon = w.meshes().add(orbital_sphere(0x5B4974, 0xFFF6FF));
    (void)spawn_with(world, owner, layers, render3d::Mesh3d{planet}, render3d::MeshMaterial3d{body_material},
                     render3d::Transform{centre, {}, Vec3::splat(orbit->planet_radius)});
    // A preview places the moon where its clock says; a presentation starts the orbit at 0 and
    // stores the elapsed time with the moon.
    const float t0 = owner.kind == SceneOwner::Preview ? preview : 0.0F;
    (void)spawn_with(world, owner, layers, render3d::Mesh3d{moon}, render3d::MeshMaterial3d{body_material},
                     render3d::Transform{vec3(orbit->moon_at(t0)), {}, Vec3::splat(orbit->moon_radius)},
                     OrbitingMoon{*orbit, elapsed});
  }

  // Moves the glows out of the cache, so whatever adds a glow must run before this.
  for (auto& glow : w.materials.glows) (void)spawn_with(world, owner, layers, std::move(glow));

  // Lights and pulses are paired by index, and a light without a pulse entry is not spawned: three
  // lights and two pulses give two.
  const std::size_t lights = std::min(dressing.lights.size(), dressing.pulses.size());
  for (std::size_t i = 0; i < lights; ++i) {
    const auto& light = dressing.lights[i];
    // A light casts shadows only if it asks for them and the dressing sets a shadow distance; the
    // directional branch relies on this when it reads that distance.
    const bool shadows = light.shadows && dressing.shadows.has_value();
    std::optional<Vec3> position;
    // The position list may be shorter than the lights or hold empty slots; both leave the
    // position unset.
    if (i < dressing.light_positions.size() && dressing.light_positions[i]) position = vec3(*dressing.light_positions[i]);
    const ecs::Entity e = spawn_with(world, owner, layers, SceneLight{position, light.intensity, dressing.pulses[i], shadows},
                                     transform(light.transform), Name{"light " + std::to_string(i)});
    const render3d::Color c = colour(light.color);
    if (std::holds_alternative<deck_model::LightKind::Directional>(light.kind.value)) {
      render3d::DirectionalLight l;
      l.color = c;
      l.illuminance = light.intensity;
      l.shadow_depth_bias = 0.02F;
      l.shadow_normal_bias = 1.8F;
      l.shadows_enabled = shadows;
      world.insert(e, l);
      if (shadows) {
        const float distance = *dressing.shadows;
        // The fourth argument is an eighth of the shadow distance but at least 0.5: a distance of
        // 40 gives 5, while a distance of 2 gives 0.5 instead of 0.25.
        world.insert(e, render3d::CascadeShadowConfig::build(4, 0.1F, distance, std::max(distance / 8.0F, 0.5F), 0.2F));
      }
    } else if (const auto* spot = std::get_if<deck_model::LightKind::Spot>(&light.kind.value)) {
      render3d::SpotLight l;
      l.color = c;
      l.intensity = light.intensity;
      l.range = spot->range;
      l.outer_angle = spot->outer_angle;
      l.inner_angle = spot->inner_angle;
      l.shadow_depth_bias = 0.02F;
      l.shadow_normal_bias = 1.8F;
      l.shadows_enabled = shadows;
      world.insert(e, l);
    } else if (const auto* point = std::get_if<deck_model::LightKind::Point>(&light.kind.value)) {
      render3d::PointLight l;
      l.color = c;
      l.intensity = light.intensity;
      l.range = point->range;
      l.shadow_depth_bias = 0.08F;
      l.shadow_normal_bias = 0.6F;
      l.shadows_enabled = shadows;
      world.insert(e, l);
    }
  }

  field::spawn(world, dressing, owner, layers);
  // Gets the same owner and layers as the rest, so the emitters are removed together with the
  // scene.
  particles::spawn(world, dressing.particles, owner, layers);
}

// Queues the removals in commands, which lets it do so while the query is still running.
void despawn(ecs::Commands& commands, ecs::World& world, SceneOwner owner) {
  for (auto [e, o] : world.query<ecs::Entity, const SceneOwner>())
    if (o == owner) commands.despawn(e);
}

void despawn(ecs::World& world, SceneOwner owner) {
  // Matches are collected first because despawning changes the storage that the query walks over.
  std::vector<ecs::Entity> gone;
  for (auto [e, o] : world.query<ecs::Entity, const SceneOwner>())
    if (o == owner) gone.push_back(e);
  for (const ecs::Entity e : gone) (void)world.despawn(e);
}

}  // namespace tsr_scene
