// Clips over node transforms and the players that play them.
//
// A clip holds curves, each over one glTF node's translation, rotation or
// scale, sampled by step, linear (rotations: shortest-path slerp) or cubic
// spline interpolation. A graph lists clips as nodes; a player plays graph
// nodes, each with its own time, speed, repetition and pause. Entities
// made from animated nodes carry `AnimationTarget`, naming their player and
// node; `advance_animations` moves the players by the frame's time and
// `animate_targets` writes the sampled transforms (both PostUpdate, before
// transform propagation).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/scene.hpp"

namespace render3d {

enum class Interpolation : std::uint8_t { Step, Linear, CubicSpline };
enum class AnimatedProperty : std::uint8_t { Translation, Rotation, Scale };

struct AnimationCurve {
  std::uint32_t node = 0;  // the glTF node index
  AnimatedProperty property = AnimatedProperty::Translation;
  Interpolation interpolation = Interpolation::Linear;
  std::vector<float> times;  // rising
  // One value a key; cubic splines: in-tangent, value, out-tangent a key.
  // Translations and scales use xyz, rotations are quaternions (x, y, z, w).
  std::vector<Vec4> values;
  // The value at `t` (clamped to the keys); none for an empty curve.
  std::optional<Vec4> sample(float t) const;
};

struct AnimationClip {
  std::vector<AnimationCurve> curves;
  float duration = 0;  // the last key time of all curves
};

using AnimationNodeIndex = std::uint32_t;

struct AnimationGraph {
  std::vector<Handle<AnimationClip>> clips;  // by node index
  // A graph of one clip and that clip's node.
  static std::pair<AnimationGraph, AnimationNodeIndex> from_clip(Handle<AnimationClip> clip);
};

// On a player's entity: the graph it plays.
struct AnimationGraphHandle {
  static constexpr const char* ecs_type_name = "render3d::AnimationGraphHandle";
  Handle<AnimationGraph> graph{};
};

enum class RepeatAnimation : std::uint8_t { Never, Forever };

struct ActiveAnimation {
  float seek_time = 0;  // seconds into the clip, before wrapping
  float speed = 1;
  RepeatAnimation repeat_mode = RepeatAnimation::Never;
  bool paused = false;

  ActiveAnimation& set_speed(float s) {
    speed = s;
    return *this;
  }
  ActiveAnimation& repeat() {
    repeat_mode = RepeatAnimation::Forever;
    return *this;
  }
  void pause() { paused = true; }
  void resume() { paused = false; }
  // The time the clip is sampled at: wrapped when repeating, else held in
  // [0, duration].
  float clip_time(float duration) const;
};

// On the entity of a scene's animated root node.
struct AnimationPlayer {
  static constexpr const char* ecs_type_name = "render3d::AnimationPlayer";
  std::map<AnimationNodeIndex, ActiveAnimation> active;

  // Starts `node` from its beginning unless it is playing already.
  ActiveAnimation& play(AnimationNodeIndex node);
  ActiveAnimation* animation(AnimationNodeIndex node);
  // True also with nothing playing.
  bool all_paused() const;
  void pause_all();
  void resume_all();
};

// On an entity made from an animated glTF node.
struct AnimationTarget {
  static constexpr const char* ecs_type_name = "render3d::AnimationTarget";
  ecs::Entity player{};
  std::uint32_t node = 0;
};

void advance_animations(ecs::World& world);
void animate_targets(ecs::World& world);

// The clip and graph assets and the two systems.
class AnimationPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "render3d::AnimationPlugin"; }
};

}  // namespace render3d
