// Which slides the navigator lists: the window's search text and its switch
// that hides skipped slides. Slide stepping, the light table and the menus
// ask the same functions so that they agree with the navigator. Everything
// here is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_blocks {
class Block;
}
namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::layout {
struct Chrome;
}

namespace tessarine::navigator::filter {

// Full Unicode lower-casing, the same for every language (root locale), with
// its special casings such as the final sigma; the length may change.
std::string lower(std::string_view text);

// Built fresh from the window each time it is needed; never stored.
struct SlideFilter {
  std::string query;  // trimmed and lower-cased; empty: no search
  bool hide_skipped = false;

  static SlideFilter of(const layout::Chrome& chrome);

  bool searching() const { return !query.empty(); }
  // The navigator shows a subset (and so offers no drag reordering).
  bool active() const { return searching() || hide_skipped; }
  // Tells only whether the filter changed since the last rebuild; never
  // written anywhere.
  std::uint64_t hash() const;

  // The slide indices below `count` that pass, ascending. `text` is asked
  // only for slides past the skip test, and only while searching.
  std::vector<std::size_t> visible(std::size_t count, std::size_t current,
                                   const std::function<bool(std::size_t)>& skipped,
                                   const std::function<std::string(std::size_t)>& text) const;
};

// The slide's `skip` property read as a boolean; false past the last slide
// and for values with no boolean reading ("yes").
bool is_skipped(const tsr_document_session::SessionState& session, std::size_t index);

// The slide's block texts, each followed by a line feed, then its notes.
std::string slide_text(const tsr_document_session::SessionState& session,
                       std::span<const tsr_blocks::Block> blocks, std::size_t index);

std::vector<std::size_t> visible_slides(const tsr_document_session::SessionState& session,
                                        std::span<const tsr_blocks::Block> blocks,
                                        const layout::Chrome& chrome);

// The visible slide next to `from` in the direction of the step's sign (one
// slide, whatever its size); `from` need not be visible.
std::optional<std::size_t> neighbour(std::span<const std::size_t> visible, std::size_t from,
                                     std::int64_t step);

}  // namespace tessarine::navigator::filter
