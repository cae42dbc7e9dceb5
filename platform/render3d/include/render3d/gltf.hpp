// glTF 2.0 files (".gltf" with their buffers and images, ".glb") as assets,
// and scenes of them instanced under an entity.
//
// `AssetServer::load_gltf` reads the file on the I/O pool: its scenes and
// nodes, meshes (triangle primitives; positions, normals, the first two uv
// sets, colours, tangents, indices), core materials as standard materials,
// images decoded by the server's image loader for their kind, and
// animations as clips. Cameras and lights are not loaded. Buffers and
// images named by URI are read beside the file and must stay inside the
// asset root (or among the embedded files); an accessor or index out of
// range fails the load.
//
// `SceneRoot` on an entity instances one of a file's scenes as descendants
// of it once the file is loaded, then triggers `SceneInstanceReady` on it.
// Nodes of animated scenes get `AnimationTarget`s and the scene's root
// nodes an `AnimationPlayer` when they hold animated nodes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/animation.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/assets.hpp"
#include "render3d/scene.hpp"

namespace render3d {

struct GltfPrimitive {
  Handle<Mesh> mesh{};
  std::optional<std::size_t> material;  // index into `Gltf::materials`
};

struct GltfMesh {
  std::string name;
  std::vector<GltfPrimitive> primitives;
};

struct GltfNode {
  std::string name;
  Transform transform{};
  std::optional<std::size_t> mesh;
  std::vector<std::size_t> children;
};

struct GltfScene {
  std::string name;
  std::vector<std::size_t> roots;  // node indices
};

struct Gltf {
  std::vector<GltfScene> scenes;
  std::optional<std::size_t> default_scene;
  std::vector<GltfNode> nodes;
  std::vector<GltfMesh> meshes;
  std::map<std::string, std::size_t> named_meshes;
  // The file's materials as standard materials, shared by its instances.
  std::vector<Handle<StandardMaterial>> materials;
  // The engine's default material, for primitives without one (null when
  // every primitive has its own).
  Handle<StandardMaterial> default_material{};
  std::vector<Handle<AnimationClip>> animations;
  std::map<std::string, Handle<AnimationClip>> named_animations;  // by name
};

// Ids of the assets a load fills; every store must be in the world.
struct GltfIds {
  HandleProvider<Gltf> gltfs;
  HandleProvider<Mesh> meshes;
  HandleProvider<Image> images;
  HandleProvider<StandardMaterial> materials;
  HandleProvider<AnimationClip> clips;
  static std::optional<GltfIds> of(const ecs::World& world);
};

// Starts loading `path` (see `AssetServer::load_gltf`); a null handle when
// the world lacks the asset stores (`GltfPlugin`).
Handle<Gltf> load_gltf(ecs::World& world, std::string path);

// Instances scene `scene` of `gltf` under this entity.
struct SceneRoot {
  static constexpr const char* ecs_type_name = "render3d::SceneRoot";
  Handle<Gltf> gltf{};
  std::size_t scene = 0;
};

// Raised on the entity holding `SceneRoot` once its instance is spawned.
struct SceneInstanceReady {
  ecs::Entity parent{};
};

// Marks a root whose instance has been spawned (or that names no scene).
struct SceneSpawned {
  static constexpr const char* ecs_type_name = "render3d::SceneSpawned";
  Handle<Gltf> gltf{};
  std::size_t scene = 0;
};

// The node's name, on entities made from glTF nodes.
struct GltfName {
  static constexpr const char* ecs_type_name = "render3d::GltfName";
  std::string value;
};

// Spawns the instances of loaded `SceneRoot`s (Update, after the loads).
void spawn_scenes(ecs::World& world);
// Puts finished glTF loads into the assets (First).
void poll_gltf_loads(ecs::World& world);

// The glTF, mesh, image, material and clip stores, the animation plugin,
// the polling of loads and the scene spawner. Needs an `AssetServer`.
class GltfPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "render3d::GltfPlugin"; }
};

}  // namespace render3d
