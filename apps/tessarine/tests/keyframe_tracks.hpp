// A colour track for the keyframe tests: red at frame 0, blue at frame 90.
#pragma once

#include <string>

#include "tsr_model/keyframes/track.hpp"

namespace keyframe_tracks {

inline tsr_model::keyframes::Track color_track(const std::string& key) {
  namespace kf = tsr_model::keyframes;
  kf::ColorKey red, blue;
  red.frame = 0;
  red.color = kf::Rgba(1, 0, 0, 1);
  blue.frame = 90;
  blue.color = kf::Rgba(0, 0, 1, 1);
  return kf::Track{kf::Body{kf::ColorTrack{{red, blue}}}, kf::Address::property(key),
                   kf::Repeat::Hold};
}

}  // namespace keyframe_tracks
