// The scene's particle emitters: one mesh and one material each; the
// vertex shader places every particle from the scene clock.
#include <algorithm>
#include <cstring>

#include "deck_runtime/present_systems.hpp"
#include "tsr_scene/field.hpp"
#include "tsr_scene/materials.hpp"

namespace tsr_scene::shaders {
std::string_view particles_text();
}

namespace tsr_scene::particles {

using render3d::Assets;
using render3d::CustomMaterial;

// Hashes the particle index with wrapping 32-bit arithmetic, so a given index lands on the same
// colour each time the mesh is built and neighbours do not simply step through the list.
std::size_t colour_index(std::uint32_t i, std::size_t count) {
  std::uint32_t h = i * 2654435761U;
  h ^= 2246822507U;
  h ^= h >> 15;
  h *= 739982445U;
  h ^= h >> 12;
  // A count of 0 is treated as 1, which gives index 0 instead of a division by zero; the caller
  // must still check for an empty list before using the index.
  return h % std::max<std::size_t>(count, 1);
}

// Gives each particle a quad whose four vertices share one position and differ only in uv0. The
// other attributes carry data instead of their usual meaning: velocity sits in the normals and
// phase in uv1 and the tangents, so the shader must read them the same way.
render3d::Mesh particle_mesh(const tsr_deck::scene::particles::Emitter& emitter) {
  render3d::Mesh m;
  static constexpr std::array<std::array<float, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  for (std::uint32_t i = 0; i < emitter.count; ++i) {
    const auto p = emitter.particle(i);
    render3d::Vec4 colour{1, 1, 1, 1};
    if (!emitter.colors.empty()) {
      const auto& c = emitter.colors[colour_index(i, emitter.colors.size())];
      colour = {c.r, c.g, c.b, 1.0F};
    }
    // Taken before the four pushes, so it is the quad's first vertex. Particle 2 starts at 8 and
    // gets the triangles 8, 9, 10 and 8, 10, 11.
    const auto f = static_cast<std::uint32_t>(m.positions.size());
    for (const auto& corner : kCorners) {
      m.positions.push_back(vec3(p.position));
      m.normals.push_back(vec3(p.velocity));
      m.uv0.push_back(corner);
      m.uv1.push_back({p.phase, 0.0F});
      m.tangents.push_back({p.phase, 0.0F, 0.0F, 0.0F});
      m.colors.push_back(colour);
    }
    m.indices.insert(m.indices.end(), {f, f + 1, f + 2, f, f + 2, f + 3});
  }
  return m;
}

render3d::CustomMaterial particle_material(const tsr_deck::scene::particles::Emitter& e) {
  CustomMaterial m;
  m.shader_path = std::string(kParticleShader);
  m.source = "#import " + std::string(kParticleShader) + "\n";
  // Slot order is a contract with the shader. Slot 0 is the clock, which follow() overwrites
  // later; the other slots stay as set here.
  const std::array<float, 12> u{0.0F, e.lifetime, e.size, e.emissive,
                                e.gravity.x, e.gravity.y, e.gravity.z, e.fade ? 1.0F : 0.0F,
                                e.additive ? 1.0F : 0.0F, 0.0F, 0.0F, 0.0F};
  m.uniform.resize(sizeof u);
  std::memcpy(m.uniform.data(), u.data(), sizeof u);
  m.alpha_mode = render3d::AlphaMode{e.additive ? render3d::AlphaModeKind::Add : render3d::AlphaModeKind::Blend};
  m.cull_mode = std::nullopt;
  m.shadows_enabled = false;
  m.prepass_enabled = false;
  return m;
}

void spawn(ecs::World& world, std::span<const tsr_deck::scene::particles::Emitter> emitters, SceneOwner owner,
           std::optional<render3d::RenderLayers> layers) {
  if (emitters.empty()) return;
  if (!world.contains_resource<Assets<render3d::Mesh>>()) world.init_resource<Assets<render3d::Mesh>>();
  if (!world.contains_resource<Assets<CustomMaterial>>()) world.init_resource<Assets<CustomMaterial>>();
  for (const auto& e : emitters) {
    const auto mesh = world.get_resource<Assets<render3d::Mesh>>()->add(particle_mesh(e));
    const auto material = world.get_resource<Assets<CustomMaterial>>()->add(particle_material(e));
    // Culling is off because the shader moves particles away from the positions stored in the
    // mesh, so bounds taken from those positions would not cover what is drawn.
    const ecs::Entity id = world.spawn(owner, render3d::NoFrustumCulling{}, render3d::Mesh3d{mesh},
                                       render3d::CustomMaterial3d{material}, render3d::Transform{},
                                       Name{"particles " + e.name}, EmitterMesh{});
    if (layers) world.insert(id, *layers);
  }
}

void follow(ecs::World& world) {
  auto* materials = world.get_resource<Assets<CustomMaterial>>();
  if (!materials) return;
  // Indexed by owner.kind below, so the order here must match the values of Presentation and
  // Preview.
  const float clocks[2] = {field::owner_clock(world, {SceneOwner::Presentation}),
                           field::owner_clock(world, {SceneOwner::Preview})};
  for (auto [owner, handle] : world.query<const SceneOwner, const render3d::CustomMaterial3d, ecs::With<EmitterMesh>>()) {
    const auto* m = materials->get(handle.material);
    if (!m) continue;
    const float t = clocks[owner.kind];
    // A stopped clock leaves the material untouched.
    if (field::first_vector(*m)[0] == t) continue;
    std::memcpy(materials->get_mut(handle.material)->uniform.data(), &t, sizeof t);
  }
}

void ParticlesPlugin::build(ecs::App& app) {
  auto& library = app.world().init_resource<render3d::ShaderLibrary>();
  // The common module may already be registered, so it is added only when no module has that name.
  if (std::ranges::none_of(library.modules, [](const auto& m) { return m.first == field::kCommonShader; }))
    library.add(std::string(field::kCommonShader), std::string(field::shader_source(field::kCommonShader)));
  library.add(std::string(kParticleShader), std::string(shaders::particles_text()));
  app.add_systems(ecs::Update, ecs::system("tsr_scene::particles::follow", follow)
                                   .after(deck_runtime::present::PresentSystems::set()));
}

}  // namespace tsr_scene::particles
