// glTF models and theme shapes drawn as glTF nodes. The spawner puts
// `SceneModel` or `SceneGltfMesh` on their object entities; the systems
// here load the files through the asset server with one shared cache
// (`Files`), instance a model's scene under its entity and finish it when
// it is ready (render layers, the model's `MaterialSpec`, tangents,
// reflective copies), start its clip, make child meshes for named glTF
// meshes, pause and resume players with the scene clocks, swap reflective
// materials while a reflecting camera sees them, and forget files nobody
// names. Problems are single lines on standard error ("model {}: {}").
#pragma once

#include <map>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/gltf.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_material.hpp"

namespace tsr_scene::models {

struct SceneModel {
  static constexpr const char* ecs_type_name = "tsr_scene::models::SceneModel";
  std::string path;
  std::optional<tsr_deck::scene::ModelAnimation> animation;
  std::optional<tsr_deck::scene::material::MaterialSpec> material;
  std::uint32_t scene = 0;
  bool reflections = false;
};

struct SceneGltfMesh {
  static constexpr const char* ecs_type_name = "tsr_scene::models::SceneGltfMesh";
  std::string file;
  std::string name;
  float scale = 1.0F;
};

// A model's progress: loading, then `requested` (scene root inserted),
// `ready` (instance finished), `player` (clip started); `failed` is final.
struct ModelState {
  static constexpr const char* ecs_type_name = "tsr_scene::models::ModelState";
  render3d::Handle<render3d::Gltf> gltf{};
  std::optional<ecs::Entity> player;
  bool requested = false;
  bool ready = false;
  bool failed = false;
};

// A glTF mesh entity that has been handled (successfully or not).
struct MeshDone {
  static constexpr const char* ecs_type_name = "tsr_scene::models::MeshDone";
};

// On a mesh inside a reflective model: its material as finished and the
// copy that feeds screen-space reflections.
struct ReflectionMaterials {
  static constexpr const char* ecs_type_name = "tsr_scene::models::ReflectionMaterials";
  render3d::Handle<render3d::StandardMaterial> plain{};
  render3d::Handle<render3d::StandardMaterial> reflective{};
};

// The loaded glTF files by path, shared by models, glTF meshes and both
// scene owners.
struct Files {
  static constexpr const char* ecs_type_name = "tsr_scene::models::Files";
  std::map<std::string, render3d::Handle<render3d::Gltf>> files;

  // The cached handle of `path`, or a new load of it (its cameras are
  // never loaded).
  render3d::Handle<render3d::Gltf> get(render3d::AssetServer& server, const render3d::GltfIds& ids,
                                       const std::string& path);
};

// Systems, chained in this order in the per-frame update.
void load_models(ecs::World& world);
void reflection_materials(ecs::World& world);
void start_clips(ecs::World& world);
void mesh_children(ecs::World& world);
void pause_players(ecs::World& world);
void prune_files(ecs::World& world);
// Observer of the instance-ready event.
void scene_ready(ecs::Trigger<render3d::SceneInstanceReady>& trigger, ecs::World& world);

// Adds `Files`, the `scene_ready` observer and the chain above (with
// `reflection_materials` after the camera effect systems); adds the
// renderer's glTF plugin when the app has none.
class ModelsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::models::ModelsPlugin"; }
};

}  // namespace tsr_scene::models
