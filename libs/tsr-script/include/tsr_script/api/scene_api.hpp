// The script API of the 3D scene: vectors and transforms as scripts write
// them, the lookups behind the scene handles, materials as option maps, and
// the tables of the scene's, camera's, objects', materials', lights' and
// surfaces' entries. Every write is applied to the call's snapshot at once
// and recorded as a scene operation for the host.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "deck_model/math.hpp"
#include "rhai/rhai.hpp"
#include "tsr_script/api/handles.hpp"
#include "tsr_script/api/scene.hpp"

namespace tsr_script::api {
struct Entry;
}

namespace tsr_script::api::scene {

// A map #{ x, y, z } (other members ignored), an array of three numbers, or
// one number for all three.
rhai::Result<deck_model::Vec3> vec3_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                        std::string_view name);
rhai::Map vec3_map(const deck_model::Vec3& v);
// The base with the map's "translation", "rotation" (a quaternion map with
// "w", or angles in degrees) and "scale" laid over it.
rhai::Result<Transform> pose_arg(const rhai::Engine& engine, const Transform& base,
                                 const rhai::Map& map, std::string_view name);
// All three members, the rotation as a quaternion, so it passes back
// through `pose_arg` unchanged.
rhai::Map pose_map(const Transform& t);
// Intrinsic x, then y, then z, in degrees (the convention of quat_euler).
deck_model::Quat euler_degrees(const deck_model::Vec3& degrees);

// Handles made around an id; whether the id still names something is found
// out when they are used.
SceneObject object(const Scene& scene, std::uint64_t id);
SceneLight light(const Scene& scene, std::uint64_t id);

// Lookups in the call's snapshot, as copies.
CameraInfo info(const Camera& camera);
// The first object that lists the id among its parts.
rhai::Result<ObjectInfo> info(const SceneObject& object);
rhai::Result<LightInfo> info(const SceneLight& light);
rhai::Result<SurfaceInfo> info(const Surface& surface);

// Records the camera operation with exactly that offset and override.
void write(const Camera& camera, const Transform& offset, std::optional<float> fov);
// Turns the offset so the drawn camera looks at the target.
rhai::Result<void> look_at(const rhai::Engine& engine, const Camera& camera,
                           const rhai::Dynamic& target);

// One operation per part of the object, the part list taken before the
// first is applied.
enum class PartWrite : std::uint8_t { Transform, Visible, Despawn };
rhai::Result<void> write_parts(const SceneObject& object, PartWrite what, const Transform& t = {},
                               bool visible = true);

// The object's material, or why scripts cannot reach it.
rhai::Result<SceneMaterial> get(const Material& material);
// One member written through `material_arg` under the label "material".
rhai::Result<void> set(const rhai::Engine& engine, const Material& material, std::string_view key,
                       rhai::Dynamic value);

// The material a mesh is spawned with when its options name none.
SceneMaterial spawned_material();
// The 23 keys the material spec reads.
bool is_spec_key(std::string_view key);
// The base with the options map's colour, factor and physical keys laid
// over it; `label` names the options in messages.
rhai::Result<SceneMaterial> material_arg(const rhai::Engine& engine, SceneMaterial base,
                                         const rhai::Map& map, std::string_view label);
rhai::Result<rhai::Map> map_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                std::string_view label);
// Takes over the settings that the given material spec keys set; nothing is
// cleared.
void overlay(SceneMaterial& material, const tsr_deck::scene::material::MaterialSpec& spec,
             const rhai::Map& given);

rhai::Result<SceneObject> spawn_mesh(const rhai::Engine& engine, const Scene& scene,
                                     const rhai::Map& options);
rhai::Result<SceneLight> spawn_light(const rhai::Engine& engine, const Scene& scene,
                                     const rhai::Map& options);
rhai::Result<SceneObject> spawn_model(const rhai::Engine& engine, const Scene& scene,
                                      const rhai::Map& options);

std::span<const Entry> scene_entries();
std::span<const Entry> camera_entries();
std::span<const Entry> object_entries();
std::span<const Entry> material_entries();
std::span<const Entry> light_entries();
std::span<const Entry> surface_entries();

}  // namespace tsr_script::api::scene
