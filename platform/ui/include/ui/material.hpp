// UI materials: a node drawn by a fragment shader of its own over its
// content box, in the node's place in the stacking order. A material is
// SPIR-V (a WGSL module translated at build time) whose fragment entry is
// "main"; it gets the node's UV (0..1 across the content box) at location 9
// and, in group 1, a 16-byte uniform (binding 0), a 2D filterable texture
// (binding 1) and a filtering sampler (binding 2). It writes premultiplied
// alpha, like the layer's own shader. Clip rectangles do not apply to it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"

namespace ui {

// The registered materials by name.
struct UiMaterials {
  static constexpr const char* ecs_type_name = "ui::UiMaterials";
  std::map<std::string, std::shared_ptr<const std::vector<std::uint32_t>>, std::less<>> fragments;
  void add(std::string name, std::span<const std::uint32_t> spirv) {
    fragments[std::move(name)] = std::make_shared<const std::vector<std::uint32_t>>(spirv.begin(), spirv.end());
  }
};

// Draws the node with the named material; nothing is drawn while the
// material is unknown or the texture is empty.
struct MaterialNode {
  static constexpr const char* ecs_type_name = "ui::MaterialNode";
  std::string material;
  std::array<float, 4> uniform{};
  gpu::Texture texture{};
};

}  // namespace ui
