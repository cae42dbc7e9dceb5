// glTF models and theme shapes drawn as glTF nodes: the markers the spawner
// puts on their object entities. Loading the files and instancing their
// scenes is not built yet; until then these entities draw nothing.
#pragma once

#include <optional>
#include <string>

#include "ecs/ecs.hpp"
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

// Prints that glTF models and glTF theme shapes are not loaded yet; the
// spawner calls it once for a scene that has any.
void warn_not_loaded();

// Adds no systems yet (see docs/gaps.md).
class ModelsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_scene::models::ModelsPlugin"; }
};

}  // namespace tsr_scene::models
