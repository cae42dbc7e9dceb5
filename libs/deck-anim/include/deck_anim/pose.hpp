// Many channels sampled at one time: a pose maps each animated property to
// its value, and a clip is a set of channels played over a duration.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <vector>

#include "deck_anim/types.hpp"

namespace deck_anim::pose {

class Pose {
 public:
  // Samples each channel in order; a later channel on the same path wins.
  void evaluate_into(std::span<const types::AnimationChannel> channels, double t);
  std::optional<double> get(const types::PropertyPath& path) const;
  const std::map<types::PropertyPath, double>& values() const { return values_; }

 private:
  std::map<types::PropertyPath, double> values_;
};

struct Clip {
  std::vector<types::AnimationChannel> channels;
  double duration = 0;  // seconds, not negative

  // The pose at t clamped to [0, duration]. A NaN t, and any t when the
  // duration is negative or NaN, pose as at the start.
  Pose pose_at(double t) const;
};

}  // namespace deck_anim::pose
