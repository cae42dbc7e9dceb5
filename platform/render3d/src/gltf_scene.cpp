// Instances of glTF scenes: node entities under the root entity, one child
// a primitive, animation targets and players, and the ready event.
#include <set>

#include "render3d/gltf.hpp"
#include "render3d/plugin.hpp"

namespace render3d {

namespace {

// Nodes some clip of the file animates.
std::set<std::size_t> animated_nodes(const Gltf& gltf, const Assets<AnimationClip>* clips) {
  std::set<std::size_t> out;
  if (!clips) return out;
  for (const auto h : gltf.animations)
    if (const auto* clip = clips->get(h))
      for (const auto& curve : clip->curves) out.insert(curve.node);
  return out;
}

bool holds_animated(const Gltf& gltf, std::size_t node, const std::set<std::size_t>& animated) {
  if (animated.contains(node)) return true;
  for (const auto c : gltf.nodes[node].children)
    if (holds_animated(gltf, c, animated)) return true;
  return false;
}

// Spawns node `index` under `parent`; a root node holding animated nodes
// becomes the player of its subtree.
void spawn_node(ecs::World& world, const Gltf& gltf, std::size_t index, ecs::Entity parent,
                std::optional<ecs::Entity> player, const std::set<std::size_t>& animated) {
  const GltfNode& node = gltf.nodes[index];
  const ecs::Entity e = world.spawn(node.transform, GltfName{node.name});
  world.set_parent(e, parent);
  if (!player && holds_animated(gltf, index, animated)) {
    world.insert(e, AnimationPlayer{});
    player = e;
  }
  if (player && animated.contains(index)) world.insert(e, AnimationTarget{*player, static_cast<std::uint32_t>(index)});
  if (node.mesh && *node.mesh < gltf.meshes.size())
    for (const auto& primitive : gltf.meshes[*node.mesh].primitives) {
      const auto material = primitive.material && *primitive.material < gltf.materials.size()
                                ? gltf.materials[*primitive.material]
                                : gltf.default_material;
      const ecs::Entity p = world.spawn(Transform{}, Mesh3d{primitive.mesh}, MeshMaterial3d{material});
      world.set_parent(p, e);
    }
  for (const auto c : node.children) spawn_node(world, gltf, c, e, player, animated);
}

}  // namespace

void spawn_scenes(ecs::World& world) {
  const auto* gltfs = world.get_resource<Assets<Gltf>>();
  if (!gltfs) return;
  std::vector<std::pair<ecs::Entity, SceneRoot>> roots;
  for (auto [e, root] : world.query<ecs::Entity, const SceneRoot, ecs::Without<SceneSpawned>>())
    if (gltfs->contains(root.gltf)) roots.emplace_back(e, root);
  for (const auto& [e, root] : roots) {
    const Gltf* gltf = world.get_resource<Assets<Gltf>>()->get(root.gltf);
    world.insert(e, SceneSpawned{root.gltf, root.scene});
    if (!gltf || root.scene >= gltf->scenes.size()) continue;
    const Gltf copy = *gltf;  // spawning may grow the stores
    const auto animated = animated_nodes(copy, world.get_resource<Assets<AnimationClip>>());
    for (const auto r : copy.scenes[root.scene].roots) spawn_node(world, copy, r, e, std::nullopt, animated);
    world.trigger_targets(SceneInstanceReady{e}, e);
  }
}

void GltfPlugin::build(ecs::App& app) {
  auto& world = app.world();
  if (!world.contains_resource<Assets<Gltf>>()) world.init_resource<Assets<Gltf>>();
  if (!world.contains_resource<Assets<Mesh>>()) world.init_resource<Assets<Mesh>>();
  if (!world.contains_resource<Assets<Image>>()) world.init_resource<Assets<Image>>();
  if (!world.contains_resource<Assets<StandardMaterial>>()) world.init_resource<Assets<StandardMaterial>>();
  app.add_plugins(AnimationPlugin{});
  app.add_systems(ecs::First, ecs::system("render3d::poll_gltf_loads", poll_gltf_loads));
  app.add_systems(ecs::PreUpdate, ecs::system("render3d::spawn_scenes", spawn_scenes));
}

}  // namespace render3d
