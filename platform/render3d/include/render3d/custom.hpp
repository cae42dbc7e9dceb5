// Materials with shaders of their own, and the pipeline cache.
//
// A custom material's WGSL module declares a fragment entry point `fs` that
// takes the standard vertex outputs and writes one colour:
//
//   @group(2) @binding(0) var<uniform> material: MyMaterial;   // `uniform` bytes
//   @group(2) @binding(1) var t0: texture_2d<f32>;             // `textures[0]`
//   @group(2) @binding(2) var s0: sampler;                      // its sampler
//   @fragment fn fs(@location(0) world_position: vec3<f32>,
//                   @location(1) normal: vec3<f32>,
//                   @location(2) uv: vec2<f32>) -> @location(0) vec4<f32>
//
// and may declare its own vertex entry point `vs` (position, normal, uv at
// locations 0 to 2, group 0 the view and group 1 the object as in the
// standard shader). The standard vertex stage also hands the fragment the
// tangent (location 3) and vertex colour (location 4). Group 3 holds the
// shadow map array (`texture_depth_2d_array`, binding 0) and its comparison
// sampler (binding 1), and the view's opaque picture for transmission
// (`texture_2d<f32>`, binding 2, white outside the transmissive phase) with
// a linear sampler (binding 3); the view's lights and shadow slots (each slot's
// light view and layer) are in the standard shader's `View`, so a material
// can test its own shadows (as a shadow catcher does). The module is compiled
// when the material is first drawn or changed; an error is logged as
// "render3d: <shader_path>:<line>:<column>: <message>" and the material
// draws nothing until it is changed. Its pipelines compile in the
// background; until one is ready the object is not drawn, and
// `PipelineCache::waiting` counts those still compiling.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render3d/assets.hpp"

namespace render3d {

struct CustomMaterial {
  std::string shader_path;  // names the source in errors
  std::string source;       // WGSL
  std::vector<std::uint8_t> uniform;  // bound at group 2, binding 0 (16 bytes at least)
  std::vector<Handle<Image>> textures;
  AlphaMode alpha_mode{};
  float depth_bias = 0;
  std::optional<Face> cull_mode = Face::Back;
  // Whether the object casts shadows and takes part in the depth prepass.
  bool shadows_enabled = true;
  bool prepass_enabled = true;
};

struct CustomMaterial3d {
  static constexpr const char* ecs_type_name = "render3d::CustomMaterial3d";
  Handle<CustomMaterial> material{};
};

// Resource in both worlds (one shared count).
struct PipelineCache {
  static constexpr const char* ecs_type_name = "render3d::PipelineCache";
  std::shared_ptr<std::atomic<std::uint64_t>> waiting_count = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Pipelines requested and still compiling.
  std::uint64_t waiting() const { return waiting_count->load(); }
};

}  // namespace render3d
