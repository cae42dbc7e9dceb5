/*
 * Finds the range of a text object around an offset: words, paragraphs, quoted strings and bracket
 * pairs. text_object picks the finder from the object's key and returns nothing when the key is
 * unknown or no such object is there. Words and quotes stay within one line, paragraphs are whole
 * lines, and brackets may span lines. Ranges exclude their end, and each comes with the last
 * character or line it covers.
 */
#include <algorithm>

#include "internal.hpp"
#include "vim/engine.hpp"

namespace vim {
namespace {

using detail::char_class;

int cls(const View& v, std::size_t p, bool big) { return char_class(v.char_at(p), big); }
// False on a line feed and at the end of the text, so the loops that grow a range with it stop at
// the line's end.
bool on_line(const View& v, std::size_t p) { return p < v.size() && v.text[p] != '\n'; }

// The run of characters of one class around p, within its line.
Range run_at(const View& v, std::size_t p, bool big) {
  const int c = cls(v, p, big);
  const std::size_t ls = v.line_start(p);
  std::size_t s = p;
  while (s > ls && cls(v, v.prev_char(s), big) == c) s = v.prev_char(s);
  std::size_t e = v.next_char(p);
  while (on_line(v, e) && cls(v, e, big) == c) e = v.next_char(e);
  return {s, e};
}

std::optional<OperatorRange> word_object(const View& v, std::size_t p, bool inner, bool big,
                                         std::size_t count) {
  if (!on_line(v, p)) return std::nullopt;
  Range r = run_at(v, p, big);
  // Noted from the starting character, since it decides below on which side the extra white space
  // or word is taken.
  const bool on_blank = cls(v, p, big) == 0;
  // Each count adds one more run (inner) or one word with its white space.
  for (std::size_t n = 1; n < count && on_line(v, r.end); ++n) {
    r.end = run_at(v, r.end, big).end;
    if (!inner && on_line(v, r.end) && cls(v, r.end, big) == 0) r.end = run_at(v, r.end, big).end;
  }
  if (!inner) {
    if (on_blank) {
      // Starting on white space, the word after it is added: in "foo bar" from offset 3, the range
      // 3 to 4 grows to 3 to 7.
      if (on_line(v, r.end)) r.end = run_at(v, r.end, big).end;
    } else if (on_line(v, r.end) && cls(v, r.end, big) == 0) {
      r.end = run_at(v, r.end, big).end;
    } else {
      // No white space after: take the white space before the word.
      const std::size_t ls = v.line_start(p);
      // For "bar" in "foo bar" the range 4 to 7 has nothing after it, so the start moves back to
      // 3. White space at the start of the line is taken in the same way.
      if (r.start > ls && cls(v, v.prev_char(r.start), big) == 0) {
        r.start = run_at(v, v.prev_char(r.start), big).start;
      }
    }
  }
  return OperatorRange{r, false, v.prev_char(r.end)};
}

std::optional<OperatorRange> paragraph_object(const View& v, std::size_t p, bool inner,
                                              std::size_t count) {
  const std::size_t lines = v.line_count();
  auto blank = [&](std::size_t l) {
    const std::size_t o = v.line_offset(l);
    // Only a line without characters is blank; one that holds just spaces belongs to a paragraph.
    return v.line_start(o) == v.line_end(o);
  };
  std::size_t first = v.line_index(p);
  const bool b = blank(first);
  while (first > 0 && blank(first - 1) == b) --first;
  std::size_t last = v.line_index(p);
  for (std::size_t n = 0; n < count; ++n) {
    const bool kind = blank(last);
    if (n > 0) {
      // A count larger than the runs left ends with the last line instead of failing.
      if (last + 1 >= lines) break;
      ++last;
    }
    const bool here = n == 0 ? kind : blank(last);
    while (last + 1 < lines && blank(last + 1) == here) ++last;
    // Without inner, the run of the opposite kind that follows is added: three text lines and then
    // a blank one give all four.
    if (!inner && last + 1 < lines) {
      ++last;
      while (last + 1 < lines && blank(last + 1) != here) ++last;
    }
  }
  const std::size_t start = v.line_offset(first);
  const std::size_t last_start = v.line_offset(last);
  return OperatorRange{{start, v.next_line_start(last_start)}, true, last_start};
}

std::optional<OperatorRange> quote_object(const View& v, std::size_t p, bool inner, char q) {
  const std::size_t ls = v.line_start(p);
  const std::size_t le = v.line_end(p);
  std::vector<std::size_t> quotes;
  for (std::size_t i = ls; i < le; ++i) {
    // A quote right after a backslash neither opens nor closes a string.
    if (v.text[i] == q && (i == ls || v.text[i - 1] != '\\')) quotes.push_back(i);
  }
  std::optional<std::pair<std::size_t, std::size_t>> pair;
  // Quotes are paired from the start of the line, first with second, third with fourth, so text
  // between two strings does not count as quoted.
  for (std::size_t i = 0; i + 1 < quotes.size(); i += 2) {
    if (p >= quotes[i] && p <= quotes[i + 1]) pair = {quotes[i], quotes[i + 1]};
  }
  if (!pair) {
    // Outside every pair, the next one on the line is used. In a "b" c "d" the quotes are at 2, 4,
    // 8 and 10, so from offset 6 the pair is 8 and 10.
    for (std::size_t i = 0; i + 1 < quotes.size(); i += 2) {
      if (quotes[i] > p) {
        pair = {quotes[i], quotes[i + 1]};
        break;
      }
    }
  }
  if (!pair) return std::nullopt;
  Range r = inner ? Range{pair->first + 1, pair->second} : Range{pair->first, pair->second + 1};
  if (!inner) {
    std::size_t e = r.end;
    while (e < le && detail::is_blank(static_cast<unsigned char>(v.text[e]))) ++e;
    // Blanks after the closing quote are preferred; those before the opening one are taken only
    // when there are none.
    if (e > r.end) {
      r.end = e;
    } else {
      while (r.start > ls && detail::is_blank(static_cast<unsigned char>(v.text[r.start - 1]))) --r.start;
    }
  }
  // An empty inner range has no last character, and stepping back from its end would leave the
  // range, so its start is used.
  return OperatorRange{r, false, r.end > r.start ? v.prev_char(r.end) : r.start};
}

std::optional<OperatorRange> bracket_object(const View& v, std::size_t p, bool inner, char open,
                                            char close, std::size_t count) {
  std::size_t o = p;
  int depth = 0;
  std::size_t found = 0;
  // Walk back to the count-th unmatched open bracket.
  if (v.size() == 0) return std::nullopt;
  for (std::size_t i = std::min(p, v.size() - 1);; --i) {
    const char c = v.text[i];
    // A closing bracket under the cursor is not counted, so that its own opening bracket is the
    // one found.
    if (c == close && i != p) {
      ++depth;
    } else if (c == open) {
      // In (a(b)c) from the c at 5, the bracket at 4 raises depth to 1 and the one at 2 lowers it
      // to 0. The one at 0 is then the first unmatched one.
      if (depth > 0) {
        --depth;
      } else if (++found == count) {
        o = i;
        break;
      }
    }
    // Tested before i goes down, because an unsigned index would wrap below 0.
    if (i == 0) return std::nullopt;
  }
  if (found < count) return std::nullopt;
  depth = 0;
  for (std::size_t i = o; i < v.size(); ++i) {
    if (v.text[i] == open) ++depth;
    // Counting starts on the opening bracket itself, so depth returns to 0 exactly at its partner.
    // A bracket that is never closed gives no range.
    if (v.text[i] == close && --depth == 0) {
      Range r = inner ? Range{o + 1, i} : Range{o, i + 1};
      return OperatorRange{r, false, r.end > r.start ? v.prev_char(r.end) : r.start};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<OperatorRange> text_object(const View& v, std::size_t from, TextObject object,
                                         std::size_t count) {
  // A count of 0 means none was typed. bracket_object would never match it, since its first find
  // already counts as 1.
  count = std::max<std::size_t>(count, 1);
  switch (object.kind) {
    case 'w': return word_object(v, from, object.inner, false, count);
    case 'W': return word_object(v, from, object.inner, true, count);
    case 'p': return paragraph_object(v, from, object.inner, count);
    case '"':
    case '\'':
    case '`': return quote_object(v, from, object.inner, static_cast<char>(object.kind));
    case '(':
    case ')':
    case 'b': return bracket_object(v, from, object.inner, '(', ')', count);
    case '[':
    case ']': return bracket_object(v, from, object.inner, '[', ']', count);
    case '{':
    case '}':
    case 'B': return bracket_object(v, from, object.inner, '{', '}', count);
    case '<':
    case '>': return bracket_object(v, from, object.inner, '<', '>', count);
    default: return std::nullopt;
  }
}

}  // namespace vim
