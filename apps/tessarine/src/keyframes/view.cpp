/*
 * Keeps the keyframe panel's state in step with the front document and moves its playhead while
 * playing. sync_context runs a read-only comparison first, then sync_context_of rebinds to the
 * current slide, prunes selected keys whose tracks have gone and publishes a fresh context on the
 * studio. That order matters, since the context is built from the view the first two steps have
 * settled. tick advances the same playhead through tick_by, which stops at the frame end_frame
 * works out. The rest orders and selects keys, and words the messages about keyframes that shared
 * playback cannot show.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <variant>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/lanes.hpp"
#include "tessarine/keyframes/rehearsal.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes {

namespace kf = tsr_model::keyframes;
using tsr_model::props::Owner;
using tsr_model::props::Target;

std::string_view id(Tab tab) {
  switch (tab) {
    case Tab::Keyframes:
      return "keyframes";
    case Tab::Curves:
      return "curves";
    case Tab::Clips:
      return "clips";
  }
  return "keyframes";
}

// Compares against id(), so both directions share one spelling of each tab. The match is exact and
// case-sensitive, and unknown text gives nullopt. A new Tab has to join this list or its id will
// not be read back.
std::optional<Tab> tab_from_id(std::string_view text) {
  for (Tab tab : {Tab::Keyframes, Tab::Curves, Tab::Clips})
    if (id(tab) == text) return tab;
  return std::nullopt;
}

std::string_view label(Tab tab) {
  switch (tab) {
    case Tab::Keyframes:
      return "Keyframes";
    case Tab::Curves:
      return "Curves";
    case Tab::Clips:
      return "Clips";
  }
  return "Keyframes";
}

// Orders by the kind of address first and looks at fields only when both hold the same kind. The
// equal index is what lets std::get<T>(fb) below succeed instead of throwing.
std::strong_ordering compare(const kf::Address& a, const kf::Address& b) {
  const auto& fa = a.form();
  const auto& fb = b.form();
  if (fa.index() != fb.index()) return fa.index() <=> fb.index();
  return std::visit(
      [&](const auto& x) -> std::strong_ordering {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(fb);
        if constexpr (std::is_same_v<T, kf::Address::Property> ||
                      std::is_same_v<T, kf::Address::Project>) {
          return x.key <=> y.key;
        } else if constexpr (std::is_same_v<T, kf::Address::Item>) {
          return std::tie(x.collection, x.item, x.key) <=> std::tie(y.collection, y.item, y.key);
        } else if constexpr (std::is_same_v<T, kf::Address::ProjectEffect>) {
          return std::tie(x.item, x.key) <=> std::tie(y.item, y.key);
        } else {
          // Every remaining alternative lands here, so a new address form must either have scope
          // and key or get its own branch above.
          return std::tie(x.scope, x.key) <=> std::tie(y.scope, y.key);
        }
      },
      fa);
}

bool lane_less(const Lane& a, const Lane& b) {
  if (a.first != b.first) return a.first < b.first;
  return compare(a.second, b.second) < 0;
}

// Owner and address come before the frame, so sorted keys of one lane sit together in frame order.
std::strong_ordering operator<=>(const KeySel& a, const KeySel& b) {
  if (const auto c = a.owner <=> b.owner; c != 0) return c;
  if (const auto c = compare(a.address, b.address); c != 0) return c;
  return a.frame <=> b.frame;
}

std::string KeySel::debug() const {
  return "KeySel { owner: " + tsr_model::props::debug_text(owner) +
         ", address: " + address.encode() + ", frame: " + std::to_string(frame) + " }";
}

// Rounds halves up, so 12.5 gives 13 and 0.4 gives 0. The upper clamp comes before the cast
// because converting a double that does not fit the integer type is undefined.
std::uint32_t whole_frame(double x) {
  if (!(x > 0)) return 0;  // NaN and negatives
  const double r = std::round(x);
  return r >= kLastFrame ? static_cast<std::uint32_t>(kLastFrame) : static_cast<std::uint32_t>(r);
}

std::uint32_t KeyframeView::frame() const { return whole_frame(playhead); }

void KeyframeView::go_to(double x) { playhead = whole_frame(x); }

// Playback leaves the playhead between frames, so stopping also snaps it to a whole one.
void KeyframeView::stop() {
  playing = false;
  playhead = whole_frame(playhead);
}

void KeyframeView::select(const KeySel& key, bool extend) {
  if (extend) {
    // Extending toggles: erase returns 0 when the key was not selected, and only then is it
    // inserted. The lane below becomes the selected one even when the toggle took the key out.
    if (!selection.erase(key)) selection.insert(key);
  } else {
    selection = {key};
  }
  selected_lane = Lane{key.owner, key.address};
}

// Only the clip and the copied track cross over; the incoming view keeps its own playhead,
// selection and binding.
void carry(const KeyframeView& outgoing, KeyframeView& incoming) {
  incoming.clip = outgoing.clip;
  incoming.copied_track = outgoing.copied_track;
}

std::optional<std::string> describe_kept(const KeyframeView& view) {
  if (!view.open) return std::nullopt;
  return "keyframes on \u00b7 frame " +
         std::to_string(static_cast<long long>(std::round(view.playhead)));
}

// The binding pairs the session id with the slide key, so equal slide keys in two documents still
// count as different slides. With no current slide it is nullopt, and losing the slide resets the
// view as well.
void bind_slide(KeyframeView& view, state::Studio& studio) {
  const auto* slide = studio->current_slide();
  std::optional<std::pair<tsr_document_session::SessionId, std::uint64_t>> now;
  if (slide) now = std::pair{studio->id, slide->key};
  if (view.bound == now) return;
  view.bound = now;
  view.playhead = 0;
  view.playing = false;
  view.selection.clear();
  view.selected_lane.reset();
  view.gesture.reset();
  view.preview.reset();
  view.drag_delta.reset();
  view.scroll = 0;
  // context_for copies these from the old context, so leaving them would carry a pending ask or
  // base over to the new slide.
  studio->keyframes.ask.reset();
  studio->keyframes.base.reset();
}

void prune(KeyframeView& view, const state::Studio& studio) {
  const auto& props = studio->props;
  // Recorded before the early return, so an empty selection also counts as pruned and sync_context
  // does not come back for the same revision.
  view.pruned_at = props.revision();
  if (view.selection.empty() && !view.selected_lane) return;
  // Many selected keys can share a lane, so each track is looked up once, and a missing one is
  // remembered as nullopt. References into a std::map survive later inserts, which lets the lambda
  // return one.
  std::map<Lane, std::optional<kf::Track>, LaneLess> cache;
  const auto own = [&](const Owner& owner,
                       const kf::Address& address) -> const std::optional<kf::Track>& {
    const Lane lane{owner, address};
    auto it = cache.find(lane);
    if (it == cache.end()) {
      auto stored = kf::track(props, owner, address);
      it = cache
               .emplace(lane,
                        stored ? std::optional<kf::Track>(std::move(stored->track)) : std::nullopt)
               .first;
    }
    return it->second;
  };
  for (auto it = view.selection.begin(); it != view.selection.end();) {
    const auto& track = own(it->owner, it->address);
    if (!track || !track->has_key(it->frame))
      it = view.selection.erase(it);
    else
      ++it;
  }
  // The lane needs only its track to exist, so it can stay selected after its selected keys have
  // been dropped.
  if (view.selected_lane && !own(view.selected_lane->first, view.selected_lane->second))
    view.selected_lane.reset();
}

// Rehearsed clicks count only while rehearsing, and the later end wins: 120 and 150 give 150.
// Nullopt means there is nothing to play towards.
std::optional<std::uint32_t> end_frame(const state::Studio& studio, const KeyframeView& view) {
  const auto last = sampling::last_frame(*studio);
  const auto clicks = view.rehearse ? rehearsal::end_frame(studio) : std::nullopt;
  if (last && clicks) return std::max(*last, *clicks);
  return last ? last : clicks;
}

// Returns the message to show, or nullopt when nothing stands in the way. Stored tracks are
// checked first because they can be named; playback found through the slides' owners gets a
// general message.
std::optional<std::string> sharing_blocked(const state::Studio& studio) {
  const auto& props = studio->props;
  if (kf::has_any(props)) {
    auto owners = kf::owners(props);
    std::sort(owners.begin(), owners.end());
    // unique removes only neighbours, hence the sort. A repeated owner would have its tracks
    // counted twice.
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    std::size_t count = 0;
    std::vector<std::string> entries;
    for (const auto& owner : owners) {
      for (const auto& stored : kf::tracks(props, owner)) {
        ++count;
        // Counting goes on after three names are kept, so five tracks read as three names "and 2
        // more".
        if (entries.size() < 3)
          entries.push_back(
              tsr_document_session::keyframes::lane_title(*studio, owner, stored.track.address)
                  .title +
              " on " + lanes::owner_title(studio, owner));
      }
    }
    if (count > 0) {
      std::string joined;
      for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? ", " : "") + entries[i];
      const std::string more = count > 3 ? " and " + std::to_string(count - 3) + " more" : "";
      return "Shared playback cannot reproduce keyframes yet (" + std::to_string(count) + " track" +
             (count == 1 ? "" : "s") + ": " + joined + more +
             "). Export the deck as a movie to keep the motion, or remove the keyframes.";
    }
  }
  for (const auto& slide : studio->deck.slides)
    for (const auto& owner : sampling::slide_owners(props, slide))
      if (kf::owner_has_playback(props, owner))
        return std::string(
            "Shared playback cannot reproduce the theme's keyframe animations. Export the deck as "
            "a movie to keep "
            "the motion.");
  return std::nullopt;
}

namespace {

bool deck_side(const Target& target) {
  return target.kind == Target::Deck || (target.is_item() && target.owner.kind == Owner::Deck);
}

// Builds the next context without touching the view or the studio, so sync_context can also use it
// just to compare. An ask survives unless the project flag flips while one of its edits is on the
// deck side.
tsr_document_session::keyframes::Context context_for(
    const KeyframeView& view, const tsr_document_session::keyframes::Context& old,
    bool project_sheet) {
  tsr_document_session::keyframes::Context next;
  next.frame = view.frame();
  next.active = view.open;
  next.auto_key = view.auto_key;
  next.scope = view.side;
  next.project = view.open && project_sheet;
  next.ask = old.ask;
  if (next.ask && next.project != old.project &&
      std::ranges::any_of(next.ask->edits, [](const auto& e) { return deck_side(e.target); }))
    next.ask.reset();
  // A base holds for one frame: taken at frame 12, it is dropped at 13. It also goes when the
  // panel closes, or when the project flag flips under a deck-side target.
  if (old.base && old.frame == next.frame && next.active &&
      (next.project == old.project || !deck_side(old.base->first)))
    next.base = old.base;
  return next;
}

// Decides whether the context is written back, so a field left out here could change without the
// studio being updated.
bool same_context(const tsr_document_session::keyframes::Context& a,
                  const tsr_document_session::keyframes::Context& b) {
  return a.active == b.active && a.auto_key == b.auto_key && a.project == b.project &&
         a.frame == b.frame && a.scope == b.scope && a.ask == b.ask && a.base == b.base;
}

}  // namespace

// Binding comes first because a new slide empties the selection, which leaves prune little to do.
void sync_context_of(KeyframeView& view, state::Studio& studio, bool project_sheet) {
  bind_slide(view, studio);
  if (view.pruned_at != studio->props.revision()) prune(view, studio);
  auto next = context_for(view, studio->keyframes, project_sheet);
  if (!same_context(next, studio->keyframes)) studio->keyframes = std::move(next);
}

// Returns true when the playhead was advanced, including the tick that reaches the end, so the
// last frame is drawn too.
bool tick_by(KeyframeView& view, const state::Studio& studio, double seconds) {
  if (!view.playing) return false;
  const auto end = end_frame(studio, view);
  if (!end) {
    view.stop();
    return false;
  }
  // Fractions of a frame add up between ticks. With the end at 100, moving from 99.6 by 1.0 gives
  // 100.6, which is set back to 100 before playback stops.
  view.playhead += kf::seconds_to_frames(seconds);
  if (static_cast<double>(*end) <= view.playhead) {
    view.playhead = *end;
    view.stop();
  }
  return true;
}

namespace {

namespace doc = tsr_document_session::document;

std::optional<ecs::Mut<state::Studio>> front(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return std::nullopt;
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!studio) return std::nullopt;
  return studio;
}

}  // namespace

void toggles(ecs::World& world,
             ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor) {
  using tsr_app_commands::command::Command;
  std::size_t n = 0;
  if (auto* queue = world.messages<Command>())
    cursor->read(*queue,
                 [&](const Command& c) { n += c.kind() == Command::Kind::Keyframes ? 1 : 0; });
  // Each command sends its own toggle, so two in one run cancel out instead of merging into one.
  for (std::size_t i = 0; i < n; ++i)
    world.write_message(commands::KeyframeCommand(commands::KeyframeCommand::Toggle{}));
}

void sync_context(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  const auto* studio =
      entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  const auto* view = world.get_resource<KeyframeView>();
  if (studio == nullptr || view == nullptr) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool sheet = chrome != nullptr && chrome->project_settings;
  // Only write (and so mark changed) when something is out of step.
  const auto* slide = (*studio)->current_slide();
  // Must be the same pair that bind_slide builds, or the check below would disagree with the
  // binding it stores.
  const auto binding = slide ? std::optional(std::pair{(*studio)->id, slide->key}) : std::nullopt;
  if (view->bound == binding && view->pruned_at == (*studio)->props.revision() &&
      same_context(context_for(*view, (*studio)->keyframes, sheet), (*studio)->keyframes))
    return;
  auto mut_studio = front(world);
  auto mut_view = world.resource_mut<KeyframeView>();
  if (!mut_studio || !mut_view) return;
  sync_context_of(mut_view->get(), mut_studio->get(), sheet);
}

void tick(ecs::World& world) {
  auto view = world.resource_mut<KeyframeView>();
  if (!view || !view->read().playing) return;
  const auto entity = doc::active_document_entity(world);
  const auto* studio =
      entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  const auto* time = world.get_resource<ecs::Time>();
  // Without a clock the step is zero, so playback stays on but does not advance.
  const double dt = time ? static_cast<double>(time->delta_secs()) : 0.0;
  if (studio == nullptr) {
    view->get().stop();
    return;
  }
  if (tick_by(view->get(), *studio, dt)) world.write_message(ecs::RequestRedraw{});
}

}  // namespace tessarine::keyframes
