// Spawning the backdrop field and keeping it on the owner's camera and
// clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "deck_runtime/present_systems.hpp"
#include "ecs/time.hpp"
#include "render3d/camera.hpp"
#include "render3d/plugin.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/field.hpp"
#include "tsr_scene/materials.hpp"

namespace tsr_scene::field {

using render3d::Assets;
using render3d::CustomMaterial;
using render3d::CustomMaterial3d;
using render3d::Mesh;
using render3d::Vec3;
using render3d::Vec4;

namespace {

// Every field entity opts out of frustum culling and gets its layers only when given. The caller
// adds the material and marker to the returned entity, and those markers are what `follow` looks
// for.
template <class... C>
ecs::Entity spawn_entity(ecs::World& world, SceneOwner owner, const std::optional<render3d::RenderLayers>& layers,
                         std::string name, render3d::Handle<Mesh> mesh, render3d::Transform transform) {
  const ecs::Entity e =
      world.spawn(owner, render3d::NoFrustumCulling{}, render3d::Mesh3d{mesh}, transform, Name{std::move(name)});
  if (layers) world.insert(e, *layers);
  return e;
}

// Creates the resource on first use, so spawning does not depend on a plugin having added it
// before.
template <class T>
T& resource(ecs::World& world) {
  if (!world.contains_resource<T>()) world.init_resource<T>();
  return *world.get_resource<T>();
}

std::array<float, 4> four(const dfield::Rgb& c, float w) { return {c[0], c[1], c[2], w}; }

}  // namespace

// Turns each part the dressing has into entities of this owner; an absent part spawns nothing.
// Route and planet sprites are gathered before the wisps entity because all of them share its one
// mesh.
void spawn(ecs::World& world, const tsr_deck::scene::Dressing& d, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers) {
  auto& meshes = resource<Assets<Mesh>>(world);
  auto& customs = resource<Assets<CustomMaterial>>(world);

  if (const auto& sky = d.sky) {
    SkyUniform u;
    u.glow = {sky->glow.x, sky->glow.y, sky->glow.z, 0.0F};
    u.c0 = four(sky->colors[0], 1.0F);
    u.c1 = four(sky->colors[1], 1.0F);
    u.c2 = four(sky->colors[2], 1.0F);
    u.c3 = four(sky->colors[3], 1.0F);
    // Three pairs are packed into two vectors of four, so the last two places of `steps_b` stay 0.
    u.steps_a = {sky->steps[0].first, sky->steps[0].second, sky->steps[1].first, sky->steps[1].second};
    u.steps_b = {sky->steps[2].first, sky->steps[2].second, 0.0F, 0.0F};
    const auto mesh = meshes.add(Mesh::uv_sphere(5000.0F, 48, 24));
    const auto material = customs.add(sky_material(u));
    const ecs::Entity e = spawn_entity(world, owner, layers, "sky", mesh, render3d::Transform{});
    world.insert(e, CustomMaterial3d{material});
    // The sphere is spawned at the origin. This marker lets `follow` keep it centred on the
    // camera, so the viewer never comes closer to the sky.
    world.insert(e, FieldSky{});
  }

  std::vector<Sprite> sprites;
  if (const auto& route = d.route) {
    // The sprite gets half the glow size on each axis: a `glow_size` of 4 gives 2 by 2.
    const float half = 0.5F * route->profile.glow_size;
    for (const auto& s : route->stations)
      sprites.push_back({vec3(s.position), {half, half}, 0.0F, 3, Vec4{route->tint[0], route->tint[1], route->tint[2], 0.95F}});
  }

  if (const auto& planet = d.planet) {
    auto& standard = resource<Assets<render3d::StandardMaterial>>(world);
    // Both bodies share this one material. Being unlit it ignores the scene's lights, so their
    // shading has to come from the mesh.
    render3d::StandardMaterial unlit;
    unlit.unlit = true;
    const auto material = standard.add(unlit);
    struct Body {
      const char* name;
      Vec3 at;
      float scale, share;
    };
    for (const Body& b : {Body{"planet", vec3(planet->position), planet->radius, 0.0F},
                          Body{"moon", vec3(planet->moon), planet->moon_radius, 0.75F}}) {
      // Each body needs its own mesh because `planet_sphere` is given a different share. The
      // sphere has radius 1 and the transform scales it to the body's radius.
      Mesh sphere = Mesh::uv_sphere(1.0F, 96, 64);
      planet_sphere(sphere, *planet, b.share);
      const auto mesh = meshes.add(std::move(sphere));
      const ecs::Entity e = spawn_entity(world, owner, layers, b.name, mesh,
                                         render3d::Transform{b.at, {}, Vec3::splat(b.scale)});
      world.insert(e, render3d::MeshMaterial3d{material});
    }
    // Both halos are sized from the planet's radius, the moon's included: r = 10 gives 26 and 8.
    const float r = planet->radius;
    sprites.push_back({vec3(planet->position), {2.6F * r, 2.6F * r}, 0.0F, 4,
                       Vec4{planet->color[0], planet->color[1], planet->color[2], 0.32F}});
    sprites.push_back({vec3(planet->moon), {0.8F * r, 0.8F * r}, 0.0F, 3, Vec4{1, 1, 1, 0.35F}});
  }

  if (!d.wisps.empty() || !sprites.empty()) {
    auto& atlas = resource<Atlas>(world);
    // The atlas image is made once and its handle kept in the resource, so later scenes and the
    // other owner reuse it.
    if (!atlas.image) atlas.image = resource<Assets<render3d::Image>>(world).add(atlas_image());
    const auto mesh = meshes.add(glows(d.wisps, sprites));
    const auto material = customs.add(glow_material(*atlas.image));
    const ecs::Entity e = spawn_entity(world, owner, layers, "wisps", mesh, render3d::Transform{});
    world.insert(e, CustomMaterial3d{material});
  }

  if (const auto& route = d.route) {
    Vertices v;
    std::vector<Vec3> curve;
    curve.reserve(route->curve.size());
    for (const auto& p : route->curve) curve.push_back(vec3(p));
    // At least 1, so an empty or single-point curve does not divide by zero. With 101 points and a
    // length of 200 there are 100 steps of 2 units, and point 50 carries 0.5 and 100.
    const float steps = static_cast<float>(std::max<std::size_t>(curve.size(), 2) - 1);
    const float s = route->length / steps;
    tube(curve, 6, [&](std::size_t i) { return std::array<float, 2>{static_cast<float>(i) / steps, static_cast<float>(i) * s}; },
         Vec4{0, 0, 0, 0}, route->profile.tube_radius, v);
    // Rings and stems carry the same pair at every point, so they have no progress along the
    // route.
    const auto flat = [](std::size_t) { return std::array<float, 2>{0.5F, 0.0F}; };
    const Vec4 ring_colour{route->line[0], route->line[1], route->line[2], 0.34F};
    const Vec4 stem_colour{route->line[0], route->line[1], route->line[2], 0.5F};
    for (const auto& st : route->stations) {
      std::vector<Vec3> ring;
      const deck_model::Quat& q = st.rotation;
      // Runs to 96 inclusive: the last of the 97 points repeats the first and closes the ring.
      // Each point is turned by the station's rotation before scaling, so the ring lies in the
      // station's own plane.
      for (int k = 0; k <= 96; ++k) {
        const float a = static_cast<float>(k) / 96.0F * 2.0F * std::numbers::pi_v<float>;
        ring.push_back(vec3(st.position) + vec3(q.rotate({std::cos(a), std::sin(a), 0.0F})) * route->profile.station_radius);
      }
      tube(ring, 4, flat, ring_colour, route->profile.line_radius, v);
      if (st.edge) {
        const std::array stem{vec3(st.position), vec3(*st.edge)};
        tube(stem, 4, flat, stem_colour, route->profile.line_radius, v);
      }
    }
    // The curve, rings and stems all went into `v`, so the whole route is one mesh and one entity.
    const auto mesh = meshes.add(field::mesh(std::move(v)));
    RouteUniform u;
    u.params = {0.0F, 0.0F, route->length, 0.025F};
    // The first two values are what `follow` computes for a camera at rest: glow 0.1 and rest 1.
    u.look = {0.1F, 1.0F, route->framing, 0.0F};
    u.from_color = four(route->colors[0], 1.0F);
    u.to_color = four(route->colors[1], 1.0F);
    const auto material = customs.add(route_material(u));
    const ecs::Entity e = spawn_entity(world, owner, layers, "route", mesh, render3d::Transform{});
    world.insert(e, CustomMaterial3d{material});
    // No camera is stored yet, so the first `follow` measures no movement instead of a leap from
    // the origin.
    world.insert(e, FieldRoute{*route, std::nullopt});
  }

  if (d.dust && !d.dust->motes.empty()) {
    const auto mesh = meshes.add(dust_quads(d.dust->motes));
    const auto material = customs.add(dust_material({0.0F, d.dust->twinkle, 0.0375F, 1.6F}));
    const ecs::Entity e = spawn_entity(world, owner, layers, "dust", mesh, render3d::Transform{});
    world.insert(e, CustomMaterial3d{material});
    world.insert(e, FieldDust{});
  }
}

// Returns a position only when the owner has exactly one 3D camera. With none or several, `follow`
// leaves the sky and the place along the route as they are.
std::optional<Vec3> owner_camera(ecs::World& world, SceneOwner owner) {
  std::optional<Vec3> found;
  int count = 0;
  const auto take = [&](const render3d::Transform& t) {
    ++count;
    found = t.translation;
  };
  if (owner.kind == SceneOwner::Preview) {
    for (const auto& t : world.query<const render3d::Transform, ecs::With<PreviewCamera>,
                                     ecs::With<render3d::Camera3d>, ecs::Without<FieldSky>>())
      take(t);
  } else {
    for (const auto& t : world.query<const render3d::Transform, ecs::With<deck_runtime::present::PresentCamera>,
                                     ecs::With<render3d::Camera3d>, ecs::Without<FieldSky>>())
      take(t);
  }
  if (count != 1) return std::nullopt;
  return found;
}

// The preview reads only its own clock. The presentation stands at 0 under reduced motion, and a
// missing clock also gives 0.
float owner_clock(const ecs::World& world, SceneOwner owner) {
  if (owner.kind == SceneOwner::Preview) {
    const auto* clock = world.get_resource<PreviewClock>();
    return clock ? clock->seconds : 0.0F;
  }
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  if (motion && motion->reduced()) return 0.0F;
  const auto* time = world.get_resource<ecs::Time>();
  return time ? static_cast<float>(time->elapsed_secs()) : 0.0F;
}

void follow(ecs::World& world) {
  // Both arrays are indexed by `owner.kind`, so their order must match the enum: Presentation 0,
  // Preview 1.
  const std::optional<Vec3> cameras[2] = {owner_camera(world, {SceneOwner::Presentation}),
                                          owner_camera(world, {SceneOwner::Preview})};
  const float clocks[2] = {owner_clock(world, {SceneOwner::Presentation}), owner_clock(world, {SceneOwner::Preview})};
  for (auto [owner, t] : world.query<const SceneOwner, render3d::Transform, ecs::With<FieldSky>>()) {
    const auto& c = cameras[owner.kind];
    if (c && !(*c == t.read().translation)) t->translation = *c;
  }
  auto* materials = world.get_resource<Assets<CustomMaterial>>();
  if (!materials) return;
  for (auto [owner, handle] : world.query<const SceneOwner, const CustomMaterial3d, ecs::With<FieldDust>>()) {
    const auto* m = materials->get(handle.material);
    if (!m) continue;
    const float t = clocks[owner.kind];
    auto params = first_vector(*m);
    if (params[0] == t) continue;
    params[0] = t;
    // Only the first float, the time, is overwritten. The twinkle and the other values set at
    // spawning stay in the uniform.
    std::memcpy(materials->get_mut(handle.material)->uniform.data(), params.data(), sizeof(float));
  }
  const auto* time = world.get_resource<ecs::Time>();
  float frame = time ? static_cast<float>(time->delta_secs()) : 0.0F;
  if (std::isnan(frame)) frame = 0.0001F;
  for (auto [owner, route_mut, handle] : world.query<const SceneOwner, FieldRoute, const CustomMaterial3d>()) {
    const FieldRoute& route = route_mut.read();
    const auto* m = materials->get(handle.material);
    if (!m) continue;
    const float t = clocks[owner.kind];
    const auto& c = cameras[owner.kind];
    RouteUniform u = route_uniform(*m);
    const float along = c ? route.route.along({c->x, c->y, c->z}) : u.params[1];
    // Distance moved since the last run, or 0 when either position is missing. It has to be read
    // before the stored camera is replaced below.
    const float d = c && route.camera ? (*c - *route.camera).length() : 0.0F;
    // A move of more than 2 units in one run counts as a cut, not as travel, and gives no glow.
    // Otherwise the speed loses 0.05 so tiny movements stay dark: 0.0085 units in 0.02 s is 0.425,
    // less 0.05 is 0.375, and f becomes 0.5. The floor on `frame` prevents division by zero.
    const float speed = d > 2.0F ? -0.05F : d / std::max(frame, 0.0001F) - 0.05F;
    const float f = std::clamp(speed / 0.75F, 0.0F, 1.0F);
    // Stored even when the uniform turns out unchanged. Losing the camera clears it, so the next
    // one starts without a false speed.
    if (c != route.camera) route_mut->camera = c;
    // Smooths the ramp at both ends: f = 0.5 gives v = 0.5, glow 0.55 and rest 0.5.
    const float v = f * f * (3.0F - 2.0F * f);
    const float glow = 0.1F + 0.9F * v, rest = 1.0F - v;
    if (u.params[0] == t && u.params[1] == along && u.look[0] == glow && u.look[1] == rest) continue;
    u.params[0] = t;
    u.params[1] = along;
    u.look[0] = glow;
    u.look[1] = rest;
    set_route_uniform(*materials->get_mut(handle.material), u);
  }
}

void FieldPlugin::build(ecs::App& app) {
  auto& library = app.world().init_resource<render3d::ShaderLibrary>();
  for (const auto path : {kCommonShader, kSkyShader, kDustShader, kRouteShader, kGlowShader}) {
    // A shader already registered under the same path is kept, not added twice.
    if (std::ranges::any_of(library.modules, [&](const auto& m) { return m.first == path; })) continue;
    library.add(std::string(path), std::string(shader_source(path)));
  }
  app.world().init_resource<Atlas>();
  // Runs before the transform systems so that the sky's new translation is picked up in the same
  // frame. Otherwise it would trail the camera by one.
  app.add_systems(ecs::PostUpdate,
                  ecs::system("tsr_scene::field::follow", follow).before(render3d::Render3dSystems::transforms()));
}

}  // namespace tsr_scene::field
