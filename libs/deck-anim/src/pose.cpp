#include "deck_anim/pose.hpp"

#include <algorithm>
#include <cmath>

#include "deck_anim/evaluator.hpp"

namespace deck_anim::pose {

void Pose::evaluate_into(std::span<const types::AnimationChannel> channels, double t) {
  for (const auto& channel : channels) values_.insert_or_assign(channel.path(), evaluator::value(channel, t));
}

std::optional<double> Pose::get(const types::PropertyPath& path) const {
  const auto found = values_.find(path);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

Pose Clip::pose_at(double t) const {
  // A clip with a broken duration, or a time that is not a number, shows
  // its first frame rather than something undefined.
  double at = 0;
  if (duration >= 0 && !std::isnan(t)) at = std::clamp(t, 0.0, duration);
  Pose pose;
  pose.evaluate_into(channels, at);
  return pose;
}

}  // namespace deck_anim::pose
