#include <algorithm>

#include "internal.hpp"
#include "vim/engine.hpp"

namespace vim {
namespace {

using detail::char_class;

int cls(const View& v, std::size_t p, bool big) {
  if (p >= v.size()) return -1;
  return char_class(v.char_at(p), big);
}
bool empty_line(const View& v, std::size_t p) { return v.line_start(p) == v.line_end(p); }

// w and W: the start of the next word; an empty line counts as a word.
std::size_t word_forward(const View& v, std::size_t p, bool big) {
  if (p >= v.size()) return v.size();
  const int c = cls(v, p, big);
  std::size_t q = p;
  if (c != 0) {
    while (q < v.size() && cls(v, q, big) == c) q = v.next_char(q);
  }
  while (q < v.size() && cls(v, q, big) == 0) {
    // An empty line counts as a word.
    if (v.text[q] == '\n' && (q + 1 == v.size() || v.text[q + 1] == '\n')) return q + 1;
    q = v.next_char(q);
  }
  return q;
}

// e and E: the end of this or the next word.
std::size_t word_end(const View& v, std::size_t p, bool big) {
  std::size_t q = v.next_char(p);
  while (q < v.size() && cls(v, q, big) == 0) q = v.next_char(q);
  if (q >= v.size()) return v.prev_char(v.size());
  const int c = cls(v, q, big);
  for (;;) {
    const std::size_t n = v.next_char(q);
    if (n >= v.size() || cls(v, n, big) != c) return q;
    q = n;
  }
}

// b and B: the start of this or the previous word.
std::size_t word_back(const View& v, std::size_t p, bool big) {
  if (p == 0) return 0;
  std::size_t q = v.prev_char(p);
  while (q > 0 && cls(v, q, big) == 0) {
    if (v.text[q] == '\n' && q > 0 && v.text[q - 1] == '\n') return q;  // empty line
    q = v.prev_char(q);
  }
  const int c = cls(v, q, big);
  while (q > 0) {
    const std::size_t b = v.prev_char(q);
    if (cls(v, b, big) != c) break;
    q = b;
  }
  return q;
}

// ge and gE: the end of the previous word.
std::size_t word_end_back(const View& v, std::size_t p, bool big) {
  if (p == 0) return 0;
  const int c = cls(v, p, big);
  std::size_t q = p;
  if (c != 0) {
    while (q > 0 && cls(v, q, big) == c) q = v.prev_char(q);
    if (cls(v, q, big) == c) return 0;
  }
  while (q > 0 && cls(v, q, big) == 0) {
    if (empty_line(v, q) && q != p) return q;
    q = v.prev_char(q);
  }
  return q;
}

std::optional<std::size_t> find_in_line(const View& v, std::size_t p, MotionKind kind,
                                        char32_t ch, std::size_t count, bool repeat) {
  const std::size_t start = v.line_start(p);
  const std::size_t end = v.line_end(p);
  const bool forward = kind == MotionKind::FindForward || kind == MotionKind::TillForward;
  const bool till = kind == MotionKind::TillForward || kind == MotionKind::TillBackward;
  std::size_t q = p;
  for (std::size_t n = 0; n < count; ++n) {
    // A repeated till skips the character right next to the cursor.
    bool skip = till && repeat && n == 0;
    for (;;) {
      if (forward) {
        q = v.next_char(q);
        if (q >= end) return std::nullopt;
      } else {
        if (q <= start) return std::nullopt;
        q = v.prev_char(q);
      }
      if (v.char_at(q) == ch) {
        if (skip && (forward ? v.next_char(p) == q : v.prev_char(p) == q)) {
          skip = false;
          continue;
        }
        break;
      }
    }
  }
  if (till) q = forward ? v.prev_char(q) : v.next_char(q);
  return q;
}

std::optional<std::size_t> match_pair(const View& v, std::size_t p) {
  static constexpr std::string_view open = "([{", close = ")]}";
  const std::size_t end = v.line_end(p);
  std::size_t q = p;
  while (q < end && open.find(v.text[q]) == std::string_view::npos &&
         close.find(v.text[q]) == std::string_view::npos) {
    ++q;
  }
  if (q >= end) return std::nullopt;
  const char c = v.text[q];
  const auto oi = open.find(c);
  const bool forward = oi != std::string_view::npos;
  const char mine = c;
  const char other = forward ? close[oi] : open[close.find(c)];
  int depth = 0;
  if (forward) {
    for (std::size_t i = q; i < v.size(); ++i) {
      if (v.text[i] == mine) ++depth;
      if (v.text[i] == other && --depth == 0) return i;
    }
  } else {
    for (std::size_t i = q + 1; i-- > 0;) {
      if (v.text[i] == mine) ++depth;
      if (v.text[i] == other && --depth == 0) return i;
    }
  }
  return std::nullopt;
}

std::size_t paragraph(const View& v, std::size_t p, bool forward, std::size_t count) {
  std::size_t line = v.line_index(p);
  const std::size_t last = v.line_count() - 1;
  auto blank = [&](std::size_t l) { return empty_line(v, v.line_offset(l)); };
  for (std::size_t n = 0; n < count; ++n) {
    if (forward) {
      while (line < last && blank(line)) ++line;
      while (line < last && !blank(line)) ++line;
      if (line == last && !blank(line)) return v.size();
    } else {
      while (line > 0 && blank(line)) --line;
      while (line > 0 && !blank(line)) --line;
      if (line == 0) return 0;
    }
  }
  return v.line_offset(line);
}

std::size_t vertical(const View& v, std::size_t p, long lines) {
  const std::size_t col = v.column(p);
  const long line = static_cast<long>(v.line_index(p)) + lines;
  const long last = static_cast<long>(v.line_count()) - 1;
  const std::size_t target = static_cast<std::size_t>(std::clamp(line, 0L, last));
  return v.at_column(v.line_offset(target), col);
}

}  // namespace

std::optional<MotionTarget> motion_target(const View& v, std::size_t from, const Motion& m,
                                          std::size_t count, bool for_operator,
                                          std::optional<char32_t> last_char,
                                          std::optional<MotionKind> last_kind) {
  count = std::max<std::size_t>(count, 1);
  using K = MotionKind;
  const auto ex = [](std::size_t o) { return MotionTarget{o, MotionType::Exclusive}; };
  const auto in = [](std::size_t o) { return MotionTarget{o, MotionType::Inclusive}; };
  const auto ln = [](std::size_t o) { return MotionTarget{o, MotionType::Linewise}; };
  switch (m.kind) {
    case K::Left: {
      const std::size_t start = v.line_start(from);
      if (from <= start) return std::nullopt;
      std::size_t q = from;
      for (std::size_t n = 0; n < count && q > start; ++n) q = v.prev_char(q);
      return ex(q);
    }
    case K::Right: {
      const std::size_t end = v.line_end(from);
      const std::size_t limit = for_operator ? end : v.last_char(from);
      if (from >= limit) return std::nullopt;
      std::size_t q = from;
      for (std::size_t n = 0; n < count && q < limit; ++n) q = std::min(v.next_char(q), end);
      return ex(std::min(q, limit));
    }
    case K::Up:
    case K::Down: {
      const long dir = m.kind == K::Up ? -1 : 1;
      const long line = static_cast<long>(v.line_index(from)) + dir * static_cast<long>(count);
      if (line < 0 || line >= static_cast<long>(v.line_count())) {
        if (!for_operator) {
          if (v.line_index(from) == (dir < 0 ? 0 : v.line_count() - 1)) return std::nullopt;
        } else {
          return std::nullopt;
        }
      }
      return ln(vertical(v, from, dir * static_cast<long>(count)));
    }
    case K::NextLineStart:
    case K::PrevLineStart: {
      const long dir = m.kind == K::PrevLineStart ? -1 : 1;
      const long line = static_cast<long>(v.line_index(from)) + dir * static_cast<long>(count);
      if (line < 0 || line >= static_cast<long>(v.line_count())) return std::nullopt;
      return ln(v.first_non_blank(v.line_offset(static_cast<std::size_t>(line))));
    }
    case K::WordForward:
    case K::BigWordForward: {
      const bool big = m.kind == K::BigWordForward;
      std::size_t q = from;
      for (std::size_t n = 0; n < count; ++n) {
        const std::size_t next = word_forward(v, q, big);
        // The last word of an operator's motion stops at the end of its line.
        if (for_operator && n + 1 == count && v.line_index(next) > v.line_index(q) &&
            v.line_end(q) > q) {
          q = v.line_end(q);
          break;
        }
        q = next;
      }
      if (!for_operator && q >= v.size()) q = v.normal_cursor(v.size());
      return ex(q);
    }
    case K::WordEnd:
    case K::BigWordEnd: {
      std::size_t q = from;
      for (std::size_t n = 0; n < count; ++n) q = word_end(v, q, m.kind == K::BigWordEnd);
      return in(q);
    }
    case K::WordBack:
    case K::BigWordBack: {
      std::size_t q = from;
      for (std::size_t n = 0; n < count; ++n) q = word_back(v, q, m.kind == K::BigWordBack);
      return ex(q);
    }
    case K::WordEndBack:
    case K::BigWordEndBack: {
      std::size_t q = from;
      for (std::size_t n = 0; n < count; ++n) q = word_end_back(v, q, m.kind == K::BigWordEndBack);
      return in(q);
    }
    case K::LineStart:
      return ex(v.line_start(from));
    case K::FirstNonBlank:
      return ex(v.first_non_blank(from));
    case K::LineEnd: {
      const std::size_t target = v.line_offset(v.line_index(from) + count - 1);
      const std::size_t end = v.line_end(target);
      if (for_operator && end == v.line_start(target)) return ex(end);  // an empty line
      return in(for_operator ? (end > v.line_start(target) ? v.prev_char(end) : end)
                             : v.last_char(target));
    }
    case K::FirstLine:
    case K::LastLine: {
      std::size_t line = m.kind == K::FirstLine ? 0 : v.line_count() - 1;
      if (m.counted) line = std::min(count, v.line_count()) - 1;
      return ln(v.first_non_blank(v.line_offset(line)));
    }
    case K::FindForward:
    case K::FindBackward:
    case K::TillForward:
    case K::TillBackward: {
      const auto q = find_in_line(v, from, m.kind, m.arg, count, false);
      if (!q) return std::nullopt;
      const bool forward = m.kind == K::FindForward || m.kind == K::TillForward;
      return forward ? in(*q) : ex(*q);
    }
    case K::RepeatFind:
    case K::RepeatFindBack: {
      if (!last_char || !last_kind) return std::nullopt;
      K kind = *last_kind;
      if (m.kind == K::RepeatFindBack) {
        kind = kind == K::FindForward    ? K::FindBackward
               : kind == K::FindBackward ? K::FindForward
               : kind == K::TillForward  ? K::TillBackward
                                         : K::TillForward;
      }
      const auto q = find_in_line(v, from, kind, *last_char, count, true);
      if (!q) return std::nullopt;
      const bool forward = kind == K::FindForward || kind == K::TillForward;
      return forward ? in(*q) : ex(*q);
    }
    case K::MatchPair: {
      const auto q = match_pair(v, from);
      if (!q) return std::nullopt;
      return in(*q);
    }
    case K::ParagraphForward:
      return ex(paragraph(v, from, true, count));
    case K::ParagraphBack:
      return ex(paragraph(v, from, false, count));
    case K::SearchNext:
    case K::SearchPrev:
      return std::nullopt;  // answered by the host
  }
  return std::nullopt;
}

OperatorRange line_range(const View& v, std::size_t a, std::size_t b) {
  if (a > b) std::swap(a, b);
  return {{v.line_start(a), v.next_line_start(b)}, true, v.line_start(b)};
}

OperatorRange char_range(const View& v, std::size_t a, std::size_t b) {
  if (a > b) std::swap(a, b);
  return {{a, std::max(v.next_char(b), a)}, false, b};
}

}  // namespace vim
