// The backdrop field in the engine (sky, planet and moon, wisps and glows,
// the route with its stations, dust) and the scene's particles: their
// meshes, the glow atlas, the materials with their built-in shaders, the
// spawners and the per-frame systems that follow the camera and the clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/custom.hpp"
#include "render3d/scene.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_scene/scene.hpp"

namespace tsr_scene::field {

namespace dfield = tsr_deck::scene::field;

// ---- Meshes and the glow atlas

// Parallel vertex lists; the second texture coordinates go to the
// shaders through the tangent slot (location 3), colours through
// location 4.
struct Vertices {
  std::vector<render3d::Vec3> positions;
  std::vector<std::array<float, 2>> uv0;
  std::vector<std::array<float, 2>> uv1;
  std::vector<render3d::Vec4> colors;
  std::vector<std::uint32_t> indices;
};

// A triangle list with those attributes, no normals.
render3d::Mesh mesh(Vertices v);
// A tube of `sides` (2..6) around the points, appended to `out`; fewer
// than two points add nothing.
void tube(std::span<const render3d::Vec3> points, std::uint32_t sides,
          const std::function<std::array<float, 2>(std::size_t)>& uv, render3d::Vec4 color, float radius,
          Vertices& out);

struct Sprite {
  render3d::Vec3 centre{};
  std::array<float, 2> half{};  // world units
  float angle = 0.0F;
  std::uint32_t tile = 0;  // of the atlas
  render3d::Vec4 color{};  // display colour and opacity
};
// The outline corners of an atlas tile, in its -1..1 square.
std::span<const std::array<float, 2>> outline(std::uint32_t tile);
// Camera-facing sprites: the wisps, then the sprites.
render3d::Mesh glows(std::span<const dfield::Wisp> wisps, std::span<const Sprite> sprites);
// One camera-facing quad per mote.
render3d::Mesh dust_quads(std::span<const dfield::Mote> motes);
// Vertex colours for a planet (share 0) or its moon (0.75).
void planet_sphere(render3d::Mesh& sphere, const dfield::Planet& planet, float moon_share);
// 1280 x 256 white texels whose alpha is the coverage of five tiles:
// three clouds, a soft glow and a halo with a bright rim.
render3d::Image atlas_image();
// Red, green and blue, unchanged.
std::array<float, 3> display(const deck_model::Color& c);

// ---- Materials (custom materials over the built-in shaders)

inline constexpr std::string_view kCommonShader = "embedded://tessarine/scene/common.wesl";
inline constexpr std::string_view kSkyShader = "embedded://tessarine/scene/sky.wesl";
inline constexpr std::string_view kDustShader = "embedded://tessarine/scene/dust.wesl";
inline constexpr std::string_view kRouteShader = "embedded://tessarine/scene/route.wesl";
inline constexpr std::string_view kGlowShader = "embedded://tessarine/scene/glow.wesl";
// The shader text registered under a path.
std::string_view shader_source(std::string_view path);

struct SkyUniform {
  std::array<float, 4> glow{}, c0{}, c1{}, c2{}, c3{}, steps_a{}, steps_b{};
};
render3d::CustomMaterial sky_material(const SkyUniform& u);
// params: time, twinkle, fog per unit, near zone.
render3d::CustomMaterial dust_material(std::array<float, 4> params);
struct RouteUniform {
  std::array<float, 4> params{};  // time, along, length, fog per unit
  std::array<float, 4> look{};    // glow, rest, framing, 0
  std::array<float, 4> from_color{}, to_color{};
};
render3d::CustomMaterial route_material(const RouteUniform& u);
RouteUniform route_uniform(const render3d::CustomMaterial& m);
void set_route_uniform(render3d::CustomMaterial& m, const RouteUniform& u);
render3d::CustomMaterial glow_material(render3d::Handle<render3d::Image> atlas);
// The first four floats of a material's uniform.
std::array<float, 4> first_vector(const render3d::CustomMaterial& m);

// ---- Entities

struct FieldSky {
  static constexpr const char* ecs_type_name = "tsr_scene::field::FieldSky";
};
struct FieldDust {
  static constexpr const char* ecs_type_name = "tsr_scene::field::FieldDust";
};
struct FieldRoute {
  static constexpr const char* ecs_type_name = "tsr_scene::field::FieldRoute";
  dfield::Route route;
  std::optional<render3d::Vec3> camera;  // seen by the last `follow`
};
// The glow atlas, made by the first spawn that needs it and shared by
// both owners for the life of the world.
struct Atlas {
  static constexpr const char* ecs_type_name = "tsr_scene::field::Atlas";
  std::optional<render3d::Handle<render3d::Image>> image;
};

void spawn(ecs::World& world, const tsr_deck::scene::Dressing& dressing, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers);
// Keeps the sky on its owner's camera and the dust and route materials on
// the owner's clock and camera; writes only what changed.
void follow(ecs::World& world);

// The owner's camera position: the one preview or presentation camera.
std::optional<render3d::Vec3> owner_camera(ecs::World& world, SceneOwner owner);
// The owner's scene clock in seconds.
float owner_clock(const ecs::World& world, SceneOwner owner);

class FieldPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::field::FieldPlugin"; }
};

}  // namespace tsr_scene::field

namespace tsr_scene::particles {

inline constexpr std::string_view kParticleShader = "embedded://tessarine/scene/particles.wesl";

struct EmitterMesh {
  static constexpr const char* ecs_type_name = "tsr_scene::particles::EmitterMesh";
};

// One quad per particle: start position, start velocity (normal slot),
// corner, phase (tangent slot) and colour.
render3d::Mesh particle_mesh(const tsr_deck::scene::particles::Emitter& emitter);
// params (time, lifetime, size, emissive), gravity (xyz, fade), blend.
render3d::CustomMaterial particle_material(const tsr_deck::scene::particles::Emitter& emitter);
// The colour index of particle i among `count` colours.
std::size_t colour_index(std::uint32_t i, std::size_t count);

void spawn(ecs::World& world, std::span<const tsr_deck::scene::particles::Emitter> emitters, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers);
void follow(ecs::World& world);

class ParticlesPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::particles::ParticlesPlugin"; }
};

}  // namespace tsr_scene::particles
