/*
 * Turns the keys typed so far into one command and tells whether they are complete, need more keys
 * or can't form a command. parse keeps nothing between calls and reads the whole sequence from its
 * first key each time. It takes an optional register, then a count, then tries an operator with
 * its own count and target, then the simple commands, and last a plain motion. The helpers share
 * an index into the keys, and every key has to be used up for the result to be complete.
 */
#include "command.hpp"

namespace vim::detail {
namespace {

using K = MotionKind;

// A motion key at keys[i]; i moves past it. Incomplete when it awaits a key.
Parse::Status motion(std::span<const Key> keys, std::size_t& i, Command& c, bool& awaiting) {
  const Key& k = keys[i];
  auto set = [&](K kind) {
    c.motion = Motion{kind, 0, c.counted()};
    ++i;
    return Parse::Status::Complete;
  };
  // Named keys are settled here in full, so their ch is not looked at further down.
  if (k.named != Named::None) {
    switch (k.named) {
      case Named::Left:
      case Named::Backspace: return set(K::Left);
      case Named::Right: return set(K::Right);
      case Named::Up: return set(K::Up);
      case Named::Down: return set(K::Down);
      case Named::Home: return set(K::LineStart);
      case Named::End: return set(K::LineEnd);
      case Named::Enter: return set(K::NextLineStart);
      default: return Parse::Status::Invalid;
    }
  }
  if (k.ctrl) {
    if (k.ch == 'h') return set(K::Left);
    if (k.ch == 'n' || k.ch == 'j') return set(K::Down);
    if (k.ch == 'p') return set(K::Up);
    if (k.ch == 'm') return set(K::NextLineStart);
    return Parse::Status::Invalid;
  }
  switch (k.ch) {
    case 'h': return set(K::Left);
    case 'l':
    case ' ': return set(K::Right);
    case 'j': return set(K::Down);
    case 'k': return set(K::Up);
    case 'w': return set(K::WordForward);
    case 'W': return set(K::BigWordForward);
    case 'b': return set(K::WordBack);
    case 'B': return set(K::BigWordBack);
    case 'e': return set(K::WordEnd);
    case 'E': return set(K::BigWordEnd);
    // A 0 gets here only when it does not continue a count, because digits leaves a leading 0
    // alone: 0 is this motion, while 10 is a count.
    case '0': return set(K::LineStart);
    case '^': return set(K::FirstNonBlank);
    case '$': return set(K::LineEnd);
    case 'G': return set(K::LastLine);
    case ';': return set(K::RepeatFind);
    case ',': return set(K::RepeatFindBack);
    case '%': return set(K::MatchPair);
    case '}': return set(K::ParagraphForward);
    case '{': return set(K::ParagraphBack);
    case '+': return set(K::NextLineStart);
    case '-': return set(K::PrevLineStart);
    case 'n': return set(K::SearchNext);
    case 'N': return set(K::SearchPrev);
    case 'f':
    case 'F':
    case 't':
    case 'T': {
      // The key typed next is the character to find, so the caller is told that an argument is
      // awaited.
      if (i + 1 >= keys.size()) {
        awaiting = true;
        return Parse::Status::Incomplete;
      }
      const Key& arg = keys[i + 1];
      if (arg.named == Named::Escape) return Parse::Status::Invalid;
      // Tab is the one named key that stands for a character to find. The others, such as Enter or
      // the arrows, make the command invalid.
      if (arg.named != Named::None && arg.named != Named::Tab) return Parse::Status::Invalid;
      const char32_t ch = arg.named == Named::Tab ? U'\t' : arg.ch;
      const K kind = k.ch == 'f'   ? K::FindForward
                     : k.ch == 'F' ? K::FindBackward
                     : k.ch == 't' ? K::TillForward
                                   : K::TillBackward;
      c.motion = Motion{kind, ch, c.counted()};
      i += 2;
      return Parse::Status::Complete;
    }
    case 'g': {
      if (i + 1 >= keys.size()) {
        awaiting = true;
        return Parse::Status::Incomplete;
      }
      // gu, gU and g~ never get here as commands of their own, because parse tries op_at before it
      // tries a motion.
      const Key& next = keys[i + 1];
      if (next.is('g')) c.motion = Motion{K::FirstLine, 0, c.counted()};
      else if (next.is('e')) c.motion = Motion{K::WordEndBack, 0, c.counted()};
      else if (next.is('E')) c.motion = Motion{K::BigWordEndBack, 0, c.counted()};
      else if (next.is('_')) c.motion = Motion{K::LineEnd, 0, c.counted()};
      else return Parse::Status::Invalid;
      i += 2;
      return Parse::Status::Complete;
    }
    default: return Parse::Status::Invalid;
  }
}

// Reads a count and moves i past it. The result is 0 when there are no digits, which can't be
// confused with a typed count because a leading 0 is not accepted. For 12 it goes from 1 to 1 * 10
// + 2.
std::size_t digits(std::span<const Key> keys, std::size_t& i) {
  std::size_t n = 0;
  while (i < keys.size() && keys[i].named == Named::None && !keys[i].ctrl &&
         keys[i].ch >= '0' && keys[i].ch <= '9' && (n > 0 || keys[i].ch != '0')) {
    // The cap is applied after each digit, so a long run of digits stays at 99999 and can't
    // overflow.
    n = std::min<std::size_t>(n * 10 + (keys[i].ch - '0'), 99999);
    ++i;
  }
  return n;
}

// An operator key at keys[i] (g already seen counts); none when it is not.
std::optional<Operator> op_at(std::span<const Key> keys, std::size_t i, std::size_t& length,
                              bool& incomplete) {
  incomplete = false;
  const Key& k = keys[i];
  length = 1;
  if (k.is('d')) return Operator::Delete;
  if (k.is('c')) return Operator::Change;
  if (k.is('y')) return Operator::Yank;
  if (k.is('>')) return Operator::Indent;
  if (k.is('<')) return Operator::Outdent;
  if (k.is('g')) {
    // A lone g may still become an operator, a motion or gJ, so it is reported as unfinished
    // instead of as no operator.
    if (i + 1 >= keys.size()) {
      incomplete = true;
      return std::nullopt;
    }
    length = 2;
    if (keys[i + 1].is('u')) return Operator::Lower;
    if (keys[i + 1].is('U')) return Operator::Upper;
    if (keys[i + 1].is('~')) return Operator::Toggle;
  }
  return std::nullopt;
}

}  // namespace

// Register and count come in that order only: after a count, a quote mark matches nothing further
// down and makes the keys invalid.
Parse parse(std::span<const Key> keys, bool visual, bool recording) {
  Parse p;
  Command& c = p.command;
  auto incomplete = [&](bool awaiting) {
    p.status = Parse::Status::Incomplete;
    p.awaiting = awaiting;
    return p;
  };
  auto invalid = [&] {
    p.status = Parse::Status::Invalid;
    return p;
  };
  auto complete = [&](std::size_t i) {
    // Keys left over after a finished command make the whole sequence invalid; they are not kept
    // for a next command.
    p.status = i == keys.size() ? Parse::Status::Complete : Parse::Status::Invalid;
    return p;
  };
  std::size_t i = 0;
  if (keys.empty()) return incomplete(false);
  if (keys[0].named == Named::Escape) {
    c.simple = Simple::Escape;
    return complete(1);
  }
  if (keys[i].is('"')) {
    if (keys.size() < 2) return incomplete(true);
    // The register name is checked at once, so a bad name is refused before any operator is typed.
    if (keys[1].named != Named::None || keys[1].ctrl || !Registers::valid(keys[1].ch)) {
      return invalid();
    }
    c.reg = keys[1].ch;
    i = 2;
  }
  c.count1 = digits(keys, i);
  if (i >= keys.size()) return incomplete(false);
  // Escape after a register or a count is a command of its own, which drops the prefix. Inside an
  // unfinished operator it makes the keys invalid instead.
  if (keys[i].named == Named::Escape) {
    c.simple = Simple::Escape;
    return complete(i + 1);
  }

  // Operators.
  std::size_t op_length = 1;
  bool op_incomplete = false;
  if (auto op = op_at(keys, i, op_length, op_incomplete)) {
    c.op = *op;
    // In visual mode the selection is the target, so the operator is complete without a motion.
    if (visual) return complete(i + op_length);
    // Kept so that the keys after the counts can be compared with the operator's own, as doubling
    // needs.
    const std::size_t op_start = i;
    i += op_length;
    // An operator can have a count on either side: 2d3w gives count1 = 2 and count2 = 3.
    c.count2 = digits(keys, i);
    if (i >= keys.size()) return incomplete(false);
    // This must come before the motion is read, because motion knows none of these three keys and
    // would refuse them.
    if (keys[i].is('v')) c.force = Force::Charwise, ++i;
    else if (keys[i].is('V')) c.force = Force::Linewise, ++i;
    else if (keys[i].is_ctrl('v')) c.force = Force::Blockwise, ++i;
    if (i >= keys.size()) return incomplete(false);
    // Doubled: dd, cc, yy, >>, <<, guu or gugu, gUU, g~~.
    if (op_length == 1 && keys[i] == keys[op_start]) {
      c.doubled = true;
      return complete(i + 1);
    }
    if (op_length == 2) {
      if (keys[i] == keys[op_start + 1]) {
        c.doubled = true;
        return complete(i + 1);
      }
      // After gu, a further g may begin gugu or a motion such as gugg, and only the key after it
      // decides. If it is not doubled, i still points at the g and motion reads it again.
      if (keys[i].is('g')) {
        if (i + 1 >= keys.size()) return incomplete(true);
        if (keys[i + 1] == keys[op_start + 1]) {
          c.doubled = true;
          return complete(i + 2);
        }
      }
    }
    // After an operator, i and a begin a text object. Any plain character is accepted as its kind
    // here; text_object returns no range for a kind it does not know, so diz parses but covers
    // nothing.
    if (keys[i].is('i') || keys[i].is('a')) {
      if (i + 1 >= keys.size()) return incomplete(true);
      if (keys[i + 1].named != Named::None || keys[i + 1].ctrl) return invalid();
      c.object = TextObject{keys[i].is('i'), keys[i + 1].ch};
      return complete(i + 2);
    }
    bool awaiting = false;
    const auto status = motion(keys, i, c, awaiting);
    if (status == Parse::Status::Incomplete) return incomplete(awaiting);
    if (status == Parse::Status::Invalid) return invalid();
    return complete(i);
  }
  // Must come before the simple commands, so that a lone g waits for its second key instead of
  // failing as an unknown motion.
  if (op_incomplete) return incomplete(true);

  // Simple commands.
  const Key& k = keys[i];
  auto simple = [&](Simple s, std::size_t length = 1) {
    c.simple = s;
    return complete(i + length);
  };
  // For commands that take one more character. Enter and Tab stand for the characters they type,
  // Escape cancels, and other named or control keys are refused.
  auto with_arg = [&](Simple s) {
    if (i + 1 >= keys.size()) return incomplete(true);
    const Key& a = keys[i + 1];
    if (a.named == Named::Escape) return invalid();
    if (a.named == Named::Enter) c.arg = '\n';
    else if (a.named == Named::Tab) c.arg = '\t';
    else if (a.named != Named::None || a.ctrl) return invalid();
    else c.arg = a.ch;
    c.simple = s;
    return complete(i + 2);
  };
  // Control and named keys are matched ahead of the switch below, which looks at plain characters
  // only.
  if (k.is_ctrl('r')) return simple(Simple::Redo);
  if (k.is_ctrl('v')) return simple(Simple::VisualBlock);
  if (k.named == Named::Delete) return simple(Simple::DeleteChar);
  if (k.named == Named::None && !k.ctrl) {
    switch (k.ch) {
      case 'x': return simple(Simple::DeleteChar);
      case 'X': return simple(Simple::DeleteBack);
      case 'D': return simple(Simple::DeleteToEnd);
      case 'C': return simple(Simple::ChangeToEnd);
      case 'Y': return simple(Simple::YankLine);
      case 's': return simple(Simple::Substitute);
      case 'S': return simple(Simple::SubstituteLine);
      case 'r': return with_arg(Simple::ReplaceChar);
      case 'R': return simple(Simple::ReplaceMode);
      // With a selection, o and O both swap its ends; without one they open a line.
      case 'o': return simple(visual ? Simple::SwapEnds : Simple::OpenBelow);
      case 'O': return simple(visual ? Simple::SwapEnds : Simple::OpenAbove);
      case 'I': return simple(Simple::InsertStart);
      case 'A': return simple(Simple::AppendEnd);
      case 'p': return simple(Simple::PutAfter);
      case 'P': return simple(Simple::PutBefore);
      case 'J': return simple(Simple::Join);
      case '~': return simple(Simple::ToggleChar);
      case 'u': return simple(Simple::Undo);
      case 'U': return simple(Simple::UpperCase);
      case 'v': return simple(Simple::VisualChar);
      case 'V': return simple(Simple::VisualLine);
      case '/': return simple(Simple::SearchForward);
      case '?': return simple(Simple::SearchBackward);
      case 'q':
        // While recording, q ends it at once. Otherwise it waits for the name of a register.
        if (recording) return simple(Simple::Record);
        return with_arg(Simple::Record);
      case '@': return with_arg(Simple::Replay);
      case 'i':
      case 'a':
        // With a selection, i and a choose a text object and need one more key. Without one they
        // enter insert mode at once.
        if (visual) {
          if (i + 1 >= keys.size()) return incomplete(true);
          if (keys[i + 1].named != Named::None || keys[i + 1].ctrl) return invalid();
          c.object = TextObject{k.ch == 'i', keys[i + 1].ch};
          return complete(i + 2);
        }
        return simple(k.ch == 'i' ? Simple::Insert : Simple::Append);
      case 'g':
        // Any other pair that starts with g goes on to motion, which knows gg, ge, gE and g_.
        if (i + 1 < keys.size() && keys[i + 1].is('J')) return simple(Simple::JoinNoSpaces, 2);
        break;
      default: break;
    }
  }
  // Motions come last, so a key that is also a simple command in this mode never reaches them.
  bool awaiting = false;
  const auto status = motion(keys, i, c, awaiting);
  if (status == Parse::Status::Incomplete) return incomplete(awaiting);
  if (status == Parse::Status::Invalid) return invalid();
  return complete(i);
}

}  // namespace vim::detail
