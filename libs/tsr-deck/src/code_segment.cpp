// Token runs across the code texts of a walkthrough or chain, and the
// inline Markdown of mark labels.
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "deck_model/hash.hpp"
#include "text.hpp"
#include "tsr_deck/code_panel.hpp"
#include "tsr_model/textdiff.hpp"

namespace tsr_deck::layout::code {

// Each index starts as its own parent, so before any join every element is a set of one.
Uf::Uf(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }

// The first loop climbs to the root, the second points each node passed on the way straight at it.
// This changes only the parents, not the sets, and keeps later lookups short.
std::size_t Uf::find(std::size_t i) {
  std::size_t root = i;
  while (parent[root] != root) root = parent[root];
  while (parent[i] != root) {
    const auto next = parent[i];
    parent[i] = root;
    i = next;
  }
  return root;
}

// The smaller root wins, so a set's root is its smallest index whatever the order of the joins.
// Joining 5 with 3 and then 5 with 1 leaves 1 as the root of all three.
void Uf::join(std::size_t a, std::size_t b) {
  a = find(a);
  b = find(b);
  if (a == b) return;
  if (a < b) {
    parent[b] = a;
  } else {
    parent[a] = b;
  }
}

// Works in four stages: split each text into tokens, join tokens that match between neighbouring
// texts into classes, glue classes that move together into runs, and name each run. Texts that are
// not neighbours are linked only through the texts between them.
Seg segment(std::span<const std::string> texts) {
  Seg seg;
  const std::size_t n = texts.size();
  seg.tokens.resize(n);
  // Gives every token one number across all texts: token k of text t is base[t] + k. With 3 and 2
  // tokens, base is {0, 3, 5}, so token 1 of text 1 is number 4, and base[n] is the total.
  std::vector<std::size_t> base(n + 1, 0);
  for (std::size_t t = 0; t < n; ++t) {
    const std::string_view text = texts[t];
    std::size_t line_start = 0, line = 0;
    while (true) {
      const auto feed = text.find('\n', line_start);
      const auto end = feed == std::string_view::npos ? text.size() : feed;
      const auto piece = text.substr(line_start, end - line_start);
      // The tokenizer sees one line at a time, so its offsets are shifted by line_start to index
      // the whole text. White space tokens are dropped here and survive only as the gaps compared
      // further down.
      for (const auto& token : tsr_model::textdiff::tokens(piece)) {
        if (text::trim(piece.substr(token.start, token.size())).empty()) continue;
        seg.tokens[t].push_back({line, {token.start + line_start, token.end + line_start}});
      }
      if (feed == std::string_view::npos) break;
      line_start = feed + 1;
      ++line;
    }
    base[t + 1] = base[t] + seg.tokens[t].size();
  }

  Uf uf(base[n]);
  // Remembers the diff of each pair of texts, so a walkthrough that switches back and forth runs
  // it once per pair. The keys are views into texts, which outlives this map.
  std::map<std::pair<std::string_view, std::string_view>,
           std::vector<std::pair<tsr_model::textdiff::Range, tsr_model::textdiff::Range>>>
      matches;
  for (std::size_t a = 0; a + 1 < n; ++a) {
    const std::size_t b = a + 1;
    const auto& ta = seg.tokens[a];
    const auto& tb = seg.tokens[b];
    // Equal texts split into equal tokens, so token k pairs with token k and no diff is needed.
    if (texts[a] == texts[b]) {
      for (std::size_t k = 0; k < ta.size() && k < tb.size(); ++k)
        uf.join(base[a] + k, base[b] + k);
      continue;
    }
    const std::pair<std::string_view, std::string_view> key{texts[a], texts[b]};
    auto found = matches.find(key);
    if (found == matches.end()) {
      found = matches.emplace(key, tsr_model::textdiff::diff(texts[a], texts[b]).matches()).first;
    }
    std::map<std::size_t, std::size_t> starts_b;
    for (std::size_t k = 0; k < tb.size(); ++k) starts_b.emplace(tb[k].range.first, k);
    for (const auto& [in_a, in_b] : found->second) {
      // Finds the first token that starts inside the matched range. The binary search relies on
      // the tokens of a text being in ascending order of start.
      auto it = std::ranges::lower_bound(ta, in_a.start, {},
                                         [](const SegToken& t) { return t.range.first; });
      for (; it != ta.end() && it->range.first < in_a.end; ++it) {
        // A token that sticks out past the match is only partly unchanged, so it is not joined.
        if (it->range.second > in_a.end) continue;
        // Moves the token's start by the shift between the two ranges: for a match at 10 in one
        // text and 14 in the other, a token at 12 maps to 16.
        const std::size_t mapped = in_b.start + it->range.first - in_a.start;
        const auto hit = starts_b.find(mapped);
        if (hit == starts_b.end()) continue;
        const auto& other = tb[hit->second];
        // The start alone is not enough: "foo" and "foobar" can begin at mapped positions, yet
        // they are different tokens.
        if (other.range.second - other.range.first != it->range.second - it->range.first) continue;
        uf.join(base[a] + static_cast<std::size_t>(it - ta.begin()), base[b] + hit->second);
      }
    }
  }

  // Numbers the classes in order of first appearance, text by text. Entry t of a class holds the
  // token's index in text t and stays empty where that text lacks the token.
  std::map<std::size_t, std::size_t> class_of_root;
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t k = 0; k < seg.tokens[t].size(); ++k) {
      const auto root = uf.find(base[t] + k);
      auto [it, fresh] = class_of_root.try_emplace(root, seg.classes.size());
      if (fresh) seg.classes.emplace_back(n);
      seg.classes[it->second][t] = k;
    }
  }

  // Tells whether class c may extend a run that ends in class p. Both must occur in exactly the
  // same texts, and in each of them c must come directly after p on the same line, with the same
  // gap everywhere.
  const auto fits = [&](std::size_t p, std::size_t c) {
    std::optional<std::string_view> between;
    for (std::size_t t = 0; t < n; ++t) {
      const auto& ip = seg.classes[p][t];
      const auto& ic = seg.classes[c][t];
      if (ip.has_value() != ic.has_value()) return false;
      if (!ip) continue;
      if (*ic != *ip + 1) return false;
      const auto& tp = seg.tokens[t][*ip];
      const auto& tc = seg.tokens[t][*ic];
      if (tp.line != tc.line) return false;
      const auto gap =
          std::string_view(texts[t]).substr(tp.range.second, tc.range.first - tp.range.second);
      // A changed gap splits the run: if one text has "a = b" and the next "a  = b", a run across
      // the wider gap could not move as one piece.
      if (between && *between != gap) return false;
      between = gap;
    }
    return true;
  };
  for (std::size_t c = 0; c < seg.classes.size(); ++c) {
    if (!seg.runs.empty() && fits(seg.runs.back().second, c)) {
      seg.runs.back().second = c;
    } else {
      seg.runs.emplace_back(c, c);
    }
  }

  std::map<std::string, std::size_t> seen;
  for (const auto& [first, last] : seg.runs) {
    std::string text;
    // Takes the wording from the last text that holds the run. Testing t before decrementing it
    // lets the unsigned index count down to 0 and copes with no texts at all.
    for (std::size_t t = n; t-- > 0;) {
      const auto& a = seg.classes[first][t];
      const auto& b = seg.classes[last][t];
      if (!a || !b) continue;
      const auto start = seg.tokens[t][*a].range.first;
      const auto end = seg.tokens[t][*b].range.second;
      text = texts[t].substr(start, end - start);
      break;
    }
    const auto id = static_cast<std::uint64_t>(deck_model::hash::stable_id(text));
    // Sixteen hex digits for 64 bits plus the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(id));
    // Runs with the same wording share a hash, so the count tells them apart: the first ends in
    // -0, the second in -1.
    const auto count = seen[text]++;
    seg.names.push_back("code-run-" + std::string(hex) + "-" + std::to_string(count));
  }
  return seg;
}

namespace marks {

// Each round takes the closed pair that opens first, emits the plain text before it and the
// content inside, then goes on after the closing mark. Content is not scanned again, so "`a*b*`"
// is code reading a*b*, and a mark without a partner stays as plain text.
std::vector<Inline> inline_markdown(std::string_view text) {
  struct Delimiter {
    std::string_view mark;
    InlineKind kind;
  };
  static constexpr Delimiter kDelimiters[] = {{"`", InlineKind::Code},
                                              {"**", InlineKind::Bold},
                                              {"*", InlineKind::Italic},
                                              {"_", InlineKind::Italic}};
  std::vector<Inline> out;
  // Joins neighbours of the same kind: "*a**b*" gives one italic piece "ab", not two.
  const auto add = [&](InlineKind kind, std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty() && out.back().kind == kind) {
      out.back().text += piece;
    } else {
      out.push_back({kind, std::string(piece)});
    }
  };
  while (!text.empty()) {
    const Delimiter* best = nullptr;
    std::size_t open = 0, close = 0;
    for (const auto& d : kDelimiters) {
      const auto o = text.find(d.mark);
      if (o == std::string_view::npos) continue;
      const auto c = text.find(d.mark, o + d.mark.size());
      // Skips marks with no partner or nothing between them. In "**b**" the single star finds its
      // partner right beside it and drops out, which leaves the pair to bold.
      if (c == std::string_view::npos || c == o + d.mark.size()) continue;
      if (!best || o < open || (o == open && d.mark.size() > best->mark.size())) {
        best = &d;
        open = o;
        close = c;
      }
    }
    if (!best) {
      add(InlineKind::Plain, text);
      break;
    }
    add(InlineKind::Plain, text.substr(0, open));
    add(best->kind, text.substr(open + best->mark.size(), close - open - best->mark.size()));
    text.remove_prefix(close + best->mark.size());
  }
  return out;
}

// Turns the inline pieces of a label into styled runs, each starting from a fresh copy of the base
// style, so one piece's italic or weight does not leak into the next.
deck_model::TextBlock label_block(std::string_view code_family, std::string_view text,
                                  const deck_model::TextStyle& style, bool hand) {
  auto base = style;
  if (hand) {
    base.family = "Bradley Hand, Noteworthy, Segoe Print, Comic Sans MS, cursive";
    // Code pieces are scaled from this enlarged size: a 20 unit hand label becomes 23.6, and its
    // code about 21.7.
    base.size *= 1.18F;
    base.weight = 400.0F;
  }
  deck_model::TextBlock block;
  block.line_height = 1.2F;
  for (const auto& span : inline_markdown(text)) {
    auto s = base;
    switch (span.kind) {
      case InlineKind::Plain:
        break;
      case InlineKind::Italic:
        s.italic = true;
        break;
      case InlineKind::Bold:
        s.weight = 700.0F;
        break;
      case InlineKind::Code:
        s.family = std::string(code_family);
        s.size = 0.92F * base.size;
        s.weight = 400.0F;
        break;
    }
    block.runs.push_back({span.text, std::move(s)});
  }
  // An empty label still gets one empty run, so the block keeps a style.
  if (block.runs.empty()) block.runs.push_back({"", base});
  return block;
}

}  // namespace marks

}  // namespace tsr_deck::layout::code
