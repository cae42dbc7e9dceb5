// Grapheme cluster boundaries of one text (ICU), byte offsets.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tsr_blocks_vim::graphemes {

bool is_boundary(std::string_view text, std::size_t offset);
// The next boundary after the offset, or the text's end.
std::size_t next(std::string_view text, std::size_t offset);

}  // namespace tsr_blocks_vim::graphemes
