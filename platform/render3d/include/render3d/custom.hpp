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
// and may declare its own vertex entry point `vs` (position, normal, uv,
// tangent and vertex colour at locations 0 to 4, group 0 the view and group
// 1 the object as in the standard shader; the view's `counts.zw` is the
// target's size in pixels). The standard vertex stage also hands the
// fragment the tangent (location 3) and vertex colour (location 4). Group 3 holds the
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
#include <utility>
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
  // Names defined for the preprocessor (`#ifdef NAME`, `#if NAME == v`):
  // the material's specialisation of its shader.
  std::vector<std::pair<std::string, std::string>> defines;
};

// Main-world resource: WGSL modules that custom materials `#import` by name
// (`#define_import_path` in a module is optional). Besides these, the
// built-in modules are those of the standard shader:
//   "render3d::view"     Light, Slot and View, and `view` at group 0
//   "render3d::mesh"     Object, and `object` at group 1
//   "render3d::shadows"  group 3 (`shadow_map`, `shadow_sampler`,
//                        `transmission_texture`, `transmission_sampler`),
//                        `sample_slot` and `light_shadow(index, p, n, l,
//                        distance)` (1 lit, 0 shadowed); imports the view
// Imported text goes after the material's own, so error lines in the
// material's text are its own; an error inside a module names the module.
struct ShaderLibrary {
  static constexpr const char* ecs_type_name = "render3d::ShaderLibrary";
  std::vector<std::pair<std::string, std::string>> modules;
  void add(std::string name, std::string source) { modules.emplace_back(std::move(name), std::move(source)); }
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
