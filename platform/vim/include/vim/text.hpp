// The engine's view of a document: one UTF-8 string of lines separated by
// line feeds, ranges that move and delete as one character (embedded
// objects), the cursor, the visual range and the version the host gives the
// document. The navigation helpers work on characters: a code point with
// the combining marks after it, or an atomic range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vim {

struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

enum class VisualKind : std::uint8_t { Char, Line, Block };

// anchor and cursor are character starts; the visual range covers both.
struct Visual {
  VisualKind kind = VisualKind::Char;
  std::size_t anchor = 0;
  std::size_t cursor = 0;
  friend bool operator==(const Visual&, const Visual&) = default;
};

struct View {
  std::string_view text;
  std::span<const Range> atomic;  // sorted by start
  std::size_t cursor = 0;
  std::optional<Visual> visual;
  std::optional<std::uint64_t> version;
  // The start of every line, when the host keeps them; otherwise lines are
  // found by scanning the text.
  std::span<const std::size_t> line_starts;

  std::size_t size() const { return text.size(); }
  std::size_t line_start(std::size_t offset) const;
  // The offset of the line feed ending the line, or the text's end.
  std::size_t line_end(std::size_t offset) const;
  // The start of the next line, or the text's end on the last line.
  std::size_t next_line_start(std::size_t offset) const;
  std::size_t next_char(std::size_t offset) const;
  std::size_t prev_char(std::size_t offset) const;
  std::size_t line_index(std::size_t offset) const;
  std::size_t line_offset(std::size_t line) const;  // clamped to the last line
  std::size_t line_count() const;
  // The first character of the line that is not a space or a tab.
  std::size_t first_non_blank(std::size_t offset) const;
  // The last character start of the line, or its start when it is empty.
  std::size_t last_char(std::size_t offset) const;
  // Where a normal-mode cursor may rest: never on the line feed or past the
  // last character of its line.
  std::size_t normal_cursor(std::size_t offset) const;
  // The code point starting at the offset (0 at the end).
  char32_t char_at(std::size_t offset) const;
  // The number of characters from the line's start to the offset.
  std::size_t column(std::size_t offset) const;
  // The character at that column of the line, or the line's end.
  std::size_t at_column(std::size_t line_start_offset, std::size_t column) const;
};

}  // namespace vim
