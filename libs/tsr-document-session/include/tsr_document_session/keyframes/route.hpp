// Keyframe routing: while the timeline is shown, a property edit may mean
// "change the value at the playhead". Every edit of the session passes here
// before it reaches the property store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tsr_document_session/keyframes/context.hpp"
#include "tsr_model/keyframes/coverage.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tsr_document_session::keyframes::route {

// Routing results. Anything but `kNotTaken` means the caller does nothing
// more with the edits.
inline constexpr std::uint8_t kNotTaken = 0;  // set the base values
inline constexpr std::uint8_t kKeyed = 1;
inline constexpr std::uint8_t kAsked = 2;
inline constexpr std::uint8_t kFailed = 3;  // the status line says why

// The lane an edit lands on. Tracks always live on a slide or an element:
// deck-wide lanes live on the current slide.
struct Resolved {
  tsr_model::props::Owner owner;
  tsr_model::keyframes::coverage::Coverage coverage;
  tsr_model::keyframes::Address address;
  std::optional<tsr_model::keyframes::Kind> kind() const { return coverage.kind(); }
};

// One edit of a batch that becomes a key.
struct Plan {
  Resolved resolved;
  std::optional<tsr_model::keyframes::Track> track;
  std::size_t index = 0;
  std::uint8_t destination = 0;
};

std::uint8_t route(SessionState& session, const tsr_model::props::Target& target, std::string_view key,
                   const std::optional<tsr_model::props::PropValue>& value);
std::uint8_t route_many(SessionState& session, std::span<const PropEdit> edits);

std::optional<Resolved> resolve(const SessionState& session, const tsr_model::props::Target& target,
                                std::string_view key);
// The lane's track with the theme's defaults applied.
std::optional<tsr_model::keyframes::Track> track_of(const SessionState& session, const Resolved& resolved);
tsr_model::keyframes::coverage::Coverage effect_coverage(const SessionState& session,
                                                         const tsr_model::props::Owner& owner, std::uint64_t item,
                                                         std::string_view key);

// Writes the value as a key at the frame (1, or 3 with the status line set).
std::uint8_t write_key_at(SessionState& session, const Resolved& resolved,
                          const std::optional<tsr_model::keyframes::Track>& track,
                          const std::optional<tsr_model::props::PropValue>& value, std::uint32_t frame);
std::uint8_t write_key(SessionState& session, const Resolved& resolved,
                       const std::optional<tsr_model::keyframes::Track>& track,
                       const std::optional<tsr_model::props::PropValue>& value);
// Stores the track for the owner. Outside an open group, a change of its key
// frames is an undo step of its own; a change of values only is a plain set.
std::uint8_t put(SessionState& session, const tsr_model::props::Owner& owner,
                 const tsr_model::keyframes::Track& track);

// What the user typed for this property while the question of the current
// frame waits (the outer optional: whether anything waits).
std::optional<std::optional<tsr_model::props::PropValue>> pending_value(const SessionState& session,
                                                                        const tsr_model::props::Target& target,
                                                                        std::string_view key);

}  // namespace tsr_document_session::keyframes::route
