// Operators over a resolved range: delete, change, yank, indent and the
// case operators, and the ranges pending operators cover.
#include <algorithm>
#include <string>

#include "internal.hpp"
#include "vim/engine.hpp"

namespace vim {
namespace detail {

// Turns a pending operator into the range it covers, or nothing when there is nothing to act on.
// Lines, text objects and selections return from their own branches. Only motions get past the
// switch, and they go through the cw rule, then motion_target, then the forced motion type.
std::optional<OperatorRange> resolve(const PendingOperator& p, const View& v, std::size_t cursor,
                                     std::optional<char32_t> last_char,
                                     std::optional<MotionKind> last_kind) {
  switch (p.over) {
    case PendingOperator::Over::Lines: {
      const std::size_t line = v.line_index(cursor) + std::max<std::size_t>(p.count, 1) - 1;
      return line_range(v, cursor, v.line_offset(std::min(line, v.line_count() - 1)));
    }
    case PendingOperator::Over::Object:
      return text_object(v, cursor, p.object, p.count);
    case PendingOperator::Over::Visual: {
      if (!p.visual) return std::nullopt;
      if (p.visual->kind == VisualKind::Line) return line_range(v, p.visual->anchor, p.visual->cursor);
      return char_range(v, p.visual->anchor, p.visual->cursor);
    }
    case PendingOperator::Over::Motion: break;
  }
  Motion m = p.motion;
  const bool blank = detail::is_space(v.char_at(cursor)) || cursor >= v.size();
  // cw and cW on a word change to its end, as ce and cE do.
  if (p.op == Operator::Change && !blank &&
      (m.kind == MotionKind::WordForward || m.kind == MotionKind::BigWordForward)) {
    const bool big = m.kind == MotionKind::BigWordForward;
    std::size_t q = cursor;
    for (std::size_t n = 0; n < std::max<std::size_t>(p.count, 1); ++n) {
      // From the last character of a word, the end is that character.
      const std::size_t next = v.next_char(q);
      // Only the first step may stay in place. Later steps start from the end already reached, so
      // staying there again would use up the count without advancing.
      const bool at_end = n == 0 && (next >= v.size() || detail::char_class(v.char_at(next), big) !=
                                                             detail::char_class(v.char_at(q), big));
      if (at_end) continue;
      const auto t = motion_target(v, q, Motion{big ? MotionKind::BigWordEnd : MotionKind::WordEnd},
                                   1, true);
      // A step with no target keeps what was covered so far, so a count larger than the words left
      // still changes up to the last end reached.
      if (!t) break;
      q = t->offset;
    }
    return char_range(v, cursor, q);
  }
  const auto target = motion_target(v, cursor, m, p.count, true, last_char, last_kind);
  if (!target) return std::nullopt;
  MotionType type = target->type;
  if (p.force == Force::Linewise) {
    type = MotionType::Linewise;
  } else if (p.force == Force::Charwise) {
    // Forcing charwise swaps inclusive and exclusive. A linewise motion becomes exclusive, so it
    // stops short of the character at its target.
    type = type == MotionType::Linewise   ? MotionType::Exclusive
           : type == MotionType::Inclusive ? MotionType::Exclusive
                                           : MotionType::Inclusive;
  }
  // The target may lie before the cursor, and the ranges below need their start first.
  const std::size_t a = std::min(cursor, target->offset);
  const std::size_t b = std::max(cursor, target->offset);
  if (type == MotionType::Linewise) return line_range(v, a, b);
  if (type == MotionType::Inclusive) return char_range(v, a, b);
  // An exclusive motion that did not move covers no bytes, so the operator has no range.
  if (a == b) return std::nullopt;
  // The end lies outside the range, so the last character covered is the one before it.
  return OperatorRange{{a, b}, false, v.prev_char(b)};
}

}  // namespace detail

std::optional<OperatorRange> operator_range(const PendingOperator& pending, const View& view) {
  // No earlier find is passed on, so the result depends on the pending operator and the view
  // alone.
  return detail::resolve(pending, view, view.cursor, std::nullopt, std::nullopt);
}

namespace {


// The ranges of a block selection, one per line: the columns between the
// anchor's and the cursor's, clipped to each line.
std::vector<Range> block_ranges(const View& v, const Visual& visual) {
  const std::size_t top = std::min(v.line_index(visual.anchor), v.line_index(visual.cursor));
  const std::size_t bottom = std::max(v.line_index(visual.anchor), v.line_index(visual.cursor));
  const std::size_t c1 = std::min(v.column(visual.anchor), v.column(visual.cursor));
  const std::size_t c2 = std::max(v.column(visual.anchor), v.column(visual.cursor));
  std::vector<Range> out;
  for (std::size_t line = top; line <= bottom; ++line) {
    const std::size_t start = v.line_offset(line);
    const std::size_t a = v.at_column(start, c1);
    // Ends are exclusive, hence the extra column: columns 2 to 4 run from at_column 2 up to
    // at_column 5. On a line of one character both calls stop at the line's end and give an empty
    // piece, which keeps one piece per line.
    const std::size_t b = v.at_column(start, c2 + 1);
    out.push_back({a, b});
  }
  return out;
}

}  // namespace

// Carries out an operator on a range that is already resolved. It collects the affected text,
// records the operation in outstanding_, and returns the outcome that moves the cursor, asks for
// an indent or makes an edit. Yank writes its register here; delete and change only put the text
// into the outstanding record.
Outcome Engine::apply_operator(const View& v, const PendingOperator& pending,
                               const OperatorRange& range, char32_t reg, bool from_visual) {
  // Read before the switch to normal mode below, so that the record holds the mode the operator
  // started in.
  const Mode before = mode_;
  const std::size_t s = range.range.start;
  const std::size_t e = std::min(range.range.end, v.size());
  const bool block = pending.visual && pending.visual->kind == VisualKind::Block;
  std::vector<Range> pieces;
  if (block) pieces = block_ranges(v, *pending.visual);
  else pieces.push_back({s, e});
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += '\n';
    text += v.text.substr(pieces[i].start, pieces[i].end - pieces[i].start);
  }
  // The last line of the text may have no line feed, yet linewise register text must end with one.
  if (range.linewise && (text.empty() || text.back() != '\n')) text += '\n';
  if (from_visual) mode_ = Mode::Normal;
  visual_anchor_.reset();

  Outstanding out;
  out.pending = pending;
  out.mode_before = before;
  out.cursor_before = v.cursor;
  out.reg = reg;
  out.linewise = range.linewise;

  switch (pending.op) {
    case Operator::Yank: {
      registers_.yank(reg, text, range.linewise);
      std::size_t to = s;
      if (block) to = pieces.front().start;
      // Yanking lines downwards from the cursor's line leaves the cursor where it is. When the
      // range starts on an earlier line, the cursor moves to the start of the range.
      if (range.linewise && !from_visual && v.line_start(v.cursor) == s) to = v.cursor;
      outstanding_ = out;
      return cursor(v, v.normal_cursor(to), std::nullopt);
    }
    case Operator::Indent:
    case Operator::Outdent: {
      const OperatorRange lines = line_range(v, s, range.last);
      outstanding_ = out;
      // Outside visual mode the count has already gone into the range, so it must not be applied a
      // second time here.
      const std::size_t count = from_visual ? pending.count : 1;
      return request(v, IndentLines{lines.range, pending.op == Operator::Outdent, count});
    }
    case Operator::Lower:
    case Operator::Upper:
    case Operator::Toggle: {
      const CaseMode mode = pending.op == Operator::Lower   ? CaseMode::Lower
                            : pending.op == Operator::Upper ? CaseMode::Upper
                                                            : CaseMode::Toggle;
      Edit ed;
      for (const Range& piece : pieces) {
        Range r = piece;
        // A linewise piece is cut at the end of its last line, which leaves the final line feed
        // out of the replacement.
        if (range.linewise) r.end = std::max(r.start, v.line_end(range.last));
        ed.replacements.push_back({r, map_case(v.text.substr(r.start, r.end - r.start), mode)});
      }
      ed.action = mode == CaseMode::Lower   ? Action::Lower
                  : mode == CaseMode::Upper ? Action::Upper
                                            : Action::ToggleCase;
      ed.cursor = range.linewise && !from_visual ? v.cursor : (block ? pieces.front().start : s);
      outstanding_ = out;
      return edit(v, std::move(ed));
    }
    case Operator::Delete:
    case Operator::Change: break;
  }

  Edit ed;
  ed.register_name = reg;
  out.delete_register = reg;
  out.register_text = text;
  if (pending.op == Operator::Delete) {
    ed.action = Action::Delete;
    for (const Range& piece : pieces) ed.replacements.push_back({piece, ""});
    // Deleting the last lines takes the line feed before them.
    if (range.linewise && e == v.size() && (e == 0 || v.text[e - 1] != '\n') && s > 0) {
      // In "a\nb", deleting the second line starts with s = 2 and e = 3. Moving the start to 1
      // leaves "a" instead of "a" and an empty line. The register text was taken earlier and stays
      // "b\n".
      ed.replacements.front().range.start = s - 1;
    }
    // The cursor has to be valid in the text after the edit, so it is worked out on a patched
    // copy. If the start was moved back over a line feed, it now sits at the end of the previous
    // line, and the cursor goes to that line's first non-blank.
    const detail::Patched next(v, ed.replacements);
    const std::size_t at = ed.replacements.front().range.start;
    ed.cursor = range.linewise ? next.first_non_blank(at == s ? at : next.line_start(at))
                               : next.normal_cursor(at);
    outstanding_ = out;
    return edit(v, std::move(ed));
  }
  // Change: lines keep their line feed, the rest goes; insert mode follows.
  ed.action = Action::Change;
  for (const Range& piece : pieces) {
    Range r = piece;
    if (range.linewise) r.end = std::max(r.start, v.line_end(range.last));
    ed.replacements.push_back({r, ""});
  }
  ed.undo_hint = 1;
  ed.cursor = ed.replacements.front().range.start;
  mode_ = Mode::Insert;
  group_open_ = true;
  // Typing after a change starts from a clean state: it counts once, and nothing is left over from
  // an earlier insert.
  insert_count_ = 1;
  inserted_.clear();
  if (block) {
    const std::size_t top = v.line_index(pieces.front().start);
    block_insert_ = BlockInsert{top, top + pieces.size() - 1, v.column(pieces.front().start), false};
  }
  outstanding_ = out;
  return edit(v, std::move(ed));
}

}  // namespace vim
