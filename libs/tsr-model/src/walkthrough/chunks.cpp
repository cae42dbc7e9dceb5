/*
 * Cuts code text into half-open byte ranges by blank lines, indentation and bracket depth, without
 * parsing any language. lines_of builds the line table that chunks and block_at work from. expand
 * widens a selection to its lines or to the block found by block_at, and grow collects candidates
 * from words, brackets, expand, block_at and chunks to choose the next larger selection. Ranges
 * are offsets into the string passed in, so they hold only for that exact text.
 */
#include "tsr_model/walkthrough/chunks.hpp"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tsr_model::walkthrough {

using textdiff::Range;

namespace {

struct Line {
  Range range;
  bool blank = true;
  std::size_t indent = 0;
  std::string_view trimmed;
};

std::vector<Line> lines_of(std::string_view code) {
  std::vector<Line> out;
  for (const Range& r : textdiff::line_ranges(code)) {
    const std::string_view body = code.substr(r.start, r.size());
    const std::string_view t = textdiff::trim(body);
    // Indent counts the bytes before the text, so a tab weighs the same as one space. A blank line
    // gets its whole length, so blank must be tested before indents are compared.
    Line line{r, t.empty(), t.empty() ? body.size() : static_cast<std::size_t>(t.data() - body.data()), t};
    out.push_back(line);
  }
  return out;
}

// Covers lines a to b inclusive with the newline after b; when b is the last line the range runs
// to the end of the code.
Range chunk(std::string_view code, const std::vector<Line>& lines, std::size_t a, std::size_t b) {
  return {lines[a].range.start, b + 1 < lines.size() ? lines[b].range.end + 1 : code.size()};
}

bool is_closing_line(std::string_view t) {
  static constexpr std::array<std::string_view, 8> kClosers = {"}", ")", "]", "};", ");", "];", "})", "end"};
  return std::find(kClosers.begin(), kClosers.end(), t) != kClosers.end();
}

bool is_comment_line(std::string_view t) {
  static constexpr std::array<std::string_view, 7> kStarts = {"//", "#", "@", "/*", "*", "--", ";"};
  return std::any_of(kStarts.begin(), kStarts.end(), [&](std::string_view s) { return t.starts_with(s); });
}

// A block opens at a non-blank line indented exactly to level, takes in the deeper lines below it,
// and may end with one closing line at the same level. For the lines "f {", "  a", "}", "g" at
// level 0 this gives two blocks, the first three lines and then g. With attach, a run of comment
// lines is joined to the block after it.
std::vector<Range> blocks_at(std::string_view code, const std::vector<Line>& lines, std::size_t level, bool attach) {
  std::vector<Range> out;
  std::optional<std::size_t> pending;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (lines[i].blank || lines[i].indent != level) {
      ++i;
      continue;
    }
    const std::size_t s = i;
    std::size_t last = s;
    std::size_t j = s + 1;
    for (; j < lines.size(); ++j) {
      // Blank lines do not move last, so those inside a block are covered while those trailing it
      // are left out.
      if (lines[j].blank) continue;
      if (lines[j].indent > level) {
        last = j;
        continue;
      }
      if (lines[j].indent == level && is_closing_line(lines[j].trimmed)) last = j, ++j;
      break;
    }
    // The last line of the code is not held back, since no block can follow it; it is emitted
    // together with any comments already pending.
    if (attach && last == s && is_comment_line(lines[s].trimmed) && s + 1 < lines.size()) {
      if (!pending) pending = s;
      i = s + 1;
      continue;
    }
    out.push_back(chunk(code, lines, pending.value_or(s), last));
    pending.reset();
    i = last + 1;
  }
  // Held comments followed only by blank lines still form a block, which then runs to the end of
  // the code.
  if (pending) out.push_back(chunk(code, lines, *pending, lines.size() - 1));
  return out;
}

std::vector<Range> paragraphs(std::string_view code, const std::vector<Line>& lines) {
  std::vector<Range> out;
  for (std::size_t i = 0; i < lines.size();) {
    if (lines[i].blank) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < lines.size() && !lines[j + 1].blank) ++j;
    out.push_back(chunk(code, lines, i, j));
    i = j + 1;
  }
  return out;
}

// With above set, only deeper lines count, and SIZE_MAX reports that there are none; without it,
// all-blank code gives 0.
std::size_t smallest_indent(const std::vector<Line>& lines, std::optional<std::size_t> above) {
  std::optional<std::size_t> least;
  for (const Line& l : lines) {
    if (l.blank || (above && l.indent <= *above)) continue;
    least = std::min(least.value_or(l.indent), l.indent);
  }
  return least.value_or(above ? SIZE_MAX : 0);
}

// Scans one line for brackets; answers whether the scan saw an opening.
struct Depth {
  long depth = 0;
  bool opened = false;
};

// The quote state is local, so a string is taken to end with its line, while depth carries over
// through d. Brackets in quotes or after // are not counted. On the first line a leading # stops
// the scan, so such a line opens no bracket block.
void scan_line(std::string_view text, Depth& d, bool first) {
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote && (i == 0 || text[i - 1] != '\\')) quote = 0;
      continue;
    }
    if (first && !d.opened && c == '#' && textdiff::trim(text.substr(0, i)).empty()) return;
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++d.depth, d.opened = true;
    } else if (c == ')' || c == ']' || c == '}') {
      --d.depth;
    } else if (c == '/' && i > 0 && text[i - 1] == '/') {
      return;
    }
  }
}

bool is_word_char(UChar32 c) {
  return c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

Range trimmed(std::string_view code, Range r) {
  const std::string_view body = code.substr(r.start, r.size());
  const std::string_view t = textdiff::trim(body);
  if (t.empty()) return {r.end, r.end};
  const std::size_t s = r.start + static_cast<std::size_t>(t.data() - body.data());
  return {s, s + t.size()};
}

}  // namespace

std::vector<Range> chunks(std::string_view code, ChunkMode mode) {
  const auto lines = lines_of(code);
  switch (mode) {
    case ChunkMode::Paragraphs: return paragraphs(code, lines);
    case ChunkMode::Blocks: return blocks_at(code, lines, smallest_indent(lines, std::nullopt), true);
    case ChunkMode::Statements: {
      const std::size_t m = smallest_indent(lines, std::nullopt);
      // The second smallest indent marks the bodies of the outermost blocks: indents 0, 4 and 8
      // give level 4, and lines at indent 0 then fall in no chunk.
      const std::size_t level = smallest_indent(lines, m);
      if (level == SIZE_MAX) return paragraphs(code, lines);
      return blocks_at(code, lines, level, false);
    }
    case ChunkMode::Lines: break;
  }
  std::vector<Range> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].blank) out.push_back(chunk(code, lines, i, i));
  }
  return out;
}

// Takes the line at position, then follows brackets if that line leaves one open, or deeper
// indentation if it ends in a colon; otherwise the line alone is the block.
Range block_at(std::string_view code, std::size_t position) {
  const auto lines = lines_of(code);
  const std::size_t at = std::min(position, code.size());
  std::size_t first = 0;
  while (first + 1 < lines.size() && lines[first].range.end < at) ++first;
  const Line& line = lines[first];
  Depth d;
  scan_line(code.substr(line.range.start, line.range.size()), d, true);
  if (d.opened && d.depth > 0) {
    for (std::size_t j = first + 1; j < lines.size(); ++j) {
      scan_line(code.substr(lines[j].range.start, lines[j].range.size()), d, false);
      // Depth is tested after a whole line, so "} else {" drops to 0 and returns to 1, which keeps
      // both branches in one block.
      if (d.depth <= 0) return {line.range.start, lines[j].range.end};
    }
    return {line.range.start, code.size()};
  }
  const std::string_view body = code.substr(line.range.start, line.range.size());
  std::string_view right = body;
  while (!right.empty() && textdiff::trim(right.substr(right.size() - 1)).empty()) right.remove_suffix(1);
  if (right.ends_with(':')) {
    std::size_t last = first;
    for (std::size_t j = first + 1; j < lines.size(); ++j) {
      if (lines[j].blank) continue;
      if (lines[j].indent <= line.indent) break;
      last = j;
    }
    return {line.range.start, lines[last].range.end};
  }
  return line.range;
}

Range expand(std::string_view code, std::size_t start, std::size_t end, AnchorKind kind) {
  switch (kind) {
    case AnchorKind::Text: return {start, end};
    case AnchorKind::Lines: {
      std::size_t s = std::min(start, code.size());
      while (s > 0 && code[s - 1] != '\n') --s;
      std::size_t e = std::min(end, code.size());
      // A selection ending just after a newline does not take in the next line: 0 to 3 in "ab\ncd"
      // gives 0 to 2.
      if (e > start && e > 0 && code[e - 1] == '\n') --e;
      const std::size_t le = std::min(code.find('\n', e), code.size());
      return {s, std::max(s, le)};
    }
    case AnchorKind::Block: break;
  }
  return block_at(code, start);
}

// Returns the smallest candidate that contains the selection and is strictly larger, so repeated
// calls widen step by step and end with no value once all the code is selected. In "f(a, b)" with
// a selected, the results are "a, b", then "(a, b)", then the whole text.
std::optional<Range> grow(std::string_view code, std::size_t start, std::size_t end) {
  const std::size_t s = std::min(start, code.size());
  const std::size_t e = std::max(s, std::min(end, code.size()));
  std::vector<Range> candidates;
  if (s < code.size()) {
    UChar32 c = 0;
    std::size_t next = s;
    U8_NEXT(code.data(), next, code.size(), c);
    if (c >= 0 && !textdiff::trim(code.substr(s, next - s)).empty()) {
      const bool word = is_word_char(c);
      const auto same = [&](std::size_t from, std::size_t to) {
        const std::string_view ch = code.substr(from, to - from);
        UChar32 x = 0;
        std::size_t k = 0;
        U8_NEXT(ch.data(), k, ch.size(), x);
        return x >= 0 && !textdiff::trim(ch).empty() && is_word_char(x) == word;
      };
      std::size_t a = s;
      while (a > 0) {
        // Steps back over UTF-8 continuation bytes to reach the start of the previous character.
        std::size_t b = a - 1;
        while (b > 0 && (static_cast<unsigned char>(code[b]) & 0xC0) == 0x80) --b;
        if (!same(b, a)) break;
        a = b;
      }
      std::size_t z = next;
      while (z < code.size()) {
        std::size_t n = z;
        UChar32 x = 0;
        U8_NEXT(code.data(), n, code.size(), x);
        if (!same(z, n)) break;
        z = n;
      }
      candidates.push_back({a, z});
    }
  }
  std::vector<std::size_t> stack;
  char quote = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quote != 0) {
      if (c == quote && code[i - 1] != '\\') quote = 0;
      continue;
    }
    if (c == '"' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      stack.push_back(i);
    } else if ((c == ')' || c == ']' || c == '}') && !stack.empty()) {
      const std::size_t open = stack.back();
      stack.pop_back();
      if (open <= s && i >= e) {
        candidates.push_back(trimmed(code, {open + 1, i}));
        candidates.push_back({open, i + 1});
      }
    }
  }
  candidates.push_back(trimmed(code, expand(code, s, e, AnchorKind::Lines)));
  std::size_t line_start = s;
  while (line_start > 0 && code[line_start - 1] != '\n') --line_start;
  candidates.push_back(trimmed(code, block_at(code, line_start)));
  for (const Range& r : chunks(code, ChunkMode::Blocks)) {
    const Range t = trimmed(code, r);
    if (t.start <= s && t.end >= e) candidates.push_back(t);
  }
  candidates.push_back({0, code.size()});
  std::optional<Range> best;
  for (const Range& r : candidates) {
    if (r.start > s || r.end < e || r.size() <= e - s) continue;
    if (!best || r.size() < best->size() || (r.size() == best->size() && r.start < best->start)) best = r;
  }
  return best;
}

}  // namespace tsr_model::walkthrough
