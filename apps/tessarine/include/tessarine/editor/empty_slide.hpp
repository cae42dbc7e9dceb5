#pragma once
// Edits at the caret of a slide that has no block of its own: the slide
// first gets an empty paragraph, then the edit runs in it, in one undo step.

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "tsr_blocks/editor.hpp"

namespace tessarine::editor::empty_slide {

// The block index at which the empty paragraph goes when the caret stands
// on the separator of an empty slide, else none.
std::optional<std::size_t> insertion_at(const tsr_blocks::Editor& editor);

// Runs `edit` on the editor, first giving an empty slide at the caret its
// paragraph; both share the caller's open undo group, else one of their own.
template <typename Edit>
decltype(auto) edit(tsr_blocks::Editor& editor, Edit&& edit) {
  const std::optional<std::size_t> at = insertion_at(editor);
  if (!at) return std::forward<Edit>(edit)(editor);
  const bool opened = !editor.undo_group_is_open();
  if (opened) editor.begin_undo_group();
  editor.insert_block(*at, tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, ""));
  if constexpr (std::is_void_v<std::invoke_result_t<Edit, tsr_blocks::Editor&>>) {
    std::forward<Edit>(edit)(editor);
    if (opened) editor.end_undo_group();
  } else {
    auto result = std::forward<Edit>(edit)(editor);
    if (opened) editor.end_undo_group();
    return result;
  }
}

}  // namespace tessarine::editor::empty_slide
