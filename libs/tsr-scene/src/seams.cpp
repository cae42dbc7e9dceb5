// glTF models: their plugin and spawner until they are built (see
// docs/gaps.md).
#include <cstdio>

#include "tsr_scene/models.hpp"

namespace tsr_scene::models {

void warn_not_loaded() {
  std::fputs("scene: glTF models are not loaded yet\n", stderr);
}

void ModelsPlugin::build(ecs::App& /*app*/) {}

}  // namespace tsr_scene::models
