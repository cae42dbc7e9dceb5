/*
 * Compares two UTF-8 texts and maps byte positions in the old one onto the new one. diff aligns
 * whole lines first, re-aligns the tokens inside each stretch of lines that differs, then pairs
 * deleted lines with inserted ones of equal trimmed text as moves; the Diff methods answer queries
 * by scanning those ops and moves. character_edits is a separate path that works on characters and
 * goes straight to the bounded greedy search, while lines and tokens use a full table unless the
 * input is too large for it. Ranges are half-open byte offsets, and the queries rely on ops
 * standing in text order.
 */
#include "tsr_model/textdiff.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>

namespace tsr_model::textdiff {

// A Delete is compared by its old range and an Insert by its new range; the other range only marks
// where the op sits, so two ops that differ just in that anchor are equal.
bool operator==(const Op& a, const Op& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case Tag::Equal: return a.old_range == b.old_range && a.new_range == b.new_range;
    case Tag::Delete: return a.old_range == b.old_range;
    case Tag::Insert: return a.new_range == b.new_range;
  }
  return false;
}

namespace {

// Decodes one character at `at`; a malformed byte counts as one character of
// its own so that every byte belongs to some character.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length: 0xC3 >> 5 is 6, so C3 A9 has two bytes. A stray continuation
  // byte matches no pattern and falls through to length 1.
  std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text shrinks to one byte, which keeps the loop below from
  // reading past the end.
  if (at + len > text.size()) len = 1;
  if (len == 1) return {b0, 1};
  // The shift leaves just the payload bits of the lead byte. For C3 A9, 0xC3 & 0x1F is 3, and (3
  // << 6) | 0x29 gives 0xE9.
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    // Only the lead byte is consumed here, so the byte that broke the sequence is decoded on its
    // own next.
    if ((b & 0xC0) != 0x80) return {b0, 1};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, len};
}

// The first range runs from tab to carriage return, so trim also strips the CR that line_ranges
// leaves at the end of a CRLF line.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

enum class CharClass : std::uint8_t { Newline, Space, Word, Punctuation };

CharClass classify(char32_t c) {
  // Must come before the white space test, which accepts a line feed too; otherwise line breaks
  // would merge into the indentation after them.
  if (c == U'\n') return CharClass::Newline;
  if (is_white_space(c)) return CharClass::Space;
  if (c == U'_') return CharClass::Word;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return CharClass::Word;
  const auto type = u_charType(cp);
  if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) return CharClass::Word;
  return CharClass::Punctuation;
}

// Keeps two rules for run lists: no run has count 0, and neighbouring runs differ in tag.
// token_ops and diff index with count - 1 and depend on the first.
void push_run(std::vector<Run>& runs, Tag tag, std::uint64_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().tag == tag) {
    runs.back().count += count;
  } else {
    runs.push_back({tag, count});
  }
}

// Outcome of the bounded greedy search.
enum class Search : std::uint8_t { Found, OverLimit, OverBudget };

// Myers' greedy search: pass d finds, for each diagonal k = x - y, the furthest x reachable with d
// insertions and deletions, until the end of both inputs is reached. The path is then walked
// backwards through the saved passes. For "ab" against "b", pass 1 on k = 1 deletes "a", slides
// over "b" and ends at (2, 1). The limit is inclusive, and out is written only on Found.
template <typename T>
Search greedy(std::span<const T> a, std::span<const T> b, std::uint64_t limit, std::vector<Run>& out) {
  const auto n = static_cast<std::int64_t>(a.size());
  const auto m = static_cast<std::int64_t>(b.size());
  const auto total = static_cast<std::uint64_t>(n + m);
  std::uint64_t wanted = std::min(limit, total);
  // A limit of 0 is refused for non-empty input without comparing it, even when both sides are
  // equal.
  if (wanted == 0) return total == 0 ? Search::Found : Search::OverLimit;
  // The history after pass d holds V[-d..d]: (d+1)^2 entries in all up to d.
  std::uint64_t affordable = 0;
  while ((affordable + 2) * (affordable + 2) * sizeof(std::int64_t) <= kSearchHistoryBudget) ++affordable;
  // Remembers which bound is the tighter one, so that a failed search can tell a lack of memory
  // from a reached limit.
  const bool budget_bound = affordable < wanted;
  const auto max = static_cast<std::int64_t>(std::min(wanted, affordable));

  // Diagonals -max to max + 1 are stored with an offset of max. The extra slot lets pass 0 read
  // at(1) even when max is 0; its zero starts the search at x = 0.
  std::vector<std::int64_t> v(static_cast<std::size_t>(2 * max + 2), 0);
  const auto at = [&](std::int64_t k) -> std::int64_t& { return v[static_cast<std::size_t>(k + max)]; };
  // history[d] is V[-d..d] after pass d, which is V before pass d+1.
  std::vector<std::vector<std::int64_t>> history;
  std::int64_t final_d = -1;
  for (std::int64_t d = 0; d <= max && final_d < 0; ++d) {
    for (std::int64_t k = -d; k <= d; k += 2) {
      // Steps down from k + 1 (an insertion, x unchanged) or right from k - 1 (a deletion, x + 1),
      // whichever gets further; a tie goes right. Neighbours have the other parity, so they still
      // hold values of the previous pass. The walk back must repeat this choice exactly.
      std::int64_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::int64_t y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
      at(k) = x;
      if (x >= n && y >= m) {
        final_d = d;
        break;
      }
    }
    history.emplace_back(v.begin() + (max - d), v.begin() + (max + d + 1));
  }
  if (final_d < 0) return budget_bound ? Search::OverBudget : Search::OverLimit;

  std::vector<Tag> tags;
  std::int64_t x = n;
  std::int64_t y = m;
  // Each turn undoes one pass: first the matches slid over after the edit, then the edit itself.
  // Tags are therefore collected from last to first.
  for (std::int64_t d = final_d; d >= 1; --d) {
    const auto& before = history[static_cast<std::size_t>(d - 1)];
    const auto prior = [&](std::int64_t k) -> std::int64_t {
      return (k < -(d - 1) || k > d - 1) ? 0 : before[static_cast<std::size_t>(k + d - 1)];
    };
    const std::int64_t k = x - y;
    const bool down = k == -d || (k != d && prior(k - 1) < prior(k + 1));
    const std::int64_t pk = down ? k + 1 : k - 1;
    const std::int64_t px = prior(pk);
    const std::int64_t py = px - pk;
    // Stops one step short of the earlier point: after a down move x equals px and y is py + 1,
    // after a right move the reverse. That last step is the edit pushed below.
    while (x > px && y > py) {
      tags.push_back(Tag::Equal);
      --x, --y;
    }
    tags.push_back(down ? Tag::Insert : Tag::Delete);
    x = px;
    y = py;
  }
  // What is left is the slide of pass 0, the common start of both inputs.
  while (x > 0 && y > 0) {
    tags.push_back(Tag::Equal);
    --x, --y;
  }
  out.clear();
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) push_run(out, *it, 1);
  return Search::Found;
}

// Picks the engine by size. The two may settle ties differently, so callers can't count on
// insertions coming before deletions.
template <typename T>
std::vector<Run> compare(std::span<const T> a, std::span<const T> b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<Run> runs;
  if (static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(m) > kTableCells) {
    // No edit script is longer than n + m, so with this limit the search can fail only for its
    // memory budget.
    if (greedy(a, b, static_cast<std::uint64_t>(n + m), runs) == Search::Found) return runs;
    // Past the budget: the whole stretch is replaced, insertion first as the
    // table walk orders a stretch with nothing in common.
    runs.clear();
    push_run(runs, Tag::Insert, m);
    push_run(runs, Tag::Delete, n);
    return runs;
  }
  const std::size_t width = m + 1;
  // cell(i, j) is the length of the longest common subsequence of a from i on and b from j on. The
  // extra row and column stay 0 and stand for an exhausted side, so the fill runs from the far
  // corner back.
  std::vector<std::uint32_t> table((n + 1) * width, 0);
  const auto cell = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    }
  }
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      push_run(runs, Tag::Equal, 1);
      ++i, ++j;
    } else if (j >= m) {
      push_run(runs, Tag::Delete, 1);
      ++i;
    } else if (i >= n) {
      push_run(runs, Tag::Insert, 1);
      // On a tie the insertion goes first. For old [a, b] and new [b, a], cell(0, 1) and cell(1,
      // 0) are both 1, giving insert b, keep a, delete b.
      ++j;
    } else if (cell(i, j + 1) >= cell(i + 1, j)) {
      push_run(runs, Tag::Insert, 1);
      ++j;
    } else {
      push_run(runs, Tag::Delete, 1);
      ++i;
    }
  }
  return runs;
}

// Both vectors have the same length; the byte lengths turn character counts back into byte
// offsets.
struct Chars {
  std::vector<char32_t> chars;
  std::vector<std::size_t> bytes;  // byte length of each character
};

Chars chars_of(std::string_view text) {
  Chars out;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, len] = decode(text, at);
    out.chars.push_back(c);
    out.bytes.push_back(len);
    at += len;
  }
  return out;
}

bool is_continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// Appends with the normalisation of `ops`: contiguous ops of one variant merge,
// empty ops are dropped.
void append_normalised(std::vector<Op>& ops, const Op& op) {
  // Only the last op is looked at, so a Delete between two Inserts keeps them apart even if their
  // new ranges touch.
  if (!ops.empty() && ops.back().tag == op.tag) {
    Op& last = ops.back();
    switch (op.tag) {
      case Tag::Equal:
        // Both sides must touch. A gap on either one means an edit lies between, and a merged
        // range would no longer map by a constant shift.
        if (op.old_range.start == last.old_range.end && op.new_range.start == last.new_range.end) {
          last.old_range.end = op.old_range.end;
          last.new_range.end = op.new_range.end;
          return;
        }
        break;
      case Tag::Delete:
        if (op.old_range.start == last.old_range.end) {
          last.old_range.end = op.old_range.end;
          return;
        }
        break;
      case Tag::Insert:
        if (op.new_range.start == last.new_range.end) {
          last.new_range.end = op.new_range.end;
          return;
        }
        break;
    }
  }
  // Equal ops for blank lines arrive with empty ranges and end here when they could not merge.
  const bool empty = op.tag == Tag::Insert ? op.new_range.empty() : op.old_range.empty();
  if (!empty) ops.push_back(op);
}

// Aligns the tokens of two differing regions and appends ops in offsets of the full texts. Tokens
// cover their region without gaps, so a run reaches from its first token's start to its last
// token's end.
void token_ops(std::string_view old_text, std::string_view new_text, Range old_region, Range new_region,
               std::vector<Op>& work) {
  auto old_tokens = tokens(old_text.substr(old_region.start, old_region.size()));
  auto new_tokens = tokens(new_text.substr(new_region.start, new_region.size()));
  std::vector<std::string_view> old_items;
  std::vector<std::string_view> new_items;
  for (auto& t : old_tokens) {
    // Tokens were cut from a substring and are shifted to full-text offsets before use.
    t.start += old_region.start, t.end += old_region.start;
    old_items.push_back(old_text.substr(t.start, t.size()));
  }
  for (auto& t : new_tokens) {
    t.start += new_region.start, t.end += new_region.start;
    new_items.push_back(new_text.substr(t.start, t.size()));
  }
  std::size_t i = 0;
  std::size_t j = 0;
  for (const Run& run : lcs(std::span<const std::string_view>(old_items), std::span<const std::string_view>(new_items))) {
    const auto c = static_cast<std::size_t>(run.count);
    // Anchors for the side a run does not touch: the next token there, or the region's end once
    // its tokens are used up.
    const std::size_t old_at = i < old_tokens.size() ? old_tokens[i].start : old_region.end;
    const std::size_t new_at = j < new_tokens.size() ? new_tokens[j].start : new_region.end;
    switch (run.tag) {
      case Tag::Equal:
        work.push_back(Op::equal({old_tokens[i].start, old_tokens[i + c - 1].end},
                                 {new_tokens[j].start, new_tokens[j + c - 1].end}));
        i += c, j += c;
        break;
      case Tag::Delete:
        work.push_back({Tag::Delete, {old_tokens[i].start, old_tokens[i + c - 1].end}, {new_at, new_at}});
        i += c;
        break;
      case Tag::Insert:
        work.push_back({Tag::Insert, {old_at, old_at}, {new_tokens[j].start, new_tokens[j + c - 1].end}});
        j += c;
        break;
    }
  }
}

// The region of lines [first, first + count) with the break after the last
// one; an empty range at the start of line `first` (or the text's end) when
// count is 0.
Range region(const std::vector<Range>& lines, std::size_t text_size, std::size_t first, std::size_t count) {
  if (count == 0) {
    const std::size_t at = first < lines.size() ? lines[first].start : text_size;
    return {at, at};
  }
  const std::size_t last = first + count - 1;
  const std::size_t end = last + 1 < lines.size() ? lines[last].end + 1 : lines[last].end;
  return {lines[first].start, end};
}

}  // namespace

// The result is a view into the argument's own bytes; diff subtracts data pointers to learn how
// much was cut at the front.
std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, len] = decode(text, start);
    if (!is_white_space(c)) break;
    start += len;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Backs up to the lead byte of the last character. For 61 C2 A0 it moves from 2 to 1, decodes
    // a two-byte no-break space and cuts the end to 1.
    std::size_t begin = end - 1;
    while (begin > start && is_continuation(text, begin)) --begin;
    const auto [c, len] = decode(text, begin);
    // The length check stops at a malformed tail, where the decoded character does not reach
    // exactly to the end.
    if (!is_white_space(c) || begin + len != end) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

// Ranges exclude the line feed, and there is always at least one: empty text gives {0, 0}, and
// "a\n" gives {0, 1} and {2, 2}.
std::vector<Range> line_ranges(std::string_view text) {
  std::vector<Range> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
    lines.push_back({start, at});
    start = at + 1;
  }
  lines.push_back({start, text.size()});
  return lines;
}

// Word characters and spaces group into runs, while each line feed and punctuation character
// stands alone: "a_1  +=" gives "a_1", two spaces, "+" and "=".
std::vector<Range> tokens(std::string_view text) {
  std::vector<Range> out;
  std::optional<CharClass> previous;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, len] = decode(text, at);
    const CharClass cls = classify(c);
    // An empty previous equals no class, so the first character always opens a token and
    // out.back() below is valid.
    const bool continues = previous == cls && (cls == CharClass::Word || cls == CharClass::Space);
    if (continues) {
      out.back().end = at + len;
    } else {
      out.push_back({at, at + len});
    }
    previous = cls;
    at += len;
  }
  return out;
}

std::vector<Run> lcs(std::span<const std::string> old_items, std::span<const std::string> new_items) {
  return compare(old_items, new_items);
}

std::vector<Run> lcs(std::span<const std::string_view> old_items, std::span<const std::string_view> new_items) {
  return compare(old_items, new_items);
}

// Returns nothing both when more than limit edits are needed and when the history budget runs out
// first.
std::optional<std::vector<Run>> myers_with_limit(std::span<const char32_t> old_chars,
                                                 std::span<const char32_t> new_chars, std::uint64_t limit) {
  std::vector<Run> runs;
  if (greedy(old_chars, new_chars, limit, runs) != Search::Found) return std::nullopt;
  return runs;
}

// Every line break belongs to the line before it, both in the Equal branch and in region, so the
// ops together cover both texts without gaps.
Diff diff(std::string_view old_text, std::string_view new_text) {
  const auto old_lines = line_ranges(old_text);
  const auto new_lines = line_ranges(new_text);
  std::vector<std::string_view> old_items;
  std::vector<std::string_view> new_items;
  for (const Range& r : old_lines) old_items.push_back(old_text.substr(r.start, r.size()));
  for (const Range& r : new_lines) new_items.push_back(new_text.substr(r.start, r.size()));
  const auto runs = lcs(std::span<const std::string_view>(old_items), std::span<const std::string_view>(new_items));

  std::vector<Op> work;
  std::vector<Range> deleted;
  std::vector<Range> inserted;
  std::size_t g = 0;
  std::size_t h = 0;
  for (std::size_t r = 0; r < runs.size();) {
    if (runs[r].tag == Tag::Equal) {
      const auto c = static_cast<std::size_t>(runs[r].count);
      const Range& old_last = old_lines[g + c - 1];
      const Range& new_last = new_lines[h + c - 1];
      work.push_back(Op::equal({old_lines[g].start, old_last.end}, {new_lines[h].start, new_last.end}));
      // A break follows the matched lines only if that side has a further line. For "a" against
      // "a\nb" just the new side has one, so the break becomes an Insert that later merges with
      // "b".
      const bool old_break = g + c < old_lines.size();
      const bool new_break = h + c < new_lines.size();
      if (old_break && new_break) {
        work.push_back(Op::equal({old_last.end, old_last.end + 1}, {new_last.end, new_last.end + 1}));
      } else if (old_break) {
        work.push_back({Tag::Delete, {old_last.end, old_last.end + 1}, {new_last.end, new_last.end}});
      } else if (new_break) {
        work.push_back({Tag::Insert, {old_last.end, old_last.end}, {new_last.end, new_last.end + 1}});
      }
      g += c, h += c, ++r;
      continue;
    }
    std::size_t d = 0;
    std::size_t ins = 0;
    // Gathers the whole stretch up to the next Equal run, whatever the order of its runs, so that
    // replaced lines are compared token by token against each other.
    for (; r < runs.size() && runs[r].tag != Tag::Equal; ++r) {
      (runs[r].tag == Tag::Delete ? d : ins) += static_cast<std::size_t>(runs[r].count);
    }
    for (std::size_t i = 0; i < d; ++i) deleted.push_back(old_lines[g + i]);
    for (std::size_t i = 0; i < ins; ++i) inserted.push_back(new_lines[h + i]);
    token_ops(old_text, new_text, region(old_lines, old_text.size(), g, d), region(new_lines, new_text.size(), h, ins),
              work);
    g += d, h += ins;
  }

  Diff out;
  // Each inserted line can serve as the target of one deleted line only; repeated lines pair up in
  // text order.
  std::vector<bool> used(inserted.size(), false);
  for (const Range& line : deleted) {
    const std::string_view text = old_text.substr(line.start, line.size());
    const std::string_view trimmed = trim(text);
    // Lines under three bytes after trimming, such as a lone brace, would match by chance too
    // often to count as moves.
    if (trimmed.size() < 3) continue;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
      if (used[i]) continue;
      const std::string_view other = trim(new_text.substr(inserted[i].start, inserted[i].size()));
      if (other != trimmed) continue;
      used[i] = true;
      // The move covers the trimmed text, so a line whose indentation changed still matches; the
      // pointer difference skips its leading white space.
      const std::size_t old_start = line.start + static_cast<std::size_t>(trimmed.data() - text.data());
      const std::size_t new_start =
          inserted[i].start + static_cast<std::size_t>(other.data() - new_text.substr(inserted[i].start).data());
      const Range old_range{old_start, old_start + trimmed.size()};
      const Range new_range{new_start, new_start + other.size()};
      // If the token pass already kept this text in place, a move would map it a second time. The
      // inserted line stays used either way.
      const bool kept = std::any_of(work.begin(), work.end(), [&](const Op& op) {
        return op.tag == Tag::Equal && op.old_range.start <= old_range.start && old_range.end <= op.old_range.end;
      });
      if (!kept) out.moves.emplace_back(old_range, new_range);
      break;
    }
  }
  for (const Op& op : work) append_normalised(out.ops, op);
  return out;
}

// Maps one position. With fallback, a deleted position gets the end of the last kept or inserted
// text before it, and one past the old text gets the end of the new text.
std::optional<std::size_t> Diff::map_offset(std::size_t offset, bool fallback) const {
  std::size_t last = 0;
  for (const Op& op : ops) {
    if (op.tag == Tag::Equal) {
      // The end is inclusive, so a position right after kept text maps even if a deletion starts
      // there.
      if (op.old_range.start <= offset && offset <= op.old_range.end) {
        return offset - op.old_range.start + op.new_range.start;
      }
      last = op.new_range.end;
    } else if (op.tag == Tag::Insert) {
      last = op.new_range.end;
    } else if (op.old_range.start <= offset && offset < op.old_range.end) {
      break;
    }
  }
  if (fallback) return last;
  return std::nullopt;
}

// Maps a range to the span from its first to its last surviving part, including text inserted
// between them. With {0, 4} kept, two bytes inserted at 4 and {4, 8} now at {6, 10}, the range {2,
// 6} becomes {2, 8}.
std::optional<Range> Diff::map_range(std::size_t start, std::size_t end) const {
  // An empty or reversed range is treated as the single position start.
  if (start >= end) {
    for (const Op& op : ops) {
      if (op.tag == Tag::Equal && op.old_range.start <= start && start <= op.old_range.end) {
        const std::size_t at = start - op.old_range.start + op.new_range.start;
        return Range{at, at};
      }
      if (op.tag == Tag::Delete && op.old_range.start <= start && start < op.old_range.end) return std::nullopt;
    }
    return std::nullopt;
  }
  std::optional<Range> out;
  for (const Op& op : ops) {
    if (op.tag != Tag::Equal) continue;
    const std::size_t lo = std::max(start, op.old_range.start);
    const std::size_t hi = std::min(end, op.old_range.end);
    if (lo >= hi) continue;
    const std::size_t mapped_lo = lo - op.old_range.start + op.new_range.start;
    const std::size_t mapped_hi = hi - op.old_range.start + op.new_range.start;
    if (!out) out = Range{mapped_lo, mapped_hi};
    out->end = mapped_hi;
  }
  if (out) return out;
  // Moves are asked only when nothing of the range survived in place, and the first one that
  // overlaps decides.
  for (const auto& [from, to] : moves) {
    const std::size_t lo = std::max(start, from.start);
    const std::size_t hi = std::min(end, from.end);
    if (lo >= hi) continue;
    return Range{lo - from.start + to.start, hi - from.start + to.start};
  }
  return std::nullopt;
}

// The range must lie within one Equal op. This depends on diff merging touching ops; otherwise a
// range across a kept line break would fail.
std::optional<Range> Diff::unchanged(Range range) const {
  for (const Op& op : ops) {
    if (op.tag == Tag::Equal && op.old_range.start <= range.start && range.end <= op.old_range.end) {
      return Range{range.start - op.old_range.start + op.new_range.start,
                   range.end - op.old_range.start + op.new_range.start};
    }
  }
  return std::nullopt;
}

// Gives the whole inserted range next to the deletion that contains the range, not a proportional
// part of it.
std::optional<Range> Diff::replacement(Range range) const {
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (op.tag != Tag::Delete || range.start < op.old_range.start || op.old_range.end < range.end) continue;
    // The insertion may stand on either side of the deletion, depending on how the alignment
    // settled its ties; the following one is preferred.
    if (i + 1 < ops.size() && ops[i + 1].tag == Tag::Insert) return ops[i + 1].new_range;
    if (i > 0 && ops[i - 1].tag == Tag::Insert) return ops[i - 1].new_range;
  }
  return std::nullopt;
}

// Kept pairs come in text order, with the moves after them, so the full list is not sorted.
std::vector<std::pair<Range, Range>> Diff::matches() const {
  std::vector<std::pair<Range, Range>> out;
  for (const Op& op : ops) {
    if (op.tag == Tag::Equal) out.emplace_back(op.old_range, op.new_range);
  }
  out.insert(out.end(), moves.begin(), moves.end());
  return out;
}

// Strips the common start and end, then searches the middle for edits. Each pair holds an old
// range and its replacement; an empty side means a pure insertion or deletion.
std::vector<std::pair<Range, Range>> character_edits(std::string_view old_text, std::string_view new_text) {
  // The prefix is counted in bytes, then moved back to a character boundary: C3 A9 and C3 A8 share
  // one byte, but the prefix becomes 0.
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(old_text.size(), new_text.size());
  while (prefix < shorter && old_text[prefix] == new_text[prefix]) ++prefix;
  while (prefix > 0 && is_continuation(old_text, prefix)) --prefix;
  std::size_t suffix = 0;
  // Keeps the suffix from overlapping the prefix. For "aa" against "aaa" the prefix is 2 and the
  // room 0, which leaves the insertion {2, 2} to {2, 3}.
  const std::size_t room = shorter - prefix;
  while (suffix < room && old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix]) ++suffix;
  while (suffix > 0 && is_continuation(old_text, old_text.size() - suffix)) --suffix;

  const Range old_middle{prefix, old_text.size() - suffix};
  const Range new_middle{prefix, new_text.size() - suffix};
  if (old_middle.empty() && new_middle.empty()) return {};
  if (old_middle.empty() || new_middle.empty()) return {{old_middle, new_middle}};
  const Chars a = chars_of(old_text.substr(old_middle.start, old_middle.size()));
  const Chars b = chars_of(new_text.substr(new_middle.start, new_middle.size()));
  const auto runs = myers_with_limit(a.chars, b.chars, 512);
  // Middles too different for the search are reported as one replacement.
  if (!runs) return {{old_middle, new_middle}};

  std::vector<std::pair<Range, Range>> edits;
  std::size_t old_cursor = prefix;
  std::size_t new_cursor = prefix;
  std::size_t old_start = prefix;
  std::size_t new_start = prefix;
  std::size_t i = 0;
  std::size_t j = 0;
  // Emits the edit gathered since the last Equal run, so a neighbouring deletion and insertion
  // form one pair. Nothing is emitted if neither cursor moved.
  const auto close = [&] {
    if (old_cursor != old_start || new_cursor != new_start) {
      edits.push_back({{old_start, old_cursor}, {new_start, new_cursor}});
    }
  };
  for (const Run& run : *runs) {
    for (std::uint64_t c = 0; c < run.count; ++c) {
      if (run.tag == Tag::Equal && c == 0) close();
      if (run.tag != Tag::Insert) old_cursor += a.bytes[i++];
      if (run.tag != Tag::Delete) new_cursor += b.bytes[j++];
    }
    // The next edit starts after the matched text.
    if (run.tag == Tag::Equal) old_start = old_cursor, new_start = new_cursor;
  }
  close();
  return edits;
}

// Finds the occurrence whose start is closest to position; on equal distance the earlier one
// stays.
std::optional<std::size_t> nearest(std::string_view haystack, std::string_view needle, std::size_t position) {
  if (needle.empty()) return std::nullopt;
  std::optional<std::size_t> best;
  std::size_t best_distance = 0;
  // The search resumes after the whole match, so overlapping occurrences are passed over: "aa" in
  // "aaa" is found only at 0.
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + needle.size())) {
    const std::size_t distance = at > position ? at - position : position - at;
    if (!best || distance < best_distance) best = at, best_distance = distance;
  }
  return best;
}

}  // namespace tsr_model::textdiff
