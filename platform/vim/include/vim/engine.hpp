// A vim-style modal editing engine over one plain text. The engine owns the
// modes, counts, pending operators, registers and macros; it never edits a
// text itself. Each input is handled together with a view of the document
// and ends in an outcome: done, not handled, or a request the host carries
// out and answers (an edit, a cursor update, a search, undo or redo, an
// indent). Every request carries the document version it was computed for,
// so a host can refuse one that has gone stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vim/key.hpp"
#include "vim/registers.hpp"
#include "vim/text.hpp"

namespace vim {

namespace detail {
struct Command;
}

enum class Mode : std::uint8_t { Normal, Insert, Replace, Visual, VisualLine, VisualBlock };

enum class Operator : std::uint8_t { Delete, Change, Yank, Indent, Outdent, Lower, Upper, Toggle };

// How an operator was forced by v, V or Ctrl-V typed after it.
enum class Force : std::uint8_t { None, Charwise, Linewise, Blockwise };

enum class MotionKind : std::uint8_t {
  Left, Right, Up, Down, WordForward, BigWordForward, WordBack, BigWordBack, WordEnd,
  BigWordEnd, WordEndBack, BigWordEndBack, LineStart, FirstNonBlank, LineEnd, FirstLine,
  LastLine, FindForward, FindBackward, TillForward, TillBackward, RepeatFind, RepeatFindBack,
  MatchPair, ParagraphForward, ParagraphBack, NextLineStart, PrevLineStart, SearchNext,
  SearchPrev,
};

struct Motion {
  MotionKind kind = MotionKind::Right;
  char32_t arg = 0;  // the character of f, F, t and T
  bool counted = false;  // a count was given (G, gg go to that line)
  friend bool operator==(const Motion&, const Motion&) = default;
};

// i or a followed by w W p " ' ` ( ) b [ ] { } B < >.
struct TextObject {
  bool inner = true;
  char32_t kind = 'w';
  friend bool operator==(const TextObject&, const TextObject&) = default;
};

enum class MotionType : std::uint8_t { Exclusive, Inclusive, Linewise };

// What an operator acts on while its request is outstanding.
struct PendingOperator {
  enum class Over : std::uint8_t { Motion, Lines, Visual, Object };
  Operator op = Operator::Delete;
  Over over = Over::Motion;
  Motion motion;
  TextObject object;
  Force force = Force::None;
  std::size_t count = 1;
  std::optional<Visual> visual;  // Over::Visual
};

// A resolved operator range. `last` is the start of the last character or
// line it covers (the later end of the motion, the start of the last line).
struct OperatorRange {
  Range range;
  bool linewise = false;
  std::size_t last = 0;
};

// What produced an edit; the host may carry some actions out in its own way.
enum class Action : std::uint8_t {
  None, Insert, Delete, Change, Put, Lower, Upper, ToggleCase, ToggleChar, ReplaceChar,
  OpenAbove, OpenBelow, Join, JoinNoSpaces, Overwrite,
};

enum class CaseMode : std::uint8_t { Lower, Upper, Toggle };

struct Replacement {
  Range range;
  std::string text;
  friend bool operator==(const Replacement&, const Replacement&) = default;
};

// Undo hints: 0 one undo step, 1 opens a step left open, 2 goes into the
// open step, 3 closes the open step after the edit.
struct Edit {
  std::vector<Replacement> replacements;
  std::uint8_t undo_hint = 0;
  Action action = Action::None;
  std::size_t cursor = 0;
  std::optional<Visual> visual;
  std::size_t count = 1;     // of a put
  bool before = false;       // a put placed before the cursor (P)
  char32_t register_name = '"';
};

struct CursorUpdate {
  std::size_t cursor = 0;
  std::optional<Visual> visual;
};

struct Search {
  bool forward = true;
  bool repeat = false;  // n or N; otherwise the host asks the user for a query
  std::size_t count = 1;
};

struct History {
  bool redo = false;
  std::size_t count = 1;
};

struct IndentLines {
  Range range;  // from a line start to the start of the line after the last
  bool outdent = false;
  std::size_t count = 1;
};

struct Unsupported {
  std::string what;
};

struct Request {
  std::optional<std::uint64_t> version;
  std::variant<Edit, CursorUpdate, Search, History, IndentLines, Unsupported> what;
};

struct AppliedEdit {
  Range range;
  std::string text;
  std::string old;
};
struct Applied {
  std::vector<AppliedEdit> edits;
  bool changed = false;
};
// A characterwise range the cursor moves over (a search's answer): the
// cursor goes to its end, an operator acts on it.
struct MotionRange {
  Range range;
};
struct Refused {};
using Answer = std::variant<Applied, MotionRange, Refused>;

struct Done {};
struct NotHandled {};
struct FeedInput {
  Input input;
};
using Outcome = std::variant<Done, NotHandled, FeedInput, Request>;

class Engine {
 public:
  Engine();

  Outcome feed(const Input& input, const View& view);
  Outcome resume(const Answer& answer, const View& view);
  // While a macro replays: its next input, or none when it has ended. The
  // version is that of the document the input will be fed with.
  std::optional<Input> next_macro_input(std::optional<std::uint64_t> version);
  bool replaying() const { return !macro_queue_.empty(); }

  // Ends pending keys, operators, visual mode and macro replay; keeps the
  // registers and an insert or replace mode.
  void reset();
  void force_mode(Mode mode);

  Mode mode() const { return mode_; }
  bool count_pending() const;
  bool operator_pending() const;
  bool awaiting_key() const;
  // The operator whose request is outstanding, or being typed.
  std::optional<PendingOperator> pending_operator() const;
  bool recording() const { return recording_.has_value(); }

  const Registers& registers() const { return registers_; }
  Registers& registers() { return registers_; }

  // Maps a text for gu, gU, g~ and ~; ASCII unless the host sets its own.
  void set_case_mapper(std::function<std::string(std::string_view, CaseMode)> mapper);

 private:
  struct Continuation;
  Outcome run_keys(const View& view);
  Outcome normal_command(const View& view, const detail::Command& command);
  Outcome visual_command(const View& view, const detail::Command& command);
  Outcome insert_input(const Input& input, const View& view);
  Outcome apply_operator(const View& view, const PendingOperator& pending,
                         const OperatorRange& range, char32_t reg, bool from_visual);
  Outcome apply_join(const View& view, const OperatorRange& lines, bool spaces, bool from_visual);
  Outcome request(const View& view, decltype(Request::what) what);
  Outcome edit(const View& view, Edit e);
  Outcome cursor(const View& view, std::size_t offset, std::optional<Visual> visual);
  std::string map_case(std::string_view text, CaseMode mode) const;
  void enter_visual(Mode mode, const View& view);
  std::optional<Visual> current_visual(const View& view) const;

  Mode mode_ = Mode::Normal;
  std::vector<Key> keys_;  // the pending normal or visual command
  std::optional<std::size_t> visual_anchor_;
  std::optional<std::size_t> want_column_;
  bool group_open_ = false;  // an undo step of insert or replace is open
  // What i, a, I or A with a count has typed so far, to repeat on Esc.
  std::size_t insert_count_ = 1;
  std::string inserted_;
  // Visual-block I, A and c: the text typed on the first line goes into the
  // other lines at this column on Esc.
  struct BlockInsert {
    std::size_t first_line = 0;
    std::size_t last_line = 0;
    std::size_t column = 0;
    bool append = false;
  };
  std::optional<BlockInsert> block_insert_;
  // After an edit request: the mode to go back to when it is refused, the
  // register write it makes when applied.
  struct Outstanding {
    std::optional<PendingOperator> pending;
    Mode mode_before = Mode::Normal;
    std::optional<char32_t> delete_register;  // write the old text there
    bool linewise = false;
    bool yank_only = false;
    bool search = false;
    std::string register_text;
    char32_t reg = '"';
    std::size_t cursor_before = 0;
  };
  std::optional<Outstanding> outstanding_;
  struct LastFind {
    MotionKind kind = MotionKind::FindForward;
    char32_t ch = 0;
  };
  std::optional<LastFind> last_find_;
  Registers registers_;
  std::optional<char32_t> recording_;
  std::vector<Input> recorded_;
  std::deque<Input> macro_queue_;
  std::optional<char32_t> last_macro_;
  std::function<std::string(std::string_view, CaseMode)> case_mapper_;

  friend struct Parser;
};

// Motion services over a view.
// The target of a motion from the cursor; none when it cannot move.
struct MotionTarget {
  std::size_t offset = 0;
  MotionType type = MotionType::Exclusive;
};
std::optional<MotionTarget> motion_target(const View& view, std::size_t from, const Motion& motion,
                                          std::size_t count, bool for_operator,
                                          std::optional<char32_t> last_find_char = {},
                                          std::optional<MotionKind> last_find_kind = {});
std::optional<OperatorRange> text_object(const View& view, std::size_t from, TextObject object,
                                         std::size_t count);
// The range of a pending operator in the view (text objects, motions,
// doubled operators and visual selections).
std::optional<OperatorRange> operator_range(const PendingOperator& pending, const View& view);
// Whole lines from the line of a to the line of b, inclusive.
OperatorRange line_range(const View& view, std::size_t a, std::size_t b);
// a up to and including the character at b.
OperatorRange char_range(const View& view, std::size_t a, std::size_t b);

const char* mode_name(Mode mode);

}  // namespace vim
