/*
 * Computes the values that the current slide's keyframe tracks give at the playhead and keeps them
 * as an overlay on the studio, leaving the stored properties alone. sync_sampled() first decides
 * from read-only state whether work may be needed, and then calls sync(), which compares a key of
 * all the inputs and resamples only when it differs. Each change of the overlay raises
 * preview_version. The same walk over a slide's owners also tells whether it has tracks and when
 * its motion ends.
 */
#include "tessarine/keyframes/sampling.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>

#include "tessarine/keyframes.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/keyframes/sampler.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tessarine::keyframes::sampling {

namespace kf = tsr_model::keyframes;
using tsr_model::props::Owner;
using tsr_model::props::Props;

// The slide comes first, then its group nodes and elements by rising id. An id can occur both in
// the tree and in the element list, and duplicates are removed after sorting: nodes 7 and 3 with
// elements 3 and 9 give 3, 7, 9.
std::vector<Owner> slide_owners(const Props& props, const tsr_model::deck::Slide& slide) {
  const auto members = slide.group_member_ids(props);
  const tsr_model::groups::Tree tree(props, members);
  std::vector<std::uint64_t> ids = tree.nodes(std::nullopt);
  for (const auto& element : slide.elements) ids.push_back(element.id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<Owner> owners;
  owners.reserve(ids.size() + 1);
  owners.push_back(Owner::slide(slide.key));
  for (const auto id : ids) owners.push_back(Owner::element(id));
  return owners;
}

std::vector<Owner> slide_owners(const tsr_document_session::SessionState& session,
                                const tsr_model::deck::Slide& slide) {
  return slide_owners(session.props, slide);
}

bool slide_has_tracks(const tsr_document_session::SessionState& session,
                      const tsr_model::deck::Slide& slide) {
  return std::ranges::any_of(slide_owners(session, slide), [&](const Owner& o) {
    return kf::owner_has_playback(session.props, o);
  });
}

namespace {

// Finds the highest last frame over all playback tracks of the slide and its owners. The result is
// empty when no track has a frame, which is different from a last key at frame 0.
std::optional<std::uint32_t> last_of(const Props& props, const tsr_model::deck::Slide& slide,
                                     bool transitions) {
  std::optional<std::uint32_t> out;
  for (const auto& owner : slide_owners(props, slide))
    for (const auto& track : kf::playback_tracks(props, owner)) {
      if (!transitions && std::holds_alternative<kf::Address::Transition>(track.address.form()))
        continue;
      if (const auto last = track.last_frame()) out = std::max(out.value_or(0), *last);
    }
  return out;
}

// Any hash stable within one run serves: the key is only compared in it.
std::uint64_t hash_text(const std::string& text) { return std::hash<std::string>{}(text); }

// Spells the edits out as text for hashing. The type is part of it, so the text "1" and the number
// 1 give different strings, and a removed value reads as None.
std::string edits_text(const std::vector<tsr_document_session::PropEdit>& edits) {
  std::string out = "[";
  for (const auto& e : edits) {
    out += "(" + tsr_model::props::debug_text(e.target) + ", \"" + e.key + "\", ";
    if (!e.value) {
      out += "None";
    } else if (const auto text = e.value->as_str()) {
      out += "Text(\"" + std::string(*text) + "\")";
    } else {
      out += (e.value->is_bool() ? "Bool(" : "Number(") + e.value->display() + ")";
    }
    out += "), ";
  }
  return out + "]";
}

// Reports whether there was an overlay to drop. Without one the preview version stays put, so
// repeated calls cause no redraw.
bool clear(state::Studio& studio) {
  if (!studio->sampled) return false;
  studio->sampled.reset();
  studio->preview_version += 1;
  return true;
}

}  // namespace

std::optional<std::uint32_t> last_frame(const tsr_document_session::SessionState& session) {
  const auto* slide = session.current_slide();
  if (slide == nullptr) return std::nullopt;
  // Transition tracks count towards the last frame here, whereas motion_seconds() leaves them out.
  return last_of(session.props, *slide, true);
}

float motion_seconds(const Props& props, const tsr_model::deck::Slide& slide) {
  const auto last = last_of(props, slide, false);
  return last ? static_cast<float>(kf::frames_to_seconds(*last)) : 0.0F;
}

float motion_seconds(const tsr_document_session::SessionState& session,
                     const tsr_model::deck::Slide& slide) {
  return motion_seconds(session.props, slide);
}

// Brings the overlay up to date and returns true only if it changed. With no slide or with
// keyframes inactive, an existing overlay is removed.
bool sync(const KeyframeView& view, state::Studio& studio) {
  const auto& session = *studio;
  const auto* slide = session.current_slide();
  if (slide == nullptr || !session.keyframes.active) return clear(studio);

  // Zero stands for no preview, which is also what the quick check in sync_sampled() expects.
  std::uint64_t preview_hash = 0;
  if (view.preview) {
    std::string text;
    for (const auto& [owner, track] : view.preview->tracks) {
      text += std::to_string(static_cast<int>(owner.kind));
      if (owner.kind != Owner::Deck) text += ":" + std::to_string(owner.id);
      text += track.to_payload();
      // A byte that valid UTF-8 never contains closes each track, so the end of one payload cannot
      // run into the start of the next.
      text += '\xff';
    }
    preview_hash = hash_text(text);
  }
  std::uint64_t held_hash = 0;
  const auto& ask = session.keyframes.ask;
  // Edits held for a frame count only while the view is on that frame. Setting the lowest bit
  // keeps their hash from being zero, since zero means that none are held: a hash of 8 becomes 9.
  if (ask && ask->frame == view.frame()) held_hash = hash_text(edits_text(ask->edits)) | 1U;

  // The playhead is compared by its bits, so the slightest move gives a new key. Any new input to
  // the sampling below has to join this key, or the overlay would go stale.
  const tsr_document_session::keyframes::SampledKey key{session.id.value,
                                                        slide->key,
                                                        session.props.revision(),
                                                        session.derived_revision,
                                                        std::bit_cast<std::uint64_t>(view.playhead),
                                                        preview_hash,
                                                        held_hash,
                                                        view.side};
  // The key covers everything the overlay was made from, the tracks and the
  // slide's owners included: an equal key needs no look at them.
  if (session.sampled && session.sampled->key == key) return false;

  const auto owners = slide_owners(session, *slide);
  // A preview skips this test because it may bring the first track of a slide that has none stored
  // yet.
  if (!view.preview && !std::ranges::any_of(owners, [&](const Owner& o) {
        return kf::owner_has_playback(session.props, o);
      }))
    return clear(studio);

  // Preview tracks are put into a scratch copy, so a drag can be sampled without touching the
  // document's own properties. The copy must live until sampling is done, as source refers to it.
  std::optional<Props> scratch;
  if (view.preview) {
    scratch = session.props.scratch();
    for (const auto& [owner, track] : view.preview->tracks) (void)kf::put(*scratch, owner, track);
  }
  const Props& source = scratch ? *scratch : session.props;
  auto [store, issues] = kf::sample::sampled_with(source, owners, view.side, view.playhead);
  // Held edits are written after sampling so that they win over the value a track gives at this
  // frame.
  if (held_hash != 0)
    for (const auto& e : ask->edits) store.set(e.target, e.key, e.value);
  studio->sampled =
      tsr_document_session::keyframes::Sampled{std::move(store), std::move(issues), key};
  studio->preview_version += 1;
  return true;
}

// Finds cases where sync() would do nothing before asking for the studio mutably. An overlay that
// exists is always passed on when the slide or the active state is gone, since it then has to be
// cleared.
void sync_sampled(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (view == nullptr || !entity || !world.is_alive(*entity)) return;
  const auto* studio = world.get<state::Studio>(*entity);
  if (studio == nullptr) return;
  // Only a change takes mutable access, which marks the document changed.
  const auto* slide = (*studio)->current_slide();
  const bool has_overlay = (*studio)->sampled.has_value();
  if (!has_overlay && (slide == nullptr || !(*studio)->keyframes.active)) return;
  if (!has_overlay && !view->preview && !slide_has_tracks(**studio, *slide)) return;
  // Compares the same inputs as the key in sync(), so the two must be kept in step. Previews and
  // held edits need hashing and are left to sync(). The stored hashes must be zero as well: an
  // overlay made during a drag has to be rebuilt once the drag is over.
  if (has_overlay && slide != nullptr && (*studio)->keyframes.active && !view->playing) {
    const auto& key = (*studio)->sampled->key;
    const auto& ask = (*studio)->keyframes.ask;
    if (key.session == (*studio)->id.value && key.slide == slide->key &&
        key.props_revision == (*studio)->props.revision() &&
        key.derived_revision == (*studio)->derived_revision &&
        key.playhead_bits == std::bit_cast<std::uint64_t>(view->playhead) &&
        key.side == view->side && !view->preview && key.preview_hash == 0 &&
        !(ask && ask->frame == view->frame()) && key.held_hash == 0)
      return;
  }
  auto mut = world.get_mut<state::Studio>(*entity);
  if (!mut) return;
  sync(*view, mut->get());
}

}  // namespace tessarine::keyframes::sampling

namespace tessarine::state {

bool Studio::has_keyframes() const {
  const auto* slide = session().current_slide();
  return slide != nullptr && keyframes::sampling::slide_has_tracks(session(), *slide);
}

}  // namespace tessarine::state
