// Cutting code into pieces without knowing its language: by indentation,
// brackets, quotes and the common comment and closing-line conventions.
// Ranges are byte ranges on character boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

enum class ChunkMode : std::uint8_t { Blocks = 0, Statements = 1, Paragraphs = 2, Lines = 3 };

// Ordered, non-overlapping; each chunk takes the line break after its last
// line when there is one.
std::vector<textdiff::Range> chunks(std::string_view code, ChunkMode mode);
// The bracketed or indented block that begins on the line at `position`,
// without a final line break.
textdiff::Range block_at(std::string_view code, std::size_t position);
// What an anchor of that kind covers of (start, end).
textdiff::Range expand(std::string_view code, std::size_t start, std::size_t end, AnchorKind kind);
// One step outward: token, bracket contents, brackets, lines, block,
// top-level chunk, whole text; none when nothing is larger.
std::optional<textdiff::Range> grow(std::string_view code, std::size_t start, std::size_t end);

}  // namespace tsr_model::walkthrough
