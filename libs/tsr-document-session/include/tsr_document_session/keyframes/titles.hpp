// How keyframe lanes are named in the timeline, the inspector and the
// keyframe questions: a short title and, when the lane is inert, a second
// line saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tsr_document_session::keyframes {

struct LaneTitle {
  std::string title;
  std::optional<std::string> subtitle;
  friend bool operator==(const LaneTitle&, const LaneTitle&) = default;
};

// "x" → "Position X"; keys without a fixed title are split at ".", each
// part title-cased and the parts joined with " · ".
std::string property_title(std::string_view key);

// One parameter of one effect of the owner: "Glow 2 · Radius", or
// "Effect 7 · Radius" with "This effect was removed" once the item is gone.
LaneTitle effect_title(const SessionState& session, const tsr_model::props::Owner& owner, std::uint64_t item,
                       std::string_view key);

LaneTitle lane_title(const SessionState& session, const tsr_model::props::Owner& owner,
                     const tsr_model::keyframes::Address& address);

}  // namespace tsr_document_session::keyframes
