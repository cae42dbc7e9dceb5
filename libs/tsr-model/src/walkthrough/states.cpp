/*
 * Derives what a walkthrough shows at each state. State 0 comes before the first step and state n
 * follows step n; an empty version id stands for the walkthrough's own text. One half turns steps
 * into timed, labelled cues for the animation timeline. The other classifies the lines of the
 * walkthrough's text for one state, carrying positions between versions through diffs.
 */
#include "tsr_model/walkthrough/states.hpp"

#include <algorithm>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tsr_model::walkthrough {

namespace {

std::string_view cue_word(MarkKind kind) {
  switch (kind) {
    case MarkKind::Highlight: return "highlight";
    case MarkKind::Label: return "label";
    case MarkKind::Arrow: return "arrow";
    case MarkKind::Bracket: return "bracket";
    case MarkKind::Badge: return "badge";
    case MarkKind::Inline: return "note";
    case MarkKind::Strike: return "strike";
  }
  return "highlight";
}

// A token counts when it holds a letter, a digit or an underscore.
bool has_word(std::string_view token) {
  for (std::size_t at = 0; at < token.size();) {
    UChar32 c = 0;
    U8_NEXT(token.data(), at, token.size(), c);
    if (c == '_' || (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0))) {
      return true;
    }
  }
  return false;
}

// Gives the first line whose end reaches the position, or the last line for a position past the
// end. The list must not be empty.
std::uint64_t line_of(const std::vector<textdiff::Range>& lines, std::size_t position) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].end >= position) return i;
  }
  return lines.size() - 1;
}

void add_once(std::vector<std::uint64_t>& list, std::uint64_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

// Follows a range through a diff, first as unchanged text and then as part of a moved block. With
// a move from 10-20 to 40-50, the range 12-15 becomes 42-45. A range that only partly lies in a
// move is not kept.
std::optional<textdiff::Range> kept(const textdiff::Diff& diff, textdiff::Range range) {
  if (const auto same = diff.unchanged(range)) return same;
  for (const auto& [from, to] : diff.moves) {
    if (from.start <= range.start && range.end <= from.end) {
      return textdiff::Range{range.start - from.start + to.start, range.end - from.start + to.start};
    }
  }
  return std::nullopt;
}

std::vector<anim::CodeCue> cues(const Walkthrough& w) {
  const auto versions = w.state_versions();
  // The outer optional is empty when there is no such state; the inner one is empty when the state
  // shows the walkthrough's own text.
  const auto entry = [&](std::uint64_t at) -> std::optional<std::optional<std::uint64_t>> {
    if (at >= versions.size()) return std::nullopt;
    return versions[static_cast<std::size_t>(at)];
  };
  std::vector<anim::CodeCue> out;
  for (std::size_t i = 0; i < w.steps.size(); ++i) {
    const CodeStep& s = w.steps[i];
    const std::uint64_t n = s.number;
    std::vector<std::string_view> parts;
    const auto before = n == 0 ? std::nullopt : entry(n - 1);
    const auto after = entry(n);
    // A state that cannot be found counts as an edit.
    if (!before || !after || *before != *after) parts.push_back("edit");
    if (s.focus) parts.push_back("focus");
    float longest = std::max(s.duration.value_or(0.7f), s.motion.duration);
    // Steps are numbered from 1, so the step before number n sits at index n - 2. Testing n first
    // keeps the unsigned subtraction from wrapping.
    const bool has_previous = n >= 2 && n - 2 < w.steps.size();
    const std::uint64_t previous_id = has_previous ? w.steps[static_cast<std::size_t>(n - 2)].id : 0;
    for (const Mark& m : w.marks) {
      const bool enters = m.from == s.id;
      // A mark that lasts until a step is still shown there and leaves during the next one, so its
      // exit time belongs to this cue.
      const bool leaves = m.until.kind == Until::Step && has_previous && m.until.step == previous_id;
      if (enters) {
        const std::string_view word = cue_word(m.kind);
        if (std::find(parts.begin(), parts.end(), word) == parts.end()) parts.push_back(word);
      }
      // The cue must last as long as its slowest mark. A mark with delay 0.5 and duration 1 needs
      // 1.5, more than the default 0.7.
      if (enters || leaves) longest = std::max(longest, m.delay + (m.duration > 0 ? m.duration : s.motion.duration));
    }
    std::string label = "Code " + std::to_string(n);
    // Two parts are spelled out and the rest counted: edit, focus, arrow and badge on step 3 give
    // "Code 3 · edit · focus +2".
    for (std::size_t p = 0; p < parts.size() && p < 2; ++p) label += " \u00b7 " + std::string(parts[p]);
    if (parts.size() > 2) label += " +" + std::to_string(parts.size() - 2);
    out.push_back({std::move(label), w.element, s.id, 0.0f, s.delay + longest, s.trigger});
  }
  return out;
}

LineStates line_states(const Walkthrough& w, std::uint64_t state) {
  // A state past the end is treated as the last one.
  const std::uint64_t s = std::min<std::uint64_t>(state, w.steps.size());
  const auto sv = w.state_versions();
  const auto cur = sv[static_cast<std::size_t>(s)];
  const auto prev = s > 0 ? sv[static_cast<std::size_t>(s - 1)] : std::nullopt;
  Resolver resolver(w);
  const std::string& code = w.text;
  const auto tokens = textdiff::tokens(code);
  const auto lines = textdiff::line_ranges(code);
  LineStates out;

  // The two diffs are chained: d1 takes a token from the final text to the current version, and d2
  // takes that image on to the previous version. When the current version is the final text, d1 is
  // null and tokens map to themselves.
  const textdiff::Diff* d1 = cur ? &resolver.diff(std::nullopt, cur) : nullptr;
  const textdiff::Diff* d2 = s > 0 ? &resolver.diff(cur, prev) : nullptr;
  std::size_t t = 0;
  for (const textdiff::Range& line : lines) {
    std::vector<textdiff::Range> own;
    // The token index runs on across lines, so the tokens are walked once. A token that spans a
    // line end is consumed by a later line and dropped there.
    while (t < tokens.size() && tokens[t].end <= line.end) {
      const textdiff::Range tok = tokens[t++];
      if (tok.start >= line.start && !textdiff::trim(std::string_view(code).substr(tok.start, tok.size())).empty()) {
        own.push_back(tok);
      }
    }
    // Blank lines get no entry, so positions in out.lines do not match line numbers.
    if (own.empty()) continue;
    std::vector<textdiff::Range> counted;
    for (const auto& tok : own) {
      if (has_word(std::string_view(code).substr(tok.start, tok.size()))) counted.push_back(tok);
    }
    // Punctuation is ignored when the line has words, but a line such as "});" has nothing else to
    // go by.
    if (counted.empty()) counted = own;
    std::size_t mapped = 0;
    bool changed = false;
    for (const auto& tok : counted) {
      const auto image = d1 ? kept(*d1, tok) : std::optional(tok);
      if (!image) continue;
      ++mapped;
      if (d2 && !kept(*d2, *image)) changed = true;
    }
    LineStage stage = LineStage::Shown;
    // With four counted tokens, none mapped means Later and three mean Partly, even if some are
    // new. All four mean New if one was absent from the previous state, otherwise Shown.
    if (mapped == 0) {
      stage = LineStage::Later;
    } else if (mapped < counted.size()) {
      stage = LineStage::Partly;
    } else if (s > 0 && changed) {
      stage = LineStage::New;
    }
    out.lines.push_back({{own.front().start, own.back().end}, stage});
  }

  if (s > 0) {
    const textdiff::Diff& da = resolver.diff(prev, cur);
    const std::string& previous = w.text_of(prev);
    for (const textdiff::Op& op : da.ops) {
      if (op.tag != textdiff::Tag::Delete) continue;
      if (textdiff::trim(std::string_view(previous).substr(op.old_range.start, op.old_range.size())).empty()) continue;
      const bool moved = std::any_of(da.moves.begin(), da.moves.end(), [&](const auto& move) {
        return move.first.start <= op.old_range.start && op.old_range.end <= move.first.end;
      });
      // Text that moved as a block still exists, so it is not reported as removed.
      if (moved) continue;
      // The place of the deletion is carried from the previous version to the current one, then to
      // the final text, whose line numbers the result uses. An offset that cannot be mapped falls
      // back to 0.
      std::size_t p = da.map_offset(op.old_range.start, true).value_or(0);
      if (cur) p = resolver.diff(cur, std::nullopt).map_offset(p, true).value_or(0);
      add_once(out.removed, line_of(lines, p));
    }
  }
  for (const Mark& m : w.marks) {
    // The first and last states are both inclusive.
    const auto [first, last] = w.mark_states(m);
    if (!m.at || s < first || s > last) continue;
    if (const auto found = resolver.resolve(*m.at, std::nullopt)) add_once(out.marked, line_of(lines, found->start));
  }
  if (s > 0) {
    const CodeStep& step = w.steps[static_cast<std::size_t>(s - 1)];
    if (step.focus) out.focus = resolver.resolve(*step.focus, std::nullopt);
  }
  return out;
}

}  // namespace tsr_model::walkthrough
