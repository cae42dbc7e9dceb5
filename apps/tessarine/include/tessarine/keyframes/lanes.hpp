// The dock's rows: the current slide's keyframe tracks grouped under the
// slide and each element or group they animate, filtered by the lane search
// and the selected-layers switch; owner titles; and the one numeric lane the
// curve tools act on. Rebuilt on demand, never cached.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/props/target.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::keyframes {
struct KeyframeView;
}

namespace tessarine::keyframes::lanes {

struct Lane {
  tsr_model::props::Owner owner;
  tsr_model::keyframes::Stored stored;
  std::string title;
  std::optional<std::string> inactive;

  const tsr_model::keyframes::Address& address() const { return stored.track.address; }
  bool numeric() const;
};

struct LaneGroup {
  tsr_model::props::Owner owner;
  std::string title;
  std::vector<Lane> lanes;  // never empty
  std::size_t depth = 0;    // 0 for the slide; 1 plus the enclosing groups
};

// The slide first, then elements and groups with matching lanes, a group's
// members before the group; empty without a current slide.
std::vector<LaneGroup> groups(const state::Studio& studio, const KeyframeView& view);
// "Project Settings", "Slide {n}" or the layer name.
std::string owner_title(const state::Studio& studio, const tsr_model::props::Owner& owner);
// The selected lane when shown (none unless it is numeric), else the only
// numeric lane.
std::optional<std::size_t> active_numeric(const std::vector<Lane>& lanes, const KeyframeView& view);

}  // namespace tessarine::keyframes::lanes
