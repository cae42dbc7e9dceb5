// Lights, drawn forward: every lit material sums the ambient light and each
// directional, point and spot light (Lambert diffuse with a Blinn-Phong
// highlight whose sharpness follows roughness). Colours are linear.
#pragma once

#include "render3d/assets.hpp"

namespace render3d {

// Illuminance in lux; a directional light shines down its entity's -z.
// With shadows, the first such light casts them from one shadow map fitted
// around every shadow caster in view.
struct DirectionalLight {
  static constexpr const char* ecs_type_name = "render3d::DirectionalLight";
  Color color{};
  float illuminance = 10000.0f;
  bool shadows_enabled = false;
};

// Intensity in lumens; falls off with the inverse square and reaches 0 at `range`.
struct PointLight {
  static constexpr const char* ecs_type_name = "render3d::PointLight";
  Color color{};
  float intensity = 1000000.0f;
  float range = 20.0f;
  bool shadows_enabled = false;
};

// A point light shining down its entity's -z within a cone, full inside
// `inner_angle` and fading out to `outer_angle` (radians from the axis).
// With shadows, and no shadowed directional light, the first such light
// casts them over its cone.
struct SpotLight {
  static constexpr const char* ecs_type_name = "render3d::SpotLight";
  Color color{};
  float intensity = 1000000.0f;
  float range = 20.0f;
  float inner_angle = 0.0f;
  float outer_angle = 3.14159265f / 4;
  bool shadows_enabled = false;
};

// Objects that cast no shadow, and objects on which no shadow falls.
struct NotShadowCaster {
  static constexpr const char* ecs_type_name = "render3d::NotShadowCaster";
};
struct NotShadowReceiver {
  static constexpr const char* ecs_type_name = "render3d::NotShadowReceiver";
};

// Resource: light reaching every surface from all sides, in nits.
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
