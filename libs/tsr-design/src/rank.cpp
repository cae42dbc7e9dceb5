/*
 * Filters and orders form choices by how well their text matches a typed query. The query is
 * normalized once, then each label and subtitle is normalized and scored against it, and the
 * better of the two scores decides a choice's place. The returned pointers point into the caller's
 * groups, so the groups must outlive the result and stay unmodified.
 */
#include "tsr_design/rank.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace tsr_design::rank {

namespace {

// The code point at byte `i` and the byte after it.
std::pair<UChar32, std::size_t> next_cp(std::string_view s, std::size_t i) {
  UChar32 c = 0;
  std::int32_t at = static_cast<std::int32_t>(i);
  // U8_NEXT moves `at` past the sequence it reads and leaves `c` negative when the bytes are
  // ill-formed, which is why space() tests the sign first.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), at, static_cast<std::int32_t>(s.size()), c);
  return {c, static_cast<std::size_t>(at)};
}

bool space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

std::string_view trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size()) {
    const auto [c, n] = next_cp(s, a);
    if (!space(c)) break;
    a = n;
  }
  // `end` moves only past non-white-space, so inner gaps stay and an all-white text gives an empty
  // view.
  std::size_t b = a, end = a;
  while (b < s.size()) {
    const auto [c, n] = next_cp(s, b);
    if (!space(c)) end = n;
    b = n;
  }
  return s.substr(a, end - a);
}

// Words: maximal runs of non-white-space.
bool word_prefix(std::string_view text, std::string_view q) {
  bool at_start = true;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, n] = next_cp(text, i);
    if (space(c)) {
      at_start = true;
    } else {
      if (at_start && text.substr(i).starts_with(q)) return true;
      at_start = false;
    }
    i = n;
  }
  return false;
}

// Each character is searched for after the previous hit, so a repeated one needs its own
// occurrence: "aa" does not match "a b".
bool in_order(std::string_view text, std::string_view q) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < q.size();) {
    const auto [c, n] = next_cp(q, i);
    const std::string_view ch = q.substr(i, n - i);
    i = n;
    if (space(c)) continue;
    const auto found = text.find(ch, pos);
    if (found == std::string_view::npos) return false;
    pos = found + ch.size();
  }
  return true;
}

}  // namespace

std::string normalized(std::string_view text) {
  const std::string_view t = trim(text);
  std::string kept;
  kept.reserve(t.size());
  for (char c : t)
    if (c != '-' && c != '.' && c != '_') kept.push_back(c);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(kept.data(), static_cast<std::int32_t>(kept.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// `q` must already be normalized; only `text` is normalized here. The tests run from strictest to
// loosest: for "new file", the query "fi" scores 4, "le" 3 and "nfl" 1.
std::optional<std::uint8_t> match_score(std::string_view text, std::string_view q, bool boost) {
  const std::string t = normalized(text);
  if (t == q) return boost ? 8 : 6;
  if (std::string_view(t).starts_with(q)) return boost ? 7 : 5;
  if (word_prefix(t, q)) return 4;
  if (t.find(q) != std::string::npos) return 3;
  if (in_order(t, q)) return 1;
  return std::nullopt;
}

std::vector<const form::spec::Choice*> ranked(const std::vector<form::spec::ChoiceGroup>& groups,
                                              std::string_view query) {
  const std::string q = normalized(query);
  std::vector<std::pair<std::uint8_t, const form::spec::Choice*>> kept;
  std::vector<std::string_view> seen;
  for (const auto& g : groups) {
    for (const auto& c : g.choices) {
      const auto a = match_score(c.label, q, true), b = match_score(c.subtitle, q, false);
      if (!a && !b) continue;
      // Among matching choices with the same value the first is kept, even if a later one would
      // score higher.
      if (std::ranges::find(seen, std::string_view(c.value)) != seen.end()) continue;
      seen.push_back(c.value);
      kept.emplace_back(std::max(a.value_or(0), b.value_or(0)), &c);
    }
  }
  std::ranges::stable_sort(kept, [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<const form::spec::Choice*> out;
  out.reserve(kept.size());
  for (const auto& [s, c] : kept) out.push_back(c);
  return out;
}

}  // namespace tsr_design::rank
