/*
 * Gathers the keyframe tracks of the current slide and its elements into titled groups of lanes,
 * and picks the numeric lane that is active. groups() lists the slide first, walks the group tree
 * for the elements, and then filters by selection and search text taken from the KeyframeView.
 * Groups are built afresh on each call and hold their own copies of titles. active_numeric() works
 * on a flat list of lanes, so its answer depends on which lanes the caller passes.
 */
#include "tessarine/keyframes/lanes.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <variant>

#include "tessarine/arrange.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::keyframes::lanes {

namespace kf = tsr_model::keyframes;
using tsr_model::props::Owner;

namespace {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Text made only of whitespace becomes empty, which groups() treats as no search at all.
std::string trimmed_lower(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return lower(text.substr(first, last - first + 1));
}

bool same_lane(const Lane& lane, const keyframes::Lane& selected) {
  return lane.owner == selected.first && lane.address() == selected.second;
}

}  // namespace

bool Lane::numeric() const {
  return std::holds_alternative<kf::NumberTrack>(stored.track.body.value);
}

std::string owner_title(const state::Studio& studio, const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck:
      return "Project Settings";
    case Owner::Slide:
      // The number comes from the session's current slide and not from the owner, so this title is
      // right only for the slide being shown. groups() passes no other slide.
      return "Slide " + std::to_string(studio->current + 1);
    case Owner::Element:
      return arrange::layer_name(*studio, owner.id);
  }
  return {};
}

std::vector<LaneGroup> groups(const state::Studio& studio, const KeyframeView& view) {
  std::vector<LaneGroup> out;
  const auto& session = *studio;
  const auto* slide = session.current_slide();
  if (slide == nullptr) return out;
  const auto& props = session.props;
  const auto ids = slide->group_member_ids(props);
  const tsr_model::groups::Tree tree(props, ids);

  std::vector<std::pair<Owner, std::size_t>> candidates{{Owner::slide(slide->key), 0}};
  // Children are added before their parent, so a group's row follows those of its members. Depth
  // is one more than the number of ancestors: an element with no ancestor gets 1, one with a
  // single ancestor gets 2, and the slide keeps 0.
  const std::function<void(std::optional<std::uint64_t>)> walk =
      [&](std::optional<std::uint64_t> node) {
        for (const auto child : tree.children(node)) {
          walk(child);
          candidates.emplace_back(Owner::element(child),
                                  1 + tsr_model::groups::ancestors(props, child).size());
        }
      };
  walk(std::nullopt);

  const auto selected = session.selected_nodes();
  const auto query = trimmed_lower(view.search);
  for (const auto& [owner, depth] : candidates) {
    // The selection filter applies to elements only; the slide's own lanes stay listed.
    if (owner.kind == Owner::Element && view.selected_only &&
        std::ranges::find(selected, owner.id) == selected.end())
      continue;
    LaneGroup group{owner, owner_title(studio, owner), {}, depth};
    // A match on the owner's title keeps all of its lanes. Otherwise each lane must match by its
    // own title; subtitles are not searched.
    const bool owner_matches =
        !query.empty() && lower(group.title).find(query) != std::string::npos;
    for (auto& stored : kf::tracks(props, owner)) {
      // The title is made before the track is moved into the lane, since it reads the track's
      // address.
      auto title =
          tsr_document_session::keyframes::lane_title(session, owner, stored.track.address);
      Lane lane{owner, std::move(stored), std::move(title.title), std::move(title.subtitle)};
      if (query.empty() || owner_matches || lower(lane.title).find(query) != std::string::npos)
        group.lanes.push_back(std::move(lane));
    }
    // Owners with no tracks, or none that passed the search, leave no empty group behind.
    if (!group.lanes.empty()) out.push_back(std::move(group));
  }
  return out;
}

std::optional<std::size_t> active_numeric(const std::vector<Lane>& lanes,
                                          const KeyframeView& view) {
  // A selected lane found in the list settles the matter: if it is not numeric the answer is
  // empty, with no fallback. A selected lane that is not in the list, perhaps filtered out, is
  // passed over.
  if (view.selected_lane && !lanes.empty()) {
    for (std::size_t i = 0; i < lanes.size(); ++i)
      if (same_lane(lanes[i], *view.selected_lane))
        return lanes[i].numeric() ? std::optional(i) : std::nullopt;
  }
  // Without a usable selection, a numeric lane counts only if it is the sole one. With text,
  // number, text the result is index 1; a second number makes the choice ambiguous and gives
  // nothing.
  std::optional<std::size_t> only;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].numeric()) continue;
    if (only) return std::nullopt;
    only = i;
  }
  return only;
}

}  // namespace tessarine::keyframes::lanes
