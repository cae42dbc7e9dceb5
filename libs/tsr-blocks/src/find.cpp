#include "tsr_blocks/find.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "text.hpp"
#include "tsr_blocks/editor.hpp"

namespace tsr_blocks::find {

namespace {

// The character at a byte offset and the offset after it; a malformed byte
// reads as U+FFFD and is one byte long.
std::pair<UChar32, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto i = static_cast<int32_t>(at);
  UChar32 c;
  U8_NEXT(bytes, i, static_cast<int32_t>(text.size()), c);
  if (c < 0) c = 0xFFFD;
  return {c, static_cast<std::size_t>(i)};
}

// The full lower-case mapping of one character on its own (no context, no
// locale): one character or several, as capital I with a dot above gives
// two.
void lower_case(UChar32 c, std::u32string& out) {
  if (c < 0x80) {
    out += static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  UChar source[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(source, length, c);
  UChar mapped[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strToLower(mapped, 16, source, length, "", &status);
  if (U_FAILURE(status) || n > 16) {
    out += static_cast<char32_t>(u_tolower(c));
    return;
  }
  for (int32_t i = 0; i < n;) {
    UChar32 m;
    U16_NEXT(mapped, i, n, m);
    out += static_cast<char32_t>(m);
  }
}

bool is_word_char(UChar32 c) {
  return c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool has_word_char(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, next] = decode(text, at);
    if (is_word_char(c)) return true;
    at = next;
  }
  return false;
}

struct Query {
  std::u32string chars;
  bool first_is_word = false;
  bool last_is_word = false;
  bool match_case = false;
  bool whole_words = false;
};

// The end of a match of the query at h, if the piece has one there.
std::optional<std::size_t> match_at(std::string_view piece, std::size_t h, const Query& q,
                                    std::u32string& scratch) {
  std::size_t used = 0;
  std::size_t at = h;
  while (used < q.chars.size()) {
    if (at >= piece.size()) return std::nullopt;
    const auto [c, next] = decode(piece, at);
    if (q.match_case) {
      if (static_cast<char32_t>(c) != q.chars[used]) return std::nullopt;
      ++used;
    } else {
      scratch.clear();
      lower_case(c, scratch);
      for (char32_t m : scratch) {
        if (used >= q.chars.size() || m != q.chars[used]) return std::nullopt;
        ++used;
      }
    }
    at = next;
  }
  return at;
}

void find_in_piece(std::string_view piece, std::size_t shift, const Query& q,
                   std::vector<ByteRange>& out) {
  if (piece.empty()) return;
  const std::vector<std::size_t> bounds = text::grapheme_boundaries(piece);
  std::u32string scratch;
  std::size_t last_end = 0;
  // The start of a piece counts as preceded by a non-word character.
  bool previous_has_word = false;
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    const std::size_t h = bounds[k];
    if (h >= last_end) {
      if (auto end = match_at(piece, h, q, scratch)) {
        bool counts = std::binary_search(bounds.begin(), bounds.end(), *end);
        if (counts && q.whole_words) {
          if (q.first_is_word && previous_has_word) counts = false;
          if (q.last_is_word && *end < piece.size() && is_word_char(decode(piece, *end).first)) {
            counts = false;
          }
        }
        if (counts) {
          out.push_back({h + shift, *end + shift});
          last_end = *end;
        }
      }
    }
    previous_has_word = has_word_char(piece.substr(h, bounds[k + 1] - h));
  }
}

}  // namespace

std::vector<ByteRange> find_in(std::string_view text, std::string_view query, Options options) {
  std::vector<ByteRange> out;
  Query q;
  q.match_case = options.match_case;
  q.whole_words = options.whole_words;
  for (std::size_t at = 0; at < query.size();) {
    const auto [c, next] = decode(query, at);
    if (options.match_case) {
      q.chars += static_cast<char32_t>(c);
    } else {
      lower_case(c, q.chars);
    }
    at = next;
  }
  if (q.chars.empty()) return out;
  q.first_is_word = is_word_char(static_cast<UChar32>(q.chars.front()));
  q.last_is_word = is_word_char(static_cast<UChar32>(q.chars.back()));
  // Pieces between placeholders are searched on their own, so no match
  // reaches into an embed.
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(kPlaceholder, from);
    const std::size_t end = at == std::string_view::npos ? text.size() : at;
    find_in_piece(text.substr(from, end - from), from, q, out);
    if (at == std::string_view::npos) break;
    from = at + kPlaceholder.size();
  }
  return out;
}

std::vector<Match> find_all(std::span<const Block> blocks, std::string_view query,
                            Options options) {
  std::vector<Match> out;
  if (query.empty() || query.find(kPlaceholder) != std::string_view::npos) return out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (const ByteRange& r : find_in(blocks[i].text, query, options)) out.push_back({i, r});
  }
  return out;
}

std::optional<std::size_t> step(std::span<const Match> matches, Position position,
                                Direction direction) {
  if (matches.empty()) return std::nullopt;
  const auto before = std::partition_point(matches.begin(), matches.end(),
                                           [&](const Match& m) { return m.start() < position; });
  const auto k = static_cast<std::size_t>(before - matches.begin());
  if (direction == Direction::Forward) return k % matches.size();
  return (k == 0 ? matches.size() : k) - 1;
}

}  // namespace tsr_blocks::find

namespace tsr_blocks {

std::vector<find::Match> Editor::find_all(std::string_view query, find::Options options) const {
  const std::size_t first = std::min(first_editable_block(), blocks_.size());
  auto matches = find::find_all(std::span<const Block>(blocks_).subspan(first), query, options);
  for (find::Match& m : matches) m.block += first;
  return matches;
}

std::size_t Editor::replace_matches(std::span<const find::Match> matches,
                                    std::string_view replacement) {
  // Stale matches from an older search are skipped silently.
  std::vector<find::Match> kept;
  for (const find::Match& m : matches) {
    if (m.block < first_editable_block() || m.block >= blocks_.size()) continue;
    const Block& b = blocks_[m.block];
    const auto [start, end] = m.range;
    if (!(start < end && end <= b.text.size()) || !b.is_char_boundary(start) ||
        !b.is_char_boundary(end) ||
        std::string_view(b.text).substr(start, end - start).find(kPlaceholder) !=
            std::string_view::npos ||
        b.snap_offset(start, Direction::Backward) != start ||
        b.snap_offset(end, Direction::Backward) != end) {
      continue;
    }
    kept.push_back(m);
  }
  // Replacing from the last match backwards keeps the earlier offsets valid
  // only when the matches are ordered and apart.
  std::sort(kept.begin(), kept.end(), [](const find::Match& a, const find::Match& b) {
    return std::pair(a.start(), a.end()) < std::pair(b.start(), b.end());
  });
  std::vector<find::Match> apart;
  for (const find::Match& m : kept) {
    if (!apart.empty() && m.start() < apart.back().end()) continue;
    apart.push_back(m);
  }
  if (apart.empty()) return 0;

  end_undo_group();
  begin_undo_group();
  for (auto m = apart.rbegin(); m != apart.rend(); ++m) {
    replace_text_at(m->start(), m->end(), replacement, std::nullopt, Split::On);
  }
  if (replacement.find('\n') == std::string_view::npos) {
    const find::Match& last = apart.back();
    std::ptrdiff_t growth = 0;
    for (std::size_t i = 0; i + 1 < apart.size(); ++i) {
      if (apart[i].block != last.block) continue;
      growth += static_cast<std::ptrdiff_t>(replacement.size()) -
                static_cast<std::ptrdiff_t>(apart[i].range.end - apart[i].range.start);
    }
    const auto offset = static_cast<std::ptrdiff_t>(last.range.start + replacement.size()) + growth;
    move_cursor(last.block, static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)), false);
  }
  end_undo_group();
  return apart.size();
}

}  // namespace tsr_blocks
