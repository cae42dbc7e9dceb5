// Shared between the main-world culling and the render world's per-view lists.
#pragma once

#include "ecs/ecs.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"

namespace render3d::detail {

struct ViewCull {
  Frustum frustum;
  RenderLayers layers;
};

bool visible_in(const ecs::World& w, ecs::Entity e, const GlobalTransform& gt, const ViewCull& view);

void add_render(ecs::App& app);

}  // namespace render3d::detail
