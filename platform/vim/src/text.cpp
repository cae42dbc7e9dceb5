/*
 * Decodes UTF-8, sorts characters into classes and converts between byte offsets, lines and
 * columns. Offsets count bytes, but movement is by whole characters: a code point with its
 * attached marks, or an atomic range taken as one. next_char sets those boundaries, and prev_char,
 * normal_cursor, column and at_column step with it so that they agree. Patched answers some of the
 * same questions for the text as it will be after an edit.
 */
#include <algorithm>

#include "internal.hpp"
#include "vim/text.hpp"

namespace vim::detail {

// Returns the code point at offset and its length in bytes. At or past the end it gives 0 with
// length 0. For the bytes C3 A9, the lead byte gives 3 and the next adds 0x29, so the result is 3
// * 64 + 0x29 = 0xE9.
char32_t decode_at(std::string_view text, std::size_t offset, std::size_t* length) {
  if (offset >= text.size()) {
    if (length != nullptr) *length = 0;
    return 0;
  }
  const auto b = static_cast<unsigned char>(text[offset]);
  std::size_t n = b < 0x80 ? 1 : b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut off by the end of the text is read as a single byte, so the loop below stays
  // within the text.
  if (offset + n > text.size()) n = 1;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    c = (c << 6) | (static_cast<unsigned char>(text[offset + k]) & 0x3F);
  }
  if (length != nullptr) *length = n;
  return c;
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }
bool is_space(char32_t c) { return is_blank(c) || c == '\n' || c == '\r'; }
bool is_word(char32_t c) {
  // From 0xC0 on, code points count as word characters, except the multiplication and division
  // signs, the object replacement character and two punctuation blocks.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0xC0 && c != 0xFFFC && c != 0x00D7 && c != 0x00F7 && !(c >= 0x2000 && c <= 0x206F) &&
          !(c >= 0x3000 && c <= 0x303F));
}
// Gives 0 for white space, 1 for punctuation and 2 for word characters. With big, punctuation
// joins the words. The 0 that decode_at returns past the end counts as white space, so a word ends
// there too.
int char_class(char32_t c, bool big) {
  if (is_space(c) || c == 0) return 0;
  if (big) return 2;
  return is_word(c) ? 2 : 1;
}

// Copies only the lines the replacements touch, not the whole text. The replacements must be in
// ascending order and must not overlap.
Patched::Patched(const View& v, const std::vector<Replacement>& rs) {
  if (rs.empty()) return;
  std::size_t start = rs.front().range.start;
  std::size_t end = rs.front().range.end;
  for (const auto& r : rs) {
    start = std::min(start, r.range.start);
    end = std::max(end, r.range.end);
  }
  base_ = v.line_start(start);
  // Whole lines are copied so that line queries work on the copy. Deleting the middle line of
  // "a\nb\nc" is the range 2 to 4; the copy is "b\nc", which becomes "c", the line the cursor
  // lands on.
  const std::size_t stop = v.line_end(end);
  text_ = std::string(v.text.substr(base_, stop - base_));
  // Goes from last to first, because a replacement shifts only the offsets after it and those of
  // the earlier ones stay right.
  for (auto it = rs.rbegin(); it != rs.rend(); ++it) {
    text_.replace(it->range.start - base_, it->range.end - it->range.start, it->text);
  }
}

// These four take and return offsets in the full edited text; base_ turns the copy's own offsets
// back into those.
std::size_t Patched::first_non_blank(std::size_t o) const { return base_ + local().first_non_blank(inside(o)); }
std::size_t Patched::line_start(std::size_t o) const { return base_ + local().line_start(inside(o)); }
std::size_t Patched::normal_cursor(std::size_t o) const { return base_ + local().normal_cursor(inside(o)); }
std::size_t Patched::prev_char(std::size_t o) const { return base_ + local().prev_char(inside(o)); }

}  // namespace vim::detail

namespace vim {
namespace {

using detail::decode_at;

// Marks that attach to the character before them.
bool is_extending(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool is_continuation(std::string_view text, std::size_t offset) {
  return offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80;
}

}  // namespace

std::size_t View::line_start(std::size_t offset) const {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Searching from offset - 1 makes a line feed belong to the line it ends: in "a\nb", offset 1 is
  // on the first line.
  const auto nl = text.rfind('\n', offset - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

std::size_t View::line_end(std::size_t offset) const {
  offset = std::min(offset, text.size());
  const auto nl = text.find('\n', offset);
  return nl == std::string_view::npos ? text.size() : nl;
}

std::size_t View::next_line_start(std::size_t offset) const {
  // On the last line there is no next start, so the result is the end of the text.
  const auto end = line_end(offset);
  return end < text.size() ? end + 1 : end;
}

// Returns the offset just after the character at offset. Marks, and whatever follows a joiner, are
// taken along with the code point they attach to, so an emoji joined from several is one step.
std::size_t View::next_char(std::size_t offset) const {
  if (offset >= text.size()) return text.size();
  // Finds the last atomic range that starts at or before offset, which needs the ranges sorted by
  // start. Anywhere inside the range, the step goes to its end.
  const auto it = std::upper_bound(atomic.begin(), atomic.end(), offset,
                                   [](std::size_t o, const Range& r) { return o < r.start; });
  if (it != atomic.begin()) {
    const Range& r = *(it - 1);
    if (offset >= r.start && offset < r.end) return r.end;
  }
  if (text[offset] == '\n') return offset + 1;
  std::size_t len = 0;
  const char32_t first = decode_at(text, offset, &len);
  offset += len;
  bool joiner = false;
  while (offset < text.size()) {
    std::size_t n = 0;
    const char32_t c = decode_at(text, offset, &n);
    // A line feed is never absorbed, not even after a joiner, so lines stay separate.
    if (c == '\n') break;
    if (is_extending(c) || joiner) {
      joiner = c == 0x200D;
      offset += n;
      continue;
    }
    if (first == '\r' && c == '\n') {
      offset += n;
    }
    break;
  }
  while (is_continuation(text, offset)) ++offset;
  return offset;
}

// Where a character begins depends on what precedes it, so this walks forward from the line start
// and keeps the last boundary before offset. The cost grows with the length of the line.
std::size_t View::prev_char(std::size_t offset) const {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Step back to a code point start, then to the start of its character.
  const std::size_t ls = offset > 0 && text[offset - 1] == '\n' ? offset - 1 : line_start(offset);
  if (ls == offset - 1 && text[ls] == '\n') return ls;
  std::size_t p = ls;
  std::size_t last = ls;
  while (p < offset) {
    last = p;
    const std::size_t next = next_char(p);
    if (next <= p) break;
    p = next;
  }
  return last;
}

std::size_t View::line_index(std::size_t offset) const {
  offset = std::min(offset, text.size());
  if (!line_starts.empty()) {
    return static_cast<std::size_t>(
               std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin()) -
           1;
  }
  return static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

std::size_t View::line_count() const {
  if (!line_starts.empty()) return line_starts.size();
  // A final line feed opens one more, empty line: "a\n" has two.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::size_t View::line_offset(std::size_t line) const {
  if (!line_starts.empty()) return line_starts[std::min(line, line_starts.size() - 1)];
  std::size_t offset = 0;
  for (std::size_t i = 0; i < line; ++i) {
    const auto nl = text.find('\n', offset);
    // A line past the end gives the start of the last line, as the table lookup above does.
    if (nl == std::string_view::npos) return line_start(text.size());
    offset = nl + 1;
  }
  return offset;
}

std::size_t View::first_non_blank(std::size_t offset) const {
  std::size_t p = line_start(offset);
  const std::size_t end = line_end(offset);
  while (p < end && detail::is_blank(static_cast<unsigned char>(text[p]))) ++p;
  // On a line of nothing but blanks this is the end of the line.
  return p;
}

std::size_t View::last_char(std::size_t offset) const {
  const std::size_t start = line_start(offset);
  const std::size_t end = line_end(offset);
  return end == start ? start : prev_char(end);
}

// Normal mode rests on a character, so an offset at the line's end goes back to the last one. On
// an empty line the result is the line's start.
std::size_t View::normal_cursor(std::size_t offset) const {
  offset = std::min(offset, text.size());
  const std::size_t last = last_char(offset);
  if (offset > last) return last;
  // Back onto the start of the character holding the offset.
  std::size_t p = line_start(offset);
  std::size_t at = p;
  const std::size_t end = line_end(offset);
  while (p <= offset && p < end) {
    at = p;
    p = next_char(p);
  }
  return at;
}

char32_t View::char_at(std::size_t offset) const { return decode_at(text, offset, nullptr); }

// Columns count characters from 0, not bytes or screen cells, so a tab is one column.
std::size_t View::column(std::size_t offset) const {
  std::size_t p = line_start(offset);
  std::size_t col = 0;
  while (p < offset && p < text.size() && text[p] != '\n') {
    p = next_char(p);
    ++col;
  }
  return col;
}

// start must be the start of a line. A column past the line's end stops at the end and never goes
// on to the next line.
std::size_t View::at_column(std::size_t start, std::size_t col) const {
  std::size_t p = start;
  const std::size_t end = line_end(start);
  while (col > 0 && p < end) {
    p = next_char(p);
    --col;
  }
  return p;
}

}  // namespace vim
