// The track store: an owner's keyframe tracks are items of its "keyframes"
// collection, each holding an "address" text and a "payload" text. Reading
// never repairs: an unreadable item is skipped by listing and reported by
// the store check. Theme animations fill in for addresses an owner does not
// animate itself.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// The picture reference a text names when it is the value of the property
// with that key, or none. The document's list-bullet rules answer this; the
// caller passes them in.
using PictureRule =
    std::function<std::optional<std::string>(std::string_view text, std::string_view key)>;

// (address, picture reference) for the text values of every owner's held
// keys that name a picture.
std::vector<std::pair<Address, std::string>> referenced_texts(const props::Props& store,
                                                              const PictureRule& rule);

// What an export without motion leaves out.
struct Omitted {
  std::vector<std::string> missing_pictures;  // only keys use them; sorted, unique
  std::size_t tracks = 0;
  std::size_t effects = 0;  // switched off, and on only by a key

  // "omits motion: 3 keyframe tracks, 2 pictures and 1 effect only keys
  // use"; none without tracks.
  std::optional<std::string> notice() const;
  friend bool operator==(const Omitted&, const Omitted&) = default;
};
Omitted omitted(const props::Props& store, const std::set<std::string, std::less<>>& used_elsewhere,
                const PictureRule& rule);

// At the document's 30 frames a second; not rounded.
double frames_to_seconds(double frames);
double seconds_to_frames(double seconds);

}  // namespace tsr_model::keyframes
