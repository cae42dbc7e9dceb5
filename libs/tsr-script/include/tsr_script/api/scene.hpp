// The 3D scene as one script call sees it: a snapshot of the camera, the
// scene's objects, lights and slide surfaces, and the scene operations that
// scripts write. Each operation is applied to the call's snapshot at once,
// so later reads of the same call see it; the host applies the same list to
// the engine's entities afterwards in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_geometry.hpp"
#include "tsr_deck/scene_material.hpp"

namespace tsr_script::api::scene {

using Transform = deck_model::Transform3d;
using Color = deck_model::Color;

// Ids from here upward name what scripts spawned.
inline constexpr std::uint64_t kSpawnedBase = std::uint64_t{1} << 62;

struct CameraInfo {
  Transform pose;     // where the cue player puts the camera this frame
  Transform offset;   // set by scripts, in the camera's own frame after `pose`
  float fov = 45.0F;  // degrees
  std::optional<float> fov_override;

  static CameraInfo default_() { return {}; }
  // Offset translation rotated by the pose, rotations multiplied pose
  // first, the pose's scale; the offset's scale plays no part.
  Transform world() const;
  float shown_fov() const { return fov_override.value_or(fov); }
  friend bool operator==(const CameraInfo&, const CameraInfo&) = default;
};

struct SceneMaterial {
  tsr_deck::scene::material::MaterialSpec spec;
  Color base_color = Color::rgba(1, 1, 1, 1);
  Color emissive = Color::rgba(0, 0, 0, 1);
  float emissive_strength = 1.0F;
  float metallic = 0.0F;
  float perceptual_roughness = 0.5F;
  friend bool operator==(const SceneMaterial&, const SceneMaterial&) = default;
};

struct ObjectInfo {
  Transform transform;
  std::optional<SceneMaterial> material;
  std::uint64_t id = 0;
  std::vector<std::uint64_t> parts;
  std::string name;
  bool visible = true;
  bool spawned = false;
  friend bool operator==(const ObjectInfo&, const ObjectInfo&) = default;
};

enum class LightKind : std::uint8_t { Point, Spot, Directional };
std::string_view name(LightKind kind);  // "point", "spot", "directional"

struct LightInfo {
  Transform transform;  // pointing along its local -z
  Color color = Color::rgba(1, 1, 1, 1);
  std::uint64_t id = 0;
  std::string name;
  float intensity = 0.0F;
  float range = 0.0F;
  LightKind kind = LightKind::Point;
  bool visible = true;
  bool spawned = false;
  friend bool operator==(const LightInfo&, const LightInfo&) = default;
};

struct SurfaceInfo {
  Transform transform;
  std::uint64_t id = 0;
  std::uint64_t slide_id = 0;
  std::uint64_t index = 0;
  friend bool operator==(const SurfaceInfo&, const SurfaceInfo&) = default;
};

// The mesh shape of a spawned mesh: five basic shapes or a theme geometry.
struct Shape {
  enum class Basic : std::uint8_t { Cuboid, Sphere, Plane, Torus, Cylinder };
  std::variant<Basic, tsr_deck::scene::geometry::Geometry> value;
  std::string_view name() const;
  // Path geometries keep their own units instead of being sized.
  bool scaled_by_size() const;
  friend bool operator==(const Shape&, const Shape&) = default;
};

struct SceneOp {
  struct Camera {
    deck_model::Transform3d offset;
    std::optional<float> fov;
    friend bool operator==(const Camera&, const Camera&) = default;
  };
  struct Transform {
    std::uint64_t id = 0;
    deck_model::Transform3d transform;
    friend bool operator==(const Transform&, const Transform&) = default;
  };
  struct Visible {
    std::uint64_t id = 0;
    bool visible = true;
    friend bool operator==(const Visible&, const Visible&) = default;
  };
  struct Material {
    std::uint64_t id = 0;
    SceneMaterial material;
    friend bool operator==(const Material&, const Material&) = default;
  };
  struct Light {
    std::uint64_t id = 0;
    Color color;
    float intensity = 0.0F;
    friend bool operator==(const Light&, const Light&) = default;
  };
  struct SpawnMesh {
    std::uint64_t id = 0;
    Shape shape;
    std::array<float, 3> size{1, 1, 1};
    std::string name;
    deck_model::Transform3d transform;
    SceneMaterial material;
    friend bool operator==(const SpawnMesh&, const SpawnMesh&) = default;
  };
  struct SpawnLight {
    std::uint64_t id = 0;
    LightKind kind = LightKind::Point;
    std::string name;
    deck_model::Transform3d transform;
    Color color = Color::rgba(1, 1, 1, 1);
    float intensity = 0.0F;
    float range = 0.0F;
    float inner_angle = 0.0F, outer_angle = 0.0F;  // radians
    bool shadows = false;
    friend bool operator==(const SpawnLight&, const SpawnLight&) = default;
  };
  struct SpawnModel {
    std::uint64_t id = 0;
    std::string path;
    std::string name;
    deck_model::Transform3d transform;
    std::optional<tsr_deck::scene::Clip> clip;
    friend bool operator==(const SpawnModel&, const SpawnModel&) = default;
  };
  struct Despawn {
    std::uint64_t id = 0;
    friend bool operator==(const Despawn&, const Despawn&) = default;
  };

  std::variant<Camera, Transform, Visible, Material, Light, SpawnMesh, SpawnLight, SpawnModel,
               Despawn>
      value;
  // The runner's listing of the operation ("scene 7 visible false").
  std::string display() const;
  friend bool operator==(const SceneOp&, const SceneOp&) = default;
};

struct SceneSnapshot {
  CameraInfo camera;
  std::uint64_t spawned = 0;  // spawn operations applied, whatever was despawned since
  std::vector<ObjectInfo> objects;
  std::vector<LightInfo> lights;
  std::vector<SurfaceInfo> surfaces;  // ascending slide index

  // Never fails; an id that matches nothing changes nothing.
  void apply(const SceneOp& op);
  friend bool operator==(const SceneSnapshot&, const SceneSnapshot&) = default;
};

// "t {x},{y},{z} r {x},{y},{z} s {x},{y},{z}": the translation to three
// decimals, the rotation as intrinsic x, y, z angles in degrees to one, the
// scale to two.
std::string pose_text(const Transform& t);
// A float with exactly that many decimals ("-0.000" keeps its sign).
std::string fixed(float value, int decimals);

}  // namespace tsr_script::api::scene
