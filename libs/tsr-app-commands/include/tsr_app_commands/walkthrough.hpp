// The vocabulary of the code walkthrough tools: building the steps of a code
// block's walkthrough, placing marks, arrows and labels on code and moving
// between steps. A command here only names the request; the code steps
// editor carries it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "tsr_model/walkthrough/chunks.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_app_commands::walkthrough {

// How code is cut into steps; the model's chunk modes, in the same order
// (`Blocks`, `Statements`, `Paragraphs`, `Lines`).
using Split = tsr_model::walkthrough::ChunkMode;
using tsr_model::walkthrough::MarkKind;
using tsr_model::walkthrough::Trigger;

// "blocks", "statements", "paragraphs", "lines" exactly.
std::optional<Split> split_from_id(std::string_view text);
std::string_view id(Split split);
// "click", "with-previous" or "with", "after-previous" or "after"; nothing
// for any other text.
std::optional<Trigger> trigger_from_id(std::string_view text);

// One walkthrough command. Every field a variant does not use stays at its
// zero value, so equality over all fields compares the variant's payload.
struct CodeCommand {
  enum class Kind : std::uint8_t {
    AddStep,
    Snapshot,
    Introduce,
    IntroduceNew,
    ReplaceEarlier,
    ReplaceEarlierWith,
    Generate,
    Mark,
    Connect,
    Focus,
    ClearFocus,
    GoToState,
    NextState,
    PrevState,
    RemoveStep,
    InsertStepAfter,
    PreviewStep,
    RemoveMark,
    Reanchor,
    PointTo,
    Edit,
    Done,
    MarkStyled,
    Lifetime,
    ArrowStyle,
    DuplicateStep,
    StepTrigger,
    StepDuration,
    SelectMark,
    ExpandSelection,
    Repair,
    EditLabel,
  };
  static constexpr std::size_t kCount = 32;

  Kind kind = Kind::AddStep;
  // Step, mark or item id (RemoveStep … EditLabel, Lifetime's item).
  std::uint64_t id = 0;
  // State index (GoToState), index (Edit), Lifetime's first index.
  std::size_t index = 0;
  // Lifetime's second index.
  std::size_t second = 0;
  Split split = Split::Blocks;
  MarkKind mark = MarkKind::Highlight;
  // Position of the style in the mark kind's style list.
  std::uint8_t style = 0;
  Trigger trigger = Trigger::Click;
  // 0 means automatic.
  std::uint32_t duration_ms = 0;

  CodeCommand() = default;
  // A variant without a payload (its payload fields stay zero).
  constexpr CodeCommand(Kind k) : kind(k) {}  // NOLINT: a plain command reads best as its kind

  static CodeCommand Generate(Split split);
  static CodeCommand Mark(MarkKind kind);
  static CodeCommand MarkStyled(MarkKind kind, std::uint8_t style);
  static CodeCommand GoToState(std::size_t index);
  // RemoveStep, InsertStepAfter, PreviewStep, RemoveMark, Reanchor, PointTo,
  // ArrowStyle, DuplicateStep, SelectMark, Repair, EditLabel.
  static CodeCommand with_id(Kind kind, std::uint64_t id);
  // "code-edit" alone names the largest index.
  static CodeCommand Edit(std::size_t index = std::numeric_limits<std::size_t>::max());
  static CodeCommand Lifetime(std::uint64_t item, std::size_t first, std::size_t second);
  static CodeCommand StepTrigger(std::uint64_t step, Trigger trigger);
  static CodeCommand StepDuration(std::uint64_t step, std::uint32_t milliseconds);

  // The command acts on code selected in the block.
  bool needs_selection() const;
  // Running the command changes the document.
  bool edits() const;

  // A walkthrough identifier ("code-step:add", "code-mark:arrow:curve", ...);
  // nothing for any other text.
  static std::optional<CodeCommand> decode(std::string_view id);

  // "MarkStyled { kind: Arrow, style: 1 }", "AddStep".
  std::string debug() const;

  friend bool operator==(const CodeCommand&, const CodeCommand&) = default;
};

std::string_view name(CodeCommand::Kind kind);
std::ostream& operator<<(std::ostream& os, const CodeCommand& command);

}  // namespace tsr_app_commands::walkthrough
