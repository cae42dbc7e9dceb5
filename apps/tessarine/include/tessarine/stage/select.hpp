// The stage's geometry questions that its gestures and the preview's
// overlays share: the selection frame, the hit test, the deck's guide lines
// and whether the stage works beyond the slide's edges. Points and frames
// are in slide units.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"

namespace tsr_deck {
struct ElementMap;
struct SlideMap;
}  // namespace tsr_deck
namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::preview {
struct Playback;
}
namespace tessarine::layout {
struct Chrome;
}
namespace tessarine::preview3d {
struct View3d;
}

namespace tessarine::stage {

// The frame the handles, the drag and the selection outline use, with the
// map entries it covers: the selection's move targets (laid-out groups as
// one) that are not locked. One entry: its own frame, rotation included;
// several: the unrotated box around all their corners; none: no frame.
struct SelectionBox {
  deck_model::Transform2d frame;
  std::vector<std::uint64_t> ids;
  friend bool operator==(const SelectionBox&, const SelectionBox&) = default;
};
std::optional<SelectionBox> selection_box(const tsr_document_session::SessionState& session,
                                          const tsr_deck::SlideMap& map,
                                          std::span<const std::uint64_t> selected);

// The topmost unlocked element at the point; else the topmost unlocked
// laid-out group containing it, as its first member's entry (the group's
// own when the member has none), so the gaps between members still hit it.
const tsr_deck::ElementMap* hit(const tsr_deck::SlideMap& map,
                                const tsr_document_session::SessionState& session, float x,
                                float y);
// The same test in the 3D view (when `view` is shown): only elements and
// groups at `depth` count.
const tsr_deck::ElementMap* hit_on(const tsr_deck::SlideMap& map,
                                   const tsr_document_session::SessionState& session,
                                   const preview3d::View3d* view, float depth, float x, float y);

// The deck's vertical guide x positions and horizontal guide y positions;
// both empty while guides are hidden.
std::pair<std::vector<float>, std::vector<float>> guide_lines(
    const tsr_document_session::SessionState& session, bool visible);

// The stage shows and edits content beyond the slide's edges: the preview
// is editing, plays no video preview and no content transition, the slide
// is not shown in space and the code-animations sheet is closed.
bool shows_overflow(const preview::Playback& playback, const layout::Chrome* chrome, bool spatial);

}  // namespace tessarine::stage
