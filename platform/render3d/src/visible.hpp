// Shared between the main-world culling and the render world's per-view lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "ecs/ecs.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "window/window.hpp"

namespace render3d::detail {

struct ViewCull {
  Frustum frustum;
  RenderLayers layers;
};

bool visible_in(const ecs::World& w, ecs::Entity e, const GlobalTransform& gt, const ViewCull& view);

void add_render(ecs::App& app);

// A camera's viewport cut to a W x H target (at least one pixel inside it);
// none when it has none or the target is empty.
inline std::optional<window::Viewport> fit_viewport(const std::optional<window::Viewport>& viewport,
                                                    std::uint32_t width, std::uint32_t height) {
  if (!viewport || width == 0 || height == 0) return std::nullopt;
  window::Viewport v = *viewport;
  v.x = std::min(v.x, width - 1);
  v.y = std::min(v.y, height - 1);
  v.width = std::clamp<std::uint32_t>(v.width, 1, width - v.x);
  v.height = std::clamp<std::uint32_t>(v.height, 1, height - v.y);
  v.min_depth = std::clamp(v.min_depth, 0.0f, 1.0f);
  v.max_depth = std::clamp(v.max_depth, v.min_depth, 1.0f);
  return v;
}

}  // namespace render3d::detail
