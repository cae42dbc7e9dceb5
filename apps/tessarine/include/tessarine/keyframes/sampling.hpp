// Which owners of a slide carry keyframe tracks, how long a slide's keyframe
// motion lasts, and the sampled overlay through which the live preview shows
// every animated property at the dock's playhead while the dock is open.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::deck {
struct Slide;
}
namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::keyframes {
struct KeyframeView;
}

namespace tessarine::keyframes::sampling {

// The slide, then every element and group of it by ascending id.
std::vector<tsr_model::props::Owner> slide_owners(const tsr_model::props::Props& props,
                                                  const tsr_model::deck::Slide& slide);
std::vector<tsr_model::props::Owner> slide_owners(const tsr_document_session::SessionState& session,
                                                  const tsr_model::deck::Slide& slide);
// Some owner of the slide has tracks to play, its own or its theme's.
bool slide_has_tracks(const tsr_document_session::SessionState& session,
                      const tsr_model::deck::Slide& slide);
// The last key of any track the current slide plays; transition tracks count.
std::optional<std::uint32_t> last_frame(const tsr_document_session::SessionState& session);
// Seconds of keyframe motion on the slide, transition tracks left out.
float motion_seconds(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);
float motion_seconds(const tsr_document_session::SessionState& session,
                     const tsr_model::deck::Slide& slide);

// Keeps the session's overlay current; true when it was replaced or removed.
bool sync(const KeyframeView& view, state::Studio& studio);
// The system: the view against the front document.
void sync_sampled(ecs::World& world);

}  // namespace tessarine::keyframes::sampling
