/*
 * Answers what the stage needs to know about the slide: the frame around the selection, the
 * element under a point, where the guides run and whether overflow may show. Both the selection
 * frame and the hit test skip locked entries, so neither offers one for editing. The functions
 * keep no state and read the session and the slide map. A hit can point into the map's groups, so
 * the result must not outlive that map.
 */
#include "tessarine/stage/select.hpp"

#include <algorithm>
#include <limits>

#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::stage {

std::optional<SelectionBox> selection_box(const tsr_document_session::SessionState& session,
                                          const tsr_deck::SlideMap& map,
                                          std::span<const std::uint64_t> selected) {
  const auto slide_ids = session.slide_elements();
  SelectionBox box;
  std::vector<const tsr_deck::ElementMap*> entries;
  for (const std::uint64_t id :
       tsr_model::groups::move_targets(session.props, slide_ids, selected)) {
    if (tsr_model::arrange::is_locked(session.props, id)) continue;
    const auto* entry = map.node(id);
    if (entry == nullptr) continue;
    entries.push_back(entry);
    box.ids.push_back(entry->id);
  }
  if (entries.empty()) return std::nullopt;
  // A lone entry keeps its own frame, while several share an upright box around all their corners:
  // corners spanning x 100 to 300 and 250 to 500 give left 100 and width 400.
  if (entries.size() == 1) {
    box.frame = entries.front()->frame;
    return box;
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  float left = inf, top = inf, right = -inf, bottom = -inf;
  for (const auto* entry : entries) {
    for (const auto corner : entry->frame.corners()) {
      left = std::min(left, corner.x);
      top = std::min(top, corner.y);
      right = std::max(right, corner.x);
      bottom = std::max(bottom, corner.y);
    }
  }
  box.frame = deck_model::Transform2d::rect(left, top, right - left, bottom - top);
  return box;
}

const tsr_deck::ElementMap* hit_on(const tsr_deck::SlideMap& map,
                                   const tsr_document_session::SessionState& session,
                                   const preview3d::View3d* view, float depth, float x, float y) {
  const auto& store = session.props;
  // In the 3D view only the plane at the depth counts.
  const bool spatial = view != nullptr && view->shown;
  // Depths are compared exactly, so depth has to be a value that depth_of can return, not a
  // rounded one.
  const auto at_depth = [&](std::uint64_t id) { return !spatial || view->depth_of(id) == depth; };
  const auto unlocked = [&](const tsr_deck::ElementMap& entry) {
    return !tsr_model::arrange::is_locked(store, entry.id) && at_depth(entry.id);
  };
  if (const auto* element = map.hit_where(unlocked, x, y)) return element;
  const auto slide_ids = session.slide_elements();
  // Groups are tried only when no element was hit, from last to first, and only those with a
  // layout. The first match ends the search and gives its first member's element, or the group's
  // own entry if it has no members or the map lacks that element.
  for (auto it = map.groups.rbegin(); it != map.groups.rend(); ++it) {
    if (!tsr_model::groups::layout_of(store, it->id) || !it->contains(x, y) || !unlocked(*it))
      continue;
    const auto members = tsr_model::groups::members(slide_ids, store, it->id);
    const auto* first = members.empty() ? nullptr : map.element(members.front());
    return first != nullptr ? first : &*it;
  }
  return nullptr;
}

const tsr_deck::ElementMap* hit(const tsr_deck::SlideMap& map,
                                const tsr_document_session::SessionState& session, float x,
                                float y) {
  // A null view turns the depth test off, so the 0 is never compared.
  return hit_on(map, session, nullptr, 0, x, y);
}

std::pair<std::vector<float>, std::vector<float>> guide_lines(
    const tsr_document_session::SessionState& session, bool visible) {
  if (!visible) return {};
  using tsr_model::arrange::Axis;
  return {tsr_model::arrange::guides(session.props, Axis::Vertical),
          tsr_model::arrange::guides(session.props, Axis::Horizontal)};
}

bool shows_overflow(const preview::Playback& playback, const layout::Chrome* chrome, bool spatial) {
  // A missing chrome counts as unlocked.
  return playback.is_editing() && !playback.video && !playback.content_transition && !spatial &&
         !(chrome != nullptr && chrome->content_lock());
}

}  // namespace tessarine::stage
