// The script API of the 3D scene: vectors and transforms as scripts write
// them, the lookups behind the scene handles, materials as option maps, and
// the tables of the scene's, camera's, objects', materials', lights' and
// surfaces' entries. Every write is applied to the call's snapshot at once
// and recorded as a scene operation for the host.
#pragma once

#include <string>
#include <string_view>

#include "deck_model/math.hpp"
#include "rhai/rhai.hpp"
#include "tsr_script/api/handles.hpp"
#include "tsr_script/api/scene.hpp"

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

}  // namespace tsr_script::api::scene
