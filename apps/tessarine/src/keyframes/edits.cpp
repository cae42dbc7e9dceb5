// The key edit operations: every one edits a copy of a track taken with
// theme fallback and writes it back with `store`.
#include <algorithm>
#include <variant>

#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes::commands {

namespace kf = tsr_model::keyframes;
namespace route = tsr_document_session::keyframes::route;

namespace {

// The result is the caller's own copy, so changes to it stay out of the document until `store` is
// called. Null means no track was found for this owner and address, even with the theme consulted.
std::optional<kf::Track> with_theme(const state::Studio& studio, const Owner& owner,
                                    const Address& address) {
  auto stored = kf::track_with_theme(studio->props, owner, address);
  if (!stored) return std::nullopt;
  return std::move(stored->track);
}

// Builds the track for an address that has none yet: the kind picks an empty body, then `set_key`
// puts in the single key. A refusal by `set_key` comes back as the error, and nothing is stored
// here.
std::expected<kf::Track, kf::edit::EditError> first_key(const Address& address,
                                                        const kf::Kind& kind, std::uint32_t frame,
                                                        const kf::edit::KeyValue& value) {
  kf::Body body;
  switch (kind.tag) {
    case kf::Kind::Number:
      body.value = kf::NumberTrack{kind.limits, {}, {}};
      break;
    case kf::Kind::Color:
      body.value = kf::ColorTrack{};
      break;
    case kf::Kind::Held:
      body.value = kf::HeldTrack{{}, address.references_elements()};
      break;
  }
  kf::Track track{std::move(body), address, kf::Repeat::Hold};
  if (auto set = track.set_key(frame, value); !set) return std::unexpected(set.error());
  return track;
}

// Opens a group unless one is open; closes it only when it opened it.
struct Group {
  // `opened` must be sampled before `begin_group`, or it would see the group just begun. `props`
  // is declared ahead of `opened` because members initialise in declaration order and `opened`
  // reads it.
  explicit Group(state::Studio& studio) : props(studio->props), opened(!props.group_is_open()) {
    props.begin_group();
  }
  ~Group() {
    if (opened) props.end_group();
  }
  // A copy would carry the same `opened` flag and end the group a second time.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  tsr_model::props::Props& props;
  bool opened;
};

}  // namespace

// A track left without keys is removed rather than stored empty. When a caller already holds a
// Group, the one here leaves it open, so several stores can share one group.
void store(state::Studio& studio, const Owner& owner, const kf::Track& track) {
  Group group(studio);
  if (!track.body.is_empty()) {
    route::put(*studio, owner, track);
  } else if (kf::remove(studio->props, owner, track.address)) {
    studio->props_edited();
  }
}

bool remove_keys(state::Studio& studio, const Owner& owner, const Address& address,
                 const std::vector<std::uint32_t>& frames) {
  auto track = with_theme(studio, owner, address);
  if (!track) return false;
  // One matching frame is enough to go on: with a key only at 20, frames {10, 20} pass and {10}
  // returns false with nothing written.
  if (std::ranges::none_of(frames, [&](std::uint32_t f) { return track->has_key(f); }))
    return false;
  track->remove_keys(frames);
  store(studio, owner, *track);
  return true;
}

// A lane appears only if it has a selected key, so no frame list is ever empty.
ByLane selected_by_lane(const KeyframeView& view) {
  ByLane out;
  for (const auto& key : view.selection) out[Lane{key.owner, key.address}].push_back(key.frame);
  return out;
}

// All or nothing: one lane without a track, or one refused move, gives no preview. Nothing is
// written, and an empty selection gives an empty preview rather than null.
std::optional<keyframes::DragPreview> preview_move(const KeyframeView& view,
                                                   const state::Studio& studio, std::int64_t delta,
                                                   bool replace) {
  keyframes::DragPreview out;
  for (const auto& [lane, frames] : selected_by_lane(view)) {
    auto track = with_theme(studio, lane.first, lane.second);
    if (!track) return std::nullopt;
    if (!track->move_keys(frames, delta, replace)) return std::nullopt;
    out.tracks.emplace_back(lane.first, std::move(*track));
  }
  return out;
}

// Returns the error text, or null on success. Every lane is moved on a copy first, so a refusal in
// a later lane returns before any earlier lane has been stored.
std::optional<std::string> move_selected(KeyframeView& view, state::Studio& studio,
                                         std::int64_t delta, bool replace) {
  std::set<KeySel> selection;
  std::vector<std::pair<Owner, kf::Track>> moved;
  for (const auto& [lane, frames] : selected_by_lane(view)) {
    auto track = with_theme(studio, lane.first, lane.second);
    if (!track) continue;
    auto result = track->move_keys(frames, delta, replace);
    if (!result) return result.error().display();
    for (const auto f : *result) selection.insert(KeySel{lane.first, lane.second, f});
    moved.emplace_back(lane.first, std::move(*track));
  }
  // A zero delta leaves document and selection alone, though a refusal from `move_keys` has
  // already been reported by then. Lanes skipped for lack of a track drop out of the new
  // selection.
  if (delta != 0 && !moved.empty()) {
    {
      Group group(studio);
      for (const auto& [owner, track] : moved) store(studio, owner, track);
    }
    view.selection = std::move(selection);
  }
  return std::nullopt;
}

// Takes keys from the first lane in `ByLane` order only; keys selected in other lanes are not
// copied.
std::optional<kf::edit::Clip> copy_selected(const KeyframeView& view, const state::Studio& studio) {
  const auto lanes = selected_by_lane(view);
  if (lanes.empty()) return std::nullopt;
  const auto& [lane, frames] = *lanes.begin();
  const auto track = with_theme(studio, lane.first, lane.second);
  if (!track) return std::nullopt;
  return track->copy_keys(frames);
}

std::optional<std::string> paste(KeyframeView& view, state::Studio& studio, bool replace) {
  if (!view.clip) return std::string("Nothing copied");
  // An explicitly selected lane wins; otherwise the lane of the first selected key is used.
  std::optional<Lane> destination = view.selected_lane;
  if (!destination && !view.selection.empty())
    destination = Lane{view.selection.begin()->owner, view.selection.begin()->address};
  if (!destination) return std::string("Select a lane to paste into");
  auto track = with_theme(studio, destination->first, destination->second);
  if (!track) return std::string("That lane has no track");
  // The returned frames are where the pasted keys ended up, and they become the whole selection
  // once the track is stored.
  auto frames = track->paste(*view.clip, view.frame(), replace);
  if (!frames) return frames.error().display();
  store(studio, destination->first, *track);
  view.selection.clear();
  for (const auto f : *frames)
    view.selection.insert(KeySel{destination->first, destination->second, f});
  return std::nullopt;
}

// The count is of lanes changed, not keys.
std::size_t set_interpolation(const KeyframeView& view, state::Studio& studio,
                              const deck_anim::types::KeyframeInterpolation& interpolation) {
  Group group(studio);
  std::size_t count = 0;
  for (const auto& [lane, frames] : selected_by_lane(view)) {
    auto track = with_theme(studio, lane.first, lane.second);
    if (!track) continue;
    bool any = false;
    // The call stands left of `||` so that it runs for each frame; with `any` first,
    // short-circuiting would stop after the first success.
    for (const auto f : frames) any = track->set_interpolation(f, interpolation).has_value() || any;
    if (!any) continue;
    store(studio, lane.first, *track);
    ++count;
  }
  return count;
}

// The set sorts the frames and merges those shared by several tracks; `neighbour` relies on that
// ascending order.
std::set<std::uint32_t> all_frames(const KeyframeView& view, const state::Studio& studio) {
  std::set<std::uint32_t> out;
  const auto* slide = studio->current_slide();
  if (slide == nullptr) return out;
  for (const auto& owner : sampling::slide_owners(*studio, *slide))
    for (const auto& stored : kf::tracks(studio->props, owner)) {
      if (view.selected_lane && (view.selected_lane->first != owner ||
                                 !(view.selected_lane->second == stored.track.address)))
        continue;
      for (const auto f : stored.track.frames()) out.insert(f);
    }
  return out;
}

// The tolerance keeps a key under the playhead from being its own neighbour. With frames {0, 12,
// 24}, time 12 gives 24 or 0, while 12.5 gives 24 or 12. There is no wrapping past either end.
std::optional<std::uint32_t> neighbour(const std::set<std::uint32_t>& frames, double time,
                                       bool next) {
  if (next) {
    for (const auto f : frames)
      if (static_cast<double>(f) > time + 1e-9) return f;
    return std::nullopt;
  }
  for (auto it = frames.rbegin(); it != frames.rend(); ++it)
    if (static_cast<double>(*it) < time - 1e-9) return *it;
  return std::nullopt;
}

void go_to_neighbour(KeyframeView& view, const state::Studio& studio, bool next) {
  if (studio->current_slide() == nullptr) return;
  if (const auto f = neighbour(all_frames(view, studio), view.playhead, next)) {
    view.go_to(*f);
    view.stop();
  }
}

void answer(state::Studio& studio, AskChoice choice) {
  // Moving from an optional leaves it engaged, so the reset is what clears the question, on Cancel
  // too.
  auto ask = std::move(studio->keyframes.ask);
  studio->keyframes.ask.reset();
  if (!ask || choice == AskChoice::Cancel) return;
  Group group(studio);
  for (const auto& edit : ask->edits) {
    if (choice == AskChoice::AddKey) {
      if (const auto resolved = route::resolve(*studio, edit.target, edit.key)) {
        if (const auto track = route::track_of(*studio, *resolved)) {
          if (route::write_key_at(*studio, *resolved, track, edit.value, ask->frame) ==
              route::kKeyed)
            studio->props_edited();
          // Reached whatever `write_key_at` returned, so an edit with a track never falls through
          // to the base value; one without a track does.
          continue;
        }
      }
    }
    studio->set_prop_base(edit.target, edit.key, edit.value);
  }
}

void diamond(state::Studio& studio, std::uint32_t frame,
             const std::vector<DiamondTarget>& targets) {
  struct Kept {
    route::Resolved resolved;
    std::optional<tsr_model::props::PropValue> shown;
    std::optional<kf::Track> track;
    kf::edit::Diamond state;
  };
  // All states are gathered before any write, so the choice between removing and adding is made
  // once for the whole set. Targets that don't resolve or have no kind take no part in it.
  std::vector<Kept> kept;
  for (const auto& t : targets) {
    auto resolved = route::resolve(*studio, t.target, t.key);
    if (!resolved || !resolved->kind()) continue;
    auto track = route::track_of(*studio, *resolved);
    const auto state = kf::edit::diamond(track ? &*track : nullptr, frame);
    kept.push_back(Kept{std::move(*resolved), t.shown, std::move(track), state});
  }
  if (kept.empty()) return;
  std::vector<kf::edit::Diamond> states;
  for (const auto& k : kept) states.push_back(k.state);
  const bool all_keyed = kf::edit::combine_diamonds(states) == kf::edit::Diamond::Key;
  Group group(studio);
  for (auto& k : kept) {
    if (all_keyed) {
      remove_keys(studio, k.resolved.owner, k.resolved.address, {frame});
      continue;
    }
    if (k.state == kf::edit::Diamond::Key) continue;
    // A placeholder: each path below either assigns `next` or skips the target.
    std::expected<kf::Track, kf::edit::EditError> next =
        std::unexpected(kf::edit::EditError::wrong_value());
    if (k.track) {
      // The new key takes the value the track already has at this frame, not `shown`, which serves
      // only targets without a track.
      const auto value = kf::edit::KeyValue::from_sample(k.track->sample_base(frame));
      kf::Track copy = *k.track;
      if (auto set = copy.set_key(frame, value); set)
        next = std::move(copy);
      else
        next = std::unexpected(set.error());
    } else {
      const auto value = kf::edit::KeyValue::from_prop(*k.resolved.kind(), k.shown);
      if (!value) continue;
      next = first_key(k.resolved.address, *k.resolved.kind(), frame, *value);
    }
    // A refused key is reported in the status, and the remaining targets are still handled.
    if (!next) {
      studio->set_status(next.error().display(), true);
      continue;
    }
    store(studio, k.resolved.owner, *next);
  }
}

}  // namespace tessarine::keyframes::commands
