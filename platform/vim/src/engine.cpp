// The engine's dispatch: normal, visual, insert and replace mode, the
// answers to its requests and macros.
#include <algorithm>
#include <utility>

#include "command.hpp"
#include "internal.hpp"
#include "vim/engine.hpp"

namespace vim {
namespace {

using detail::Command;
using detail::Simple;

// Changes only the bytes of ASCII letters. In UTF-8 the bytes of longer characters are 0x80 or
// above and fall outside both ranges, so they pass through and the length stays the same.
std::string ascii_case(std::string_view text, CaseMode mode) {
  std::string out(text);
  for (char& ch : out) {
    const bool lower = ch >= 'a' && ch <= 'z';
    const bool upper = ch >= 'A' && ch <= 'Z';
    if (mode == CaseMode::Upper && lower) ch = static_cast<char>(ch - 32);
    else if (mode == CaseMode::Lower && upper) ch = static_cast<char>(ch + 32);
    else if (mode == CaseMode::Toggle && (lower || upper)) ch = static_cast<char>(ch ^ 0x20);
  }
  return out;
}


// Gives the text form of a recorded input for the register that stores the macro. Arrows, Home,
// End, Delete and the host's cursor motions have no text form and yield an empty string, so they
// survive only in the register's key list.
std::string input_text(const Input& input) {
  if (const auto* t = std::get_if<Text>(&input)) return t->text;
  if (const auto* k = std::get_if<Key>(&input)) {
    if (k->named == Named::Escape) return "\x1b";
    if (k->named == Named::Enter) return "\n";
    if (k->named == Named::Tab) return "\t";
    if (k->named == Named::Backspace) return "\b";
    if (k->named == Named::None) {
      // Control letters map to the codes 1 to 26: Ctrl-A becomes 1 and Ctrl-W becomes 23.
      if (k->ctrl && k->ch >= 'a' && k->ch <= 'z') return std::string(1, static_cast<char>(k->ch - 'a' + 1));
      return utf8(k->ch);
    }
  }
  return {};
}

// Keys for a register that holds text rather than a recording.
std::vector<Input> text_keys(std::string_view text) {
  // Turns text back into keys so that Replay can run a yanked or typed register. Escape, line
  // breaks, tab and backspace are tested before the general control range, because codes 8, 9, 10
  // and 13 also lie within 1 to 26 and would otherwise become Ctrl-H, Ctrl-I, Ctrl-J and Ctrl-M.
  std::vector<Input> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = 0;
    const char32_t c = detail::decode_at(text, i, &n);
    // Advancing by at least one byte keeps the loop going even when the decoder reports a length
    // of zero.
    i += std::max<std::size_t>(n, 1);
    if (c == 0x1b) out.emplace_back(Key::of(Named::Escape));
    else if (c == '\n' || c == '\r') out.emplace_back(Key::of(Named::Enter));
    else if (c == '\t') out.emplace_back(Key::of(Named::Tab));
    else if (c == '\b') out.emplace_back(Key::of(Named::Backspace));
    else if (c >= 1 && c <= 26) out.emplace_back(Key::character(c - 1 + 'a', true));
    else out.emplace_back(Key::character(c));
  }
  return out;
}

// These four motions carry a character argument and are remembered in last_find_, which later
// motions receive as last_char and last_kind.
bool is_find(MotionKind k) {
  return k == MotionKind::FindForward || k == MotionKind::FindBackward ||
         k == MotionKind::TillForward || k == MotionKind::TillBackward;
}

// The engine does not search the text for these motions itself. They become a Search request, and
// resume finishes the command when the answer arrives.
bool is_search(MotionKind k) { return k == MotionKind::SearchNext || k == MotionKind::SearchPrev; }

// A mode that is not visual maps to Char, so callers check is_visual first where that matters.
VisualKind visual_kind(Mode m) {
  return m == Mode::VisualLine ? VisualKind::Line
         : m == Mode::VisualBlock ? VisualKind::Block
                                  : VisualKind::Char;
}

bool is_visual(Mode m) {
  return m == Mode::Visual || m == Mode::VisualLine || m == Mode::VisualBlock;
}

}  // namespace

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::Normal: return "NORMAL";
    case Mode::Insert: return "INSERT";
    case Mode::Replace: return "REPLACE";
    case Mode::Visual: return "VISUAL";
    case Mode::VisualLine: return "VISUAL LINE";
    case Mode::VisualBlock: return "VISUAL BLOCK";
  }
  // Reached only if the value is outside the enumeration. There is no default case, so a compiler
  // can still warn when a new mode is left out of the switch.
  return "NORMAL";
}

// Starting with the ASCII mapper means map_case has a target to call before the host supplies its
// own.
Engine::Engine() : case_mapper_(ascii_case) {}

// An empty function restores the ASCII mapper. Storing it as it is would make the next map_case
// call throw std::bad_function_call.
void Engine::set_case_mapper(std::function<std::string(std::string_view, CaseMode)> mapper) {
  case_mapper_ = mapper ? std::move(mapper) : ascii_case;
}

std::string Engine::map_case(std::string_view text, CaseMode mode) const {
  return case_mapper_(text, mode);
}

// Pending state is not stored apart from the keys: this query and the ones below parse keys_
// again, with the same mode and recording flags that run_keys uses, so they agree with what the
// next key will do.
bool Engine::count_pending() const {
  if (keys_.empty()) return false;
  const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
  return p.status == detail::Parse::Status::Incomplete && p.command.counted();
}

bool Engine::operator_pending() const {
  if (keys_.empty()) return false;
  const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
  return p.status == detail::Parse::Status::Incomplete && p.command.op.has_value();
}

bool Engine::awaiting_key() const {
  if (keys_.empty()) return false;
  return detail::parse(keys_, is_visual(mode_), recording_.has_value()).awaiting;
}

std::optional<PendingOperator> Engine::pending_operator() const {
  // While a search that an operator waits for is unanswered, keys_ is already empty, so the
  // operator has to come from the outstanding request. Otherwise it is read from the keys typed so
  // far.
  if (outstanding_ && outstanding_->pending) return outstanding_->pending;
  if (keys_.empty()) return std::nullopt;
  const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
  if (!p.command.op) return std::nullopt;
  PendingOperator out;
  out.op = *p.command.op;
  // The two counts multiply, and a missing one counts as 1: counts of 2 and 3 give 6.
  out.count = p.command.count();
  out.force = p.command.force;
  if (p.command.motion) out.motion = *p.command.motion;
  return out;
}

// Drops unfinished work: pending keys, an unanswered request, queued macro inputs and the visual
// selection. Insert and replace mode are kept, but with group_open_ false the next edit there
// opens a new undo group. Registers, a running recording and the last find also stay.
void Engine::reset() {
  keys_.clear();
  if (is_visual(mode_)) mode_ = Mode::Normal;
  visual_anchor_.reset();
  outstanding_.reset();
  macro_queue_.clear();
  want_column_.reset();
  group_open_ = false;
}

// Sets the mode without a request to the host. The insert count, the typed text and the block
// insert belong to the insert session being left, and if they stayed, a later Escape could repeat
// old text.
void Engine::force_mode(Mode mode) {
  mode_ = mode;
  block_insert_.reset();
  insert_count_ = 1;
  inserted_.clear();
  keys_.clear();
  // On a switch to a visual mode an existing anchor is kept. If there is none, current_visual
  // falls back to the view.
  if (!is_visual(mode)) visual_anchor_.reset();
}

// Hands out the queued inputs one at a time, oldest first. Replay fills the queue, and a failed
// command, an invalid key sequence or a refused request empties it, so the rest of the macro does
// not run after an error.
std::optional<Input> Engine::next_macro_input(std::optional<std::uint64_t>) {
  if (macro_queue_.empty()) return std::nullopt;
  Input next = std::move(macro_queue_.front());
  macro_queue_.pop_front();
  return next;
}

std::optional<Visual> Engine::current_visual(const View& v) const {
  if (!is_visual(mode_)) return std::nullopt;
  // The engine's own anchor wins, then the host's, then the cursor, which gives a selection of one
  // character. The host's anchor is needed after a refused visual edit, where resume restores the
  // visual mode although visual_anchor_ was already cleared.
  const std::size_t anchor = visual_anchor_ ? *visual_anchor_ : v.visual ? v.visual->anchor : v.cursor;
  return Visual{visual_kind(mode_), anchor, v.cursor};
}

// Stamps the request with the version of the view it was computed from, since its offsets are
// meaningful only for that text.
Outcome Engine::request(const View& v, decltype(Request::what) what) {
  return Request{v.version, std::move(what)};
}

Outcome Engine::edit(const View& v, Edit e) { return request(v, std::move(e)); }

// A cursor update by itself records no Outstanding, so if an answer to it reaches resume, nothing
// further happens.
Outcome Engine::cursor(const View& v, std::size_t offset, std::optional<Visual> visual) {
  return request(v, CursorUpdate{offset, visual});
}

// Moving from one visual mode to another keeps the anchor; coming from another mode starts the
// selection at the cursor.
void Engine::enter_visual(Mode mode, const View& v) {
  if (!is_visual(mode_)) visual_anchor_ = v.cursor;
  mode_ = mode;
}

Outcome Engine::feed(const Input& input, const View& v) {
  outstanding_.reset();  // a request the host never answered is dropped
  // Inputs are recorded before they are dispatched, so the key that ends a recording is in the
  // list too and Record has to take it off again.
  if (recording_) recorded_.push_back(input);
  // Insert and replace mode skip the key parser: keys_ is used only by normal and visual commands.
  if (mode_ == Mode::Insert || mode_ == Mode::Replace) return insert_input(input, v);
  if (std::holds_alternative<Text>(input)) return NotHandled{};
  if (const auto* lines = std::get_if<MoveLines>(&input)) {
    Command c;
    const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
    // A count typed before the host's motion multiplies it: a pending count of 2 and a move of -3
    // lines become 6 lines up. Of the pending keys only the count is used, and then they are
    // cleared.
    c.count1 = p.command.count() * static_cast<std::size_t>(std::abs(lines->lines));
    keys_.clear();
    c.motion = Motion{lines->lines < 0 ? MotionKind::Up : MotionKind::Down, 0, true};
    // A move of zero must stop here. Command::count() reads a count of 0 as not given and returns
    // 1, so the cursor would otherwise move one line.
    if (lines->lines == 0) return Done{};
    return is_visual(mode_) ? visual_command(v, c) : normal_command(v, c);
  }
  if (const auto* chars = std::get_if<MoveChars>(&input)) {
    Command c;
    const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
    c.count1 = p.command.count() * static_cast<std::size_t>(std::abs(chars->chars));
    keys_.clear();
    c.motion = Motion{chars->chars < 0 ? MotionKind::Left : MotionKind::Right, 0, true};
    // Stops a zero move for the same reason as the line motion above: a count of 0 would act as 1.
    if (chars->chars == 0) return Done{};
    return is_visual(mode_) ? visual_command(v, c) : normal_command(v, c);
  }
  keys_.push_back(std::get<Key>(input));
  return run_keys(v);
}

// Parses the whole sequence again after every key. An incomplete one stays in keys_ and waits for
// more, while a complete or invalid one is cleared before anything else happens, so the next key
// starts afresh.
Outcome Engine::run_keys(const View& v) {
  const auto p = detail::parse(keys_, is_visual(mode_), recording_.has_value());
  using S = detail::Parse::Status;
  if (p.status == S::Incomplete) return Done{};
  if (p.status == S::Invalid) {
    // A lone key the engine has no use for is left to the host.
    const bool lone = keys_.size() == 1 && (keys_[0].ctrl || keys_[0].named != Named::None);
    keys_.clear();
    // An invalid sequence counts as an error within a macro, so the inputs still queued are
    // dropped.
    macro_queue_.clear();
    if (lone) return NotHandled{};
    return Done{};
  }
  keys_.clear();
  return is_visual(mode_) ? visual_command(v, p.command) : normal_command(v, p.command);
}

Outcome Engine::normal_command(const View& v, const Command& c) {
  const char32_t reg = c.reg.value_or('"');
  // The host's cursor may stand on a line feed or past the last character. The commands below work
  // from the nearest place where a normal-mode cursor may rest.
  const std::size_t cur = v.normal_cursor(v.cursor);
  const std::size_t count = c.count();
  // Copied before operate or the motion branch changes last_find_, so a motion that refers back to
  // the last find sees the one made before this command.
  const auto last_char = last_find_ ? std::optional<char32_t>(last_find_->ch) : std::nullopt;
  const auto last_kind = last_find_ ? std::optional<MotionKind>(last_find_->kind) : std::nullopt;
  // Failure is not reported to the host as an error. It ends a running macro by emptying the queue
  // and leaves the text alone.
  auto fail = [&]() -> Outcome {
    macro_queue_.clear();
    return Done{};
  };
  // Common path of the operators that act on a motion, an object or lines: remember a find,
  // resolve the range from cur, then hand it to apply_operator. The find is stored before
  // resolving, so one that finds nothing can still be repeated.
  auto operate = [&](PendingOperator p) -> Outcome {
    if (p.over == PendingOperator::Over::Motion && is_find(p.motion.kind)) {
      last_find_ = LastFind{p.motion.kind, p.motion.arg};
    }
    const auto range = detail::resolve(p, v, cur, last_char, last_kind);
    if (!range) {
      if (p.op == Operator::Change) {
        mode_ = Mode::Insert;
        group_open_ = false;
        return Done{};
      }
      return fail();
    }
    return apply_operator(v, p, *range, reg, false);
  };
  // Expresses a simple command as an operator with a motion, so 3x runs as a delete over three
  // characters to the right and shares the range and register rules of the operators.
  auto with_motion = [&](Operator op, MotionKind kind) {
    PendingOperator p;
    p.op = op;
    p.motion = Motion{kind, 0, c.counted()};
    p.count = count;
    return operate(p);
  };
  // Builds the same request as a doubled operator, so 2Y takes the same path as 2yy.
  auto on_lines = [&](Operator op) {
    PendingOperator p;
    p.op = op;
    p.over = PendingOperator::Over::Lines;
    p.count = count;
    return operate(p);
  };

  if (c.op) {
    PendingOperator p;
    p.op = *c.op;
    p.count = count;
    p.force = c.force;
    if (c.doubled) {
      p.over = PendingOperator::Over::Lines;
    } else if (c.object) {
      p.over = PendingOperator::Over::Object;
      p.object = *c.object;
    } else if (c.motion) {
      p.motion = *c.motion;
    }
    // The end of a search is not known yet, so the operator is parked with its register and the
    // cursor it started from. resume applies it once the match arrives.
    if (p.over == PendingOperator::Over::Motion && is_search(p.motion.kind)) {
      Outstanding out;
      out.pending = p;
      out.search = true;
      out.reg = reg;
      out.cursor_before = cur;
      outstanding_ = out;
      return request(v, Search{p.motion.kind == MotionKind::SearchNext, true, count});
    }
    return operate(p);
  }

  if (c.motion) {
    const Motion& m = *c.motion;
    if (is_search(m.kind)) {
      Outstanding out;
      out.search = true;
      out.cursor_before = cur;
      outstanding_ = out;
      return request(v, Search{m.kind == MotionKind::SearchNext, true, count});
    }
    // Visual mode reaches this code too, since visual_command passes on its motions other than
    // searches. The line number is signed so that it can go below zero before it is clamped.
    if (m.kind == MotionKind::Up || m.kind == MotionKind::Down) {
      const long line = static_cast<long>(v.line_index(cur)) +
                        (m.kind == MotionKind::Up ? -1L : 1L) * static_cast<long>(count);
      const long last = static_cast<long>(v.line_count()) - 1;
      if ((line < 0 && v.line_index(cur) == 0) ||
          (line > last && static_cast<long>(v.line_index(cur)) == last)) {
        return fail();
      }
      // The wanted column outlives short lines: going down from column 10 through a line of three
      // characters still lands in column 10 on the next long line. The motions resolved further
      // down reset it.
      const std::size_t col = want_column_.value_or(v.column(cur));
      want_column_ = col;
      const std::size_t start = v.line_offset(static_cast<std::size_t>(std::clamp(line, 0L, last)));
      // A visual cursor may rest on the line feed at the end of a line, but a normal one is pulled
      // back to the last character.
      const std::size_t target = visual_anchor_ && is_visual(mode_)
                                     ? v.at_column(start, col)
                                     : v.normal_cursor(v.at_column(start, col));
      // current_visual takes the cursor from the view, so it gets a copy of the view with the
      // cursor at the target. In normal mode it returns nothing and the update carries no
      // selection.
      return cursor(v, target, current_visual(View{v.text, v.atomic, target, v.visual, v.version, v.line_starts}));
    }
    if (is_find(m.kind)) last_find_ = LastFind{m.kind, m.arg};
    const auto t = motion_target(v, cur, m, count, false, last_char, last_kind);
    if (!t) return fail();
    want_column_.reset();
    // The largest possible column makes at_column return the line's end, so vertical moves after $
    // keep to the end of lines of any length.
    if (m.kind == MotionKind::LineEnd) want_column_ = static_cast<std::size_t>(-1);
    const std::size_t target = v.normal_cursor(t->offset);
    return cursor(v, target, current_visual(View{v.text, v.atomic, target, v.visual, v.version, v.line_starts}));
  }

  switch (c.simple) {
    case Simple::None:
    case Simple::Escape:
    case Simple::SwapEnds:
    case Simple::UpperCase: return Done{};
    case Simple::DeleteChar:
      // An empty line has no character to delete. Without this check the motion to the right would
      // start on the line feed.
      if (v.line_start(cur) == v.line_end(cur)) return fail();
      return with_motion(Operator::Delete, MotionKind::Right);
    case Simple::DeleteBack: return with_motion(Operator::Delete, MotionKind::Left);
    case Simple::DeleteToEnd: return with_motion(Operator::Delete, MotionKind::LineEnd);
    case Simple::ChangeToEnd: return with_motion(Operator::Change, MotionKind::LineEnd);
    case Simple::YankLine: return on_lines(Operator::Yank);
    case Simple::Substitute: return with_motion(Operator::Change, MotionKind::Right);
    case Simple::SubstituteLine: return on_lines(Operator::Change);
    case Simple::ReplaceChar: {
      std::size_t e = cur;
      std::size_t n = 0;
      const std::size_t end = v.line_end(cur);
      while (n < count && e < end) e = v.next_char(e), ++n;
      // All the characters have to be there: 3rx with two left on the line changes nothing.
      if (n < count) return fail();
      Edit ed;
      ed.action = Action::ReplaceChar;
      std::string text;
      // A line break replaces the whole counted stretch with a single line feed, whatever the
      // count, and the cursor goes to the start of the new line.
      if (c.arg == '\n') {
        text = "\n";
      } else {
        for (std::size_t i = 0; i < count; ++i) text += utf8(c.arg);
      }
      // The cursor rests on the last character written. With cur at 5 and three copies of a
      // two-byte character the text has 6 bytes, so the cursor is 5 + 6 - 2 = 9.
      ed.cursor = c.arg == '\n' ? cur + 1 : cur + text.size() - utf8(c.arg).size();
      ed.replacements.push_back({{cur, e}, text});
      Outstanding out;
      out.mode_before = mode_;
      outstanding_ = out;
      return edit(v, std::move(ed));
    }
    case Simple::ReplaceMode:
      mode_ = Mode::Replace;
      group_open_ = false;
      return Done{};
    case Simple::OpenBelow:
    case Simple::OpenAbove: {
      const bool below = c.simple == Simple::OpenBelow;
      const std::size_t at = below ? v.line_end(cur) : v.line_start(cur);
      Edit ed;
      ed.replacements.push_back({{at, at}, "\n"});
      // The line feed opens the undo group here and group_open_ is set below, so text typed next
      // carries hint 2 and belongs to the same group as the new line.
      ed.undo_hint = 1;
      ed.action = below ? Action::OpenBelow : Action::OpenAbove;
      // Below, the cursor goes past the inserted feed: a line ending at 7 gets its feed there and
      // the cursor goes to 8. Above, the new empty line begins at the insertion point itself.
      ed.cursor = below ? at + 1 : at;
      Outstanding out;
      // Saved before the switch to insert mode, so a refused edit brings the engine back to the
      // mode the command came from.
      out.mode_before = mode_;
      outstanding_ = out;
      mode_ = Mode::Insert;
      group_open_ = true;
      return edit(v, std::move(ed));
    }
    case Simple::Insert:
      mode_ = Mode::Insert;
      group_open_ = false;
      // The count is kept until Escape, when insert_input adds the missing copies of the typed
      // text.
      insert_count_ = count;
      return Done{};
    case Simple::Append:
    case Simple::InsertStart:
    case Simple::AppendEnd: {
      std::size_t to = cur;
      // On an empty line the cursor stands on the line feed, and next_char would step onto the
      // next line. The line's end keeps it in place.
      if (c.simple == Simple::Append) to = std::min(v.next_char(cur), v.line_end(cur));
      if (c.simple == Simple::InsertStart) to = v.first_non_blank(cur);
      if (c.simple == Simple::AppendEnd) to = v.line_end(cur);
      mode_ = Mode::Insert;
      group_open_ = false;
      insert_count_ = count;
      return cursor(v, to, std::nullopt);
    }
    case Simple::PutAfter:
    case Simple::PutBefore: {
      const auto r = registers_.get(reg);
      if (!r || r->text.empty()) return fail();
      const bool after = c.simple == Simple::PutAfter;
      Edit ed;
      ed.action = Action::Put;
      ed.count = count;
      ed.before = !after;
      ed.register_name = reg;
      std::string body;
      if (r->linewise) {
        std::string line = r->text;
        // Linewise text needs its own final feed, or repeated copies and the following line would
        // run together.
        if (line.back() != '\n') line += '\n';
        for (std::size_t i = 0; i < count; ++i) body += line;
        std::size_t at = after ? v.next_line_start(cur) : v.line_start(cur);
        std::size_t line_at = at;
        // After the last line there is no feed to insert behind, so the trailing feed moves to the
        // front: "ab\n" is put at the end as "\nab". The put line then starts one past the
        // insertion point, which line_at records for the cursor.
        if (after && v.line_end(cur) == v.size()) {
          body.pop_back();
          body.insert(body.begin(), '\n');
          at = v.size();
          line_at = at + 1;
        }
        ed.replacements.push_back({{at, at}, body});
        // The cursor belongs to the text after the edit, so it is looked up in a patched view and
        // not in the old text.
        const detail::Patched next(v, ed.replacements);
        ed.cursor = next.first_non_blank(line_at);
      } else {
        for (std::size_t i = 0; i < count; ++i) body += r->text;
        const bool empty_line = v.line_start(cur) == v.line_end(cur);
        // On an empty line, text goes in at the cursor even for a put after it, because next_char
        // would pass over the feed into the next line.
        const std::size_t at = after && !empty_line ? v.next_char(cur) : cur;
        ed.replacements.push_back({{at, at}, body});
        const detail::Patched next(v, ed.replacements);
        // The cursor goes to the last character put: three bytes put at 4 end at 7, so it rests on
        // 6. Text with a line feed leaves it at the first character.
        ed.cursor = body.find('\n') != std::string::npos ? at : next.prev_char(at + body.size());
      }
      outstanding_ = Outstanding{};
      return edit(v, std::move(ed));
    }
    case Simple::Join:
    case Simple::JoinNoSpaces: {
      const std::size_t first = v.line_index(cur);
      if (first + 1 >= v.line_count()) return fail();
      // The count names the lines taking part and not the number of joins, with a minimum of two.
      // From line index 4, 3J ends at 4 + 3 - 1 = 6, limited to the last line.
      const std::size_t last = std::min(first + std::max<std::size_t>(count, 2) - 1, v.line_count() - 1);
      PendingOperator p;
      p.over = PendingOperator::Over::Lines;
      p.count = last - first + 1;
      OperatorRange lines{{v.line_start(cur), v.next_line_start(v.line_offset(last))}, true,
                          v.line_offset(last)};
      return apply_join(v, lines, c.simple == Simple::Join, false);
    }
    case Simple::ToggleChar: {
      if (v.line_start(cur) == v.line_end(cur)) return fail();
      std::size_t e = cur;
      const std::size_t end = v.line_end(cur);
      // Unlike r, a count larger than the rest of the line is accepted and stops at the line's
      // end.
      for (std::size_t n = 0; n < count && e < end; ++n) e = v.next_char(e);
      Edit ed;
      ed.action = Action::ToggleChar;
      ed.replacements.push_back({{cur, e}, map_case(v.text.substr(cur, e - cur), CaseMode::Toggle)});
      const detail::Patched next(v, ed.replacements);
      // Counted from the length of the mapped text, since a host's case mapper may return more or
      // fewer bytes than it was given.
      ed.cursor = next.normal_cursor(cur + ed.replacements.front().text.size());
      outstanding_ = Outstanding{};
      return edit(v, std::move(ed));
    }
    case Simple::Undo:
    case Simple::Redo:
      outstanding_ = Outstanding{};
      return request(v, History{c.simple == Simple::Redo, count});
    case Simple::VisualChar:
    case Simple::VisualLine:
    case Simple::VisualBlock: {
      const Mode m = c.simple == Simple::VisualChar   ? Mode::Visual
                     : c.simple == Simple::VisualLine ? Mode::VisualLine
                                                      : Mode::VisualBlock;
      enter_visual(m, v);
      // Replaces the anchor that enter_visual took from the raw cursor with the normalised one, so
      // the selection starts on a place where the normal cursor may rest.
      visual_anchor_ = cur;
      return cursor(v, cur, Visual{visual_kind(m), cur, cur});
    }
    case Simple::Record:
      if (recording_) {
        // While a recording runs, feed has already added the ending key; left in, it would be
        // replayed as part of the macro.
        if (!recorded_.empty()) recorded_.pop_back();  // the q that ends it
        std::string text;
        // The text has to be built before recorded_ is moved into the register. The clear
        // afterwards puts the moved-from vector back into a known state.
        for (const Input& in : recorded_) text += input_text(in);
        registers_.record(*recording_, std::move(recorded_), std::move(text));
        recorded_.clear();
        recording_.reset();
        return Done{};
      }
      if (!((c.arg >= 'a' && c.arg <= 'z') || (c.arg >= 'A' && c.arg <= 'Z') ||
            (c.arg >= '0' && c.arg <= '9') || c.arg == '"')) {
        return fail();
      }
      recording_ = c.arg;
      // The keys that start a recording are not part of it, since feed appends only while
      // recording_ is set. This removes anything left from before.
      recorded_.clear();
      return Done{};
    case Simple::Replay: {
      char32_t name = c.arg;
      if (name == '@') {
        if (!last_macro_) return fail();
        name = *last_macro_;
      }
      const auto r = registers_.get(name);
      if (!r) return fail();
      last_macro_ = name;
      // A recording is replayed from its exact inputs, which include keys without a text form. A
      // register that holds only text is translated into keys.
      const std::vector<Input> keys = r->keys.empty() ? text_keys(r->text) : r->keys;
      for (std::size_t i = 0; i < count; ++i) {
        // The copies are only queued here. They run as the host takes them through
        // next_macro_input, so requests raised by one input can be answered before the next.
        macro_queue_.insert(macro_queue_.end(), keys.begin(), keys.end());
      }
      return Done{};
    }
    case Simple::SearchForward:
    case Simple::SearchBackward:
      outstanding_ = Outstanding{};
      return request(v, Search{c.simple == Simple::SearchForward, false, 1});
  }
  return Done{};
}

Outcome Engine::visual_command(const View& v, const Command& c) {
  const char32_t reg = c.reg.value_or('"');
  // Requires a visual mode, because current_visual is empty otherwise. The callers test is_visual
  // before they come here.
  Visual vis = *current_visual(v);
  const std::size_t count = c.count();
  // Leaves visual mode and sends the cursor without a selection. The offset is normalised because
  // a visual cursor may stand on a line feed.
  auto exit_to = [&](std::size_t at) {
    mode_ = Mode::Normal;
    visual_anchor_.reset();
    return cursor(v, v.normal_cursor(at), std::nullopt);
  };
  auto operate = [&](Operator op, std::optional<VisualKind> as) -> Outcome {
    PendingOperator p;
    p.op = op;
    p.over = PendingOperator::Over::Visual;
    p.count = count;
    p.visual = vis;
    // The given kind replaces that of the selection, which is how commands such as X, D and Y act
    // on whole lines from a characterwise selection.
    if (as) p.visual->kind = *as;
    const auto range = detail::resolve(p, v, v.cursor, std::nullopt, std::nullopt);
    if (!range) return exit_to(v.cursor);
    return apply_operator(v, p, *range, reg, true);
  };
  if (c.op) return operate(*c.op, std::nullopt);
  if (c.object) {
    const auto r = text_object(v, v.cursor, *c.object, count);
    if (!r) return Done{};
    if (r->linewise) mode_ = Mode::VisualLine;
    const std::size_t anchor =
        vis.anchor != vis.cursor ? std::min(vis.anchor, r->range.start) : r->range.start;
    visual_anchor_ = anchor;
    return cursor(v, r->last, Visual{visual_kind(mode_), anchor, r->last});
  }
  if (c.motion) {
    const Motion& m = *c.motion;
    if (is_search(m.kind)) {
      Outstanding out;
      out.search = true;
      out.cursor_before = v.cursor;
      // A refused search sets the engine's mode from this field, so it must hold the current
      // visual mode for the selection to stay active.
      out.mode_before = mode_;
      outstanding_ = out;
      return request(v, Search{m.kind == MotionKind::SearchNext, true, count});
    }
    // The other motions share the normal-mode code, which builds the new selection through
    // current_visual. No operator can be present here, as it was handled above.
    return normal_command(v, c);
  }
  // From here on a and b are the selection in text order, whichever end the cursor is on. b is the
  // start of the last covered character and not the end of the range.
  const std::size_t a = std::min(vis.anchor, vis.cursor);
  const std::size_t b = std::max(vis.anchor, vis.cursor);
  switch (c.simple) {
    case Simple::Escape: return exit_to(v.cursor);
    case Simple::VisualChar:
    case Simple::VisualLine:
    case Simple::VisualBlock: {
      const Mode m = c.simple == Simple::VisualChar   ? Mode::Visual
                     : c.simple == Simple::VisualLine ? Mode::VisualLine
                                                      : Mode::VisualBlock;
      // The key of the active visual mode leaves it, and the key of another one changes the shape
      // and keeps the anchor.
      if (m == mode_) return exit_to(v.cursor);
      mode_ = m;
      visual_anchor_ = vis.anchor;
      return cursor(v, v.cursor, Visual{visual_kind(m), vis.anchor, v.cursor});
    }
    case Simple::SwapEnds:
      visual_anchor_ = vis.cursor;
      return cursor(v, vis.anchor, Visual{vis.kind, vis.cursor, vis.anchor});
    case Simple::DeleteChar: return operate(Operator::Delete, std::nullopt);
    case Simple::DeleteBack:
    case Simple::DeleteToEnd: return operate(Operator::Delete, VisualKind::Line);
    case Simple::Substitute: return operate(Operator::Change, std::nullopt);
    case Simple::ChangeToEnd:
    case Simple::SubstituteLine:
    case Simple::ReplaceMode: return operate(Operator::Change, VisualKind::Line);
    case Simple::YankLine: return operate(Operator::Yank, VisualKind::Line);
    // On a selection this command lowercases the text instead of asking the host for history.
    case Simple::Undo: return operate(Operator::Lower, std::nullopt);
    case Simple::UpperCase: return operate(Operator::Upper, std::nullopt);
    case Simple::ToggleChar: return operate(Operator::Toggle, std::nullopt);
    case Simple::Join:
    case Simple::JoinNoSpaces: {
      mode_ = Mode::Normal;
      visual_anchor_.reset();
      std::size_t last = v.line_offset(v.line_index(b));
      // A selection within one line is joined with the line below it, and on the last line there
      // is nothing to join, so visual mode just ends.
      if (v.line_index(a) == v.line_index(b)) {
        if (v.line_index(b) + 1 >= v.line_count()) return exit_to(v.cursor);
        last = v.line_offset(v.line_index(b) + 1);
      }
      const OperatorRange lines{{v.line_start(a), v.next_line_start(last)}, true, last};
      return apply_join(v, lines, c.simple == Simple::Join, true);
    }
    case Simple::ReplaceChar: {
      PendingOperator p;
      p.over = PendingOperator::Over::Visual;
      p.visual = vis;
      // One piece per line, none of them covering a line feed, so the replacement keeps the line
      // structure of the selection.
      std::vector<Range> pieces;
      if (vis.kind == VisualKind::Line) {
        for (std::size_t l = v.line_index(a); l <= v.line_index(b); ++l) {
          const std::size_t s = v.line_offset(l);
          pieces.push_back({s, v.line_end(s)});
        }
      } else if (vis.kind == VisualKind::Char) {
        const std::size_t end = v.next_char(b);
        // In "ab\ncd" with a at 0 and b at 3, end is 4 and the pieces are 0 to 2 and 3 to 4. Going
        // on at e + 1 steps over the line feed.
        for (std::size_t s = a; s < end;) {
          const std::size_t e = std::min(v.line_end(s), end);
          pieces.push_back({s, e});
          s = e + 1;
        }
      } else {
        const std::size_t top = v.line_index(a), bottom = v.line_index(b);
        const std::size_t c1 = std::min(v.column(vis.anchor), v.column(vis.cursor));
        const std::size_t c2 = std::max(v.column(vis.anchor), v.column(vis.cursor));
        for (std::size_t l = top; l <= bottom; ++l) {
          const std::size_t s = v.line_offset(l);
          // Columns count characters, so the block lines up across lines with characters of
          // different byte lengths. On a line too short to reach it both ends fall on the line's
          // end, and the empty piece is dropped below.
          pieces.push_back({v.at_column(s, c1), v.at_column(s, c2 + 1)});
        }
      }
      Edit ed;
      ed.action = Action::ReplaceChar;
      for (const Range& r : pieces) {
        std::string text;
        // Steps by character, so one with several bytes or with combining marks is replaced by one
        // new character.
        for (std::size_t q = r.start; q < r.end; q = v.next_char(q)) {
          text += c.arg == '\n' ? std::string("\n") : utf8(c.arg);
        }
        if (r.end > r.start) ed.replacements.push_back({r, text});
      }
      ed.cursor = pieces.empty() ? a : pieces.front().start;
      mode_ = Mode::Normal;
      visual_anchor_.reset();
      Outstanding out;
      // Taken from vis.kind because mode_ has already been set to normal at this point.
      out.mode_before = vis.kind == VisualKind::Char   ? Mode::Visual
                        : vis.kind == VisualKind::Line ? Mode::VisualLine
                                                       : Mode::VisualBlock;
      outstanding_ = out;
      return edit(v, std::move(ed));
    }
    case Simple::PutAfter:
    case Simple::PutBefore: {
      const auto r = registers_.get(reg);
      if (!r || r->text.empty()) return exit_to(v.cursor);
      const bool lines = vis.kind == VisualKind::Line;
      const OperatorRange range = lines ? line_range(v, a, b) : char_range(v, a, b);
      std::string body;
      for (std::size_t i = 0; i < count; ++i) body += r->text;
      // Text that replaces whole lines must end in a feed, unless the lines reach the end of a
      // text without one. Replacing "cd" in "ab\ncd" by a linewise "x\n" gives "ab\nx" and adds no
      // empty line.
      if (lines) {
        if (!r->linewise) body += '\n';
        if (range.range.end == v.size() && (v.size() == 0 || v.text.back() != '\n') &&
            !body.empty() && body.back() == '\n') {
          body.pop_back();
        }
      } else if (r->linewise) {
        // Linewise text that replaces part of a line begins with a line break, so its first line
        // does not run on from the text before the selection.
        body.insert(body.begin(), '\n');
      }
      Edit ed;
      ed.action = Action::Put;
      ed.count = count;
      ed.register_name = reg;
      ed.replacements.push_back({range.range, body});
      const detail::Patched next(v, ed.replacements);
      ed.cursor = lines ? next.first_non_blank(range.range.start) : range.range.start;
      PendingOperator p;
      p.op = Operator::Delete;
      p.over = PendingOperator::Over::Visual;
      p.visual = vis;
      p.count = count;
      Outstanding out;
      out.pending = p;
      out.mode_before = mode_;
      // The replaced text is kept here and goes into the unnamed register only when resume learns
      // that the edit was applied. A refused put leaves the registers unchanged.
      out.delete_register = '"';
      out.linewise = lines;
      out.register_text = std::string(v.text.substr(range.range.start, range.range.end - range.range.start));
      if (lines && (out.register_text.empty() || out.register_text.back() != '\n')) out.register_text += '\n';
      outstanding_ = out;
      mode_ = Mode::Normal;
      visual_anchor_.reset();
      return edit(v, std::move(ed));
    }
    case Simple::InsertStart:
    case Simple::AppendEnd: {
      if (vis.kind != VisualKind::Block) return Done{};
      const std::size_t top = v.line_index(a), bottom = v.line_index(b);
      const std::size_t c1 = std::min(v.column(vis.anchor), v.column(vis.cursor));
      // One column past the right edge, so an append goes in after the last column of the block.
      const std::size_t c2 = std::max(v.column(vis.anchor), v.column(vis.cursor)) + 1;
      const bool append = c.simple == Simple::AppendEnd;
      const std::size_t column = append ? c2 : c1;
      mode_ = Mode::Insert;
      visual_anchor_.reset();
      group_open_ = false;
      insert_count_ = 1;
      // Escape copies inserted_ to the other lines of the block, so it must start empty and hold
      // only what is typed from now on.
      inserted_.clear();
      block_insert_ = BlockInsert{top, bottom, column, append};
      return cursor(v, v.at_column(v.line_offset(top), column), std::nullopt);
    }
    default: return Done{};
  }
}

// Replaces the stretch from the end of the first line to the end of the last with a single string,
// so a join of many lines is one edit. With spaces set, leading blanks go and lines that are blank
// throughout add nothing.
Outcome Engine::apply_join(const View& v, const OperatorRange& lines, bool spaces, bool from_visual) {
  const std::size_t first = v.line_index(lines.range.start);
  const std::size_t last = v.line_index(lines.last);
  const std::size_t start = v.line_end(lines.range.start);
  const std::size_t end = v.line_end(lines.last);
  std::string joined;
  std::size_t cursor_at = 0;
  // The line start is tested first, because on an empty first line the byte before start is the
  // previous line's feed or lies before the text.
  bool ends_blank = start == v.line_start(start) ||
                    detail::is_blank(static_cast<unsigned char>(v.text[start - 1]));
  bool first_empty = start == v.line_start(start);
  for (std::size_t l = first + 1; l <= last; ++l) {
    const std::size_t s = v.line_offset(l);
    std::string_view content = v.text.substr(s, v.line_end(s) - s);
    if (spaces) {
      while (!content.empty() && detail::is_blank(static_cast<unsigned char>(content.front()))) {
        content.remove_prefix(1);
      }
      if (content.empty()) continue;
      // Taken before the separator is added, so the cursor ends on the last inserted space.
      // Joining "foo", "bar" and "baz" gives an offset of 4 after a start of 3, so it rests on 7
      // in "foo bar baz".
      cursor_at = joined.size();
      // A space is added only between words that need it: not after a blank, not after an empty
      // first line and not before a closing parenthesis.
      if (!ends_blank && !first_empty && content.front() != ')') joined += ' ';
      first_empty = false;
    } else {
      cursor_at = joined.size();
    }
    joined += content;
    if (!content.empty()) ends_blank = detail::is_blank(static_cast<unsigned char>(content.back()));
  }
  Edit ed;
  ed.action = spaces ? Action::Join : Action::JoinNoSpaces;
  ed.replacements.push_back({{start, end}, joined});
  ed.cursor = start + cursor_at;
  Outstanding out;
  out.mode_before = from_visual ? Mode::Visual : mode_;
  outstanding_ = out;
  return edit(v, std::move(ed));
}

Outcome Engine::insert_input(const Input& input, const View& v) {
  const std::size_t cur = std::min(v.cursor, v.size());
  // Hint 1 opens an undo group and hint 2 continues it, so typing without a cursor move forms one
  // group. Escape and cursor moves close it with hint 3.
  auto hint = [&] {
    const std::uint8_t h = group_open_ ? 2 : 1;
    group_open_ = true;
    return h;
  };
  auto type = [&](std::string_view text) -> Outcome {
    if (text.empty()) return Done{};
    Edit ed;
    std::size_t e = cur;
    if (mode_ == Mode::Replace) {
      // Each typed character overwrites one, up to the end of the line.
      const std::size_t end = v.line_end(cur);
      std::size_t i = 0;
      // Stops at a line feed in the typed text and at the end of the line, so Enter splits the
      // line without overwriting, and typing past the end makes the line longer.
      while (i < text.size() && text[i] != '\n' && e < end) {
        std::size_t n = 0;
        detail::decode_at(text, i, &n);
        i += std::max<std::size_t>(n, 1);
        e = v.next_char(e);
      }
      ed.action = Action::Overwrite;
    } else {
      ed.action = Action::Insert;
    }
    ed.replacements.push_back({{cur, e}, std::string(text)});
    ed.undo_hint = hint();
    ed.cursor = cur + text.size();
    // Remembered for Escape, which repeats the text for a count or a block. Replace mode does not
    // collect it.
    if (mode_ == Mode::Insert) inserted_ += text;
    Outstanding out;
    out.mode_before = mode_;
    outstanding_ = out;
    return edit(v, std::move(ed));
  };
  // A cursor move ends the current undo group. If one is open, the position travels in an edit
  // without replacements that carries the closing hint; otherwise a plain cursor update is enough.
  auto move = [&](std::size_t to) -> Outcome {
    insert_count_ = 1;  // a count repeats only text typed in one go
    block_insert_.reset();
    if (group_open_) {
      group_open_ = false;
      Edit ed;
      ed.undo_hint = 3;
      ed.cursor = to;
      return edit(v, std::move(ed));
    }
    return cursor(v, to, std::nullopt);
  };
  if (const auto* t = std::get_if<Text>(&input)) return type(t->text);
  if (const auto* lines = std::get_if<MoveLines>(&input)) {
    const long line = std::clamp(static_cast<long>(v.line_index(cur)) + lines->lines, 0L,
                                 static_cast<long>(v.line_count()) - 1);
    return move(v.at_column(v.line_offset(static_cast<std::size_t>(line)), v.column(cur)));
  }
  if (const auto* chars = std::get_if<MoveChars>(&input)) {
    std::size_t to = cur;
    for (int i = 0; i < std::abs(chars->chars); ++i) {
      // The bounds of the starting line hold the motion in that line. Without them prev_char and
      // next_char would cross the line feeds.
      to = chars->chars < 0 ? std::max(v.line_start(cur), v.prev_char(to)) : std::min(v.line_end(cur), v.next_char(to));
    }
    return move(to);
  }
  const Key& k = std::get<Key>(input);
  switch (k.named) {
    case Named::Escape: {
      mode_ = Mode::Normal;
      Edit ed;
      ed.undo_hint = group_open_ ? 3 : 0;
      group_open_ = false;
      // Leaving insert mode puts the cursor on the character before it, but not across the start
      // of the line.
      ed.cursor = cur > v.line_start(cur) ? v.prev_char(cur) : cur;
      // Takes the block insert and clears it in one step, so it is used once, whichever branch
      // below runs.
      const auto block = std::exchange(block_insert_, std::nullopt);
      // With a line feed in the typed text the line numbers of the block would no longer match, so
      // the text is copied only when it stayed on one line.
      if (block && !inserted_.empty() && inserted_.find('\n') == std::string::npos) {
        // The text typed on the block's first line goes into the others.
        const std::size_t first = v.line_offset(block->first_line);
        for (std::size_t l = block->first_line + 1; l <= block->last_line && l < v.line_count(); ++l) {
          const std::size_t start = v.line_offset(l);
          const std::size_t width = v.column(v.line_end(start));
          if (width <= block->column && !block->append) continue;  // too short to reach the block
          std::string text = inserted_;
          // An append reaches lines shorter than the block by padding them: a width of 3 and a
          // column of 5 need two spaces in front of the text.
          if (width < block->column) text.insert(0, block->column - width, ' ');
          const std::size_t at = v.at_column(start, block->column);
          // The offsets refer to the present text and are not shifted for the earlier insertions
          // in the same edit.
          ed.replacements.push_back({{at, at}, text});
        }
        if (!ed.replacements.empty()) {
          ed.action = Action::Insert;
          ed.cursor = v.at_column(first, block->column);
        }
      }
      // A count given to i, a, I or A types the text that many times.
      if (!ed.replacements.empty()) {
        insert_count_ = 1;
      } else if (insert_count_ > 1 && !inserted_.empty()) {
        std::string more;
        // Starts at 1 because the first copy is already in the text: 3ix followed by Escape adds
        // "xx".
        for (std::size_t n = 1; n < insert_count_; ++n) more += inserted_;
        ed.action = Action::Insert;
        ed.replacements.push_back({{cur, cur}, more});
        // The cursor belongs on the last character of the added copies, which exists only in the
        // patched text.
        ed.cursor = detail::Patched(v, ed.replacements).prev_char(cur + more.size());
      } else {
        ed.undo_hint = 3;
      }
      insert_count_ = 1;
      inserted_.clear();
      return edit(v, std::move(ed));
    }
    case Named::Enter: return type("\n");
    case Named::Tab: return type("\t");
    case Named::Backspace: {
      if (cur == 0) return Done{};
      if (mode_ == Mode::Replace) return move(v.prev_char(cur));
      // Backspacing over typed text takes it out of what a count repeats.
      const std::size_t erased = cur - v.prev_char(cur);
      if (inserted_.size() >= erased) {
        inserted_.resize(inserted_.size() - erased);
      } else {
        inserted_.clear();
        insert_count_ = 1;
      }
      Edit ed;
      ed.replacements.push_back({{v.prev_char(cur), cur}, ""});
      ed.undo_hint = hint();
      ed.cursor = v.prev_char(cur);
      {
        Outstanding out;
        out.mode_before = mode_;
        outstanding_ = out;
      }
      return edit(v, std::move(ed));
    }
    case Named::Delete: {
      if (cur >= v.size()) return Done{};
      Edit ed;
      // At the end of a line this character is the line feed, so the next line moves up.
      ed.replacements.push_back({{cur, v.next_char(cur)}, ""});
      ed.undo_hint = hint();
      ed.cursor = cur;
      {
        Outstanding out;
        out.mode_before = mode_;
        outstanding_ = out;
      }
      return edit(v, std::move(ed));
    }
    case Named::Left: return move(cur > v.line_start(cur) ? v.prev_char(cur) : cur);
    case Named::Right: return move(std::min(v.next_char(cur), v.line_end(cur)));
    case Named::Up:
    case Named::Down: {
      // Uses the column of the present cursor and not want_column_, and on the first or last line
      // the clamp keeps the cursor in its line.
      const long line = std::clamp(static_cast<long>(v.line_index(cur)) + (k.named == Named::Up ? -1 : 1),
                                   0L, static_cast<long>(v.line_count()) - 1);
      return move(v.at_column(v.line_offset(static_cast<std::size_t>(line)), v.column(cur)));
    }
    case Named::Home: return move(v.line_start(cur));
    case Named::End: return move(v.line_end(cur));
    case Named::None: break;
  }
  if (k.ctrl) {
    // In ASCII, Ctrl-H is backspace, Ctrl-J and Ctrl-M are the line breaks and Ctrl-[ is escape,
    // so they act as the named keys. Other control keys go back to the host.
    if (k.ch == 'h') return insert_input(Key::of(Named::Backspace), v);
    if (k.ch == 'j' || k.ch == 'm') return type("\n");
    if (k.ch == '[') return insert_input(Key::of(Named::Escape), v);
    return NotHandled{};
  }
  return type(utf8(k.ch));
}

Outcome Engine::resume(const Answer& answer, const View& v) {
  if (!outstanding_) return Done{};
  // Moved out and cleared before the answer is handled, because applying a parked operator can set
  // a new outstanding request that must not be wiped afterwards.
  Outstanding out = std::move(*outstanding_);
  outstanding_.reset();
  if (std::holds_alternative<Refused>(answer)) {
    // Undoes a mode change made when the request was sent, such as the insert mode that o enters.
    // If the engine is then outside insert and replace mode, no undo group may stay open.
    mode_ = out.mode_before;
    if (mode_ != Mode::Insert && mode_ != Mode::Replace) group_open_ = false;
    macro_queue_.clear();
    return Done{};
  }
  if (std::holds_alternative<Applied>(answer)) {
    // Registers change only after the host has applied the edit, so their version does not report
    // a delete that did not happen.
    if (out.delete_register) registers_.deleted(*out.delete_register, out.register_text, out.linewise);
    return Done{};
  }
  const Range r = std::get<MotionRange>(answer).range;
  if (!out.search) return Done{};
  if (out.pending) {
    // Covers the text between the saved cursor and the match in either direction: a cursor at 20
    // and an answer from 5 to 5 give the range 5 to 20. With both at the same place there is
    // nothing to act on.
    const std::size_t a = std::min(r.start, out.cursor_before);
    const std::size_t b = std::max(r.end, out.cursor_before);
    if (a == b) return Done{};
    return apply_operator(v, *out.pending, OperatorRange{{a, b}, false, v.prev_char(b)}, out.reg,
                          false);
  }
  const std::size_t to = v.normal_cursor(r.end);
  if (is_visual(mode_)) {
    // The anchor stays where it was and the selection stretches to the match, through a copy of
    // the view whose cursor is already there.
    const auto vis = current_visual(View{v.text, v.atomic, to, v.visual, v.version, v.line_starts});
    return cursor(v, to, vis);
  }
  return cursor(v, to, std::nullopt);
}

}  // namespace vim
