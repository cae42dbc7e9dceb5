// Find: every occurrence of a query in the blocks' text, matched on
// user-perceived characters. A match starts and ends on grapheme cluster
// boundaries and never covers an embed placeholder, so embedded objects can
// neither be found nor damaged by a replacement. Without match case each
// character compares by its full lower-case mapping (no case folding: "ß"
// does not match "SS"). Replacing lives in the editor (`replace_matches`).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tsr_blocks/block.hpp"

namespace tsr_blocks::find {

struct Options {
  bool match_case = false;
  // A query that begins (ends) with a word character matches only where no
  // word character comes right before (after) it.
  bool whole_words = false;
};

// One occurrence: a block index and a byte range of its text.
struct Match {
  std::size_t block = 0;
  ByteRange range;

  Position start() const { return {block, range.start}; }
  Position end() const { return {block, range.end}; }
  friend bool operator==(const Match&, const Match&) = default;
};

// The non-overlapping matches in one text, leftmost first.
std::vector<ByteRange> find_in(std::string_view text, std::string_view query, Options options);

// The matches of every block, tagged with its index in the slice. Empty for
// an empty query or one holding a placeholder.
std::vector<Match> find_all(std::span<const Block> blocks, std::string_view query, Options options);

// The match to go to next from a position: the first starting at or after it
// (backwards: the last starting before it), wrapping around. None when there
// are no matches.
std::optional<std::size_t> step(std::span<const Match> matches, Position position,
                                Direction direction);

}  // namespace tsr_blocks::find
