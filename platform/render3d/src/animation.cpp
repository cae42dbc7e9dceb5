// Clip sampling, players and the systems that move animated nodes.
#include "render3d/animation.hpp"

#include <algorithm>
#include <cmath>

#include "ecs/time.hpp"
#include "render3d/plugin.hpp"

namespace render3d {

namespace {

Vec4 mix(Vec4 a, Vec4 b, float s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s};
}
Vec4 scaled(Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
Vec4 plus(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

Vec4 normalized(Vec4 q) {
  const float n = std::sqrt(q.dot(q));
  return n > 0 ? scaled(q, 1 / n) : Vec4{0, 0, 0, 1};
}

Vec4 slerp(Vec4 a, Vec4 b, float s) {
  float d = a.dot(b);
  if (d < 0) {
    b = scaled(b, -1);
    d = -d;
  }
  if (d > 0.9995F) return normalized(mix(a, b, s));
  const float theta = std::acos(std::clamp(d, -1.0F, 1.0F));
  const float sin_theta = std::sin(theta);
  return plus(scaled(a, std::sin((1 - s) * theta) / sin_theta), scaled(b, std::sin(s * theta) / sin_theta));
}

}  // namespace

std::optional<Vec4> AnimationCurve::sample(float t) const {
  const bool cubic = interpolation == Interpolation::CubicSpline;
  const std::size_t keys = times.size();
  if (keys == 0 || values.size() < keys * (cubic ? 3 : 1)) return std::nullopt;
  const auto value = [&](std::size_t k) { return cubic ? values[3 * k + 1] : values[k]; };
  const bool rotation = property == AnimatedProperty::Rotation;
  if (!(t > times.front())) return value(0);
  if (t >= times.back()) return value(keys - 1);
  const auto next = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  const std::size_t k = next - 1;
  const float d = times[next] - times[k];
  const float s = d > 0 ? (t - times[k]) / d : 0.0F;
  switch (interpolation) {
    case Interpolation::Step:
      return value(k);
    case Interpolation::Linear:
      return rotation ? slerp(value(k), value(next), s) : mix(value(k), value(next), s);
    case Interpolation::CubicSpline: {
      const float s2 = s * s, s3 = s2 * s;
      const Vec4 out_tangent = values[3 * k + 2], in_tangent = values[3 * next];
      Vec4 p = plus(plus(scaled(value(k), 2 * s3 - 3 * s2 + 1), scaled(out_tangent, (s3 - 2 * s2 + s) * d)),
                    plus(scaled(value(next), -2 * s3 + 3 * s2), scaled(in_tangent, (s3 - s2) * d)));
      return rotation ? normalized(p) : p;
    }
  }
  return std::nullopt;
}

std::pair<AnimationGraph, AnimationNodeIndex> AnimationGraph::from_clip(Handle<AnimationClip> clip) {
  AnimationGraph graph;
  graph.clips.push_back(clip);
  return {std::move(graph), 0};
}

float ActiveAnimation::clip_time(float duration) const {
  if (!(duration > 0)) return 0;
  if (repeat_mode == RepeatAnimation::Forever) {
    const float t = std::fmod(seek_time, duration);
    return t < 0 ? t + duration : t;
  }
  return std::clamp(seek_time, 0.0F, duration);
}

ActiveAnimation& AnimationPlayer::play(AnimationNodeIndex node) { return active[node]; }

ActiveAnimation* AnimationPlayer::animation(AnimationNodeIndex node) {
  const auto it = active.find(node);
  return it == active.end() ? nullptr : &it->second;
}

bool AnimationPlayer::all_paused() const {
  return std::ranges::all_of(active, [](const auto& entry) { return entry.second.paused; });
}
void AnimationPlayer::pause_all() {
  for (auto& [node, a] : active) a.pause();
}
void AnimationPlayer::resume_all() {
  for (auto& [node, a] : active) a.resume();
}

void advance_animations(ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  const float delta = time ? static_cast<float>(time->delta_secs()) : 0.0F;
  if (delta == 0) return;
  const auto* graphs = world.get_resource<Assets<AnimationGraph>>();
  const auto* clips = world.get_resource<Assets<AnimationClip>>();
  for (auto [player, graph] : world.query<AnimationPlayer, const AnimationGraphHandle>()) {
    if (player.read().all_paused()) continue;
    const AnimationGraph* g = graphs ? graphs->get(graph.graph) : nullptr;
    for (auto& [node, a] : player->active) {
      if (a.paused) continue;
      a.seek_time += delta * a.speed;
      // A clip played once stops at its end instead of running on.
      const AnimationClip* clip = (g && node < g->clips.size() && clips) ? clips->get(g->clips[node]) : nullptr;
      if (clip && a.repeat_mode == RepeatAnimation::Never) a.seek_time = std::clamp(a.seek_time, 0.0F, clip->duration);
    }
  }
}

void animate_targets(ecs::World& world) {
  const auto* graphs = world.get_resource<Assets<AnimationGraph>>();
  const auto* clips = world.get_resource<Assets<AnimationClip>>();
  if (!graphs || !clips) return;
  std::vector<std::pair<ecs::Entity, Transform>> writes;
  for (auto [entity, target, transform] : world.query<ecs::Entity, const AnimationTarget, const Transform>()) {
    const auto* player = world.get<AnimationPlayer>(target.player);
    const auto* graph_handle = world.get<AnimationGraphHandle>(target.player);
    if (!player || !graph_handle) continue;
    const AnimationGraph* graph = graphs->get(graph_handle->graph);
    if (!graph) continue;
    Transform t = transform;
    for (const auto& [node, a] : player->active) {
      if (node >= graph->clips.size()) continue;
      const AnimationClip* clip = clips->get(graph->clips[node]);
      if (!clip) continue;
      const float at = a.clip_time(clip->duration);
      for (const AnimationCurve& curve : clip->curves) {
        if (curve.node != target.node) continue;
        const auto v = curve.sample(at);
        if (!v) continue;
        switch (curve.property) {
          case AnimatedProperty::Translation: t.translation = v->xyz(); break;
          case AnimatedProperty::Scale: t.scale = v->xyz(); break;
          case AnimatedProperty::Rotation: t.rotation = Quat{v->x, v->y, v->z, v->w}; break;
        }
      }
    }
    if (!(t == transform)) writes.emplace_back(entity, t);
  }
  for (auto& [entity, t] : writes)
    if (auto m = world.get_mut<Transform>(entity)) **m = t;
}

void AnimationPlugin::build(ecs::App& app) {
  auto& world = app.world();
  if (!world.contains_resource<Assets<AnimationClip>>()) world.init_resource<Assets<AnimationClip>>();
  if (!world.contains_resource<Assets<AnimationGraph>>()) world.init_resource<Assets<AnimationGraph>>();
  app.add_systems(ecs::PostUpdate, ecs::chain(ecs::system("render3d::advance_animations", advance_animations),
                                              ecs::system("render3d::animate_targets", animate_targets))
                                       .before(Render3dSystems::transforms()));
}

}  // namespace render3d
