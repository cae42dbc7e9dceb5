// Text diff: compares two versions of a piece of code line by line, then
// token by token inside each changed stretch, and maps positions and ranges
// of the old text into the new one. Pure functions: no state, no I/O.
//
// Positions are UTF-8 byte offsets on character boundaries; ranges are
// half-open. Comparisons are exact byte comparisons.
//
// Memory is bounded. The comparison table is built only for at most
// 4,000,000 cells, and the greedy search keeps at most
// `kSearchHistoryBudget` bytes of frontier history; a comparison that would
// need more treats its whole changed stretch as one insertion plus one
// deletion (a correct, coarser answer), the way `character_edits` already
// gives a single edit past 512 character edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsr_model::textdiff {

struct Range {
  std::size_t start = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - start; }
  bool empty() const { return start >= end; }
  friend bool operator==(const Range&, const Range&) = default;
};

enum class Tag : std::uint8_t { Equal = 0, Delete = 1, Insert = 2 };

// Consecutive elements with one tag; neighbouring runs never share a tag.
struct Run {
  Tag tag = Tag::Equal;
  std::uint64_t count = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// One step of a text diff. `Equal` uses both ranges (of equal length),
// `Delete` only `old_range`, `Insert` only `new_range`; the unused range is
// the empty range where the other text stood.
struct Op {
  Tag tag = Tag::Equal;
  Range old_range;
  Range new_range;

  static Op equal(Range old_range, Range new_range) { return {Tag::Equal, old_range, new_range}; }
  static Op del(Range old_range) { return {Tag::Delete, old_range, {}}; }
  static Op insert(Range new_range) { return {Tag::Insert, {}, new_range}; }
  // Variant and the ranges the variant uses.
  friend bool operator==(const Op& a, const Op& b);
};

struct Diff {
  std::vector<Op> ops;
  // Lines deleted in one place and inserted, with the same trimmed text,
  // elsewhere: (old range, new range) of the trimmed text.
  std::vector<std::pair<Range, Range>> moves;

  std::optional<std::size_t> map_offset(std::size_t offset, bool fallback) const;
  std::optional<Range> map_range(std::size_t start, std::size_t end) const;
  // Where this exact text lies now, when it survived untouched.
  std::optional<Range> unchanged(Range range) const;
  // The inserted text that took the place of deleted text holding `range`.
  std::optional<Range> replacement(Range range) const;
  // Every `Equal` pair in order, then every move.
  std::vector<std::pair<Range, Range>> matches() const;
};

// The greedy search's budget for its recorded frontiers, in bytes.
inline constexpr std::size_t kSearchHistoryBudget = std::size_t{64} << 20;
// The comparison table is used up to this many cells (n·m).
inline constexpr std::uint64_t kTableCells = 4'000'000;

// One range per line, without its line break; never empty.
std::vector<Range> line_ranges(std::string_view text);
// Word runs, space runs, and every line break and punctuation character
// alone; empty for empty text.
std::vector<Range> tokens(std::string_view text);

std::vector<Run> lcs(std::span<const std::string> old_items, std::span<const std::string> new_items);
std::vector<Run> lcs(std::span<const std::string_view> old_items, std::span<const std::string_view> new_items);
// None when more than `limit` deletions and insertions would be needed, or
// when the search would outgrow `kSearchHistoryBudget`.
std::optional<std::vector<Run>> myers_with_limit(std::span<const char32_t> old_chars,
                                                 std::span<const char32_t> new_chars, std::uint64_t limit);

Diff diff(std::string_view old_text, std::string_view new_text);

// (old range, new range): replace the old range of the old text by the new
// range of the new text. Increasing, never overlapping.
std::vector<std::pair<Range, Range>> character_edits(std::string_view old_text, std::string_view new_text);

// The start of the occurrence of `needle` closest to `position`; the earlier
// one on a tie. Occurrences do not overlap.
std::optional<std::size_t> nearest(std::string_view haystack, std::string_view needle, std::size_t position);

// White space at both ends removed, white space as tokens define it.
std::string_view trim(std::string_view text);

}  // namespace tsr_model::textdiff
