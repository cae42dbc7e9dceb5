// A parsed normal or visual command: register, counts, operator, motion or
// text object, or one of the simple commands.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "vim/engine.hpp"

namespace vim::detail {

enum class Simple : std::uint8_t {
  None, DeleteChar, DeleteBack, DeleteToEnd, ChangeToEnd, YankLine, Substitute, SubstituteLine,
  ReplaceChar, ReplaceMode, OpenBelow, OpenAbove, Insert, Append, InsertStart, AppendEnd,
  PutAfter, PutBefore, Join, JoinNoSpaces, ToggleChar, Undo, Redo, VisualChar, VisualLine,
  VisualBlock, Record, Replay, SearchForward, SearchBackward, Escape, SwapEnds, UpperCase,
};

struct Command {
  std::optional<char32_t> reg;
  std::size_t count1 = 0;
  std::size_t count2 = 0;
  std::optional<Operator> op;
  bool doubled = false;
  Force force = Force::None;
  std::optional<Motion> motion;
  std::optional<TextObject> object;
  Simple simple = Simple::None;
  char32_t arg = 0;

  bool counted() const { return count1 > 0 || count2 > 0; }
  std::size_t count() const { return (count1 ? count1 : 1) * (count2 ? count2 : 1); }
};

struct Parse {
  enum class Status : std::uint8_t { Incomplete, Invalid, Complete };
  Status status = Status::Incomplete;
  Command command;
  bool awaiting = false;  // a further key after ", f, t, r, q, @, g, i or a
};

// visual: operators act at once and o, i and a have their visual meaning.
Parse parse(std::span<const Key> keys, bool visual, bool recording);

}  // namespace vim::detail
