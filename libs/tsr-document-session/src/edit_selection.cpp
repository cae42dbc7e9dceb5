/*
 * Renders an edit selection as debug text and decides whether a target can take Make 3D, by
 * finding its element in the derived deck.
 */
#include "tsr_document_session/edit_selection.hpp"

#include "debug_text.hpp"
#include "tsr_deck/make_3d.hpp"

namespace tsr_document_session {

namespace {
using debug_text::show;
}  // namespace

std::string EditSelection::debug() const {
  std::string list;
  // The separator goes before each id but the first, so 4 and 9 give "4, 9".
  for (const auto id : elements) list += (list.empty() ? "" : ", ") + std::to_string(id);
  return "EditSelection { primary: " + primary.debug() + ", image: " + show(image) +
         ", elements: [" + list + "], session: " + session.debug() + " }";
}

bool can_make_3d(const SessionState& state, const tsr_model::props::Target& target) {
  if (target.kind != tsr_model::props::Target::Element) return false;
  // Searches the whole deck, not just the current slide.
  for (const auto& slide : state.deck.slides)
    for (const auto& e : slide.elements)
      if (e.id == target.id) {
        // An element without media is never a video.
        const auto media = e.media ? e.media->first : tsr_blocks::MediaKind::Webcam;
        return tsr_deck::make_3d::supports(e.kind, media);
      }
  return false;
}

}  // namespace tsr_document_session
