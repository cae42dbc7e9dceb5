/*
 * Decodes the identifiers of code walkthrough commands into a CodeCommand, answers simple
 * questions about a command, and prints it for debugging. Decoding splits the text at the first
 * colon: without one, the whole text must be a plain command or one with a default, and otherwise
 * the head selects how the rest is parsed. Each form ends in a factory or constructor that records
 * the kind and the fields this kind uses. Those fields are shared between kinds, so the kind must
 * be checked before any of them is read.
 */
#include "tsr_app_commands/walkthrough.hpp"

#include <cmath>
#include <sstream>
#include <type_traits>
#include <utility>

#include "numbers.hpp"

namespace tsr_app_commands::walkthrough {

static_assert(std::is_trivially_copyable_v<CodeCommand>);

namespace {

using K = CodeCommand::Kind;
using detail::unsigned_number;

constexpr std::string_view kNames[] = {
    "AddStep",        "Snapshot",
    "Introduce",      "IntroduceNew",
    "ReplaceEarlier", "ReplaceEarlierWith",
    "Generate",       "Mark",
    "Connect",        "Focus",
    "ClearFocus",     "GoToState",
    "NextState",      "PrevState",
    "RemoveStep",     "InsertStepAfter",
    "PreviewStep",    "RemoveMark",
    "Reanchor",       "PointTo",
    "Edit",           "Done",
    "MarkStyled",     "Lifetime",
    "ArrowStyle",     "DuplicateStep",
    "StepTrigger",    "StepDuration",
    "SelectMark",     "ExpandSelection",
    "Repair",         "EditLabel",
};
// Catches a kind added without a name, but not two names in the wrong order: kNames is indexed by
// the kind's value, so its order has to be kept by hand.
static_assert(std::size(kNames) == CodeCommand::kCount);

constexpr std::pair<std::string_view, Split> kSplits[] = {{"blocks", Split::Blocks},
                                                          {"statements", Split::Statements},
                                                          {"paragraphs", Split::Paragraphs},
                                                          {"lines", Split::Lines}};

// Two words may lead to one trigger: "with" and "with-previous" both decode to WithPrevious, and
// "after" works likewise.
constexpr std::pair<std::string_view, Trigger> kTriggers[] = {
    {"click", Trigger::Click},
    {"with-previous", Trigger::WithPrevious},
    {"with", Trigger::WithPrevious},
    {"after-previous", Trigger::AfterPrevious},
    {"after", Trigger::AfterPrevious}};

// Complete identifiers without a colon. "code-generate" and "code-edit" are absent because decode
// gives them default arguments.
constexpr std::pair<std::string_view, K> kPlain[] = {
    {"code-snapshot", K::Snapshot},
    {"code-introduce", K::Introduce},
    {"code-introduce-new", K::IntroduceNew},
    {"code-replace-earlier", K::ReplaceEarlier},
    {"code-replace-earlier-with", K::ReplaceEarlierWith},
    {"code-connect", K::Connect},
    {"code-focus", K::Focus},
    {"code-clear-focus", K::ClearFocus},
    {"code-step-next", K::NextState},
    {"code-step-prev", K::PrevState},
    {"code-done", K::Done},
    {"code-expand", K::ExpandSelection},
};

// Heads whose rest is one id.
constexpr std::pair<std::string_view, K> kWithId[] = {
    {"code-remove-step", K::RemoveStep},   {"code-insert-step", K::InsertStepAfter},
    {"code-preview-step", K::PreviewStep}, {"code-remove-mark", K::RemoveMark},
    {"code-reanchor", K::Reanchor},        {"code-point", K::PointTo},
    {"code-arrow-style", K::ArrowStyle},   {"code-duplicate-step", K::DuplicateStep},
    {"code-select-mark", K::SelectMark},   {"code-repair", K::Repair},
    {"code-edit-label", K::EditLabel},
};

// "auto" is 0; else a finite positive number of seconds, clamped to 0.05 …
// 5 s and rounded to whole milliseconds, halves away from zero.
std::optional<std::uint32_t> milliseconds(std::string_view text) {
  // Zero can stand for auto because no typed number yields it: the smallest result after clamping
  // is 50.
  if (text == "auto") return 0;
  if (text.empty()) return std::nullopt;
  float seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars also accepts "inf" and "nan" as floats, so they must be turned away here; zero and
  // negative numbers go the same way.
  if (!std::isfinite(seconds) || !(seconds > 0)) return std::nullopt;
  // Clamping comes before the conversion, so the product always fits the integer: "0.01" gives 50,
  // "1.5" gives 1500 and "12" gives 5000.
  const float clamped = std::fmin(std::fmax(seconds, 0.05f), 5.0f);
  return static_cast<std::uint32_t>(std::lround(clamped * 1000.0f));
}

// Takes the text on both sides of the first colon. The rest may be empty or hold more colons, and
// each branch decides what it accepts; an unknown head or a bad rest gives no command.
std::optional<CodeCommand> decode_rest(std::string_view head, std::string_view rest) {
  if (head == "code-step") {
    // The word is tried before the number: "code-step:add" adds a step, while "code-step:3" goes
    // to state 3.
    if (rest == "add") return CodeCommand(K::AddStep);
    if (const auto i = unsigned_number<std::size_t>(rest)) return CodeCommand::GoToState(*i);
    return std::nullopt;
  }
  if (head == "code-generate") {
    if (const auto split = split_from_id(rest)) return CodeCommand::Generate(*split);
    return std::nullopt;
  }
  if (head == "code-mark") {
    // "code-mark" takes a kind alone or a kind and a style. The style is matched by its text but
    // stored as its position in the list for that kind, so the third style becomes 2. That number
    // means nothing without the kind and changes meaning if the list is reordered.
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
      if (const auto kind = tsr_model::walkthrough::parse_mark_kind(rest))
        return CodeCommand::Mark(*kind);
      return std::nullopt;
    }
    const auto kind = tsr_model::walkthrough::parse_mark_kind(rest.substr(0, colon));
    if (!kind) return std::nullopt;
    const std::string_view style = rest.substr(colon + 1);
    const auto styles = tsr_model::walkthrough::styles(*kind);
    for (std::size_t i = 0; i < styles.size(); ++i) {
      if (styles[i].first == style)
        return CodeCommand::MarkStyled(*kind, static_cast<std::uint8_t>(i));
    }
    return std::nullopt;
  }
  if (head == "code-edit") {
    if (const auto i = unsigned_number<std::size_t>(rest)) return CodeCommand::Edit(*i);
    return std::nullopt;
  }
  for (const auto& [text, kind] : kWithId) {
    if (text == head) {
      if (const auto id = unsigned_number<std::uint64_t>(rest))
        return CodeCommand::with_id(kind, *id);
      // The head has matched, so a rest that is not a number ends the search; no other entry could
      // accept it.
      return std::nullopt;
    }
  }
  // Both heads share the form step, colon, value. In "code-step-duration:12:1.5", decode has
  // already cut off the head, so this colon separates step 12 from 1.5 seconds, stored as 1500
  // milliseconds.
  if (head == "code-step-trigger" || head == "code-step-duration") {
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto step = unsigned_number<std::uint64_t>(rest.substr(0, colon));
    if (!step) return std::nullopt;
    const std::string_view value = rest.substr(colon + 1);
    if (head == "code-step-trigger") {
      if (const auto trigger = trigger_from_id(value))
        return CodeCommand::StepTrigger(*step, *trigger);
      return std::nullopt;
    }
    if (const auto ms = milliseconds(value)) return CodeCommand::StepDuration(*step, *ms);
    return std::nullopt;
  }
  if (head == "code-lifetime") {
    const auto parts = detail::split_colons(rest);
    // Checked before the parts are indexed below. "code-lifetime:9:2:5" gives item 9, first 2 and
    // second 5, while two parts are refused.
    if (parts.size() < 3) return std::nullopt;
    const auto item = unsigned_number<std::uint64_t>(parts[0]);
    const auto first = unsigned_number<std::size_t>(parts[1]);
    const auto second = unsigned_number<std::size_t>(parts[2]);
    // Parts after the third are ignored.
    if (item && first && second) return CodeCommand::Lifetime(*item, *first, *second);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Split> split_from_id(std::string_view text) {
  for (const auto& [word, split] : kSplits) {
    if (word == text) return split;
  }
  return std::nullopt;
}

std::string_view id(Split split) {
  for (const auto& [word, value] : kSplits) {
    if (value == split) return word;
  }
  // The fallback for a value that has no table row; it matches the word of the first entry.
  return "blocks";
}

std::optional<Trigger> trigger_from_id(std::string_view text) {
  for (const auto& [word, trigger] : kTriggers) {
    if (word == text) return trigger;
  }
  return std::nullopt;
}

// Like the other factories, this sets only the fields its kind uses and leaves the rest as the
// constructor made them.
CodeCommand CodeCommand::Generate(Split split) {
  CodeCommand c(K::Generate);
  c.split = split;
  return c;
}
CodeCommand CodeCommand::Mark(MarkKind kind) {
  CodeCommand c(K::Mark);
  c.mark = kind;
  return c;
}
CodeCommand CodeCommand::MarkStyled(MarkKind kind, std::uint8_t style) {
  CodeCommand c(K::MarkStyled);
  c.mark = kind;
  c.style = style;
  return c;
}
CodeCommand CodeCommand::GoToState(std::size_t index) {
  CodeCommand c(K::GoToState);
  c.index = index;
  return c;
}
// The kind is not checked, so pass one whose payload is a single id, such as those in kWithId.
CodeCommand CodeCommand::with_id(Kind kind, std::uint64_t id) {
  CodeCommand c(kind);
  c.id = id;
  return c;
}
CodeCommand CodeCommand::Edit(std::size_t index) {
  CodeCommand c(K::Edit);
  c.index = index;
  return c;
}
// The item goes into id and the first position into index, fields that other kinds use as well;
// only the second position has a field of its own. debug reads them back under the same mapping.
CodeCommand CodeCommand::Lifetime(std::uint64_t item, std::size_t first, std::size_t second) {
  CodeCommand c(K::Lifetime);
  c.id = item;
  c.index = first;
  c.second = second;
  return c;
}
CodeCommand CodeCommand::StepTrigger(std::uint64_t step, Trigger trigger) {
  CodeCommand c(K::StepTrigger);
  c.id = step;
  c.trigger = trigger;
  return c;
}
CodeCommand CodeCommand::StepDuration(std::uint64_t step, std::uint32_t milliseconds) {
  CodeCommand c(K::StepDuration);
  c.id = step;
  c.duration_ms = milliseconds;
  return c;
}

// A kind that is not listed counts as needing no selection, so a new kind that works on selected
// code must be added here.
bool CodeCommand::needs_selection() const {
  switch (kind) {
    case K::Introduce:
    case K::IntroduceNew:
    case K::ReplaceEarlier:
    case K::ReplaceEarlierWith:
    case K::Mark:
    case K::Connect:
    case K::Focus:
    case K::Reanchor:
    case K::PointTo:
    case K::MarkStyled:
      return true;
    default:
      return false;
  }
}

// The default is the opposite of needs_selection: anything not listed counts as an edit. A new
// command that only navigates or selects has to be listed to be treated as harmless to the
// document.
bool CodeCommand::edits() const {
  switch (kind) {
    case K::ReplaceEarlierWith:
    case K::GoToState:
    case K::NextState:
    case K::PrevState:
    case K::PreviewStep:
    case K::Edit:
    case K::Done:
    case K::SelectMark:
    case K::ExpandSelection:
    case K::EditLabel:
      return false;
    default:
      return true;
  }
}

std::optional<CodeCommand> CodeCommand::decode(std::string_view id) {
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos) {
    // Without an argument, generating splits by statements and editing uses the default index of
    // Edit; with a colon, the same words need a valid argument.
    if (id == "code-generate") return Generate(Split::Statements);
    if (id == "code-edit") return Edit();
    for (const auto& [text, kind] : kPlain) {
      if (text == id) return CodeCommand(kind);
    }
    return std::nullopt;
  }
  // Only the first colon splits here. Plain commands are not searched on this path, so
  // "code-done:" with nothing after the colon is no command.
  return decode_rest(id.substr(0, colon), id.substr(colon + 1));
}

std::string_view name(CodeCommand::Kind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::string CodeCommand::debug() const {
  std::ostringstream os;
  os << name(kind);
  switch (kind) {
    case K::Generate:
      // The namespace is spelled out because inside this member function a bare id is the
      // command's own field, not the function.
      os << "(" << walkthrough::id(split) << ")";
      break;
    case K::Mark:
      os << "(" << tsr_model::walkthrough::id(mark) << ")";
      break;
    case K::MarkStyled:
      // An 8-bit integer would be streamed as a character, so the style is widened to print as a
      // number.
      os << " { kind: " << tsr_model::walkthrough::id(mark) << ", style: " << unsigned{style}
         << " }";
      break;
    case K::GoToState:
    case K::Edit:
      os << "(" << index << ")";
      break;
    case K::Lifetime:
      os << " { item: " << id << ", first: " << index << ", second: " << second << " }";
      break;
    case K::StepTrigger:
      os << " { step: " << id << ", trigger: " << tsr_model::walkthrough::id(trigger) << " }";
      break;
    case K::StepDuration:
      os << " { step: " << id << ", ms: " << duration_ms << " }";
      break;
    // These are the same kinds as in kWithId; a kind added there needs a case here too, or its id
    // will not be printed.
    case K::RemoveStep:
    case K::InsertStepAfter:
    case K::PreviewStep:
    case K::RemoveMark:
    case K::Reanchor:
    case K::PointTo:
    case K::ArrowStyle:
    case K::DuplicateStep:
    case K::SelectMark:
    case K::Repair:
    case K::EditLabel:
      os << "(" << id << ")";
      break;
    default:
      break;
  }
  return os.str();
}

std::ostream& operator<<(std::ostream& os, const CodeCommand& command) {
  return os << command.debug();
}

}  // namespace tsr_app_commands::walkthrough
