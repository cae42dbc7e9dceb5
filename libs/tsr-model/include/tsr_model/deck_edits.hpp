// Structural edits on slides and elements: move, delete and duplicate a
// slide, duplicate the selected elements, delete elements. Each derives a
// fresh view first, makes its text change as exactly one text undo step and
// then its property changes as one property undo group, and hands both
// numbers back so the caller can link them into one user-visible step.
//
// A refused edit changes nothing and answers none. When the text half was
// made but the property half cannot be (the copies cannot be found again, or
// the group id lane is used up), the text step is undone and forgotten, so a
// command never leaves half an edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::deck {

struct SlideEdit {
  std::optional<std::uint64_t> props;  // the property undo group; none without property changes
  std::size_t slide = 0;               // the slide to make current
  std::size_t cursor = 0;              // block index for the text cursor
  std::uint64_t text = 0;              // serial of the text undo step
  friend bool operator==(const SlideEdit&, const SlideEdit&) = default;
};

struct Duplicated {
  std::vector<std::uint64_t> ids;    // copied members, in block order
  std::vector<std::uint64_t> nodes;  // copies of the asked-about nodes, in the caller's order
  std::uint64_t text = 0;
  std::uint64_t props = 0;
  friend bool operator==(const Duplicated&, const Duplicated&) = default;
};

// Source id to copy id: elements, grouped blanks and groups.
using CopyMap = std::map<std::uint64_t, std::uint64_t>;

std::optional<SlideEdit> move_slide(tsr_blocks::Editor& editor, std::size_t from, std::size_t to);
// The slide's properties stay: undoing the text brings the slide back whole.
std::optional<SlideEdit> delete_slide(tsr_blocks::Editor& editor, std::size_t index);
// Copies the slide right after itself, with its properties (not comments).
std::optional<SlideEdit> duplicate_slide(tsr_blocks::Editor& editor, props::Props& store,
                                         std::size_t index);
// Copies the selected members of the first slide holding any, after the last
// of them, offset by (dx, dy).
std::optional<Duplicated> duplicate_selection(tsr_blocks::Editor& editor, props::Props& store,
                                              std::span<const std::uint64_t> selected,
                                              std::optional<std::vector<std::uint64_t>> nodes,
                                              double dx, double dy);
// (text serial, cursor block index); the elements' properties stay.
std::optional<std::pair<std::uint64_t, std::size_t>> delete_elements(
    tsr_blocks::Editor& editor, props::Props& store, std::span<const std::uint64_t> ids);

// Copies the groups whose members were all copied (and, with a filter, that
// are in it or inside one that is), then points parents, masks and script
// targets of every copy at the copies. Writes nothing when the group id lane
// is used up.
std::expected<CopyMap, std::string> copy_hierarchy(
    props::Props& store, std::span<const std::uint64_t> member_ids,
    std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs,
    std::optional<std::span<const std::uint64_t>> filter);
// Scripts of the owner whose "trigger.target" names a copied id now name
// the copy.
void remap_script_targets(props::Props& store, const props::Owner& owner, const CopyMap& map);

}  // namespace tsr_model::deck
