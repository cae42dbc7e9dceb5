// Lights, drawn forward: every lit material sums the ambient light and each
// directional, point and spot light through the physically based model of
// the standard material. Colours are linear. A light with `RenderLayers`
// lights only what cameras on those layers draw (without, layer 0); each
// camera draws with the first eight lights on its layers.
//
// Shadows: each light with `shadows_enabled` draws its casters into layers
// of one shadow map array: a directional light one layer per cascade of
// each view (`CascadeShadowConfig`), a point light six (a cube, one per
// axis direction), a spot light one over its cone. Receivers test their
// position moved `shadow_depth_bias` world units towards the light and
// `shadow_normal_bias` shadow-map texels along their normal.
#pragma once

#include <vector>

#include "render3d/assets.hpp"

namespace render3d {

// Illuminance in lux; a directional light shines down its entity's -z.
struct DirectionalLight {
  static constexpr const char* ecs_type_name = "render3d::DirectionalLight";
  Color color{};
  float illuminance = 10000.0f;
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.02f;
  float shadow_normal_bias = 1.8f;
};

// On a directional light: how each view's depth range is split into shadow
// cascades. `bounds` are the cascades' far distances from the camera (at
// most 4, ascending); a cascade starts `overlap_proportion` of the previous
// one's far bound before it, and the two are blended over the overlap.
struct CascadeShadowConfig {
  static constexpr const char* ecs_type_name = "render3d::CascadeShadowConfig";
  std::vector<float> bounds;
  float overlap_proportion = 0.2f;
  float minimum_distance = 0.1f;

  // `num_cascades` far bounds from `first_cascade_far_bound` to
  // `maximum_distance`, spaced evenly on a logarithmic scale.
  static CascadeShadowConfig build(std::uint32_t num_cascades = 4, float minimum_distance = 0.1f,
                                   float maximum_distance = 1000.0f, float first_cascade_far_bound = 5.0f,
                                   float overlap_proportion = 0.2f);
};

// Intensity in lumens; falls off with the inverse square and reaches 0 at `range`.
struct PointLight {
  static constexpr const char* ecs_type_name = "render3d::PointLight";
  Color color{};
  float intensity = 1000000.0f;
  float range = 20.0f;
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.08f;
  float shadow_normal_bias = 0.6f;
};

// A point light shining down its entity's -z within a cone, full inside
// `inner_angle` and fading out to `outer_angle` (radians from the axis).
struct SpotLight {
  static constexpr const char* ecs_type_name = "render3d::SpotLight";
  Color color{};
  float intensity = 1000000.0f;
  float range = 20.0f;
  float inner_angle = 0.0f;
  float outer_angle = 3.14159265f / 4;
  bool shadows_enabled = false;
  float shadow_depth_bias = 0.08f;
  float shadow_normal_bias = 0.6f;
};

// Objects that cast no shadow, and objects on which no shadow falls.
struct NotShadowCaster {
  static constexpr const char* ecs_type_name = "render3d::NotShadowCaster";
};
struct NotShadowReceiver {
  static constexpr const char* ecs_type_name = "render3d::NotShadowReceiver";
};

// Resource: light reaching every surface from all sides, in nits. On a
// camera, it replaces the resource for what that camera draws.
struct AmbientLight {
  static constexpr const char* ecs_type_name = "render3d::AmbientLight";
  Color color{};
  float brightness = 80.0f;
};

// Camera component: linear distance fog from `start` to `end`, mixing the
// surface colour towards `color` by (d - start) / (end - start).
struct DistanceFog {
  static constexpr const char* ecs_type_name = "render3d::DistanceFog";
  Color color{};
  float start = 0.0f;
  float end = 100.0f;
};

}  // namespace render3d
