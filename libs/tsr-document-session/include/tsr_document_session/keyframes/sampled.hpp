// The keyframe timeline's sampled overlay: every animated property of the
// current slide at the dock's playhead, which the session renders in place
// of the document's own values while it exists.
#pragma once

#include <cstdint>
#include <vector>

#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/keyframes/sampler.hpp"
#include "tsr_model/props.hpp"

namespace tsr_document_session::keyframes {

// What the overlay was sampled from; the overlay is resampled only when
// this changes.
struct SampledKey {
  std::uint64_t session = 0;
  std::uint64_t slide = 0;
  std::uint64_t props_revision = 0;
  std::uint64_t derived_revision = 0;
  std::uint64_t playhead_bits = 0;
  std::uint64_t preview_hash = 0;
  std::uint64_t held_hash = 0;
  tsr_model::keyframes::TransitionScope side = tsr_model::keyframes::TransitionScope::Arrival;
  friend bool operator==(const SampledKey&, const SampledKey&) = default;
};

struct Sampled {
  tsr_model::props::Props store;
  std::vector<tsr_model::keyframes::sample::Issue> issues;
  SampledKey key;
};

}  // namespace tsr_document_session::keyframes
