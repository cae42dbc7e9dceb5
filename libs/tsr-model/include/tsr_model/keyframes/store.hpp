// The track store: an owner's keyframe tracks are items of its "keyframes"
// collection, each holding an "address" text and a "payload" text. Reading
// never repairs: an unreadable item is skipped by listing and reported by
// the store check. Theme animations fill in for addresses an owner does not
// animate itself.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tsr_model/keyframes/remap.hpp"
#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::keyframes {

// The store target of one track item.
props::Target item(const props::Owner& owner, std::uint64_t item_id);

struct Stored {
  std::uint64_t item = 0;
  Track track;
  bool from_theme = false;  // a copy of the theme's track, in no item (item 0)
  friend bool operator==(const Stored&, const Stored&) = default;
};

struct Problem {
  props::Owner owner;
  std::uint64_t item = 0;
  std::string message;
  friend bool operator==(const Problem&, const Problem&) = default;
};

std::expected<Track, TrackError> read(const props::Props& store, const props::Owner& owner,
                                      std::uint64_t item_id);
// Stored order, readable items only, the first item of each address.
std::vector<Stored> tracks(const props::Props& store, const props::Owner& owner);
std::optional<Stored> track(const props::Props& store, const props::Owner& owner,
                            const Address& address);
// Validates, then replaces the payload of the owner's track with the same
// address (one undo group) or appends a new item (one undo step).
std::expected<std::uint64_t, TrackError> put(props::Props& store, const props::Owner& owner,
                                             const Track& track);
bool remove(props::Props& store, const props::Owner& owner, const Address& address);
// Owners with at least one track item: the deck, slides by id, elements by id.
std::vector<props::Owner> owners(const props::Props& store);
bool has_any(const props::Props& store);

// The tracks of the theme animation the owner selects ("theme-animation")
// in the deck's theme; none for the deck or when any piece is missing.
std::vector<Track> theme_tracks(const props::Props& store, const props::Owner& owner);
std::optional<Stored> track_with_theme(const props::Props& store, const props::Owner& owner,
                                       const Address& address);
// Own tracks, then theme tracks for addresses the owner does not hold.
std::vector<Stored> tracks_with_theme(const props::Props& store, const props::Owner& owner);
std::vector<Track> playback_tracks(const props::Props& store, const props::Owner& owner);
bool owner_has_playback(const props::Props& store, const props::Owner& owner);

// Removes the tracks that animate the effect with that item id (1 and 2:
// the owner's shadow and blur). The caller groups it with the removal.
void remove_effect_tracks(props::Props& store, const props::Owner& owner, std::uint64_t effect);

std::vector<Problem> problems(const props::Props& store);
// The first problem as "{message} (track {item} of {owner})".
std::expected<void, std::string> check_store(const props::Props& store);

// At the document's 30 frames a second; not rounded.
double frames_to_seconds(double frames);
double seconds_to_frames(double seconds);

}  // namespace tsr_model::keyframes
